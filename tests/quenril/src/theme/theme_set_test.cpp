/*
 * Follows theme sets from JSON text to the registry in which themes are looked up.
 * ThemeSet::deserialize reads one whole document, and ThemeRegistry::from_set then files its
 * themes by name and by mode. The embedded default set is checked from both sides, as parsed data
 * and as a filled registry.
 */
#include "quenril/src/theme/theme_set.hpp"
#include "quenril/src/theme/registry.hpp"

#include <gtest/gtest.h>

namespace quenril {
namespace {

std::string set_error_of(std::string_view text) {
    auto set = ThemeSet::deserialize(text);
    return set ? std::string("<read>") : set.error().message;
}

TEST(ThemeSetReader, ReadsFieldsAndSkipsOthers) {
    // Blanks around the document are accepted. The key "x" may appear twice because it is no field
    // of the set: the duplicate check concerns fields, not skipped keys.
    auto set =
        ThemeSet::deserialize(R"( {"$schema":{"a":[1,{"b":2}]},"name":"N","author":null,"themes":[{"name":"L"}],"x":[],"x":1} )");
    ASSERT_TRUE(set) << set.error().to_string();
    EXPECT_EQ(set->name, "N");
    EXPECT_FALSE(set->author);
    EXPECT_FALSE(set->url);
    ASSERT_EQ(set->themes.size(), 1u);
    EXPECT_EQ(set->themes[0].name, "L");

    auto empty = ThemeSet::deserialize("{}");
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->name, "");
    EXPECT_TRUE(empty->themes.empty());

    auto array = ThemeSet::deserialize(R"(["N", "me"])");
    ASSERT_TRUE(array);
    EXPECT_EQ(array->author, "me");
}

TEST(ThemeSetReader, Errors) {
    struct Case {
        const char* name;
        const char* text;
        const char* message;
    };
    // The second `themes` opens an array that never ends, yet the duplicate is what gets reported,
    // since a repeated field is refused before its value is read. A null author counts as given,
    // so a second one is a duplicate too. An error inside a theme comes out with its message
    // unchanged.
    const Case cases[] = {
        {"name null", R"({"name":null})", "invalid type: null, expected a string"},
        {"themes as an object", R"({"themes":{}})", "invalid type: map, expected a sequence"},
        {"themes twice", R"({"themes":[],"themes":[})", "duplicate field `themes`"},
        {"author null twice", R"({"author":null,"author":"x"})", "duplicate field `author`"},
        {"not an object", "\"set\"", "invalid type: string \"set\", expected struct ThemeSet"},
        {"a fifth value", R"(["N",null,null,[],1])", "trailing characters"},
        {"a second document", "{} {}", "trailing characters"},
        {"a failing theme", R"({"themes":[{"name":"a"},{"mode":"Dark"}]})", "unknown variant `Dark`, expected `light` or `dark`"},
    };
    for (const Case& c : cases) EXPECT_EQ(set_error_of(c.text), c.message) << c.name;
    // Blanks and line ends may follow the document; anything like the second {} in the table above
    // may not.
    EXPECT_TRUE(ThemeSet::deserialize("{}\r\n\t "));
}

TEST(EmbeddedThemeSet, HoldsTheDefaultLightAndDarkThemes) {
    auto set = ThemeSet::deserialize(default_theme_set_text());
    ASSERT_TRUE(set) << set.error().to_string();
    EXPECT_EQ(set->name, "Default");
    ASSERT_EQ(set->themes.size(), 2u);
    const ThemeConfig& light = set->themes[0];
    const ThemeConfig& dark = set->themes[1];
    EXPECT_EQ(light.name, "Default Light");
    EXPECT_EQ(light.mode, ThemeMode::Light);
    EXPECT_EQ(dark.name, "Default Dark");
    EXPECT_EQ(dark.mode, ThemeMode::Dark);
    EXPECT_TRUE(light.is_default && dark.is_default);
    // The embedded light theme leaves these unset, so their values come from the defaults used
    // when the theme is applied.
    EXPECT_FALSE(light.font_family || light.font_size || light.radius || light.shadow);
    EXPECT_EQ(light.colors.title_bar_background, "#F8F8F8");
    EXPECT_EQ(dark.colors.list_even_background, "#171717cc");
    // The set writes "chart_1" and "link.foreground", which are no colour keys.
    EXPECT_FALSE(light.colors.chart_1 || dark.colors.chart_5 || light.colors.link || dark.colors.drag_border);
    ASSERT_TRUE(light.highlight && dark.highlight);
    EXPECT_EQ(dark.highlight->error_border, Hsla::parse_hex("#802207").value());
    EXPECT_FALSE(dark.highlight->warning);
    // The set's highlight styles must equal those of the built-in highlight themes. A change that
    // reaches only one side fails here.
    EXPECT_EQ(*light.highlight, HighlightTheme::default_light()->style);
    EXPECT_EQ(*dark.highlight, HighlightTheme::default_dark()->style);
}

TEST(ThemeRegistry, LaterThemeOfAModeWins) {
    // L names no mode and is therefore light, while A and B compete for dark. B comes later and
    // replaces A entirely, although it says is_default false: two names remain, B and L, and A can
    // no longer be found.
    auto set = ThemeSet::deserialize(
        R"({"themes":[{"name":"A","mode":"dark"},{"name":"L"},{"name":"B","mode":"dark","is_default":false}]})");
    ASSERT_TRUE(set);
    ThemeRegistry registry = ThemeRegistry::from_set(*set);
    EXPECT_EQ(registry.default_theme(ThemeMode::Dark)->name, "B");
    EXPECT_EQ(registry.default_theme(ThemeMode::Light)->name, "L");
    EXPECT_EQ(registry.themes_by_name.size(), 2u);
    EXPECT_FALSE(registry.find("A"));
    // B has no highlight style of its own, yet the highlight theme built for its mode carries its
    // name.
    EXPECT_EQ(build_builtin_mode_themes(*set).at(ThemeMode::Dark).highlight->name, "B");
}

TEST(ThemeRegistry, EmbeddedDefaults) {
    ThemeRegistry registry = ThemeRegistry::from_default_set();
    ASSERT_TRUE(registry.find("Default Dark"));
    EXPECT_EQ(registry.find("Default Dark"), registry.default_theme(ThemeMode::Dark));
    // Names are matched exactly, so another case finds nothing.
    EXPECT_FALSE(registry.find("default dark"));
    EXPECT_EQ(registry.default_theme(ThemeMode::Light)->name, "Default Light");
}

TEST(ThemeRegistryDeathTest, MissingModeIsFatal) {
    auto set = ThemeSet::deserialize(R"({"themes":[{"name":"L"}]})");
    // A set without a dark theme still makes a registry; the process ends at the lookup. Building
    // it outside EXPECT_DEATH makes sure that only the lookup can satisfy the check.
    ThemeRegistry registry = ThemeRegistry::from_set(*set);
    EXPECT_DEATH(registry.default_theme(ThemeMode::Dark), "no entry found for key");
}

}  // namespace
}  // namespace quenril
