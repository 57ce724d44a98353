/*
 * Checks how a chart's rectangle is divided into the main pane, the panes below it and the two
 * axes. Expected sizes are worked out by hand from the default configuration, so changing a
 * default there changes the numbers here.
 */
#include "quenril/src/chart/chart_pane_layout.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace quenril {
namespace {

const PaneLayoutConfig config;

TEST(ChartPaneLayout, MainPaneVolumeAndAxes) {
    const std::vector<float> ratios = {0.18f};
    const auto layout = compute_pane_layout({0, 0, 600, 400}, 60, ratios, true, config);
    ASSERT_EQ(layout.panes.size(), 2u);
    EXPECT_FLOAT_EQ(layout.plot.width, 540);
    // The time axis takes 18 of the 400 px. The main pane gets what the 0.18 ratio leaves of the
    // other 382: 382 * 0.82 = 313.24.
    EXPECT_NEAR(layout.plot.height, 313.24f, 1e-3);
    EXPECT_EQ(layout.panes[1].kind, ChartPaneKind::Volume);
    EXPECT_EQ(layout.panes[1].indicator_index, -1);
    EXPECT_NEAR(layout.panes[1].rect.y, 313.24f + 4, 1e-3);
    // The 4 px gap is taken from the lower pane, not from the main one, so the panes still end
    // exactly at the time axis.
    EXPECT_NEAR(layout.panes[1].rect.height, 382 - 313.24f - 4, 1e-3);
    EXPECT_FLOAT_EQ(layout.price_axis.x, 540);
    EXPECT_FLOAT_EQ(layout.price_axis.height, 382);
    EXPECT_FLOAT_EQ(layout.time_axis.y, 382);
    EXPECT_FLOAT_EQ(layout.time_axis.height, 18);
}

TEST(ChartPaneLayout, RatiosBeyondTheShareAreScaledDown) {
    // Three 0.6 ratios ask for 1.8 of the height; together they get 0.8 and the main pane 0.2.
    const std::vector<float> ratios = {0.6f, 0.6f, 0.6f};
    const auto layout = compute_pane_layout({0, 0, 400, 518}, 50, ratios, false, config);
    ASSERT_EQ(layout.panes.size(), 4u);
    EXPECT_NEAR(layout.panes[0].share, 0.2f, 1e-6);
    // Of 518 px the time axis takes 18, and 0.2 of the remaining 500 is 100. The three lower panes
    // share what is left after three gaps of 4 px, about 129.3 px each.
    EXPECT_NEAR(layout.plot.height, 100, 1e-3);
    for (int i = 1; i < 4; ++i) {
        EXPECT_EQ(layout.panes[i].kind, ChartPaneKind::Indicator);
        // Pane 0 is the main one, so indicator numbers run one behind pane numbers.
        EXPECT_EQ(layout.panes[i].indicator_index, i - 1);
        EXPECT_NEAR(layout.panes[i].rect.height, (500 - 100 - 12) / 3.0f, 1e-3);
    }
}

TEST(ChartPaneLayout, DegenerateInputs) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Too narrow for any pane, yet the plot keeps the origin it was given.
    const auto tiny = compute_pane_layout({5, 5, 1, 300}, 60, {}, true, config);
    EXPECT_TRUE(tiny.panes.empty());
    EXPECT_FLOAT_EQ(tiny.plot.x, 5);

    const auto not_finite = compute_pane_layout({0, nan, 600, 400}, 60, {}, true, config);
    EXPECT_TRUE(not_finite.panes.empty());
    EXPECT_FLOAT_EQ(not_finite.plot.width, 0);

    // The axis never squeezes the plot below its minimum width; no ratios and no volume: one pane.
    const auto narrow = compute_pane_layout({0, 0, 100, 400}, 500, {}, false, config);
    ASSERT_EQ(narrow.panes.size(), 1u);
    EXPECT_FLOAT_EQ(narrow.plot.width, 40);
    EXPECT_FLOAT_EQ(narrow.plot.height, 382);

    // A non-finite ratio takes the default; volume without ratios takes one default ratio.
    const std::vector<float> bad = {nan};
    const auto defaulted = compute_pane_layout({0, 0, 600, 400}, 60, bad, false, config);
    ASSERT_EQ(defaulted.panes.size(), 2u);
    // The same height as with an explicit 0.18, which shows that the NaN was replaced by that
    // default and not dropped.
    EXPECT_NEAR(defaulted.plot.height, 313.24f, 1e-3);
    const auto volume = compute_pane_layout({0, 0, 600, 400}, 60, {}, true, config);
    ASSERT_EQ(volume.panes.size(), 2u);
    EXPECT_EQ(volume.panes[1].kind, ChartPaneKind::Volume);
}

}  // namespace
}  // namespace quenril
