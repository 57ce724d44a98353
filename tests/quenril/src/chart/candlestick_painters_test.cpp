/*
 * Runs the chart's label and pane painters in a test window, then reads back the quads, paths and
 * glyph runs they leave in its scene. A test hands a lambda to the fixture, which hosts it in a
 * canvas and returns the scene; the checks then pick primitives by kind and by the order they were
 * painted in. Extreme markers also return the box of their label, which a test passes to the next
 * marker as a place to keep off. The pane series tests share one geometry and one short list of
 * drawn bars.
 */
#include "quenril/src/chart/candlestick_label_painters.hpp"
#include "quenril/src/chart/pane_series_painter.hpp"

#include "platform/ui/test_platform.hpp"
#include "platform/ui/ui.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace quenril {
namespace {

using platform::ui::GlyphRun;
using platform::ui::PathPrimitive;
using platform::ui::Pixels;
using platform::ui::Quad;
using platform::ui::Window;

// Runs `paint` inside a canvas of a 400 x 300 window; what it paints is the window's scene.
struct PaintHost {
    std::function<void(Window&)> paint;
    platform::ui::AnyElement render(Window&, platform::ui::Context<PaintHost>&) {
        // The canvas callback gets its own copy, so it does not depend on this view and the view
        // can be rendered again.
        auto painter = paint;
        return platform::ui::into_any_element(platform::ui::div().size_full().child(
            platform::ui::canvas([](auto, Window&, platform::ui::App&) {},
                                 [painter](auto, Window& window, platform::ui::App&) { painter(window); })
                .size_full()));
    }
};

// Gives each test a fresh application context, since gtest builds a new fixture object for every
// test. Tests of plain functions use TEST instead and open no window.
class LabelPainters : public ::testing::Test {
protected:
    const platform::ui::Scene& paint(std::function<void(Window&)> painter) {
        // Each call opens another window, so a test that loops over cases finds only the current
        // case's primitives in the scene. The painters capture test locals by reference and the
        // tests read those locals as soon as this returns, so the painting has to be done by then.
        auto [window, view] =
            cx.open_window<PaintHost>({platform::ui::px(400), platform::ui::px(300)},
                                      [&](platform::ui::Context<PaintHost>&) { return PaintHost{std::move(painter)}; });
        return cx.scene(window);
    }
    template <class P>
    static std::vector<P> all_of(const platform::ui::Scene& scene) {
        std::vector<P> out;
        for (const auto& p : scene.primitives()) {
            // Primitives of other kinds give a null pointer and are passed over. Those kept stay
            // in scene order, which lets a test tell paths[0] from paths[1].
            if (const auto* found = std::get_if<P>(&p)) out.push_back(*found);
        }
        return out;
    }
    platform::ui::TestAppContext cx;
};

TEST(PriceTexts, FormatterOrDefault) {
    const PriceFormatter dollars = [](double p) { return "$" + std::to_string(static_cast<int>(p)); };
    EXPECT_EQ(price_text(&dollars, 12.0), "$12");
    EXPECT_EQ(price_text(nullptr, 12.0), "12.0000");
    // A formatter can be absent in two ways: a null pointer, or a pointer to an empty
    // std::function. The second must be tested for too, as calling an empty std::function throws
    // std::bad_function_call.
    const PriceFormatter unset;
    EXPECT_EQ(price_text(&unset, 12.0), "12.0000");
    EXPECT_EQ(clock_text(90061000, 60000), "01:01");
}

TEST_F(LabelPainters, MeasuresAndBadges) {
    float text = 0.0f;
    float badge = 0.0f;
    float long_badge = 0.0f;
    // Text is measured through the window, so the widths are taken while it paints and carried out
    // by reference; the scene itself is not looked at.
    paint([&](Window& window) {
        text = measure_text_width(window, 10.0f, "abc");
        badge = badge_width(window, "abc");
        long_badge = badge_width(window, "0123456789");
    });
    EXPECT_FLOAT_EQ(text, 15.0f);  // the fake text system: half the size per character
    EXPECT_FLOAT_EQ(badge, 40.0f);
    EXPECT_FLOAT_EQ(long_badge, 62.0f);
}

TEST_F(LabelPainters, LabelTagIsCentredOnItsY) {
    const auto& scene = paint([](Window& window) {
        paint_label_tag("BUY", platform::ui::rgb(0x00ff00), platform::ui::rgb(0xffffff), 20, 100, 60, window);
    });
    const auto quads = all_of<Quad>(scene);
    ASSERT_EQ(quads.size(), 1u);
    // The tag is 14 px high around y 100, so its top is 100 - 7 = 93.
    EXPECT_EQ(quads[0].bounds.origin.y, Pixels{93});
    EXPECT_EQ(quads[0].bounds.size.height, Pixels{14});
    const auto texts = all_of<GlyphRun>(scene);
    ASSERT_EQ(texts.size(), 1u);
    // The tag spans x 20 to 80, with its middle at 50; the three characters are 15 px wide, so the
    // text starts half of that before the middle.
    EXPECT_EQ(texts[0].baseline_origin.x, Pixels{50 - 7.5f});
    EXPECT_EQ(texts[0].font.weight, 700);
}

TEST_F(LabelPainters, ExtremeMarkersFlipToStayInTheMainPane) {
    struct Case {
        const char* name;
        ExtremeMarker marker;
        // The y at which the connector meets the label, 13 px from the extreme when nothing is in
        // the way: 100 - 13 = 87 above a high, 100 + 13 = 113 below a low.
        float connector_end;
        // A lower bound for the start of the text, not its exact place. A bar at 50 has its label
        // to the right, at 56 or beyond; for the bar at 160 only the plot's left edge is asked
        // for.
        float min_text_x;
        std::optional<PlotRect> legend = std::nullopt;
        bool shown = true;  // else the label gives way, with its connector
    };
    // Plot at (0, 0), 300 wide, main pane 200 high; a legend at (12, 8).
    const Case cases[] = {
        {"high with room above", {110.0, 50, 100, true}, 87, 56},
        {"high 10 px below the top flips below", {110.0, 50, 10, true}, 23, 56},
        {"low with room below", {90.0, 50, 100, false}, 113, 56},
        {"low 10 px above the bottom flips above", {90.0, 50, 190, false}, 177, 56},
        {"right half near the left edge stays inside", {90.0, 160, 100, false}, 113, 0},
        {"a legend far from the label changes nothing", {110.0, 50, 100, true}, 87, 56, PlotRect{200, 8, 90, 20}},
        {"high under the legend flips below", {110.0, 50, 40, true}, 53, 56, PlotRect{12, 8, 200, 20}},
        {"high whose both sides meet the legend goes below it", {110.0, 50, 20, true}, 61, 56, PlotRect{12, 8, 200, 52}},
        {"low whose label meets a tall legend goes below it", {90.0, 50, 40, false}, 61, 56, PlotRect{12, 8, 200, 52}},
        {"no room below the legend: the tick alone", {110.0, 50, 10, true}, 0, 0, PlotRect{12, 8, 200, 180}, false},
    };
    // The legend cases follow the label through its choices. A high at y 20 has no room above, and
    // its connector would end at 33 below, inside a legend that reaches from 8 to 60; so the label
    // goes under the legend and the connector ends at 61. With a legend down to 188 in a pane of
    // 200, that place is too small as well and the label is left out.
    for (const auto& c : cases) {
        // The legend is passed as a span of one or of none. The returned label box is not needed
        // here, hence the cast to void.
        const auto& scene = paint([&](Window& window) {
            (void)paint_extreme_marker(nullptr, c.marker, platform::ui::rgb(0xffffff), platform::ui::rgb(0x131722), 0, 0, 300, 200,
                                       c.legend ? std::span(&*c.legend, 1) : std::span<const PlotRect>(), window);
        });
        const auto paths = all_of<PathPrimitive>(scene);
        const auto texts = all_of<GlyphRun>(scene);
        if (!c.shown) {
            // The one path left is the tick at the extreme; a connector would make it two.
            EXPECT_EQ(paths.size(), 1u) << c.name;
            EXPECT_TRUE(texts.empty()) << c.name;
            continue;
        }
        ASSERT_EQ(paths.size(), 2u) << c.name;
        // The tick is painted first, so paths[1] is the connector, and its second command holds
        // the end at the label.
        EXPECT_EQ(paths[1].commands[1].points[0].y, Pixels{c.connector_end}) << c.name;
        if (c.legend) {
            // The connector does not cross the legend.
            const auto [top, bottom] = std::minmax(paths[1].commands[0].points[0].y.value, paths[1].commands[1].points[0].y.value);
            // Either the connector lies wholly above or below the legend, or its bar stands to the
            // left or right of it. For the high at y 20 this means the connector cannot start at
            // the extreme itself, which the legend covers, but only at 60 or lower.
            EXPECT_TRUE(bottom <= c.legend->y || top >= c.legend->y + c.legend->height ||
                        c.marker.bar_x < c.legend->x || c.marker.bar_x > c.legend->x + c.legend->width)
                << c.name;
        }
        ASSERT_EQ(texts.size(), 1u) << c.name;
        EXPECT_GE(texts[0].baseline_origin.x, Pixels{c.min_text_x}) << c.name;
        EXPECT_NEAR(texts[0].color.a, 0.85f, 1e-6) << c.name;
    }
}

// In a plot as narrow as a dashboard cell's, the high's label stands inside the plot, moved in
// from its right edge, or, where the plot is narrower than the label, is left out: its price is
// never cut at the edge.
TEST_F(LabelPainters, AnExtremeMarkersLabelStaysInsideANarrowPlot) {
    struct Case {
        float plot_width, bar_x;
        bool label;
    };
    // The bar at 70 in a plot of 90 is the case where the label has to move in from the right
    // edge; a plot of 40 is too narrow for the label wherever the bar is.
    const Case cases[] = {{300, 50, true}, {90, 20, true}, {90, 70, true}, {60, 20, true}, {40, 20, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.plot_width << " wide, bar at " << c.bar_x);
        const auto& scene = paint([&](Window& window) {
            (void)paint_extreme_marker(nullptr, {110.0, c.bar_x, 100, true}, platform::ui::rgb(0xffffff), platform::ui::rgb(0x131722), 0, 0, c.plot_width,
                                       200, {}, window);
        });
        const auto texts = all_of<GlyphRun>(scene);
        ASSERT_EQ(texts.size(), c.label ? 1u : 0u);
        if (!c.label) continue;
        const platform::ui::TextRun style{texts[0].text.size(), texts[0].font, texts[0].color};
        // Shaping the painted text again with its own font and size gives the width that was
        // really drawn, so the right edge is checked without a fixed number for the label's
        // length.
        const float width =
            cx.app().text_system().shape_line(texts[0].text, texts[0].font_size, std::span(&style, 1)).width.value;
        EXPECT_GE(texts[0].baseline_origin.x.value, 0.0f);
        EXPECT_LE(texts[0].baseline_origin.x.value + width, c.plot_width);
        if (c.plot_width == 300) {
            EXPECT_EQ(texts[0].baseline_origin.x, Pixels{60}) << "beside the bar, as ever";
        }
    }
}

// Both extremes under a tall legend, near each other: the low's label keeps off the high's too.
TEST_F(LabelPainters, TheLowsLabelKeepsOffTheHighsUnderATallLegend) {
    const PlotRect legend{12, 8, 200, 90};
    // The second slot is empty until the high's box is known. The high's call therefore gets a
    // span of one and the low's call a span of two.
    std::array<PlotRect, 2> keep_off{legend, {}};
    PlotRect high_box{}, low_box{};
    const auto& scene = paint([&](Window& window) {
        high_box = paint_extreme_marker(nullptr, {110.0, 50, 20, true}, platform::ui::rgb(0xffffff), platform::ui::rgb(0x131722), 0, 0, 300, 200,
                                        std::span(keep_off.data(), 1), window);
        // The high has to be painted first: its box is what the low's label must avoid.
        keep_off[1] = high_box;
        low_box = paint_extreme_marker(nullptr, {90.0, 70, 80, false}, platform::ui::rgb(0xffffff), platform::ui::rgb(0x131722), 0, 0, 300, 200,
                                       std::span(keep_off.data(), 2), window);
    });
    // Two boxes are apart when one ends before the other begins, across or down; touching edges
    // count as apart.
    const auto apart = [](const PlotRect& a, const PlotRect& b) {
        return a.x + a.width <= b.x || b.x + b.width <= a.x || a.y + a.height <= b.y || b.y + b.height <= a.y;
    };
    EXPECT_TRUE(apart(high_box, legend));
    EXPECT_TRUE(apart(low_box, legend));
    EXPECT_TRUE(apart(high_box, low_box));
    EXPECT_LE(low_box.y + low_box.height, 198.0f) << "inside the pane";
    // Needed beside the checks above, because a label that gives way returns a box without width,
    // and such a box could pass them.
    EXPECT_EQ(all_of<GlyphRun>(scene).size(), 2u);
}

// In a short pane the extremes stand close: the low's label takes a place clear of the high's, or
// gives way whole where the pane has none (never a price half over another).
TEST_F(LabelPainters, TheExtremesLabelsKeepApartOrTheLowsGivesWay) {
    struct Case {
        float pane_height, high_y, low_y;
        bool low_shown;
    };
    // The extremes are 5 px apart in the first two cases and only the pane's height differs: 200
    // px leaves the low's label another place, 60 px does not.
    for (const Case& c : {Case{200, 30, 35, true}, Case{60, 30, 35, false}, Case{100, 12, 20, true}}) {
        SCOPED_TRACE(testing::Message() << c.pane_height << " high, extremes at " << c.high_y << " and " << c.low_y);
        std::array<PlotRect, 1> keep_off{};
        PlotRect low_box{};
        const auto& scene = paint([&](Window& window) {
            keep_off[0] = paint_extreme_marker(nullptr, {110.0, 20, c.high_y, true}, platform::ui::rgb(0xffffff), platform::ui::rgb(0x131722), 0, 0, 120,
                                               c.pane_height, {}, window);
            low_box = paint_extreme_marker(nullptr, {90.0, 25, c.low_y, false}, platform::ui::rgb(0xffffff), platform::ui::rgb(0x131722), 0, 0, 120,
                                           c.pane_height, keep_off, window);
        });
        const PlotRect& high_box = keep_off[0];
        ASSERT_GT(high_box.width, 0.0f) << "the high's label shows";
        EXPECT_EQ(all_of<GlyphRun>(scene).size(), c.low_shown ? 2u : 1u);
        if (!c.low_shown) {
            EXPECT_EQ(low_box.width, 0.0f);
            // A label that gave way has no position to check.
            continue;
        }
        // Both bars stand within 5 px of each other in a plot of 120, so the labels are asked to
        // be apart in height, not merely side by side.
        EXPECT_TRUE(low_box.y + low_box.height <= high_box.y || high_box.y + high_box.height <= low_box.y) << "apart";
        EXPECT_LE(low_box.y + low_box.height, c.pane_height - 2.0f) << "inside the pane";
    }
}

// Times and positions pair up by index. No bar stands at 3000, which gives the tests a time inside
// the range that has no drawn bar.
const std::vector<std::int64_t> bar_times = {1000, 2000, 4000};
const std::vector<float> bar_xs = {10, 20, 40};

// The painters add plot_x to a bar's position, so the bar at 10 is drawn at 15. The spacing of 10
// with a body ratio of 0.7 gives histogram bars 7 px wide.
PaneGeometry pane_geometry() {
    PaneGeometry g;
    g.plot_x = 5;
    g.plot_y = 0;
    g.plot_width = 300;
    g.bars = {bar_times, bar_xs};
    g.spacing = 10;
    g.body_ratio = 0.7f;
    g.up = platform::ui::rgb(0x00ff00);
    g.down = platform::ui::rgb(0xff0000);
    g.zero_line = platform::ui::rgb(0x888888);
    return g;
}

TEST(BarPositions, FindsDrawnBarsOnly) {
    const BarPositions bars{bar_times, bar_xs};
    EXPECT_EQ(bars.x_of(2000), 20.0f);
    // Only an exact time is found: 3000 lies between two bars and gets neither the nearer one nor
    // a position in between.
    EXPECT_EQ(bars.x_of(3000), std::nullopt);
    EXPECT_EQ(bars.x_of(9000), std::nullopt);
}

TEST_F(LabelPainters, LineJoinsThePointsOnDrawnBars) {
    // Two of the four points cannot be drawn, one for its NaN and one because no bar stands at
    // 3000. The line is not broken there but runs straight from the first point to the last, which
    // leaves two commands.
    IndicatorSeries line{{{1000, 1.0}, {2000, std::nan("")}, {3000, 5.0}, {4000, 3.0}}, platform::ui::rgb(0x0000ff)};
    const auto& scene =
        paint([&](Window& window) { paint_pane_series(pane_geometry(), window, 0, 100, std::span(&line, 1), 1.0, 3.0); });
    const auto paths = all_of<PathPrimitive>(scene);
    ASSERT_EQ(paths.size(), 1u);  // no zero line: 0 is outside 1..3
    ASSERT_EQ(paths[0].commands.size(), 2u);
    EXPECT_EQ(paths[0].commands[0].points[0], (platform::ui::Point<Pixels>{Pixels{15}, Pixels{100}}));
    EXPECT_EQ(paths[0].commands[1].points[0], (platform::ui::Point<Pixels>{Pixels{45}, Pixels{0}}));
    EXPECT_EQ(paths[0].stroke_width, Pixels{1.5f});
}

TEST_F(LabelPainters, HistogramBaseIsClampedIntoThePane) {
    // The series has no colour of its own here, so the quad's colour comes from the geometry, at
    // half opacity.
    IndicatorSeries bars{{{1000, 7.5}, {2000, 0.0}}, {}, IndicatorSeries::Histogram};
    const auto& scene =
        paint([&](Window& window) { paint_pane_series(pane_geometry(), window, 100, 50, std::span(&bars, 1), 5.0, 10.0); });
    const auto quads = all_of<Quad>(scene);
    ASSERT_EQ(quads.size(), 2u);
    EXPECT_EQ(quads[0].bounds.origin.y, Pixels{125});  // 7.5 halfway
    EXPECT_EQ(quads[0].bounds.bottom(), Pixels{150});  // down to the pane bottom, not to 0 far below
    EXPECT_EQ(quads[0].bounds.size.width, Pixels{7});
    EXPECT_EQ(quads[1].background, platform::ui::rgb(0x00ff00).opacity(0.5f));  // zero counts as up
}

TEST_F(LabelPainters, ZeroLineAndFlatRange) {
    IndicatorSeries line{{{1000, -1.0}, {2000, 1.0}}, platform::ui::rgb(0x0000ff)};
    const auto& scene = paint([&](Window& window) {
        paint_pane_series(pane_geometry(), window, 0, 100, std::span(&line, 1), -2.0, 2.0);
        // A range of 4 to 4 has no height to divide by, so each point is put halfway down the
        // pane. Zero is outside this range and adds no zero line, which is why the two calls leave
        // three paths, not four.
        paint_pane_series(pane_geometry(), window, 0, 100, std::span(&line, 1), 4.0, 4.0);
    });
    const auto paths = all_of<PathPrimitive>(scene);
    ASSERT_EQ(paths.size(), 3u);
    EXPECT_EQ(paths[0].commands[0].points[0].y, Pixels{50});  // the zero line across the plot
    EXPECT_EQ(paths[0].commands[1].points[0].x, Pixels{305});
    for (const auto& command : paths[2].commands) EXPECT_EQ(command.points[0].y, Pixels{50});  // flat: the middle
}

}  // namespace
}  // namespace quenril
