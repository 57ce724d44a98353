// Unicode case folding for the indicator searches.
#pragma once

#include <string>
#include <string_view>

namespace orvane::klinechart {

// The full Unicode lower-case mapping of UTF-8 text (invalid sequences become U+FFFD).
std::string lower_text(std::string_view text);

// `text` without leading and trailing white space (Unicode white space included), lower-cased.
std::string trimmed_lower_text(std::string_view text);

}  // namespace orvane::klinechart
