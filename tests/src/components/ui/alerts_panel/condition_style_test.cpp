/*
 * Checks which glyph and theme colour an alert condition code gets: one pair for rising codes, one
 * for falling codes and a neutral pair for the rest, with exact matching, so that "Above" and an
 * empty code come out like "crossing".
 */
#include "src/components/ui/alerts_panel/condition_style.hpp"

#include "quenril/src/theme/theme.hpp"

#include <gtest/gtest.h>

namespace orvane::components {
namespace {

TEST(AlertsPanel, ConditionStyle) {
    quenril::ThemeColor colors;
    // The three hues differ, so a condition given the wrong one of these theme colours fails the
    // comparison.
    colors.bullish = {0.3f, 1, 0.5f, 1};
    colors.bearish = {0.0f, 1, 0.5f, 1};
    colors.info = {0.6f, 1, 0.5f, 1};
    const quenril::Theme theme = quenril::Theme::from_colors(colors);
    const struct {
        const char* condition;
        const char* glyph;
        platform::ui::Hsla color;
    } cases[] = {
        {"above", "↗", colors.bullish},        {"crossing_up", "↗", colors.bullish},
        {"greater_than", "↗", colors.bullish}, {"below", "↘", colors.bearish},
        {"less_than", "↘", colors.bearish},    {"crossing_down", "↘", colors.bearish},
        {"crossing", "⇄", colors.info},        {"", "⇄", colors.info},
        {"Above", "⇄", colors.info},
    };
    for (const auto& c : cases) {
        const ConditionStyle style = condition_style(c.condition, theme);
        EXPECT_EQ(style.glyph, c.glyph) << c.condition;
        EXPECT_EQ(style.color, c.color) << c.condition;
    }
}

}  // namespace
}  // namespace orvane::components
