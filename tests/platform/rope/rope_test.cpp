/*
 * Checks the rope against a plain std::string. Small model functions answer the same queries by
 * scanning the string, and the random test applies each edit to both and compares them. Fixed
 * cases before that pin down the rules for lines, offsets, slices and ill-formed input with
 * numbers that can be checked by hand. The models lean on the utf8 helpers, which have tests of
 * their own at the end, so a mistake in a helper could affect model and rope alike.
 */
#include "platform/rope/rope.hpp"
#include "platform/rope/utf8.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace platform::rope {
namespace {

// ---- a plain-string model of the queries -----------------------------------------------------

bool continuation(const std::string& s, std::size_t i) {
    // The end of the text counts as no continuation byte, which is what stops the snapping loops
    // there.
    return i < s.size() && utf8::is_continuation(static_cast<unsigned char>(s[i]));
}

// Offsets past the end are clamped first. In "é", offset 1 goes back to 0. The loop relies on
// well-formed text: its first byte is no continuation byte, so the offset cannot run below zero.
std::size_t model_snap_left(const std::string& s, std::size_t o) {
    o = std::min(o, s.size());
    while (continuation(s, o)) --o;
    return o;
}

// The counterpart for the end of a range: in "é", offset 1 goes forward to 2.
std::size_t model_snap_right(const std::string& s, std::size_t o) {
    o = std::min(o, s.size());
    while (continuation(s, o)) ++o;
    return o;
}

// The row is the number of line feeds before the offset, so a line feed still belongs to the line
// it ends: in "a\nb", offset 1 is in row 0 and offset 2 in row 1.
std::size_t model_line_of_offset(const std::string& s, std::size_t o) {
    return static_cast<std::size_t>(std::count(s.begin(), s.begin() + static_cast<std::ptrdiff_t>(std::min(o, s.size())), '\n'));
}

// Skips one line feed per row. A row past the last gives the end of the text: in "a\nbc", row 1
// starts at 2 and row 2 gives 4.
std::size_t model_offset_of_line(const std::string& s, std::size_t row) {
    std::size_t at = 0;
    for (std::size_t r = 0; r < row; ++r) {
        const auto hit = s.find('\n', at);
        if (hit == std::string::npos) return s.size();
        at = hit + 1;
    }
    return at;
}

// A character's units are all counted at its first byte, so an offset inside it already includes
// the whole character. Callers that compare with the rope snap the offset first.
std::size_t model_offset_to_utf16(const std::string& s, std::size_t o) {
    std::size_t units = 0;
    for (std::size_t i = 0; i < std::min(o, s.size()); ++i) {
        const auto b = static_cast<unsigned char>(s[i]);
        if (!utf8::is_continuation(b)) units += utf8::utf16_length(b);
    }
    return units;
}

// Stops before the first character that would pass u. For a four-byte character, which takes two
// units, u = 1 gives offset 0, the start of the character and not its middle.
std::size_t model_utf16_to_offset(const std::string& s, std::size_t u) {
    std::size_t units = 0;
    std::size_t at = 0;
    while (at < s.size()) {
        const auto b = static_cast<unsigned char>(s[at]);
        if (units + utf8::utf16_length(b) > u) break;
        units += utf8::utf16_length(b);
        at += utf8::sequence_length(b);
    }
    return at;
}

// Counts the first bytes before the offset. Inside a character that character is already counted:
// in "é", offset 1 gives 1.
std::size_t model_char_index(const std::string& s, std::size_t o) {
    std::size_t chars = 0;
    for (std::size_t i = 0; i < std::min(o, s.size()); ++i) chars += !continuation(s, i);
    return chars;
}

// ---- fixed cases --------------------------------------------------------------------------------

struct LineCase {
    const char* name;
    std::string text;
    std::size_t line_count;
    std::vector<std::string> lines;
};

TEST(Rope, LinesEndAtLineFeedOnly) {
    const std::vector<LineCase> cases = {
        {"empty text has one line", "", 1, {""}},
        {"carriage return stays in its line", "ab\r\ncd", 2, {"ab\r", "cd"}},
        {"trailing line feed gives an empty last line", "a\n", 2, {"a", ""}},
        {"last line without line feed", "a\nbc", 2, {"a", "bc"}},
        {"lone carriage return is no break", "a\rb", 1, {"a\rb"}},
        {"blank lines", "\n\n", 3, {"", "", ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Rope rope(c.text);
        EXPECT_EQ(rope.line_count(), c.line_count);
        for (std::size_t row = 0; row < c.lines.size(); ++row) EXPECT_EQ(rope.line(row).to_string(), c.lines[row]);
        // The row just past the last is legal to ask for: it is empty and starts at the end of the
        // text.
        EXPECT_TRUE(rope.line(c.line_count).empty());
        EXPECT_EQ(rope.offset_of_line(c.line_count), c.text.size());
        EXPECT_EQ(rope.offset_of_line(c.line_count + 5), c.text.size());
    }
}

TEST(Rope, Utf16AndCharacterOffsets) {
    // "a" (1 byte), "é" (2), "€" (3), U+1F600 (4 bytes, a surrogate pair), "b".
    const std::string text =
        "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"
        "b";
    const Rope rope(text);
    // Bytes are 1 + 2 + 3 + 4 + 1 = 11; UTF-16 units are 1 + 1 + 1 + 2 + 1 = 6, since the pair
    // takes two.
    EXPECT_EQ(rope.len(), 11u);
    EXPECT_EQ(rope.len_utf16(), 6u);
    EXPECT_EQ(rope.len_chars(), 5u);

    struct Case {
        std::size_t offset, utf16, chars;
    };
    // The step from offset 6 to 10 passes the four-byte character, adding two units but one
    // character. Offset 99 is clamped to the end.
    for (const Case c :
         {Case{0, 0, 0}, Case{1, 1, 1}, Case{3, 2, 2}, Case{6, 3, 3}, Case{10, 5, 4}, Case{11, 6, 5}, Case{99, 6, 5}}) {
        SCOPED_TRACE(c.offset);
        EXPECT_EQ(rope.offset_to_utf16(c.offset), c.utf16);
        EXPECT_EQ(rope.offset_to_char_index(c.offset), c.chars);
    }
    // Unit 4 lies between the halves of the pair: it maps to the character's start.
    struct Back {
        std::size_t utf16, offset;
    };
    for (const Back c : {Back{0, 0}, Back{3, 6}, Back{4, 6}, Back{5, 10}, Back{6, 11}, Back{60, 11}}) {
        SCOPED_TRACE(c.utf16);
        EXPECT_EQ(rope.utf16_to_offset(c.utf16), c.offset);
    }
    // Character 3 starts after 1 + 2 + 3 = 6 bytes; index 9 is past the fifth character and gives
    // the length.
    EXPECT_EQ(rope.char_index_to_offset(3), 6u);
    EXPECT_EQ(rope.char_index_to_offset(9), 11u);
    EXPECT_EQ(rope.char_at(6), U'\U0001F600');
    EXPECT_FALSE(rope.is_char_boundary(7));
    EXPECT_FALSE(rope.char_at(11).has_value());
}

TEST(Rope, SliceRefusesBadRangesAndSharesText) {
    const Rope rope("h\xC3\xA9llo world");
    EXPECT_FALSE(rope.slice(3, 2).has_value());
    EXPECT_FALSE(rope.slice(0, 99).has_value());
    EXPECT_FALSE(rope.slice(2, 4).has_value()) << "start inside a character";
    // Bytes 1 to 6 are the two of é and the three of "llo". At the slice's own end, offset 5, that
    // makes 4 UTF-16 units, because é counts as one.
    auto part = rope.slice(1, 6);
    ASSERT_TRUE(part.has_value());
    EXPECT_EQ(part->to_string(), "\xC3\xA9llo");
    EXPECT_EQ(part->offset_to_utf16(5), 4u) << "offsets count from the slice's own start";
    part->insert(0, "X");
    EXPECT_EQ(rope.to_string(), "h\xC3\xA9llo world") << "editing a slice leaves its source alone";
}

TEST(Rope, EditsSnapOffsetsToCharacterBoundaries) {
    Rope rope("\xC3\xA9");  // é
    // Offset 1 is inside é and moves left to 0, so the x lands before it and é is not split.
    rope.insert(1, "x");
    EXPECT_EQ(rope.to_string(), "x\xC3\xA9");
    // é now takes up bytes 1 to 3. The start 2 is inside it and moves back to 1, so the whole
    // character goes.
    rope.remove(2, 2 + 1);  // a range inside é grows to the whole character
    EXPECT_EQ(rope.to_string(), "x");
    // The ends are put in order and both clamped to the length 1, which makes this an append.
    rope.replace(9, 7, "yz");  // reversed and past the end
    EXPECT_EQ(rope.to_string(), "xyz");
}

TEST(Rope, IllFormedInputIsStoredWithReplacementCharacters) {
    // The literal is split because "b" is a hexadecimal digit and would be read as part of the
    // \xFF escape. Both bad bytes, a lone 0xFF and a lead byte cut off by the end, become one
    // U+FFFD each, three bytes long.
    const Rope rope(
        std::string("a\xFF"
                    "b\xC3",
                    4));
    EXPECT_EQ(rope.to_string(),
              "a\xEF\xBF\xBD"
              "b\xEF\xBF\xBD");
    EXPECT_EQ(rope.check_invariants(), std::nullopt);
}

TEST(Rope, CharactersIterateBothWaysAcrossChunks) {
    std::string text;
    for (int i = 0; i < 3000; ++i) text += (i % 3 == 0) ? "\xF0\x9F\x98\x80" : (i % 3 == 1 ? "\xC3\xA9" : "z");
    const Rope rope(text);
    // Guards the test itself: in a rope of a single chunk nothing would cross a chunk boundary.
    ASSERT_GT(rope.height(), 0u);
    std::u32string forward;
    Chars chars(rope, 0);
    while (auto c = chars.next()) forward.push_back(*c);
    std::u32string backward;
    ReversedChars reversed(rope, rope.len());
    while (auto c = reversed.next()) backward.insert(backward.begin(), *c);
    std::string chunks_backward;
    // The chunks come last first, but the text inside each still runs forward, so putting each in
    // front rebuilds the original. Returning true keeps the walk going.
    rope.for_each_chunk_reversed([&](const Chunk& chunk) {
        chunks_backward.insert(0, chunk.text);
        return true;
    });
    EXPECT_EQ(chunks_backward, text);
    EXPECT_EQ(forward.size(), 3000u);
    EXPECT_EQ(forward, backward);
    EXPECT_EQ(forward[2999], U'z');
}

TEST(Rope, EqualityIgnoresChunkBoundaries) {
    std::string text(5000, 'q');
    // The same 5000 bytes are built at once, from two halves and by single inserts, which may
    // divide the text differently among chunks.
    Rope built(text);
    Rope edited(text.substr(0, 2500));
    edited.insert(2500, text.substr(2500));
    Rope typed;
    for (std::size_t i = 0; i < text.size(); ++i) typed.insert(i, "q");
    EXPECT_EQ(built, edited);
    EXPECT_EQ(built, typed);
    // The length stays the same, so the difference has to be found in the content.
    typed.replace(4000, 4001, "r");
    EXPECT_NE(built, typed);
    EXPECT_EQ(built, std::string_view(text));
}

// ---- randomised comparison with std::string ----------------------------------------------------

const std::vector<std::string> kAlphabet = {"a", "b", " ", "\n", "\r", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80"};

// The length counts characters, each of 1 to 4 bytes. Picks can put a carriage return next to a
// line feed, which also tries that pair across edits.
std::string random_text(std::mt19937& rng, std::size_t chars) {
    std::string out;
    std::uniform_int_distribution<std::size_t> pick(0, kAlphabet.size() - 1);
    for (std::size_t i = 0; i < chars; ++i) out += kAlphabet[pick(rng)];
    return out;
}

// A failed ASSERT leaves this helper but not the test that called it, so the caller goes on.
void expect_same(const Rope& rope, const std::string& model, std::mt19937& rng) {
    ASSERT_EQ(rope.len(), model.size());
    ASSERT_EQ(rope.to_string(), model);
    ASSERT_EQ(rope.check_invariants(), std::nullopt);
    ASSERT_EQ(rope.line_count(), model_line_of_offset(model, model.size()) + 1);
    ASSERT_EQ(rope.len_utf16(), model_offset_to_utf16(model, model.size()));
    // Offsets reach two past the end, so clamping is compared as well.
    std::uniform_int_distribution<std::size_t> offset(0, model.size() + 2);
    for (int i = 0; i < 8; ++i) {
        const std::size_t o = offset(rng);
        ASSERT_EQ(rope.line_of_offset(o), model_line_of_offset(model, o)) << o;
        // Both sides get a snapped offset, because the model counts a whole character for an
        // offset inside it.
        ASSERT_EQ(rope.offset_to_utf16(model_snap_left(model, o)), model_offset_to_utf16(model, model_snap_left(model, o)));
        ASSERT_EQ(rope.utf16_to_offset(o), model_utf16_to_offset(model, o)) << o;
        ASSERT_EQ(rope.offset_to_char_index(o), model_char_index(model, o)) << o;
        // Every second round asks for the following row, which may be one past the last line.
        const std::size_t row = rope.line_of_offset(o) + (i % 2);
        ASSERT_EQ(rope.offset_of_line(row), model_offset_of_line(model, row)) << row;
        // A slice refuses ends inside a character or in the wrong order, so both are snapped and
        // then sorted.
        const std::size_t a = model_snap_left(model, o);
        const std::size_t b = model_snap_left(model, offset(rng));
        auto part = rope.slice(std::min(a, b), std::max(a, b));
        ASSERT_TRUE(part.has_value());
        ASSERT_EQ(part->to_string(), model.substr(std::min(a, b), std::max(a, b) - std::min(a, b)));
        ASSERT_EQ(part->check_invariants(), std::nullopt);
        // Byte ranges need not fall on characters, and may pass the end.
        const std::size_t from = offset(rng), to = from + offset(rng) % 3000;
        // The model needs the case for a start past the end, where std::string::substr would
        // throw; an end past the text it cuts off by itself.
        ASSERT_EQ(rope.substr(from, to), from >= model.size() ? "" : model.substr(from, to - from)) << from << ".." << to;
    }
}

TEST(Rope, RandomEditsMatchAPlainString) {
    // With a fixed seed a failing step number leads to the same edit in the next run.
    std::mt19937 rng(18);
    Rope rope;
    std::string model;
    std::vector<std::pair<Rope, std::string>> snapshots;
    // The size the text drifts towards changes now and then, so the tree grows, shrinks to a
    // single chunk and grows again.
    const std::size_t targets[] = {100'000, 300, 20'000, 0, 60'000};
    constexpr int kEdits = 100'000;
    std::size_t tallest = 0;
    for (int step = 0; step < kEdits; ++step) {
        // 100,000 edits at 20,000 per target give each of the five targets one phase.
        const std::size_t target = targets[(step / 20'000) % std::size(targets)];
        std::uniform_int_distribution<std::size_t> at(0, model.size() + 3);
        std::size_t start = at(rng);
        // One edit in fifty may cover up to 6000 bytes, enough to touch many chunks; the others
        // cover at most 12.
        std::size_t end = start + std::uniform_int_distribution<std::size_t>(0, rng() % 50 == 0 ? 6000 : 12)(rng);
        const bool grow = model.size() < target;
        // Apart from the rare large edits, an insert averages 12 characters below the target and 2
        // above it, against a range averaging 6 bytes. That is what makes the size drift towards
        // the target.
        const std::size_t insert_chars =
            std::uniform_int_distribution<std::size_t>(0, rng() % 50 == 0 ? 3000 : (grow ? 24 : 4))(rng);
        const std::string text = random_text(rng, insert_chars);
        if (rng() % 3 == 0) std::swap(start, end);

        rope.replace(start, end, text);

        // Repeats the rope's rules on the string: order the ends, then move the start left and the
        // end right to whole characters. An empty range inside a character therefore grows as
        // well: in "é", 1..1 becomes 0..2 and the character is replaced.
        std::size_t s = std::min(start, end);
        std::size_t e = std::max(start, end);
        s = model_snap_left(model, s);
        e = model_snap_right(model, e);
        if (s == e) s = e = model_snap_left(model, s);
        model.replace(s, e - s, text);

        // The cheap length check runs at each step and names the first edit that goes wrong; the
        // full comparison is kept to one step in a thousand.
        ASSERT_EQ(rope.len(), model.size()) << "step " << step;
        tallest = std::max(tallest, rope.height());
        if (step % 1000 == 0) {
            SCOPED_TRACE(step);
            expect_same(rope, model, rng);
        }
        // Taken at steps 0, 9973 and so on up to 99730, 11 copies in all. They share their past
        // with the rope under edit, so a change made in place would show in them.
        if (step % 9973 == 0) snapshots.emplace_back(rope, model);
    }
    expect_same(rope, model, rng);
    EXPECT_GE(tallest, 2u) << "the edits should have grown a tree of several levels";
    for (const auto& [snapshot, text] : snapshots) {
        EXPECT_EQ(snapshot.to_string(), text) << "a clone changed when its source was edited";
        EXPECT_EQ(snapshot.check_invariants(), std::nullopt);
    }
}

// The counts are taken word by word; a byte-by-byte count is the model. Lengths around the word
// size and past the point where the byte-wide sums are folded (255 words), bytes of every kind:
// line feeds, ASCII, continuation bytes, lead bytes of four-byte sequences and above.
TEST(Rope, SummaryCountsMatchAByteByByteCount) {
    std::mt19937 rng(7);
    // 0x0A ^ 0x80 is 0x8A, a continuation byte that differs from a line feed in the top bit alone;
    // a word-wise count that loses that bit would take it for a line feed.
    const unsigned char kinds[] = {'\n', 'a', 0x0A ^ 0x80, 0x80, 0xBF, 0xC3, 0xE2, 0xF0, 0xF4, 0xFF, 0x00, 0x8A};
    // With words of 8 bytes, 255 words are 2040 bytes, so 2039 to 2041 lie around the fold and
    // 70,001 needs many folds.
    for (const std::size_t length : {0u, 1u, 7u, 8u, 9u, 63u, 64u, 65u, 2039u, 2040u, 2041u, 5000u, 70'001u}) {
        for (int mix = 0; mix < 4; ++mix) {
            std::string text(length, 'x');
            for (auto& byte : text) {
                // mix 0: all line feeds; 1: ASCII with line feeds; 2 and 3: every kind.
                const std::size_t pick = mix == 0 ? 0 : rng() % (mix == 1 ? 2 : std::size(kinds));
                byte = static_cast<char>(kinds[pick]);
            }
            TextSummary model;
            model.bytes = text.size();
            for (const char ch : text) {
                const auto b = static_cast<unsigned char>(ch);
                model.chars += (b & 0xC0) != 0x80;
                // One unit for each byte that is no continuation byte and a second from 0xF0 up,
                // so 0xF0 adds 2. The rule goes by single bytes, so the text need not be well
                // formed.
                model.utf16 += ((b & 0xC0) != 0x80) + (b >= 0xF0);
                model.line_feeds += b == '\n';
            }
            EXPECT_EQ(TextSummary::of(text), model) << "length " << length << ", mix " << mix;
        }
    }
}

TEST(Utf8, SequenceCheckFindsTheLongestValidStart) {
    struct Case {
        const char* name;
        std::string_view bytes;
        std::size_t expected;
        std::size_t valid;
    };
    // "expected" is the length the first byte promises and "valid" how many bytes hold up. After
    // 0xE0 the byte 0x80 is too low, giving 3 and 1; E2 82 is right as far as it goes, giving 3
    // and 2. A byte that cannot start a character promises 0 but still counts 1, so a caller can
    // step over it.
    const Case cases[] = {
        {"ASCII", "a", 1, 1},
        {"two bytes", "\xC3\xA9", 2, 2},
        {"four bytes", "\xF0\x9F\x98\x80", 4, 4},
        {"overlong three bytes", "\xE0\x80\x80", 3, 1},
        {"surrogate", "\xED\xA0\x80", 3, 1},
        {"past U+10FFFF", "\xF4\x90\x80\x80", 4, 1},
        {"cut off at the end", "\xE2\x82", 3, 2},
        {"broken in the middle", "\xF0\x9F\x41", 4, 2},
        {"lone continuation", "\x80", 0, 1},
        {"C0 lead", "\xC0\xAF", 0, 1},
    };
    for (const Case& c : cases) {
        const utf8::SequenceCheck check = utf8::check_sequence(c.bytes, 0);
        EXPECT_EQ(check.expected, c.expected) << c.name;
        EXPECT_EQ(check.valid, c.valid) << c.name;
        // The length is given just for a complete character. A cut-off one with 2 of 3 bytes gives
        // 0, and so does a lone continuation byte with 0 against 1.
        EXPECT_EQ(utf8::valid_sequence_length(c.bytes, 0), c.expected == c.valid ? c.valid : 0) << c.name;
    }
}

TEST(Utf8, CharactersAreCountedAndFoundByTheirFirstByte) {
    const std::string_view text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z";  // a é € 😀 z
    EXPECT_EQ(utf8::char_count(text), 5u);
    EXPECT_EQ(utf8::char_offset(text, 0), 0u);
    // Character 2 follows a and é, 1 + 2 = 3 bytes. Index 9 is past the five characters and gives
    // the length of the text.
    EXPECT_EQ(utf8::char_offset(text, 2), 3u);
    EXPECT_EQ(utf8::char_offset(text, 4), 10u);
    EXPECT_EQ(utf8::char_offset(text, 9), text.size());
    EXPECT_EQ(utf8::char_start(text, 5), 3u) << "inside the euro sign";
    EXPECT_EQ(utf8::char_start(text, 3), 3u);
    // The end of the text is its own start, so a caller may pass it without a special case.
    EXPECT_EQ(utf8::char_start(text, text.size()), text.size());
}

}  // namespace
}  // namespace platform::rope
