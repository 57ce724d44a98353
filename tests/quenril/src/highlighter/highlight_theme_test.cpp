/*
 * Reads small JSON theme sections and checks how a capture name is turned into a text style. Most
 * tests go through one path: read_highlight_theme_style_text() turns the section into a style
 * record or an error text, HighlightTheme wraps the record, and style_for() looks up a capture in
 * it. The rest cover the exact wording of reader errors, the shorter forms the reader accepts, the
 * two built-in themes, and theme equality.
 */
#include "quenril/src/highlighter/highlight_theme.hpp"

#include <gtest/gtest.h>

namespace quenril {
namespace {

// Dereferences the parse result unchecked, so pass only colour literals that are known to parse.
Hsla hex(std::string_view text) { return *Hsla::parse_hex(text); }

// A section that cannot be read is recorded as a test failure, and the test goes on with an empty
// style. EXPECT is needed here because the ASSERT macros return without a value and so do not
// compile in a function that returns one.
HighlightTheme theme_from(std::string_view section) {
    auto style = read_highlight_theme_style_text(section);
    EXPECT_TRUE(style.has_value()) << (style ? "" : style.error());
    return HighlightTheme{"test", Appearance::Light, style.value_or(HighlightThemeStyle{})};
}

// A capture is first looked up whole, with its full stop matching the underscore of a key:
// "comment.doc" finds "comment_doc". If that gives nothing, only the part before the first full
// stop is tried, so "punctuation.special.quote" gets #111111 from "punctuation" and not #222222
// from "punctuation.special".
TEST(HighlightTheme, StyleForFallsBackOnceToTheFirstSegment) {
    HighlightTheme theme = theme_from(R"({"syntax": {
        "punctuation": {"color": "#111111"},
        "punctuation.special": {"color": "#222222"},
        "keyword": {"color": "#333333"},
        "string.special": {"color": "#444444"},
        "string.special.symbol": {"color": "#555555"},
        "comment_doc": {"color": "#666666"},
        "comment": {"color": "#777777"}
    }})");
    struct Case {
        std::string_view capture;
        std::optional<std::string_view> color;
    };
    const Case cases[] = {
        {"punctuation.bracket", "#111111"},
        {"punctuation.delimiter", "#111111"},
        {"punctuation.special.quote", "#111111"},  // only the part before the first full stop is tried
        {"keyword.control.import", "#333333"},
        {"string.special.symbol", "#555555"},
        {"comment.doc", "#666666"},
        {"comment_doc", std::nullopt},  // no field of its own and no full stop
        {"", std::nullopt},
        {".hidden", std::nullopt},
        {"variable", std::nullopt},
    };
    for (const Case& c : cases) {
        auto style = theme.style_for(c.capture);
        // An unset colour in the table means that style_for() must return no style at all, not a
        // style without a colour.
        if (!c.color) {
            EXPECT_FALSE(style.has_value()) << c.capture;
            continue;
        }
        ASSERT_TRUE(style.has_value()) << c.capture;
        EXPECT_EQ(style->color, hex(*c.color)) << c.capture;
    }
}

TEST(HighlightTheme, FontStyleAndWeightConvert) {
    HighlightTheme theme = theme_from(R"({"syntax": {
        "title": {"font_style": "underline", "font_weight": 700},
        "emphasis": {"font_style": "italic"},
        "label": {"font_style": "normal", "color": null}
    }})");
    // A copy of the override, taken without a check: "title" has to be set in the section above.
    TextStyleOverride title = *theme.style_for("title");
    EXPECT_EQ(title.font_style, FontStyle::Normal);  // "underline" draws upright text, no underline
    EXPECT_FALSE(title.underline.has_value());
    EXPECT_EQ(title.font_weight, 700);
    EXPECT_FALSE(title.color.has_value());
    EXPECT_EQ(theme.style_for("emphasis")->font_style, FontStyle::Italic);
    // The designated initialiser leaves the other fields unset, so this also shows that a null
    // colour reads the same as a missing one.
    EXPECT_EQ(*theme.style_for("label"), TextStyleOverride{.font_style = FontStyle::Normal});
}

