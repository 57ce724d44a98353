// UTF-8 helpers shared by the rope and its callers: decoding, encoding, validation.
//
// The rope holds valid UTF-8 only; text from outside is passed through `sanitize` on its way in,
// which swaps every ill-formed sequence for U+FFFD instead of refusing the edit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform::rope::utf8 {

inline constexpr char32_t replacement_character = 0xFFFD;

constexpr bool is_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Length of the sequence that `lead` starts; 1 for a byte that cannot start one.
constexpr std::size_t sequence_length(unsigned char lead) {
    if (lead < 0x80) return 1;
    if ((lead & 0xE0) == 0xC0) return 2;
    if ((lead & 0xF0) == 0xE0) return 3;
    if ((lead & 0xF8) == 0xF0) return 4;
    return 1;
}

// UTF-16 code units of the character that `lead` starts: two at or above U+10000.
constexpr std::size_t utf16_length(unsigned char lead) { return lead >= 0xF0 ? 2 : 1; }

// Decodes the character starting at `at` in valid UTF-8; returns it and advances `at` past it.
inline char32_t decode(std::string_view text, std::size_t& at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    const std::size_t length = sequence_length(lead);
    char32_t c = length == 1 ? lead : length == 2 ? (lead & 0x1F) : length == 3 ? (lead & 0x0F) : (lead & 0x07);
    for (std::size_t i = 1; i < length && at + i < text.size(); ++i) {
        c = (c << 6) | (static_cast<unsigned char>(text[at + i]) & 0x3F);
    }
    at += length;
    return c;
}

// Decodes the character that ends at `at` in valid UTF-8; returns it and moves `at` to its start.
inline char32_t decode_before(std::string_view text, std::size_t& at) {
    std::size_t start = at - 1;
    while (start > 0 && is_continuation(static_cast<unsigned char>(text[start]))) --start;
    std::size_t cursor = start;
    const char32_t c = decode(text, cursor);
    at = start;
    return c;
}

inline void encode(char32_t c, std::string& out) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

inline std::string encode(char32_t c) {
    std::string out;
    encode(c, out);
    return out;
}

// What the bytes at `at` hold: `expected`, the length the lead byte announces (0 for a byte that
// cannot start a well-formed sequence: a continuation, C0, C1, F5-FF), and `valid`, how many bytes
// from `at` form the longest well-formed start of that sequence (the maximal subpart, at least 1).
struct SequenceCheck {
    std::size_t expected = 0;
    std::size_t valid = 1;
    constexpr bool well_formed() const { return expected != 0 && valid == expected; }
};

// Inline: the JSON reader checks every byte past ASCII in a string through it.
constexpr SequenceCheck check_sequence(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80) return {1, 1};
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;   // overlong
        if (lead == 0xED) high = 0x9F;  // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;   // overlong
        if (lead == 0xF4) high = 0x8F;  // past U+10FFFF
    } else {
        return {0, 1};
    }
    std::size_t valid = 1;
    while (valid < length && at + valid < text.size()) {
        const unsigned char b = byte(at + valid);
        if (valid == 1 ? (b < low || b > high) : !is_continuation(b)) break;
        ++valid;
    }
    return {length, valid};
}

// Length of the well-formed sequence at `at`, or 0 when the bytes there are ill-formed
// (overlong forms, surrogates, values past U+10FFFF and truncated sequences included).
constexpr std::size_t valid_sequence_length(std::string_view text, std::size_t at) {
    const SequenceCheck check = check_sequence(text, at);
    return check.well_formed() ? check.valid : 0;
}

// Characters in valid UTF-8: every byte that is not a continuation starts one.
constexpr std::size_t char_count(std::string_view text) {
    std::size_t count = 0;
    for (const char c : text) count += !is_continuation(static_cast<unsigned char>(c));
    return count;
}

// Byte offset of the character `index` characters in, or the text's size when it has fewer.
constexpr std::size_t char_offset(std::string_view text, std::size_t index) {
    std::size_t at = 0;
    for (std::size_t taken = 0; taken < index && at < text.size(); ++taken) {
        ++at;
        while (at < text.size() && is_continuation(static_cast<unsigned char>(text[at]))) ++at;
    }
    return at;
}

// `at` moved back to the start of the character it falls in.
constexpr std::size_t char_start(std::string_view text, std::size_t at) {
    while (at > 0 && at < text.size() && is_continuation(static_cast<unsigned char>(text[at]))) --at;
    return at;
}

bool is_valid(std::string_view text);

// `text` with every ill-formed sequence replaced by U+FFFD (one per maximal ill-formed part).
std::string sanitize(std::string_view text);

}  // namespace platform::rope::utf8
