// Texts for log lines: cut without splitting a character, and optional texts shown as values.
#pragma once

#include "platform/rope/utf8.hpp"

#include <fmt/format.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace orvane::data {

// At most `max_bytes` of `text`, cut back to the start of the character that byte falls in.
inline std::string_view utf8_prefix(std::string_view text, std::size_t max_bytes) {
    if (text.size() <= max_bytes) return text;
    return text.substr(0, platform::rope::utf8::char_start(text, max_bytes));
}

// `Some("text")`, or `None` for no text.
inline std::string optional_text(const std::string* text) { return text ? fmt::format("Some({:?})", *text) : "None"; }

}  // namespace orvane::data
