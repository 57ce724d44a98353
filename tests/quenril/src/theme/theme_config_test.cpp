/*
 * Checks how JSON text becomes a ThemeConfig and the colour table inside it. Objects are read by
 * key and arrays by position, and the tests pin both forms together with the exact error texts.
 * Small helpers turn a text into a config or into its error message, so that most failures can be
 * compared as plain strings. No state is shared between the tests: each read starts from its own
 * text.
 */
#include "quenril/src/theme/theme_config.hpp"
#include "quenril/src/theme/theme_json.hpp"

#include <gtest/gtest.h>

#include <string>

namespace quenril {
namespace {

namespace json = platform::json;

json::Result<ThemeConfig> read_config(std::string_view text) { return json::from_text<ThemeConfig>(text); }

// Success gives the marker "<read>", which equals none of the expected messages. A text that reads
// although it should fail therefore shows up as an ordinary mismatch.
std::string error_of(std::string_view text) {
    auto config = read_config(text);
    return config ? std::string("<read>") : config.error().message;
}

// The comma goes before every element but the first, so nulls(2) gives "[null,null]" and nulls(0)
// gives "[]".
std::string nulls(std::size_t count) {
    std::string out = "[";
    for (std::size_t i = 0; i < count; ++i) out += i ? ",null" : "null";
    return out + "]";
}

TEST(ThemeConfigReader, EmptyFormsGiveTheDefault) {
    EXPECT_EQ(*read_config("{}"), ThemeConfig{});
    EXPECT_EQ(*read_config("[]"), ThemeConfig{});
    EXPECT_EQ(read_config("{}")->mode, ThemeMode::Light);
}

TEST(ThemeConfigReader, ReadsMembersByKeyAndPosition) {
    // Three kinds of "nothing" are mixed here. A null leaves an optional member such as radius.lg
    // empty, an empty string as in font.family is a value of its own, and an unknown key such as
    // $schema is skipped with all that it nests.
    auto config = read_config(R"({"name":"A","mode":"dark","is_default":true,"font.size":14,"font.family":"",
        "mono_font.size":12.5,"radius":4,"radius.lg":null,"shadow":false,"highlight":null,
        "font_size":99,"$schema":{"deep":[1,{"x":[]}]},"colors":{"border":"#fff"}})");
    ASSERT_TRUE(config) << config.error().to_string();
    EXPECT_EQ(config->name, "A");
    EXPECT_EQ(config->mode, ThemeMode::Dark);
    EXPECT_TRUE(config->is_default);
    EXPECT_EQ(config->font_size, 14.0f);  // "font_size" is another key and is skipped
    EXPECT_EQ(config->font_family, "");
    EXPECT_EQ(config->mono_font_size, 12.5f);
    EXPECT_EQ(config->radius, 4u);
    EXPECT_FALSE(config->radius_lg);
    // Compared with false instead of using EXPECT_FALSE, which would also pass for an absent
    // shadow. The two differ: without the key, the theme applies its own default.
    EXPECT_EQ(config->shadow, false);
    EXPECT_FALSE(config->highlight);
    EXPECT_EQ(config->colors.border, "#fff");

