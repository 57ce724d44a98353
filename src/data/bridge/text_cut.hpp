// Cutting texts for log lines without splitting a character.
#pragma once

#include "platform/rope/utf8.hpp"

#include <cstddef>
#include <string_view>

namespace orvane::data {

// At most `max_bytes` of `text`, cut back to the start of the character that byte falls in.
inline std::string_view utf8_prefix(std::string_view text, std::size_t max_bytes) {
    if (text.size() <= max_bytes) return text;
    return text.substr(0, platform::rope::utf8::char_start(text, max_bytes));
}

}  // namespace orvane::data
