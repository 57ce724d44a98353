/*
 * Checks the arithmetic of the visible window over a bar series, where the offset is the
 * fractional bar index at the left edge. Jumping to the newest bar, resetting, showing a range and
 * zooming change the offset and the number of visible bars; the draw range is then derived from
 * both. Positions depend on the bar count passed to each call, and on a configuration whose
 * out-of-range values are replaced by a separate step.
 */
#include "quenril/src/chart/time_viewport.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace quenril {
namespace {

// The expected numbers below rest on the defaults: 100 visible bars, at least 12, a gap of 3 bars
// on the right and a draw margin of 2.
const ViewportConfig viewport_config;

TEST(TimeViewport, LiveEdgeAndScrollLimits) {
    TimeViewport viewport;
    viewport.follows_live = false;
    viewport.jump_to_live(1000, viewport_config);
    // 1000 bars + 3 of gap - 100 visible = 903.
    EXPECT_DOUBLE_EQ(viewport.offset, 903);
    EXPECT_TRUE(viewport.follows_live);
    const auto limits = viewport.scroll_limits(1000, viewport_config);
    EXPECT_DOUBLE_EQ(limits.min, -100);
    EXPECT_DOUBLE_EQ(limits.max, 1003);

    viewport.offset = 5000;
    viewport.clamp(1000, viewport_config);
    EXPECT_DOUBLE_EQ(viewport.offset, 1003);
    // With no bars the offset goes to 0, not to the 0 + 3 that the upper limit would give.
    viewport.clamp(0, viewport_config);
    EXPECT_DOUBLE_EQ(viewport.offset, 0);
}

TEST(TimeViewport, Reset) {
    TimeViewport viewport{7, 300, false};
    viewport.reset(40, viewport_config);  // a short history is shown whole, below the minimum too
    EXPECT_DOUBLE_EQ(viewport.visible_bars, 40);
    // A history that fits whole starts at 0 and gets no right gap; 40 + 3 - 40 would have given 3.
    EXPECT_DOUBLE_EQ(viewport.offset, 0);
    EXPECT_TRUE(viewport.follows_live);

    viewport.reset(5, viewport_config);
    EXPECT_DOUBLE_EQ(viewport.visible_bars, 5);

    viewport.reset(500, viewport_config);
    EXPECT_DOUBLE_EQ(viewport.visible_bars, 100);
    EXPECT_DOUBLE_EQ(viewport.offset, 403);  // the newest bar 3 bars from the right border
}

TEST(TimeViewport, ShowRange) {
    TimeViewport viewport;
    // An empty range is widened to the minimum of 12 bars and keeps its start. Its end is far from
    // bar 1000, so following stops.
    viewport.show_range(10, 10, 1000, viewport_config);
    EXPECT_DOUBLE_EQ(viewport.visible_bars, 12);
    EXPECT_DOUBLE_EQ(viewport.offset, 10);
    EXPECT_FALSE(viewport.follows_live);

    // This range ends at the newest bar, which turns following back on.
    viewport.show_range(900, 1000, 1000, viewport_config);
    EXPECT_DOUBLE_EQ(viewport.visible_bars, 100);
    EXPECT_TRUE(viewport.follows_live);
}

TEST(TimeViewport, ZoomKeepsTheBarUnderThePointer) {
    const PlotRect plot{0, 0, 1000, 400};
    TimeViewport viewport{200, 100, false};
    // The pointer is half-way across, over bar 200 + 0.5 * 100 = 250. With 90 bars visible the
    // offset becomes 250 - 0.5 * 90 = 205.
    viewport.zoom_at(0.9, 500, plot, 1000, viewport_config);
    EXPECT_DOUBLE_EQ(viewport.visible_bars, 90);
    EXPECT_DOUBLE_EQ(viewport.offset, 205);
    EXPECT_FALSE(viewport.follows_live);

    // 90 * 0.01 = 0.9 bars is raised to the minimum of 12.
    viewport.zoom_at(0.01, 0, plot, 1000, viewport_config);  // at the left edge the offset stays
    EXPECT_DOUBLE_EQ(viewport.visible_bars, 12);
    EXPECT_DOUBLE_EQ(viewport.offset, 205);

    const TimeViewport before = viewport;
    // A factor that is zero, negative or infinite leaves the viewport as it was.
    for (const double bad : {0.0, -1.0, std::numeric_limits<double>::infinity()}) {
        viewport.zoom_at(bad, 500, plot, 1000, viewport_config);
        EXPECT_EQ(viewport.offset, before.offset);
        EXPECT_EQ(viewport.visible_bars, before.visible_bars);
    }
}

TEST(TimeViewport, DrawRange) {
    struct Case {
        const char* name;
        TimeViewport viewport;
        std::size_t bars;
        DrawRange expected;
    };
    // The start is rounded down and the end up before the margin is added, then both are held
    // within the series. In the middle case 100.5 gives 100 - 2 = 98, and 150.5 gives 151 + 2 =
    // 153.
    const Case cases[] = {
        {"scrolled before the oldest bar", {-5.5, 20, false}, 1000, {0, 17}},
        {"middle with margins", {100.5, 50, false}, 1000, {98, 153}},
        {"past the newest bar", {990, 100, true}, 1000, {988, 1000}},
        {"no bars", {0, 100, true}, 0, {0, 0}},
    };
    for (const auto& c : cases) EXPECT_EQ(c.viewport.draw_range(c.bars, viewport_config), c.expected) << c.name;
}

TEST(TimeViewport, BadConfigurationIsSanitised) {
    ViewportConfig bad;
    bad.min_visible_bars = std::numeric_limits<double>::quiet_NaN();
    bad.max_visible_bars = 5;
    bad.margin_bars = 1000;
    bad.right_gap_bars = -2;
    bad.left_overscroll = 9;
    bad.max_overscroll_bars = std::numeric_limits<double>::quiet_NaN();
    // NaN has a fallback per field: 12 for the minimum, 0 for the overscroll cap. A maximum of 5,
    // below that minimum, becomes 100 and not 12.
    const auto c = bad.sanitised();
    EXPECT_DOUBLE_EQ(c.min_visible_bars, 12);
    EXPECT_DOUBLE_EQ(c.max_visible_bars, 100);
    EXPECT_EQ(c.margin_bars, 64u);
    EXPECT_DOUBLE_EQ(c.right_gap_bars, 0);
    EXPECT_DOUBLE_EQ(c.left_overscroll, 4);
    EXPECT_DOUBLE_EQ(c.max_overscroll_bars, 0);
}

}  // namespace
}  // namespace quenril