    // Positions run is_default, name, mode and so on. An array may stop early, and the members
    // past its end keep their defaults.
    auto array = read_config(R"([true, "A", "dark"])");
    ASSERT_TRUE(array);
    EXPECT_TRUE(array->is_default);
    EXPECT_EQ(array->name, "A");
    EXPECT_EQ(array->mode, ThemeMode::Dark);
    EXPECT_FALSE(array->font_size);
}

TEST(ThemeConfigReader, ModeForms) {
    // A mode may also be an object whose key is the variant and whose value is null; a 1 in place
    // of the null is refused in the Errors table.
    EXPECT_EQ(read_config(R"({"mode":{"dark":null}})")->mode, ThemeMode::Dark);
    EXPECT_EQ(read_config(R"({"mode":"light"})")->mode, ThemeMode::Light);
}

TEST(ThemeConfigReader, Errors) {
    struct Case {
        const char* name;
        const char* text;
        const char* message;
    };
    // Optional members take null, but is_default, name, mode and colors do not. The radius must be
    // written as a whole number, so 4.0 fails although its value is whole. A repeated key is
    // refused even if its first value was null, and before its second value is parsed, as the
    // malformed `tru` shows. Keys are compared after unescaping. In the array of thirteen, the
    // first twelve elements fill the members and the last one is left over.
    const Case cases[] = {
        {"mode in capitals", R"({"mode":"Dark"})", "unknown variant `Dark`, expected `light` or `dark`"},
        {"mode null", R"({"mode":null})", "expected value"},
        {"mode object with a value", R"({"mode":{"dark":1}})", "invalid type: integer `1`, expected unit"},
        {"radius with a fraction", R"({"radius":4.0})", "invalid type: floating point `4.0`, expected u64"},
        {"negative radius", R"({"radius":-1})", "invalid value: integer `-1`, expected u64"},
        {"radius as text", R"({"radius":"4"})", "invalid type: string \"4\", expected u64"},
        {"font size as text", R"({"font.size":"14"})", "invalid type: string \"14\", expected f32"},
        {"is_default null", R"({"is_default":null})", "invalid type: null, expected a boolean"},
        {"name null", R"({"name":null})", "invalid type: null, expected a string"},
        {"colors null", R"({"colors":null})", "invalid type: null, expected struct ThemeConfigColors"},
        {"name twice", R"({"name":"a","name":"a"})", "duplicate field `name`"},
        {"thirteen elements", "[false,\"\",\"light\",null,null,null,null,null,null,null,{},null,1]", "trailing characters"},
        {"a number", "7", "invalid type: integer `7`, expected struct ThemeConfig"},
        {"colour as a number", R"({"colors":{"border":1}})", "invalid type: integer `1`, expected a string"},
        {"colour as an object", R"({"colors":{"border":{}}})", "invalid type: map, expected a string"},
        {"border twice", R"({"colors":{"border":"#fff","border":"#000"}})", "duplicate field `border`"},
        {"border twice, first null", R"({"colors":{"border":null,"border":"#000"}})", "duplicate field `border`"},
        {"border twice, then malformed", R"({"colors":{"border":"#fff","border":tru}})", "duplicate field `border`"},
        {"escaped key repeats border", R"({"colors":{"border":"#fff","\u0062order":"#000"}})", "duplicate field `border`"},
    };
    for (const Case& c : cases) EXPECT_EQ(error_of(c.text), c.message) << c.name;

    // The array form of colors must hold exactly 109 elements, unlike that of the config itself,
    // which may stop early. With 108 the length is reported, with 110 the extra element.
    auto short_array = read_config("{\"colors\":" + nulls(108) + "}");
    ASSERT_FALSE(short_array);
    EXPECT_EQ(short_array.error().message, "invalid length 108, expected struct ThemeConfigColors with 109 elements");
    EXPECT_EQ(error_of("{\"colors\":" + nulls(110) + "}"), "trailing characters");
    EXPECT_TRUE(read_config(R"({"name":1})").error().position) << "errors carry the line and column";
}

TEST(ThemeConfigColorsReader, KeysAreExactAndValuesKeptAsWritten) {
    // "Border" and "chart_1" each differ from a real key by one character and are skipped, so the
    // member chart_1 gets "#444" from the key "chart.1". Colour texts are not parsed at this
    // stage: " red " keeps its spaces, and "" stays distinct from the null of ring.
    auto config = read_config(R"({"colors":{
        "Border":"#111", "chart_1":"#222", "group_box.title.foreground":"#333",
        "base.red":" red ", "tab.background":"", "nested":{"a":[1,2,{"b":null}]}, "ring":null,
        "chart.1":"#444"}})");
    ASSERT_TRUE(config) << config.error().to_string();
    const ThemeConfigColors& c = config->colors;
    EXPECT_FALSE(c.border);
    EXPECT_EQ(c.chart_1, "#444");
    EXPECT_EQ(c.group_box_title_foreground, "#333");
    EXPECT_EQ(c.base_red, " red ");
    EXPECT_EQ(c.tab_background, "");
    EXPECT_FALSE(c.ring);

    EXPECT_EQ(read_config("{\"colors\":" + nulls(109) + "}")->colors, ThemeConfigColors{});
    EXPECT_EQ(read_config(R"({"colors":{}})")->colors, ThemeConfigColors{});
}

TEST(ThemeConfigColorsReader, ArrayFormFollowsDeclarationOrder) {
    // One colour, 107 nulls (i runs from 1 to 107) and a last colour make the 109 elements needed.
    // The two colours hold their positions in hexadecimal: 1, and 6d for 109.
    std::string array = "[\"#000001\"";
    for (int i = 1; i < 108; ++i) array += ",null";
    array += ",\"#00006d\"]";
    auto config = read_config("{\"colors\":" + array + "}");
    ASSERT_TRUE(config) << config.error().to_string();
    EXPECT_EQ(config->colors.accent_background, "#000001");
    EXPECT_EQ(config->colors.base_yellow_light, "#00006d");
    // The key table has to keep the order of the array form, because its first and last keys name
    // the two members filled above.
    EXPECT_EQ(kThemeConfigColorKeys.front().key, "accent.background");
    EXPECT_EQ(kThemeConfigColorKeys[8].key, "group_box.title.foreground");
    EXPECT_EQ(kThemeConfigColorKeys.back().key, "base.yellow.light");
}

TEST(ThemeConfigReader, ReadsHighlightStyle) {
    auto config = read_config(R"({"name":"H","highlight":{"error":"#ff0000","syntax":{"keyword":{"color":"#00ff00"}}}})");
    ASSERT_TRUE(config) << config.error().to_string();
    ASSERT_TRUE(config->highlight);
    // Highlight colours are turned into Hsla while the config is read, whereas the entries of
    // colors stay text.
    EXPECT_EQ(config->highlight->error, Hsla::parse_hex("#ff0000").value());
    EXPECT_FALSE(read_config(R"({"highlight":{"error":"#ff0000","error":"#00ff00","syntax":{}}})"));
}

TEST(ThemeConfigListReader, ReadsInOrderAndFailsWhole) {
    json::Reader empty("[]");
    EXPECT_TRUE(read_theme_config_list(empty)->empty());
    json::Reader two(R"([{"name":"a"},{"name":"b"}])");
    auto list = read_theme_config_list(two);
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 2u);
    EXPECT_EQ((*list)[1].name, "b");
    // One failing element fails the list as a whole; the good one before it is not handed back.
    json::Reader bad(R"([{"name":"a"},{"name":2}])");
    EXPECT_FALSE(read_theme_config_list(bad));
    json::Reader null("null");
    EXPECT_EQ(read_theme_config_list(null).error().message, "invalid type: null, expected a sequence");
}

}  // namespace
}  // namespace quenril
