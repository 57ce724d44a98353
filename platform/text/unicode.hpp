// Unicode helpers over UTF-8 text, on ICU's rules.
//
// Case mapping is the full, locale-independent mapping (one character may become several, and a
// final capital sigma lowers to ς). Ill-formed UTF-8 is never dropped: case mapping passes its
// bytes through unchanged, and the scanning helpers treat each bad byte as one character that is
// neither white space nor alphabetic.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace platform::text {

std::string to_lower(std::string_view text);
std::string to_upper(std::string_view text);

// The Unicode White_Space and Alphabetic properties.
bool is_whitespace(char32_t c);
bool is_alphabetic(char32_t c);

bool is_valid_utf8(std::string_view text);

// The control characters (general category Cc): U+0000-U+001F and U+007F-U+009F, line feed,
// carriage return, tab and NUL among them.
bool is_control(char32_t c);
// Whether `text` holds one; an ill-formed byte is not a control character.
bool has_control_character(std::string_view text);

// Unicode white space removed from the ends; the result views `text`.
std::string_view trim(std::string_view text);
std::string_view trim_start(std::string_view text);
std::string_view trim_end(std::string_view text);

// Byte offsets of the word boundaries of `text` (Unicode word segmentation), in ascending order,
// always starting with 0 and ending with text.size() (a single 0 for empty text).
std::vector<std::size_t> word_boundaries(std::string_view text);
// The first word boundary after `offset`, or text.size().
std::size_t next_word_boundary(std::string_view text, std::size_t offset);
// The last word boundary before `offset`, or 0.
std::size_t previous_word_boundary(std::string_view text, std::size_t offset);

}  // namespace platform::text
