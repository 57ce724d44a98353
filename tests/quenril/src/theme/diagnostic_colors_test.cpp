/*
 * Checks how a severity becomes a main, border and background colour: one set in the highlight
 * style wins, otherwise the border falls back to the main status colour and that to a base colour
 * of the theme. Each test installs its style in the fixture's theme before asking for colours.
 */
#include "quenril/src/theme/diagnostic_colors.hpp"
#include "tests/quenril/src/theme/color_text.hpp"

#include <gtest/gtest.h>

namespace quenril {
namespace {

using test::hex;

struct DiagnosticColors : ::testing::Test {
    Theme theme = Theme::from_colors(*ThemeColor::default_light());

    void use_style(const HighlightThemeStyle& style) {
        theme.highlight_theme = std::make_shared<const HighlightTheme>(HighlightTheme{"t", ThemeMode::Light, style});
    }
};

TEST_F(DiagnosticColors, FallBackToBaseColours) {
    use_style({});
    EXPECT_EQ(diagnostic_color(DiagnosticSeverity::Error, theme), theme.colors.red);
    EXPECT_EQ(diagnostic_border_color(DiagnosticSeverity::Error, theme), theme.colors.red);
    EXPECT_EQ(diagnostic_color(DiagnosticSeverity::Warning, theme), theme.colors.yellow);
    EXPECT_EQ(diagnostic_color(DiagnosticSeverity::Info, theme), theme.colors.blue);
    EXPECT_EQ(diagnostic_color(DiagnosticSeverity::Hint, theme), theme.colors.cyan);
    // With a half-transparent backdrop the result must keep the backdrop's alpha of 0.5; the
    // status colour's 0.2 serves just as the blend weight.
    theme.colors.background.a = 0.5f;
    const Hsla background = diagnostic_background(DiagnosticSeverity::Error, theme);
    EXPECT_EQ(background, blend_over(theme.colors.background, set_alpha(theme.colors.red, 0.2f)));
    EXPECT_EQ(background.a, 0.5f);
}

TEST_F(DiagnosticColors, StatusColoursTakePrecedence) {
    HighlightThemeStyle style;
    style.error_border = hex("#010101");
    style.warning = hex("#020202");
    style.warning_background = hex("#03030300");
    style.info = set_alpha(hex("#ff0000"), 0.5f);
    use_style(style);
    EXPECT_EQ(diagnostic_border_color(DiagnosticSeverity::Error, theme), hex("#010101"));
    // The fallback runs from border to main colour and not back, so setting the border alone
    // leaves the main colour at its base.
    EXPECT_EQ(diagnostic_color(DiagnosticSeverity::Error, theme), theme.colors.red);
    EXPECT_EQ(diagnostic_border_color(DiagnosticSeverity::Warning, theme), hex("#020202"));
    // An explicit background is returned as given, even at alpha 0, with no blending.
    EXPECT_EQ(diagnostic_background(DiagnosticSeverity::Warning, theme), hex("#03030300"));
    // A half-transparent status colour blends with weight 0.2 like an opaque one.
    EXPECT_EQ(diagnostic_background(DiagnosticSeverity::Info, theme),
              blend_over(theme.colors.background, set_alpha(hex("#ff0000"), 0.2f)));
}

}  // namespace
}  // namespace quenril
