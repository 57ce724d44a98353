/*
 * Checks the reading of colour texts, the arithmetic on colours and the way a configuration is
 * resolved into a full set of colour roles. A readable text decides its role, subject to alpha
 * caps; otherwise the role takes the base set's colour, a colour derived from other roles, or what
 * the target already held. Most tests apply a small configuration to an empty target, so the
 * result shows which of these paths was taken. The built-in light and dark sets are checked last.
 */
#include "quenril/src/theme/theme_color.hpp"
#include "tests/quenril/src/theme/color_text.hpp"

#include <gtest/gtest.h>

namespace quenril {
namespace {

using test::hex;

// Expected values such as 0.39468 are rounded to five places, so a fixed tolerance of 1e-5
// replaces float equality.
void expect_near(Hsla actual, Hsla expected, const char* what) {
    EXPECT_NEAR(actual.h, expected.h, 1e-5) << what;
    EXPECT_NEAR(actual.s, expected.s, 1e-5) << what;
    EXPECT_NEAR(actual.l, expected.l, 1e-5) << what;
    EXPECT_NEAR(actual.a, expected.a, 1e-5) << what;
}

// Builds a configuration with just the given keys set. Each key must be known to find, because its
// result is dereferenced unchecked.
ThemeConfig config_with(std::initializer_list<std::pair<std::string_view, std::string>> keys, ThemeMode mode = ThemeMode::Light) {
    ThemeConfig config;
    config.mode = mode;
    for (const auto& [key, text] : keys) *config.colors.find(key) = text;
    return config;
}

TEST(ColorText, ParsesAndConvertsToHsl) {
    struct Case {
        const char* text;
        Hsla expected;
    };
    // Short forms repeat each digit, case does not matter, and surrounding white space is trimmed,
    // the ideographic space U+3000 included. Without an alpha pair the colour is opaque.
    const Case cases[] = {
        {"#FFF", {0, 0, 1, 1}},
        {"#fff", {0, 0, 1, 1}},
        {"#ffffff", {0, 0, 1, 1}},
        {"#808080", {0, 0, 128.0f / 255.0f, 1}},
        {"#22c55e", {0.39468f, 0.70563f, 0.45294f, 1}},
        {"#22c55e80", {0.39468f, 0.70563f, 0.45294f, 128.0f / 255.0f}},
        {" \t#ff0000\u3000", {0, 1, 0.5f, 1}},
        {"#00ff0080", {1.0f / 3.0f, 1, 0.5f, 128.0f / 255.0f}},
        {"#0000ff", {2.0f / 3.0f, 1, 0.5f, 1}},
        {"#ff00ff", {5.0f / 6.0f, 1, 0.5f, 1}},  // red ties with blue: red decides
    };
    for (const Case& c : cases) expect_near(hex(c.text), c.expected, c.text);
    for (const char* bad : {"ef4444", "#ef444", "#gg0000", "", "#", "red"}) {
        EXPECT_FALSE(parse_color_text(bad)) << bad;
    }
}

TEST(ColorOperations, FollowTheirRules) {
    // fade multiplies alpha by a factor capped at 1: 0.5 × 0.8 = 0.4, while 2.0 leaves 0.5.
    // set_alpha clamps -1 to 0. darken is relative: 0.8 × (1 - 0.2) = 0.64, not 0.6.
    const Hsla c{0.5f, 0.5f, 0.8f, 0.5f};
    EXPECT_EQ(fade(c, 0.8f).a, 0.4f);
    EXPECT_EQ(fade(c, 2.0f).a, 0.5f);
    EXPECT_EQ(set_alpha(c, -1.0f).a, 0.0f);
    EXPECT_FLOAT_EQ(darken(c, 0.2f).l, 0.64f);
    EXPECT_FLOAT_EQ(scale_lightness(c, 1.4f).l, 1.12f);  // not clamped
    const Hsla bottom = hex("#ffffff");
    EXPECT_EQ(blend_over(bottom, hex("#000000")), hex("#000000"));
    EXPECT_EQ(blend_over(bottom, set_alpha(hex("#000000"), 0)), bottom);
    // 90 % black over white: each channel 0.1 × 1.
    expect_near(blend_over(bottom, fade(hex("#000000"), 0.9f)), Hsla{0, 0, 0.1f, 1}, "blend");
    // The bottom colour's alpha passes to the result but has no part in the mix: transparent white
    // still gives a lightness of 0.1.
    expect_near(blend_over(set_alpha(bottom, 0), fade(hex("#000000"), 0.9f)), Hsla{0, 0, 0.1f, 0}, "alpha kept");
}

TEST(ThemeColorApply, AbsentKeysTakeBaseRolesAndFallbacks) {
    const ThemeColor base = *ThemeColor::default_light();
    ThemeColor target{};
    ThemeColor::apply_config(target, ThemeConfig{}, base);
    for (auto role : {&ThemeColor::background, &ThemeColor::border, &ThemeColor::foreground, &ThemeColor::muted,
                      &ThemeColor::primary, &ThemeColor::secondary, &ThemeColor::overlay, &ThemeColor::red, &ThemeColor::green,
                      &ThemeColor::blue, &ThemeColor::yellow, &ThemeColor::magenta, &ThemeColor::cyan}) {
        EXPECT_EQ(target.*role, base.*role);
    }
    EXPECT_EQ(target.selection, set_alpha(base.primary, 0.3f));
    EXPECT_EQ(target.accent, base.secondary);
    EXPECT_EQ(target.ring, base.blue);
    EXPECT_EQ(target.chart_3, base.blue);
    EXPECT_EQ(target.link_hover, base.primary);
    EXPECT_EQ(target.primary_active, darken(base.primary, 0.1f));
    // Compared with the target and not the base, since table_hover follows whatever
    // secondary_hover has been resolved to.
    EXPECT_EQ(target.table_hover, target.secondary_hover);
    EXPECT_EQ(target.primary_hover, blend_over(base.background, fade(base.primary, 0.9f)));
}

TEST(ThemeColorApply, UnusableTextsKeepOrFallBack) {
    ThemeColor base{};
    base.background = hex("#123456");
    ThemeColor target{};
    // The target starts with colours unlike the base to tell two reactions apart: for an
    // unreadable text, background takes the base's colour, whereas primary_hover keeps what the
    // target held.
    target.primary_hover = hex("#abcdef");
    target.background = hex("#ffffff");
    ThemeColor::apply_config(target, config_with({{"background", "white"}, {"primary.hover.background", "#12"}}), base);
    EXPECT_EQ(target.background, hex("#123456"));
    EXPECT_EQ(target.primary_hover, hex("#abcdef"));
}

TEST(ThemeColorApply, AlphaCapsAndExplicitAlpha) {
    ThemeColor target{};
    ThemeColor::apply_config(target,
                             config_with({{"list.active.background", "#3b82f6"},
                                          {"selection.background", "#3b82f680"},
                                          {"table.active.background", "#3b82f61a"},
                                          {"border", "#3b82f680"}}),
                             ThemeColor{});
    // The caps work as upper limits: an opaque text drops to 0.2 and 0x80, about 0.5, drops to
    // 0.3, while 0x1a, about 0.1, stays as written. The border has no such cap and keeps 128/255.
    EXPECT_FLOAT_EQ(target.list_active.a, 0.2f);
    EXPECT_FLOAT_EQ(target.selection.a, 0.3f);
    EXPECT_FLOAT_EQ(target.table_active.a, 26.0f / 255.0f);
    EXPECT_FLOAT_EQ(target.border.a, 128.0f / 255.0f);
}

TEST(ThemeColorApply, DerivedRoles) {
    ThemeColor target{};
    ThemeColor::apply_config(target, config_with({{"base.blue", "#99ccff"}, {"group_box.title.foreground", "#f00"}}),
                             ThemeColor{});
    // The lightness of "#99ccff" is (0.6 + 1) / 2 = 0.8, and 0.8 × 1.4 = 1.12 is stored without
    // clamping to 1.
    EXPECT_FLOAT_EQ(target.chart_1.l, hex("#99ccff").l * 1.4f);
    EXPECT_GT(target.chart_1.l, 1.0f);

    ThemeColor untouched{};
    ThemeColor::apply_config(untouched, config_with({{"base.blue", "#99ccff"}}), ThemeColor{});
    EXPECT_EQ(target, untouched) << "group_box.title.foreground feeds no role";
}

TEST(ThemeColorApply, ModeChangesOnlyActiveStatesAndGroupBox) {
    const ThemeColor base = *ThemeColor::default_dark();
    ThemeColor light{}, dark{};
    ThemeColor::apply_config(light, ThemeConfig{}, base);
    ThemeColor::apply_config(dark, config_with({}, ThemeMode::Dark), base);
    // Both targets use the same base, so each difference comes from the mode alone. Keys are
    // gathered in the order of kThemeColorRoles, which the expected list must follow.
    std::vector<std::string_view> differing;
    for (const ThemeColorRole& role : kThemeColorRoles) {
        if (light.*role.field != dark.*role.field) differing.push_back(role.key);
    }
    EXPECT_EQ(differing,
              (std::vector<std::string_view>{"group_box.background", "danger.active.background", "info.active.background",
                                             "primary.active.background", "secondary.active.background",
                                             "success.active.background", "warning.active.background"}));
}

TEST(BuiltinColorSets, ResolveTheEmbeddedThemes) {
    for (const auto& set : {ThemeColor::default_light(), ThemeColor::default_dark()}) {
        EXPECT_EQ(set->bullish, hex("#22c55e"));
        EXPECT_EQ(set->bearish, hex("#ef4444"));
        EXPECT_EQ(set->chart_3, hex("#3b82f6"));  // "chart_3" in the file is no key: the fallback
    }
    EXPECT_EQ(ThemeColor::default_light()->title_bar, hex("#F8F8F8"));
    EXPECT_EQ(ThemeColor::default_dark()->list_even, hex("#171717cc"));
    EXPECT_EQ(ThemeColor::default_light(), ThemeColor::default_light()) << "built once and shared";
    // by_key returns null for a key that feeds no role, so the pointer is asserted before it is
    // dereferenced.
    ASSERT_NE(ThemeColor::default_light()->by_key("title_bar.background"), nullptr);
    EXPECT_EQ(*ThemeColor::default_light()->by_key("title_bar.background"), ThemeColor::default_light()->title_bar);
    EXPECT_EQ(ThemeColor::default_light()->by_key("group_box.title.foreground"), nullptr);
}

}  // namespace
}  // namespace quenril
