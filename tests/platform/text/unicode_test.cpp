/*
 * Checks the text helpers against tables of inputs and expected results: case mapping, character
 * properties, UTF-8 validity, control characters, trimming and word boundaries. The tests share no
 * state, and a table row can be added or moved without touching the others. Failure messages
 * stream the input, so a broken row names itself. Several rows hold malformed UTF-8 on purpose,
 * because mapping, trimming and the control check must work through bad bytes and not reject them.
 */
#include "platform/text/unicode.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

namespace text = platform::text;

TEST(Case, FullMappings) {
    struct Case {
        const char* input;
        const char* lower;
        const char* upper;
    };
    const Case cases[] = {
        {"BTC/usdt", "btc/usdt", "BTC/USDT"},
        {"ÀÉÎ", "àéî", "ÀÉÎ"},
        {"ΟΔΟΣ", "οδος", "ΟΔΟΣ"},               // a final sigma lowers to ς
        {"straße", "straße", "STRASSE"},         // one letter becomes two
        {"İ", "i\u0307", "İ"},                   // dotted capital I keeps its dot
        {"ǅ", "ǆ", "Ǆ"},                         // title-case digraph
        {"A\xff"
         "B",
         "a\xff"
         "b",
         "A\xff"
         "B"}, // bad bytes pass through
        {"", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(text::to_lower(c.input), c.lower) << c.input;
        EXPECT_EQ(text::to_upper(c.input), c.upper) << c.input;
    }
}

TEST(Properties, WhiteSpaceAndAlphabetic) {
    for (char32_t c : {U' ', U'\t', U'\n', U'\u00a0', U'\u2003', U'\u3000', U'\u2028', U'\u0085'}) {
        EXPECT_TRUE(text::is_whitespace(c)) << int(c);
    }
    // Zero width space (U+200B) and the byte order mark (U+FEFF) look like spaces but lack the
    // White_Space property in Unicode.
    for (char32_t c : {U'a', U'\u200b', U'\ufeff', U'_', U'0'}) EXPECT_FALSE(text::is_whitespace(c)) << int(c);
    // The small Roman numeral ⅷ counts as alphabetic although it stands for a number, while the
    // Arabic digit ٣ in the next loop does not.
    for (char32_t c : {U'a', U'Z', U'é', U'ж', U'中', U'ⅷ'}) EXPECT_TRUE(text::is_alphabetic(c)) << int(c);
    for (char32_t c : {U'1', U'_', U'!', U' ', U'٣'}) EXPECT_FALSE(text::is_alphabetic(c)) << int(c);
}

TEST(Utf8, Validity) {
    struct Case {
        const char* bytes;
        bool valid;
    };
    // The refused rows are an overlong form, an encoded surrogate, a sequence cut short, a byte
    // that UTF-8 never uses and a stray continuation byte after good text.
    const Case cases[] = {
        {"", true},          {"plain", true}, {"€ 中 😀", true}, {"\xc0\xaf", false}, {"\xed\xa0\x80", false},
        {"\xe2\x82", false}, {"\xff", false}, {"ok\x80", false},
    };
    for (const auto& c : cases) EXPECT_EQ(text::is_valid_utf8(c.bytes), c.valid) << c.bytes;
}

TEST(Control, CharactersOfCategoryCc) {
    using namespace std::string_literals;
    struct Case {
        // A std::string keeps the NUL of the "nul" row; as a const char* the text would end there
        // and the row would test plain "nul".
        std::string text;
        bool control;
    };
    const Case cases[] = {
        {"plain name.md", false}, {"line\nfeed", true}, {"tab\there", true}, {"nul\0inside"s, true},
        {"cr\r", true},           {"del\x7f", true},    {"nel\u0085", true}, {"c1 end\u009f", true},
        {"nbsp\u00a0", false},    {"é € 中", false},    {"\u2028", false},   {"lone \xc2 byte", false},
        {"\xff\xfe", false},      {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(text::has_control_character(c.text), c.control) << c.text;
}

TEST(Trim, UnicodeWhiteSpace) {
    struct Case {
        const char* input;
        const char* both;
        const char* start;
        const char* end;
    };
    const Case cases[] = {
        {"  beta\n", "beta", "beta\n", "  beta"},
        {"\u00a0\u3000x y\u2003", "x y", "x y\u2003", "\u00a0\u3000x y"},
        {" \t ", "", "", ""},
        {"\u200bx\u200b", "\u200bx\u200b", "\u200bx\u200b", "\u200bx\u200b"},  // zero width space is not white space
        {" \xff ", "\xff", "\xff ", " \xff"},
        {"", "", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(text::trim(c.input), c.both) << c.input;
        EXPECT_EQ(text::trim_start(c.input), c.start) << c.input;
        EXPECT_EQ(text::trim_end(c.input), c.end) << c.input;
    }
}

TEST(Words, Boundaries) {
    struct Case {
        const char* input;
        // Offsets count bytes, not characters: in "día über" the í and ü take two bytes each, so
        // the space starts at 4 and the text ends at 10. The empty string still has the boundary
        // 0.
        std::vector<std::size_t> boundaries;
    };
    const Case cases[] = {
        {"", {0}},
        {"hello, world", {0, 5, 6, 7, 12}},
        {"can't stop", {0, 5, 6, 10}},
        {"BTC-USDT 42.5", {0, 3, 4, 8, 9, 13}},
        {"día über", {0, 4, 5, 10}},
    };
    for (const auto& c : cases) EXPECT_EQ(text::word_boundaries(c.input), c.boundaries) << c.input;

    const std::string sentence = "hello, world";
    EXPECT_EQ(text::next_word_boundary(sentence, 0), 5u);
    EXPECT_EQ(text::next_word_boundary(sentence, 2), 5u);
    EXPECT_EQ(text::next_word_boundary(sentence, 7), 12u);
    // At the end of the text there is no further boundary, so the offset itself comes back; the
    // last line below checks the same at 0.
    EXPECT_EQ(text::next_word_boundary(sentence, 12), 12u);
    EXPECT_EQ(text::previous_word_boundary(sentence, 12), 7u);
    EXPECT_EQ(text::previous_word_boundary(sentence, 3), 0u);
    EXPECT_EQ(text::previous_word_boundary(sentence, 0), 0u);
}

}  // namespace
