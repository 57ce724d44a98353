// How the workspace treats a file by its path alone. Every place that shows workspace files to
// the agent or lets it touch them uses these two tests, so that they all agree.
#pragma once

#include <string_view>

namespace orvane::data {

// False only when the extension (after the last "." of the file name, unless that is its first
// character) names a known binary type, in any ASCII letter case.
bool is_likely_text_file(std::string_view path);
// The path ends with ".orvane.json" in any ASCII letter case.
bool has_layout_suffix(std::string_view path);

}  // namespace orvane::data
