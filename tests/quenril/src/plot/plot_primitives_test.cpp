/*
 * Checks the paths that a plot line and a plot grid build, without opening a window. Lines are
 * compared through the end point of each command, and the grid also through its dash pattern and
 * stroke width. Both take their place on the screen from the caller and add it to their own
 * coordinates.
 */
#include "quenril/src/plot/plot_grid.hpp"
#include "quenril/src/plot/shape/plot_line.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace quenril {
namespace {

using platform::ui::PathPrimitive;
using platform::ui::Pixels;
using Pt = platform::ui::Point<Pixels>;
using Verb = PathPrimitive::Verb;

Pt pt(float x, float y) { return {Pixels{x}, Pixels{y}}; }

// A cubic command ends at points[2], behind its two control points; the other commands used here
// have their target in points[0].
std::vector<Pt> ends(const PathPrimitive& path) {
    std::vector<Pt> out;
    for (const auto& c : path.commands) out.push_back(c.verb == Verb::CubicTo ? c.points[2] : c.points[0]);
    return out;
}

TEST(PlotLine, CurvesThroughThePoints) {
    PlotLine step{{pt(0, 0), pt(10, 5), pt(20, 5)}, 2.0f, {}, LineCurve::StepAfter};
    // Each step goes across at the old height, then up or down at the new x. The last two points
    // share y = 5, so the final vertical move has no length but is still there.
    EXPECT_EQ(ends(step.path({})), (std::vector<Pt>{pt(0, 0), pt(10, 0), pt(10, 5), pt(20, 5), pt(20, 5)}));

    PlotLine linear{{pt(0, 0), pt(10, 5)}, 2.0f, {}, LineCurve::Linear};
    EXPECT_EQ(ends(linear.path(pt(100, 50))), (std::vector<Pt>{pt(100, 50), pt(110, 55)}));

    // Two points: the control points lie a sixth of the chord from each end.
    PlotLine natural{{pt(0, 0), pt(60, 30)}, 2.0f, {}, LineCurve::Natural};
    const auto path = natural.path({});
    ASSERT_EQ(path.commands.size(), 2u);
    EXPECT_EQ(path.commands[1].verb, Verb::CubicTo);
    EXPECT_EQ(path.commands[1].points[0], pt(10, 5));
    EXPECT_EQ(path.commands[1].points[1], pt(50, 25));
    EXPECT_EQ(path.commands[1].points[2], pt(60, 30));
    EXPECT_EQ(path.stroke_width, Pixels{2.0f});

    PlotLine single{{pt(5, 5)}};
    EXPECT_TRUE(single.path({}).commands.empty());
}

TEST(PlotGrid, VerticalLinesFirstEachDashed) {
    // With the origin at (10, 20), x = 25 becomes 35 and runs from y = 20 to 100; y = 40 becomes
    // 60 and runs from x = 10 to 110.
    PlotGrid grid{{25.0f}, {0.0f, 40.0f}, {}, {}};
    const float dash[] = {4.0f, 2.0f};
    grid.dash_array(dash);
    const auto paths = grid.paths({pt(10, 20), {Pixels{100}, Pixels{80}}});
    ASSERT_EQ(paths.size(), 3u);
    EXPECT_EQ(ends(paths[0]), (std::vector<Pt>{pt(35, 20), pt(35, 100)}));
    EXPECT_EQ(ends(paths[2]), (std::vector<Pt>{pt(10, 60), pt(110, 60)}));
    for (const auto& p : paths) {
        EXPECT_EQ(p.dash_pattern, (std::vector<Pixels>{Pixels{4}, Pixels{2}}));
        EXPECT_EQ(p.stroke_width, Pixels{1.0f});
    }
}

}  // namespace
}  // namespace quenril
