// The text input's offset forms over its rope, and the two primitive edits on it.
//
// The input's own currency is the byte offset into the UTF-8 text, on a character boundary.
// From it these operations reach lines, points (row, byte column), positions (line, character
// count), UTF-16 offsets (the platform text-input protocol) and character indices (the masked
// display). Each reaches its chunk through the rope's counts and scans within one chunk or one
// line, so none copies the text. None fails: offsets past the end clamp to the end.
#pragma once

#include "platform/rope/rope.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quenril {

using platform::rope::Rope;

enum class Bias { Left, Right };

// Row and byte column within the row.
struct Point {
    std::size_t row = 0;
    std::size_t column = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

// Line and character, the character counting Unicode scalar values from the line start.
struct Position {
    std::uint32_t line = 0;
    std::uint32_t character = 0;
    friend bool operator==(const Position&, const Position&) = default;
};

// A half-open range of offsets (bytes or UTF-16 units, as the operation says).
struct Range {
    std::size_t start = 0;
    std::size_t end = 0;
    bool empty() const { return start == end; }
    friend bool operator==(const Range&, const Range&) = default;
};

struct RopeExt {
    // The first byte of `row`; the length for a row at or past the line count.
    static std::size_t line_start_offset(const Rope& text, std::size_t row);
    // The offset of the row's line feed, or the length for the last row and rows past it.
    static std::size_t line_end_offset(const Rope& text, std::size_t row);
    // The row's text without its line feed (a carriage return before it stays), sharing storage.
    static Rope slice_line(const Rope& text, std::size_t row);
    // The same bytes copied into a string, read where they lie (no rope is built for them).
    static std::string line_text(const Rope& text, std::size_t row);
    // Rows start_row..end_row (exclusive) without the last line feed; rows 0..0 give row 0.
    // An end row not after the start row gives an empty text.
    static Rope slice_lines(const Rope& text, std::size_t start_row, std::size_t end_row);

    static Point offset_to_point(const Rope& text, std::size_t offset);
    static Position offset_to_position(const Rope& text, std::size_t offset);
    // A character past the line's end stops at the line's end; a line past the last gives the length.
    static std::size_t position_to_offset(const Rope& text, Position position);

    // The offset of character `n`; the length when n is past the end.
    static std::size_t utf8_len_of_chars(const Rope& text, std::size_t n);
    // Characters before the offset clipped with Bias::Right.
    static std::size_t char_index_for_offset(const Rope& text, std::size_t offset);

    // Moves an offset inside a character to its start (Left) or past its end (Right).
    static std::size_t clip_offset(const Rope& text, std::size_t offset, Bias bias);
    // Replaces start..end, grown to whole characters, with `new_text`. Nothing else is touched.
    static void replace_range(Rope& text, std::size_t start, std::size_t end, std::string_view new_text);
    // The word (alphabetic or numeric characters and "_") around the offset, if any.
    static std::optional<Range> word_range_at(const Rope& text, std::size_t offset);

    // Each end converted on its own and not reordered; ends past the text clamp to its end.
    static Range utf16_range_for_bytes(const Rope& text, std::size_t start, std::size_t end);
    static Range byte_range_for_utf16(const Rope& text, std::size_t start, std::size_t end);

    // The start of the line that holds the selection's start, for indenting: 0 in a single-line
    // input. The input state calls it with its mode's multi-line flag and its selection's start.
    static std::size_t selection_line_start(const Rope& text, bool multi_line, std::size_t selection_start);
};

}  // namespace quenril
