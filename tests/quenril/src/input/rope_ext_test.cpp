/*
 * Pins down how positions in a rope are converted between byte offsets, rows and columns,
 * character counts and UTF-16 units, and how lines, words and replaced ranges are found from them.
 * Small texts with hand-counted offsets cover line breaks, multi-byte characters and values past
 * the end, which are clamped instead of refused. Two larger texts then check that the same answers
 * hold for a slice of a rope and for a rope of many chunks, where the conversions are tested
 * against each other.
 */
#include "quenril/src/input/rope_ext.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quenril {
namespace {

const std::string kE = "\xC3\xA9";                // é, 2 bytes
const std::string kSmile = "\xF0\x9F\x98\x80";    // U+1F600, 4 bytes, 2 UTF-16 units

TEST(RopeExt, LineOffsets) {
    struct Case {
        const char* name;
        std::string text;
        std::size_t row;
        std::size_t start, end;
        std::string line;
    };
    // A line ends at its line feed, which is not part of it, while a carriage return is. In
    // "ab\r\ncd" the line feed is at 3, so row 0 is 0..3 and row 1 starts at 4. Rows past the last
    // line give an empty range at the end of the text.
    const std::vector<Case> cases = {
        {"empty text, row 0", "", 0, 0, 0, ""},
        {"empty text, row equal to the line count", "", 1, 0, 0, ""},
        {"carriage return kept in its line", "ab\r\ncd", 0, 0, 3, "ab\r"},
        {"second line", "ab\r\ncd", 1, 4, 6, "cd"},
        {"empty last line after a line feed", "a\n", 1, 2, 2, ""},
        {"row past the end", "a\nb", 7, 3, 3, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Rope text(c.text);
        EXPECT_EQ(RopeExt::line_start_offset(text, c.row), c.start);
        EXPECT_EQ(RopeExt::line_end_offset(text, c.row), c.end);
        EXPECT_EQ(RopeExt::slice_line(text, c.row).to_string(), c.line);
    }
}

TEST(RopeExt, SliceLines) {
    const Rope text("ab\ncd\nef");
    struct Case {
        std::size_t start, end;
        std::string expected;
    };
    // The end row is exclusive and the last line feed is left out: rows 0..2 cover bytes 0..5,
    // "ab\ncd". An end of 0 still yields row 0, whereas a start row after the end row yields
    // nothing.
    for (const Case& c : std::vector<Case>{
             {0, 1, "ab"}, {0, 2, "ab\ncd"}, {1, 3, "cd\nef"}, {0, 0, "ab"}, {2, 9, "ef"}, {5, 9, ""}, {2, 1, ""}}) {
        SCOPED_TRACE(testing::Message() << c.start << ".." << c.end);
        EXPECT_EQ(RopeExt::slice_lines(text, c.start, c.end).to_string(), c.expected);
    }
}

TEST(RopeExt, PointsAndPositions) {
    const Rope crlf("ab\r\ncd");
    // A point's column counts bytes. Offset 3 lies between CR and LF and so is still column 3 of
    // row 0; offset 99 is clamped to the length, 6.
    EXPECT_EQ(RopeExt::offset_to_point(crlf, 4), (Point{1, 0}));
    EXPECT_EQ(RopeExt::offset_to_point(crlf, 3), (Point{0, 3}));
    EXPECT_EQ(RopeExt::offset_to_point(crlf, 99), (Point{1, 2}));

    // Line 1 is "x", é, U+1F600, "y": the character counts scalar values, not bytes or units.
    const Rope text("ab\nx" + kE + kSmile + "y");
    // The line starts at 3, é takes 4..6, the emoji 6..10 and "y" starts at 10. Offset 10 is
    // therefore character 3, though it is 7 bytes and 4 UTF-16 units into the line.
    EXPECT_EQ(RopeExt::offset_to_position(text, 3), (Position{1, 0}));
    EXPECT_EQ(RopeExt::offset_to_position(text, 6), (Position{1, 2}));
    EXPECT_EQ(RopeExt::offset_to_position(text, 10), (Position{1, 3}));
    EXPECT_EQ(RopeExt::offset_to_position(text, 5), (Position{1, 1})) << "inside é clips left";
    EXPECT_EQ(RopeExt::position_to_offset(text, {1, 3}), 10u);

    const Rope short_lines("ab\ncd");
    struct Case {
        Position position;
        std::size_t offset;
    };
    // A character past the end of its line stops before the line feed and does not run into the
    // next line: {0, 5} gives 2. A line past the last gives the length of the text.
    for (const Case& c : std::vector<Case>{{{0, 0}, 0}, {{0, 5}, 2}, {{1, 1}, 4}, {{1, 9}, 5}, {{7, 0}, 5}}) {
        SCOPED_TRACE(testing::Message() << c.position.line << ":" << c.position.character);
        EXPECT_EQ(RopeExt::position_to_offset(short_lines, c.position), c.offset);
    }
}

TEST(RopeExt, ClippingAndCharacterCounts) {
    const Rope e(kE);
    // Bias matters only inside a character; offsets on a boundary stay put, and those past the end
    // become the length under either bias.
    EXPECT_EQ(RopeExt::clip_offset(e, 1, Bias::Left), 0u);
    EXPECT_EQ(RopeExt::clip_offset(e, 1, Bias::Right), 2u);
    EXPECT_EQ(RopeExt::clip_offset(e, 9, Bias::Left), 2u);
    EXPECT_EQ(RopeExt::clip_offset(e, 0, Bias::Right), 0u);
    // An offset inside a character counts that character, so the result is 1 here, while clipping
    // left first would give 0.
    EXPECT_EQ(RopeExt::char_index_for_offset(e, 1), 1u);

    const Rope text("a" + kSmile + "b");
    EXPECT_EQ(RopeExt::clip_offset(text, 3, Bias::Left), 1u);
    EXPECT_EQ(RopeExt::clip_offset(text, 3, Bias::Right), 5u);
    // The first two characters take 1 + 4 bytes. Asking for more characters than there are gives
    // the whole length.
    EXPECT_EQ(RopeExt::utf8_len_of_chars(text, 2), 5u);
    EXPECT_EQ(RopeExt::utf8_len_of_chars(text, 30), 6u);
}

TEST(RopeExt, Utf16Ranges) {
    const Rope text(kSmile + "ab");
    // The emoji is a surrogate pair, so "a" is byte 4 but unit 2, and the text is 6 bytes or 4
    // units long.
    EXPECT_EQ(RopeExt::utf16_range_for_bytes(text, 0, 4), (Range{0, 2}));
    EXPECT_EQ(RopeExt::utf16_range_for_bytes(text, 4, 99), (Range{2, 4}));
    EXPECT_EQ(RopeExt::utf16_range_for_bytes(text, 5, 4), (Range{3, 2})) << "ends are not reordered";
    EXPECT_EQ(RopeExt::byte_range_for_utf16(text, 1, 1), (Range{0, 0})) << "inside a pair maps to its start";
    EXPECT_EQ(RopeExt::byte_range_for_utf16(text, 0, 99), (Range{0, 6}));
    EXPECT_EQ(RopeExt::byte_range_for_utf16(text, 3, 2), (Range{5, 4}));
}

TEST(RopeExt, ReplaceRangeGrowsToWholeCharacters) {
    Rope text(kE);
    // An empty range inside é widens in both directions to 0..2, so the character is replaced;
    // inserting at byte 1 would split it and leave invalid UTF-8.
    RopeExt::replace_range(text, 1, 1, "x");
    EXPECT_EQ(text.to_string(), "x");

    Rope mixed("a" + kSmile + "b");
    RopeExt::replace_range(mixed, 2, 3, "");
    EXPECT_EQ(mixed.to_string(), "ab");
}

TEST(RopeExt, WordRangeAt) {
    struct Case {
        const char* name;
        std::string text;
        std::size_t offset;
        std::optional<Range> word;
    };
    // The character at the offset decides first; if it is no word character, the one before it is
    // tried, which is how offset 3 in "foo bar" finds "foo". The end of the text has no character
    // at the offset and gives no word, even right after one.
    const std::vector<Case> cases = {
        {"empty text", "", 0, std::nullopt},
        {"just after a word", "foo bar", 3, Range{0, 3}},
        {"start of a word", "foo bar", 4, Range{4, 7}},
        {"at the end of the text", "foo bar", 7, std::nullopt},
        {"underscore and digits join a word", "a_1 " + kE, 0, Range{0, 3}},
        {"accented letter is a word", "a_1 " + kE, 4, Range{4, 6}},
        {"inside a character clips left", "a_1 " + kE, 5, Range{4, 6}},
        {"only spaces", "  ", 0, std::nullopt},
        {"punctuation on both sides", "a.;b", 2, std::nullopt},
        {"other numerals count", "x\xC2\xB2y", 1, Range{0, 4}},  // superscript two
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RopeExt::word_range_at(Rope(c.text), c.offset), c.word);
    }
}

TEST(RopeExt, SelectionLineStart) {
    const Rope text("ab\ncd");
    struct Case {
        std::size_t start, expected;
    };
    // An offset on a line feed belongs to the line it ends: 2 gives 0, while 3, just after it,
    // starts the next line.
    for (const Case& c : std::vector<Case>{{4, 3}, {3, 3}, {2, 0}, {0, 0}, {5, 3}}) {
        SCOPED_TRACE(c.start);
        EXPECT_EQ(RopeExt::selection_line_start(text, true, c.start), c.expected);
    }
    EXPECT_EQ(RopeExt::selection_line_start(text, false, 4), 0u) << "single-line input";
    EXPECT_EQ(RopeExt::selection_line_start(Rope("\nab"), true, 0), 0u);

    const Rope crlf("ab\r\ncd\r\n");
    EXPECT_EQ(RopeExt::selection_line_start(crlf, true, 4), 4u);
    EXPECT_EQ(RopeExt::selection_line_start(crlf, true, 3), 0u) << "between CR and LF is still line 0";
    EXPECT_EQ(RopeExt::selection_line_start(crlf, true, 7), 4u);
    EXPECT_EQ(RopeExt::selection_line_start(Rope("\r\nx"), true, 1), 0u);
}

TEST(RopeExt, WorksOnSlicesOfALargerText) {
    std::string big;
    for (int i = 0; i < 400; ++i) big += "line " + std::to_string(i) + " " + kSmile + "\n";
    const Rope whole(big);
    // The slice begins at a line start, so its row 0 is row 100 of the whole text and its offsets
    // count from 0 again.
    const std::size_t start = RopeExt::line_start_offset(whole, 100);
    const Rope part = *whole.slice(start, whole.len());
    EXPECT_EQ(RopeExt::slice_line(part, 0).to_string(), "line 100 " + kSmile);
    EXPECT_EQ(RopeExt::offset_to_point(part, RopeExt::line_start_offset(part, 5) + 2), (Point{5, 2}));
    // The slice's units must equal those of the whole text less the units before the slice, which
    // shows that no count from the left-out part leaks in.
    EXPECT_EQ(RopeExt::utf16_range_for_bytes(part, 0, part.len()).end, whole.len_utf16() - whole.offset_to_utf16(start));
    EXPECT_EQ(RopeExt::word_range_at(part, 1), (Range{0, 4}));
}

}  // namespace
}  // namespace quenril

