/*
 * Turns byte offsets in a UTF-8 rope into rows, points, character positions and UTF-16 offsets and
 * back, and looks up or replaces text by them. Several of the conversions pass their offset
 * through clip_offset first, whose bias picks the side of a character to move to. No state is kept
 * between calls, so an offset holds only until the rope it came from is edited.
 */
#include "quenril/src/input/rope_ext.hpp"

#include "platform/rope/utf8.hpp"
#include "platform/text/unicode.hpp"

#include <unicode/uchar.h>

#include <algorithm>

namespace quenril {

namespace {

namespace utf8 = platform::rope::utf8;

bool is_word_char(char32_t c) {
    if (c == U'_') return true;
    if (platform::text::is_alphabetic(c)) return true;
    // The Numeric property: decimal digits, letter numbers and other numbers.
    const auto category = u_charType(static_cast<UChar32>(c));
    return category == U_DECIMAL_DIGIT_NUMBER || category == U_LETTER_NUMBER || category == U_OTHER_NUMBER;
}

// The bytes a character takes in UTF-8, found from its code point alone: U+00E9 takes 2 and U+20AC
// takes 3. word_range_at needs it because the rope iterators hand back characters, not offsets.
std::size_t encoded_length(char32_t c) { return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4; }

}  // namespace

std::size_t RopeExt::line_start_offset(const Rope& text, std::size_t row) { return text.offset_of_line(row); }

std::size_t RopeExt::line_end_offset(const Rope& text, std::size_t row) {
    if (row + 1 >= text.line_count()) return text.len();
    return text.offset_of_line(row + 1) - 1;
}

Rope RopeExt::slice_line(const Rope& text, std::size_t row) { return text.line(row); }

std::string RopeExt::line_text(const Rope& text, std::size_t row) {
    if (row >= text.line_count()) return {};
    return text.substr(line_start_offset(text, row), line_end_offset(text, row));
}

Rope RopeExt::slice_lines(const Rope& text, std::size_t start_row, std::size_t end_row) {
    const std::size_t start = line_start_offset(text, start_row);
    const std::size_t end = line_end_offset(text, end_row == 0 ? 0 : end_row - 1);
    if (start >= end) return Rope();
    return *text.slice(start, end);
}

Point RopeExt::offset_to_point(const Rope& text, std::size_t offset) {
    const std::size_t clipped = clip_offset(text, offset, Bias::Left);
    const std::size_t row = text.line_of_offset(clipped);
    return {row, clipped - line_start_offset(text, row)};
}

Position RopeExt::offset_to_position(const Rope& text, std::size_t offset) {
    const std::size_t clipped = clip_offset(text, offset, Bias::Left);
    const std::size_t row = text.line_of_offset(clipped);
    // Both counts run from the start of the text, so their difference is the count within the row.
    // In "aéb" offset 3 gives character 2, where offset_to_point gives column 3.
    const std::size_t characters = text.offset_to_char_index(clipped) - text.offset_to_char_index(text.offset_of_line(row));
    return {static_cast<std::uint32_t>(row), static_cast<std::uint32_t>(characters)};
}

std::size_t RopeExt::position_to_offset(const Rope& text, Position position) {
    if (position.line >= text.line_count()) return text.len();
    const std::size_t start = line_start_offset(text, position.line);
    const std::size_t end = line_end_offset(text, position.line);
    const std::size_t offset = text.char_index_to_offset(text.offset_to_char_index(start) + position.character);
    return std::min(offset, end);
}

std::size_t RopeExt::utf8_len_of_chars(const Rope& text, std::size_t n) { return text.char_index_to_offset(n); }

std::size_t RopeExt::char_index_for_offset(const Rope& text, std::size_t offset) {
    return text.offset_to_char_index(clip_offset(text, offset, Bias::Right));
}

std::size_t RopeExt::clip_offset(const Rope& text, std::size_t offset, Bias bias) {
    if (offset >= text.len()) return text.len();
    // Just the chunk that holds the offset is scanned, so this relies on no character being split
    // between chunks. With "é" at bytes 0..2, offset 1 goes to 0 with Left and to 2 with Right.
    const platform::rope::Chunk chunk = text.chunk_at(offset);
    std::size_t at = offset - chunk.start;
    const auto byte = [&] { return static_cast<unsigned char>(chunk.text[at]); };
    if (!utf8::is_continuation(byte())) return offset;
    if (bias == Bias::Right) {
        while (at < chunk.text.size() && utf8::is_continuation(byte())) ++at;
    } else {
        while (at > 0 && utf8::is_continuation(byte())) --at;
    }
    return chunk.start + at;
}

void RopeExt::replace_range(Rope& text, std::size_t start, std::size_t end, std::string_view new_text) {
    // Opposite biases grow the range outwards, so a half-covered character leaves no stray bytes
    // behind.
    start = clip_offset(text, start, Bias::Left);
    end = clip_offset(text, end, Bias::Right);
    // No caller passes a reversed range; ordering it keeps one from reaching the rope unsorted.
    if (start > end) std::swap(start, end);
    text.replace(start, end, new_text);
}

std::optional<Range> RopeExt::word_range_at(const Rope& text, std::size_t offset) {
    if (offset >= text.len()) return std::nullopt;
    const std::size_t at = clip_offset(text, offset, Bias::Left);
    // Both walks start at the same offset, so a cursor just behind a word still finds it: in "ab
    // cd" offset 2 gives back 2 and forward 0, the range 0..2, though the character there is a
    // space.
    std::size_t back = 0;
    platform::rope::ReversedChars before(text, at);
    while (auto c = before.next()) {
        if (!is_word_char(*c)) break;
        back += encoded_length(*c);
    }
    std::size_t forward = 0;
    platform::rope::Chars after(text, at);
    while (auto c = after.next()) {
        if (!is_word_char(*c)) break;
        forward += encoded_length(*c);
    }
    if (back + forward == 0) return std::nullopt;
    return Range{at - back, at + forward};
}

Range RopeExt::utf16_range_for_bytes(const Rope& text, std::size_t start, std::size_t end) {
    return {text.offset_to_utf16(start), text.offset_to_utf16(end)};
}

Range RopeExt::byte_range_for_utf16(const Rope& text, std::size_t start, std::size_t end) {
    return {text.utf16_to_offset(start), text.utf16_to_offset(end)};
}

std::size_t RopeExt::selection_line_start(const Rope& text, bool multi_line, std::size_t selection_start) {
    if (!multi_line || selection_start == 0) return 0;
    // The character before the selection decides the line, so p starts on its first byte. In
    // "ab\ncd" a selection at 4 has p = 3, end = 4 and one line feed before it, which gives 3.
    std::size_t p = clip_offset(text, selection_start - 1, Bias::Left);
    // Step back over the carriage return of a "\r\n" pair, unless the byte before it is one too.
    if (p > 0 && text.char_at(p) == U'\r') {
        --p;
        if (text.char_at(p) == U'\r') ++p;
    }
    // Through UTF-16 and back, p + 1 lands on the end of the character at p.
    const std::size_t units = utf16_range_for_bytes(text, p + 1, p + 1).start;
    const std::size_t end = byte_range_for_utf16(text, units, units).start;
    const std::size_t line_feeds = text.line_of_offset(end);
    return line_feeds == 0 ? 0 : text.offset_of_line(line_feeds);
}

}  // namespace quenril
