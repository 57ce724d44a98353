/*
 * Draws a line chart in a 300 by 100 px test window and checks the paths, quads and text runs that
 * reach the scene. The fixture sets up the theme, opens a window whose view holds the points and
 * the look, and returns its scene; each test then picks out one type of primitive and compares
 * positions or counts.
 */
#include "quenril/src/plot/line_chart.hpp"

#include "platform/ui/test_platform.hpp"
#include "platform/ui/ui.hpp"
#include "quenril/src/theme/registry.hpp"
#include "quenril/src/theme/theme.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace quenril {
namespace {

using platform::ui::GlyphRun;
using platform::ui::PathPrimitive;
using platform::ui::Pixels;
using platform::ui::Quad;

using Point = std::pair<std::string, double>;

struct ChartHost {
    std::vector<Point> points;
    LineChartLook look;
    platform::ui::AnyElement render(platform::ui::Window&, platform::ui::Context<ChartHost>&) {
        LineChart<Point> chart;
        // The points are copied, not moved, because render can run more than once and the host
        // must still have them.
        chart.data = points;
        chart.label_of = [](const Point& p) { return p.first; };
        chart.value_of = [](const Point& p) { return p.second; };
        chart.look = look;
        return platform::ui::into_any_element(platform::ui::div().size_full().child(std::move(chart)));
    }
};

// Keeps the scene's order, so an index into the result, or back(), follows the order in which the
// primitives were added.
template <class P>
std::vector<P> all_of(const platform::ui::Scene& scene) {
    std::vector<P> out;
    for (const auto& p : scene.primitives()) {
        if (const auto* found = std::get_if<P>(&p)) out.push_back(*found);
    }
    return out;
}

class LineChartTest : public ::testing::Test {
protected:
    // The member cx is built before this body runs, though it is declared further down. The
    // registry is filled first because the theme is then taken from it.
    LineChartTest() {
        ThemeRegistry::init_default(cx.app());
        Theme::init_from_registry(nullptr, cx.app());
    }
    const platform::ui::Scene& draw(std::vector<Point> points, LineChartLook look) {
        auto [window, view] =
            cx.open_window<ChartHost>({platform::ui::px(300), platform::ui::px(100)}, [&](platform::ui::Context<ChartHost>&) {
                // Moves the points out of the argument, so this builder can give them to one view
                // only.
                return ChartHost{std::move(points), look};
            });
        return cx.scene(window);
    }
    platform::ui::TestAppContext cx;
};

LineChartLook sparkline() {
    LineChartLook look;
    look.show_x_axis = false;
    look.show_grid = false;
    look.include_zero = false;
    return look;
}

TEST_F(LineChartTest, SparklineSpansTheFullHeight) {
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    // Four labels over 300 px stand at x = 0, 100, 200 and 300. The NaN at "c" loses its point but
    // keeps its slot, so "d" still ends at 300.
    const auto& scene = draw({{"a", 10}, {"b", 20}, {"c", nan}, {"d", 15}}, sparkline());
    const auto paths = all_of<PathPrimitive>(scene);
    ASSERT_EQ(paths.size(), 1u);
    const auto& commands = paths[0].commands;
    ASSERT_EQ(commands.size(), 3u);  // the NaN value gets no point
    EXPECT_EQ(commands[0].points[0].y, Pixels{100});  // lowest at the bottom
    // The first command only moves, with its target in points[0]; the later ones are curves whose
    // end is points[2], after two control points.
    EXPECT_EQ(commands[1].points[2], (platform::ui::Point<Pixels>{Pixels{100}, Pixels{0}}));  // highest at the top
    EXPECT_EQ(commands[2].points[2].x, Pixels{300});
    EXPECT_TRUE(all_of<GlyphRun>(scene).empty());
}

TEST_F(LineChartTest, FlatSparklineDrawsNothing) {
    // Without zero in the range both ends are 5, so the scale has no span and no value gets a
    // position.
    EXPECT_TRUE(all_of<PathPrimitive>(draw({{"a", 5}, {"b", 5}}, sparkline())).empty());
}

TEST_F(LineChartTest, AxisLabelsEveryNthItem) {
    LineChartLook look;
    // Counting starts at one: with 2, the second of three items is labelled and the first and
    // third are not.
    look.label_every = 2;
    look.show_grid = false;
    const auto& scene = draw({{"a", 1}, {"b", 2}, {"c", 3}}, look);
    const auto texts = all_of<GlyphRun>(scene);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text, "b");
    // The axis line at 100 - 18 and the curve.
    EXPECT_EQ(all_of<PathPrimitive>(scene).size(), 2u);
}

TEST_F(LineChartTest, OneItemSitsAtHalfTheWidthWithItsLabelCentred) {
    LineChartLook look;
    look.show_grid = false;
    look.show_dots = true;
    const auto& scene = draw({{"only", 5}}, look);
    const auto dots = all_of<Quad>(scene);
    // The dot is taken as the last quad, so quads painted before it do not matter.
    ASSERT_FALSE(dots.empty());
    EXPECT_EQ(dots.back().bounds.center().x, Pixels{150});
    const auto texts = all_of<GlyphRun>(scene);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].baseline_origin.x, Pixels{150 - 10});  // four fake glyphs of 5 px, centred
}

TEST_F(LineChartTest, GridIsDashedQuarterLines) {
    LineChartLook look;
    look.show_x_axis = false;
    const auto& scene = draw({{"a", 1}, {"b", 2}}, look);
    int dashed = 0;
    for (const auto& path : all_of<PathPrimitive>(scene)) {
        // The curve is a path as well; the dash pattern tells the grid lines from it.
        if (path.dash_pattern == std::vector<Pixels>{Pixels{4}, Pixels{2}}) ++dashed;
    }
    EXPECT_EQ(dashed, 4);
}

}  // namespace
}  // namespace quenril
