// Cutting texts for log lines without splitting a character.
#pragma once

#include <cstddef>
#include <string_view>

namespace orvane::data {

// At most `max_bytes` of `text`, cut back to the start of the character that byte falls in.
inline std::string_view utf8_prefix(std::string_view text, std::size_t max_bytes) {
    if (text.size() <= max_bytes) return text;
    std::size_t end = max_bytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end);
}

}  // namespace orvane::data
