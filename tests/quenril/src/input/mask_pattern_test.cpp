/*
 * Exercises a text mask as an input field would use it while someone types. The typing tests go
 * through a small model of a field: the typed bytes are inserted into the stored text, the whole
 * result is checked, and it is either refused with the field unchanged or stored in formatted form
 * with a new cursor. Masks come in two kinds here, patterns of placeholders and literals, and
 * numbers with optional grouping. Cursors and lengths are byte counts, as they are compared with
 * std::string sizes.
 */
#include "quenril/src/input/mask_pattern.hpp"

#include <gtest/gtest.h>

namespace quenril {
namespace {

struct Field {
    std::string text;
    std::size_t cursor = 0;
};

// What the single-line edit step does with a mask: check the whole new text, refuse it or
// store it formatted, and place the cursor.
Field type(const MaskPattern& mask, Field field, std::string_view typed) {
    std::string raw = field.text;
    // The cursor must not lie past the end of the text, or std::string::insert throws
    // std::out_of_range.
    raw.insert(field.cursor, typed);
    if (!mask.is_valid_input(raw)) return field;
    const std::string formatted = mask.apply(raw);
    // raw already holds the typed bytes. For "5" typed into an empty telephone field raw is 1 byte
    // and "(5" is 2, so the cursor goes to 0 + 1 + 1 = 2.
    return {formatted, MaskPattern::cursor_after_format(field.cursor, typed.size(), raw.size(), formatted.size())};
}

// Feeds each key into the text the mask has already formatted, so a mask must accept its own
// output. Keys go in one char at a time, which suits ASCII only. After a refused key the next one
// meets the same field.
Field type_each(const MaskPattern& mask, std::string_view keys) {
    Field field;
    for (const char key : keys) field = type(mask, field, std::string(1, key));
    return field;
}

TEST(MaskPattern, ParsesPlaceholdersLiteralsAndEscapes) {
    const auto mask = MaskPattern::pattern("9A*-\\9");
    const auto& tokens = std::get<MaskPattern::Pattern>(mask.mask()).tokens;
    // The backslash turns the 9 after it from a digit placeholder into a literal.
    EXPECT_EQ(tokens, (std::vector<MaskToken>{MaskToken::digit(), MaskToken::letter(), MaskToken::letter_or_digit(),
                                              MaskToken::character(U'-'), MaskToken::character(U'9')}));
    EXPECT_TRUE(mask.formats());
    EXPECT_FALSE(MaskPattern::pattern("").formats());
    EXPECT_FALSE(MaskPattern().formats());
    EXPECT_TRUE(MaskPattern(MaskPattern::Number{}).formats());
}

TEST(MaskPattern, TelephonePatternFormatsAsTyped) {
    const auto phone = MaskPattern::pattern("(999) 999-9999");

    const Field five = type_each(phone, "5");
    EXPECT_EQ(five.text, "(5");
    EXPECT_EQ(five.cursor, 2u);

    // At the fourth digit raw is "(5551", 5 bytes, and the result "(555) 1", 7 bytes: the cursor
    // moves to 4 + 1 + 2 = 7, past both added literals.
    const Field full = type_each(phone, "5551234567");
    EXPECT_EQ(full.text, "(555) 123-4567");
    EXPECT_EQ(full.cursor, full.text.size());

    EXPECT_EQ(type_each(phone, "(555").text, "(555") << "separators wait for the next digit";
    EXPECT_EQ(type_each(phone, "(555) 1").text, "(555) 1") << "typed literals are taken as the pattern's";

    struct Refused {
        const char* name;
        std::string before;
        std::size_t cursor;
        std::string typed;
    };
    // Cursor 14 is the end of a full text: all ten placeholders are taken, so a further digit is
    // refused, not cut off.
    for (const auto& c : std::vector<Refused>{{"letter into empty", "", 0, "x"},
                                              {"letter in the middle", "(555) 12", 3, "b"},
                                              {"eleventh digit", "(555) 123-4567", 14, "8"}}) {
        SCOPED_TRACE(c.name);
        const Field after = type(phone, {c.before, c.cursor}, c.typed);
        EXPECT_EQ(after.text, c.before);
        EXPECT_EQ(after.cursor, c.cursor);
    }
}

TEST(MaskPattern, PatternValidityAndFormatting) {
    const auto code = MaskPattern::pattern("999-999");
    struct Case {
        const char* text;
        bool valid;
        const char* formatted;
    };
    // A trailing literal is dropped until a digit follows it, and a missing one is put in before
    // the next digit. Seven digits exceed the six placeholders. The formatted value of an invalid
    // case is not compared.
    for (const auto& c : std::vector<Case>{{"12-", true, "12"},
                                           {"1234", true, "123-4"},
                                           {"123-456", true, "123-456"},
                                           {"1234567", false, ""},
                                           {"", true, ""},
                                           {"\xC3\xA9", false, ""}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(code.is_valid_input(c.text), c.valid);
        if (c.valid) {
            EXPECT_EQ(code.apply(c.text), c.formatted);
        }
    }
    const auto letters = MaskPattern::pattern("AA*");
    EXPECT_TRUE(letters.is_valid_input("aZ9"));
    EXPECT_FALSE(letters.is_valid_input("a\xC3\xA9")) << "only ASCII letters fill a placeholder";
    EXPECT_TRUE(MaskPattern::pattern("").is_valid_input("anything"));
    EXPECT_EQ(MaskPattern::pattern("").apply("anything"), "anything");
}

TEST(MaskPattern, NumberWithSeparator) {
    const MaskPattern money(MaskPattern::Number{2, U','});
    struct Case {
        const char* text;
        const char* formatted;
    };
    // Old separators are removed before grouping, so "1,2,3,4" is grouped as 1234. Text from a
    // second point on is dropped. A lone sign or a trailing point must survive, or the number
    // could not be typed any further.
    for (const auto& c : std::vector<Case>{{"1234567", "1,234,567"},
                                           {"-1234.5", "-1,234.5"},
                                           {"12.", "12."},
                                           {"1.234", "1.23"},
                                           {"1.2.3", "1.2"},
                                           {"1,2,3,4", "1,234"},
                                           {"-", "-"},
                                           {"0.", "0."},
                                           {"+123", "+123"},
                                           {"", ""}}) {
        SCOPED_TRACE(c.text);
        EXPECT_TRUE(money.is_valid_input(c.text));
        EXPECT_EQ(money.apply(c.text), c.formatted);
    }
    // A point needs a digit before it, and a sign may stand only once, at the front.
    for (const char* refused : {".5", "+-1", "1-2", "1a", "1.a", "--"}) {
        EXPECT_FALSE(money.is_valid_input(refused)) << refused;
    }
    // With no decimals allowed the point goes too; with std::nullopt the decimals are kept in
    // full.
    EXPECT_EQ(MaskPattern(MaskPattern::Number{0, U','}).apply("12.5"), "12");
    EXPECT_EQ(MaskPattern(MaskPattern::Number{std::nullopt, U' '}).apply("1234.56789"), "1 234.56789");
    EXPECT_EQ(MaskPattern(MaskPattern::Number{std::nullopt, U'\u2009'}).apply("12345"),
              "12\xE2\x80\x89"
              "345")
        << "a separator outside ASCII";
}

TEST(MaskPattern, NumberWithoutSeparatorKeepsTheText) {
    const MaskPattern plain(MaskPattern::Number{2, std::nullopt});
    EXPECT_EQ(plain.apply("1234"), "1234");
    EXPECT_EQ(plain.apply("1.2.3"), "1.2.3");
    EXPECT_FALSE(plain.is_valid_input("1,234")) << "without a separator a comma is no digit";
}

TEST(MaskPattern, CursorFollowsWhatFormattingAddsAndRemoves) {
    const MaskPattern money(MaskPattern::Number{2, U','});
    Field field = type_each(money, "1234");
    EXPECT_EQ(field.text, "1,234");
    EXPECT_EQ(field.cursor, 5u);
    field = type(money, {"1,234", 0}, "9");  // separator moves; the cursor stays after the "9"
    EXPECT_EQ(field.text, "91,234");
    EXPECT_EQ(field.cursor, 1u);
    field = type(money, {"12,345", 1}, "0");  // "102,345": no byte added or removed
    EXPECT_EQ(field.text, "102,345");
    EXPECT_EQ(field.cursor, 2u);
    field = type(money, {"1.23", 4}, "4");  // the third decimal is cut: the cursor stays at the end
    EXPECT_EQ(field.text, "1.23");
    EXPECT_EQ(field.cursor, 4u);

    struct Case {
        std::size_t start, inserted, raw, formatted, cursor;
    };
    // The cursor is start + inserted plus the bytes formatting added, limited to the formatted
    // length: {2, 3, 5, 9} gives 2 + 3 + 4 = 9, and {5, 1, 3, 2} gives 6, cut to 2. Removed bytes
    // are not subtracted, so {3, 0, 10, 4} stays at 3.
    for (const Case& c :
         std::vector<Case>{{0, 1, 1, 2, 2}, {5, 1, 3, 2, 2}, {3, 0, 10, 4, 3}, {3, 0, 10, 2, 2}, {2, 3, 5, 9, 9}}) {
        EXPECT_EQ(MaskPattern::cursor_after_format(c.start, c.inserted, c.raw, c.formatted), c.cursor);
    }
}

}  // namespace
}  // namespace quenril
