// A colour from its text, for tests whose colour texts are known to read.
#pragma once

#include "quenril/src/theme/theme_color.hpp"

#include <string_view>

namespace quenril::test {

inline Hsla hex(std::string_view text) { return parse_color_text(text).value(); }

}  // namespace quenril::test