TEST(HighlightTheme, ReaderErrors) {
    struct Case {
        std::string_view name;
        std::string_view json;
        std::string_view error;
    };
    // The two number cases fail at different steps: 70000 does not fit in 16 bits (at most 65535)
    // and is refused as a type error, while 450 fits and is then refused because it is not one of
    // the nine weights.
    const Case cases[] = {
        {"syntax missing", R"({"editor.background": "#fff"})", "missing field `syntax`"},
        {"repeated key", R"({"syntax": {}, "hint": "#fff", "hint": "#000"})", "duplicate field `hint`"},
        {"repeated syntax key", R"({"syntax": {"tag": null, "tag": null}})", "duplicate field `tag`"},
        {"weight not allowed", R"({"syntax": {"tag": {"font_weight": 450}}})",
         "invalid value: 450, expected one of: 100, 200, 300, 400, 500, 600, 700, 800, 900"},
        {"weight past 16 bits", R"({"syntax": {"tag": {"font_weight": 70000}}})", "invalid value: integer `70000`, expected u16"},
        {"weight as text", R"({"syntax": {"tag": {"font_weight": "bold"}}})", "invalid type: string \"bold\", expected u16"},
        {"font style unknown", R"({"syntax": {"tag": {"font_style": "oblique"}}})",
         "unknown variant `oblique`, expected one of `normal`, `italic`, `underline`"},
        {"section not an object", R"([1])", "invalid type: sequence, expected struct HighlightThemeStyle"},
        {"syntax not a record", R"({"syntax": 3})", "invalid type: integer `3`, expected struct SyntaxColors"},
        {"style not a record", R"({"syntax": {"tag": true}})", "invalid type: boolean `true`, expected struct ThemeStyle"},
        {"style array too short", R"({"syntax": {"tag": ["#fff"]}})",
         "invalid length 1, expected struct ThemeStyle with 3 elements"},
        {"syntax array too short", R"({"syntax": [null, null]})",
         "invalid length 2, expected struct SyntaxColors with 40 elements"},
        {"bad colour", R"({"syntax": {}, "error": "#12"})",
         "invalid RGBA hex color: '#12'. invalid colour \"#12\": expected 3, 4, 6 or 8 digits"},
        {"colour not text", R"({"syntax": {}, "error": 5})", "invalid type: integer `5`, expected a hex color string"},
    };
    for (const Case& c : cases) {
        auto read = read_highlight_theme_style_text(c.json);
        // Must stop the test here, since the next line takes error(), which needs a failed read.
        ASSERT_FALSE(read.has_value()) << c.name;
        EXPECT_EQ(read.error(), c.error) << c.name;
    }
}

TEST(HighlightTheme, ReaderAcceptsArrayFormsNullsAndUnknownKeys) {
    // In array form the position stands for the key, so the array needs exactly kCount elements in
    // the order of kKeys. A style in array form is colour, font style, weight.
    std::string syntax = "[";
    for (size_t i = 0; i < SyntaxColors::kCount; ++i) {
        if (i) syntax += ",";
        syntax += SyntaxColors::kKeys[i] == "tag" ? R"(["#ff0000", "italic", 600])" : "null";
    }
    syntax += "]";
    auto read = read_highlight_theme_style_text(R"({"conflict": "#fff", "error": null, "syntax": )" + syntax + "}");
    ASSERT_TRUE(read.has_value()) << read.error();
    // "error" was given as null, which reads as unset and is no failure.
    EXPECT_FALSE(read->error.has_value());
    EXPECT_EQ(read->syntax.get("tag"), (ThemeStyle{hex("#ff0000"), ThemeFontStyle::Italic, 600}));
    EXPECT_FALSE(read->syntax.get("type").has_value());

    // "syntax" is the one field that has to be present; with it empty, the result equals a
    // default-constructed style.
    auto empty = read_highlight_theme_style_text(R"({"syntax": {}})");
    ASSERT_TRUE(empty.has_value());
    EXPECT_EQ(*empty, HighlightThemeStyle{});
}

TEST(HighlightTheme, BuiltInThemes) {
    auto light = HighlightTheme::default_light();
    auto dark = HighlightTheme::default_dark();
    EXPECT_EQ(light, HighlightTheme::default_light());  // one shared instance
    EXPECT_EQ(light->name, "Default Light");
    EXPECT_EQ(dark->appearance, Appearance::Dark);
    EXPECT_EQ(light->style.warning, hex("#C99401"));
    EXPECT_FALSE(light->style.error_background.has_value());
    EXPECT_EQ(dark->style.hint_border, hex("#3f0891"));
    EXPECT_EQ(light->style_for("boolean")->color, hex("#C5060B"));
    EXPECT_EQ(dark->style_for("title")->font_weight, 600);
    EXPECT_EQ(light->style_for("link_uri")->font_style, FontStyle::Italic);
    EXPECT_FALSE(dark->style_for("variable").has_value());
    // "comment.doc" inside "syntax" is not a key, so comment.doc captures fall back to "comment".
    EXPECT_FALSE(light->style.syntax.get("comment_doc").has_value());
    EXPECT_EQ(light->style_for("comment.doc")->color, hex("#007fff"));
}

// The two copies are separate objects with equal contents, so comparing the pointers alone would
// call them different. Changing nothing but the name is enough to make the themes unequal.
TEST(HighlightTheme, EqualByValueOrInstance) {
    auto a = std::make_shared<const HighlightTheme>(*HighlightTheme::default_light());
    auto b = std::make_shared<const HighlightTheme>(*HighlightTheme::default_light());
    EXPECT_TRUE(same_highlight_theme(a, b));
    EXPECT_FALSE(same_highlight_theme(a, HighlightTheme::default_dark()));
    HighlightTheme renamed = *a;
    renamed.name = "other";
    EXPECT_FALSE(same_highlight_theme(a, std::make_shared<const HighlightTheme>(renamed)));
}

}  // namespace
}  // namespace quenril