namespace quenril {
namespace {

// Across chunk boundaries and multi-byte characters, the offset forms must agree with each other.
TEST(RopeExt, OffsetFormsRoundTripOnALargeText) {
    std::string text;
    const std::string pieces[] = {"ab", "\r\n", "\n", kE, kSmile, "\xE2\x82\xAC", " "};
    // Each piece comes three times running: i = 3, 4 and 5 give 22, 29 and 36, all 1 modulo 7, the
    // CRLF.
    for (int i = 0; i < 20'000; ++i) text += pieces[(i * 7 + i / 3) % std::size(pieces)];
    const Rope rope(text);
    // Fails early if the rope is a single leaf, since no chunk boundary would then be tested.
    ASSERT_GT(rope.height(), 0u);
    // Steps of 97 bytes land inside characters as well as between them, so each conversion is
    // compared with the offset clipped left.
    for (std::size_t offset = 0; offset <= rope.len() + 1; offset += 97) {
        SCOPED_TRACE(offset);
        const std::size_t clipped = RopeExt::clip_offset(rope, offset, Bias::Left);
        EXPECT_EQ(RopeExt::position_to_offset(rope, RopeExt::offset_to_position(rope, offset)), clipped);
        const Point point = RopeExt::offset_to_point(rope, offset);
        EXPECT_EQ(RopeExt::line_start_offset(rope, point.row) + point.column, clipped);
        const Range units = RopeExt::utf16_range_for_bytes(rope, clipped, clipped);
        // A clipped offset is never inside a surrogate pair, so going to UTF-16 and back loses
        // nothing.
        EXPECT_EQ(RopeExt::byte_range_for_utf16(rope, units.start, units.end), (Range{clipped, clipped}));
        EXPECT_EQ(RopeExt::utf8_len_of_chars(rope, RopeExt::char_index_for_offset(rope, clipped)), clipped);
        EXPECT_LE(RopeExt::line_end_offset(rope, point.row), rope.len());
        EXPECT_EQ(RopeExt::slice_line(rope, point.row).len(),
                  RopeExt::line_end_offset(rope, point.row) - RopeExt::line_start_offset(rope, point.row));
    }
}

}  // namespace
}  // namespace quenril
