/*
 * Checks how chart drawings are created, placed on the plot, hit by the pointer and snapped to
 * candles. Most hit tests share one plot whose scale makes pixels and data nearly interchangeable,
 * so the expected distances can be read straight from the coordinates. The helpers build a slot
 * map, a drawing with given points, and a data point from a pixel; the tests pass these to the hit
 * test with an 8 px tolerance. Separate plots cover a flat price range without candles and a gap
 * in time.
 */
#include "src/klinechart/drawing.hpp"

#include <gtest/gtest.h>

namespace orvane::klinechart {
namespace {

// Slots of `spacing` px for the candles at `times` (one of `interval` ms each past them), from a
// plot's left edge at bar `offset`.
quenril::TimeSlotMap slots(std::vector<std::int64_t> times, std::int64_t interval, double spacing, double offset) {
    // A candle stands at the middle of its slot, x = (index + 0.5 - offset) * spacing. With offset
    // 0.5 and 1 px slots index 0 lands on x 0; with offset 0 and 100 px slots index 3 lands on
    // 350.
    return {std::make_shared<const std::vector<std::int64_t>>(std::move(times)), offset, spacing, "", interval};
}

// A 1000 x 1000 plot showing prices 0..990 (the high 10 px below the top) and one-millisecond
// slots a pixel wide from time 0 at x 0: pixel x equals the timestamp and pixel y 1000 - price.
const PlotGeometry kPlot{0, 0, 1000, 1000, 0, 990, slots({0}, 1, 1.0, 0.5)};

DrawingInstance drawing(std::string id, DrawingTool tool, std::vector<DrawingPoint> points) {
    // The factory leaves the points empty and fills in the default style, so only the points need
    // setting.
    auto d = DrawingInstance::make(std::move(id), tool);
    d.points = std::move(points);
    return d;
}

// Pixel (x, y) as a data point of kPlot.
DrawingPoint at(double x, double y) { return {static_cast<std::int64_t>(x), 1000.0 - y}; }

TEST(DrawingRecords, NewDrawingAndTools) {
    const auto d = DrawingInstance::make("draw-1", DrawingTool::Fibonacci);
    EXPECT_TRUE(d.points.empty());
    EXPECT_EQ(d.style, (DrawingStyle{"#C4E855", 1.5, false, true}));
    EXPECT_EQ(d.text, std::nullopt);
    EXPECT_EQ(drawing_tool_name(DrawingTool::PriceChannel), "price_channel");
    EXPECT_EQ(drawing_tool_named("short_position"), DrawingTool::ShortPosition);
    // An unknown name gives no tool instead of falling back to one.
    EXPECT_EQ(drawing_tool_named("circle"), std::nullopt);
    EXPECT_EQ(required_points(DrawingTool::Text), 1u);
    EXPECT_EQ(required_points(DrawingTool::Ray), 2u);
    EXPECT_EQ(required_points(DrawingTool::PriceChannel), 3u);
}

// Many cases come in pairs on either side of the 8 px tolerance: a horizontal line at y 500 is hit
// from 507 and missed from 509. Text reaches further, hit at 15 px and missed at 17. A drawing
// with fewer points than its tool needs is never hit, even with the pointer right on its one
// point.
TEST(DrawingHitTest, PerTool) {
    struct Case {
        const char* name;
        DrawingInstance drawing;
        double x, y;
        bool hit;
    };
    using T = DrawingTool;
    const auto channel2 = drawing("c", T::PriceChannel, {at(100, 500), at(200, 500)});
    // The third point sets only how far the parallel lies from the base, here 100 px lower. Its
    // own x of 900 does not matter, so the parallel is hit at (150, 600).
    const auto channel3 = drawing("c", T::PriceChannel, {at(100, 500), at(200, 500), at(900, 600)});
    // The points span prices 1000 to 0, so the 0.618 level is price 618, at y 382. Levels run
    // across the whole plot, hence the hit at x 5000, far outside the points' 100 to 200.
    const auto fib = drawing("f", T::Fibonacci, {at(100, 0), at(200, 1000)});
    // Covers x 100 to 200 and y 400 to 600; the tolerance widens it, so 207 is inside and 209 is
    // not.
    const auto box = drawing("b", T::LongPosition, {at(100, 400), at(200, 600)});
    const Case cases[] = {
        {"horizontal anywhere along", drawing("h", T::HorizontalLine, {at(10, 500)}), 990, 507, true},
        {"horizontal off", drawing("h", T::HorizontalLine, {at(10, 500)}), 10, 509, false},
        {"vertical anywhere along", drawing("v", T::VerticalLine, {at(300, 10)}), 308, 900, true},
        {"trendline on the line", drawing("t", T::Trendline, {at(0, 0), at(100, 100)}), 50, 55, true},
        {"trendline past its end", drawing("t", T::Trendline, {at(0, 0), at(100, 100)}), 120, 120, false},
        {"trendline collapsed, near", drawing("t", T::Trendline, {at(100, 500), at(100, 500)}), 105, 500, true},
        {"trendline collapsed, far", drawing("t", T::Trendline, {at(100, 500), at(100, 500)}), 109, 500, false},
        {"ray beyond second point", drawing("r", T::Ray, {at(100, 500), at(200, 500)}), 900, 503, true},
        {"ray behind first, near", drawing("r", T::Ray, {at(100, 500), at(200, 500)}), 95, 500, true},
        {"ray behind first, far", drawing("r", T::Ray, {at(100, 500), at(200, 500)}), 90, 500, false},
        {"segment beyond second point", drawing("s", T::Segment, {at(100, 500), at(200, 500)}), 900, 503, false},
        {"channel of two points: base", channel2, 150, 505, true},
        {"channel of two points: no parallel", channel2, 150, 600, false},
        {"channel parallel far from third time", channel3, 150, 600, true},
        {"fibonacci 0.618 level outside its span", fib, 5000, 382, true},
        {"fibonacci between levels", fib, 150, 450, false},
        {"text 15 px left", drawing("x", T::Text, {at(500, 500)}), 485, 500, true},
        {"text 17 px left", drawing("x", T::Text, {at(500, 500)}), 483, 500, false},
        {"position 7 px outside", box, 207, 500, true},
        {"position 9 px outside", box, 209, 500, false},
        {"two-point tool with one point", drawing("t", T::Trendline, {at(100, 500)}), 100, 500, false},
        {"no points", drawing("h", T::HorizontalLine, {}), 100, 500, false},
    };
    for (const Case& c : cases) {
        // Each drawing is tested alone, so no other one can answer for it.
        const std::vector<DrawingInstance> list{c.drawing};
        EXPECT_EQ(hit_test_drawings(c.x, c.y, list, 8.0, kPlot).has_value(), c.hit) << c.name;
    }
}

TEST(DrawingHitTest, NewestWinsAndNothingOnMiss) {
    // The lines lie at y 500 and 502, so a pointer at 501 is 1 px from both and the later entry in
    // the list has to win.
    const std::vector<DrawingInstance> list{
        drawing("old", DrawingTool::HorizontalLine, {at(0, 500)}),
        drawing("new", DrawingTool::HorizontalLine, {at(0, 502)}),
    };
    EXPECT_EQ(hit_test_drawings(10, 501, list, 8, kPlot), "new");
    EXPECT_EQ(hit_test_drawings(10, 100, list, 8, kPlot), std::nullopt);
    EXPECT_EQ(hit_test_drawings(10, 501, {}, 8, kPlot), std::nullopt);
}

TEST(DrawingHitTest, DegenerateRangesMapToPlotEdges) {
    // Lowest and highest price are equal, which would divide by zero in a plain scaling. The point
    // falls back to the left edge, 20, and the bottom edge, 30 + 1000 = 1030.
    const PlotGeometry flat{20, 30, 1000, 1000, 7, 7, {}};  // no candles either
    EXPECT_EQ(drawing_point_to_pixel({123456, 99.0}, flat).x, 20.0f);
    EXPECT_EQ(drawing_point_to_pixel({123456, 99.0}, flat).y, 1030.0f) << "the bottom edge, as the candles";
    const std::vector<DrawingInstance> list{drawing("v", DrawingTool::VerticalLine, {{900, 1}})};
    // The vertical line sits on the left edge at x 20: 24 is 4 px away, 40 is 20 px away.
    EXPECT_TRUE(hit_test_drawings(24, 600, list, 8, flat).has_value());
    EXPECT_FALSE(hit_test_drawings(40, 600, list, 8, flat).has_value());
}

// Minutes 0, 1 and 2, an hour's hole, then 63 and 64, 100 px a slot: a line laid on the candles
// either side of the hole is painted and hit on their slots, not where the hour would reach.
TEST(DrawingHitTest, ATimeStandsOnItsCandleWhateverTheHolesBefore) {
    constexpr std::int64_t m = 60000;
    const PlotGeometry plot{0, 0, 500, 1000, 0, 990, slots({0, m, 2 * m, 63 * m, 64 * m}, m, 100.0, 0.0)};
    EXPECT_FLOAT_EQ(drawing_point_to_pixel({63 * m, 500}, plot).x, 350.0f);
    // Minute 66 is two slots past the last candle at index 4, so it counts as index 6: (6 + 0.5) *
    // 100 = 650.
    EXPECT_FLOAT_EQ(drawing_point_to_pixel({64 * m + 2 * m, 500}, plot).x, 650.0f) << "past the last, a slot a minute";
    const std::vector<DrawingInstance> list{drawing("line", DrawingTool::Trendline, {{m, 500}, {63 * m, 700}})};
    // The line runs from index 1 at (150, 500) to index 3 at (350, 300), so its middle is (250,
    // 400). Placed by the clock, its end would be thousands of pixels to the right.
    EXPECT_EQ(hit_test_drawings(250, 400, list, 8, plot), "line");
    EXPECT_EQ(hit_test_drawings(350, 300, list, 8, plot), "line");
    EXPECT_EQ(hit_test_drawings(450, 300, list, 8, plot), std::nullopt);
}

TEST(Magnet, SnapsToNearestCandleAndPrice) {
    const std::vector<OhlcvCandle> candles{{1000, 10, 14, 8, 12, 1}, {3000, 20, 24, 18, 22, 1}};
    // Two ties at once: 2000 is equally far from both candles and the earlier one wins; 13 is
    // equally far from the high 14 and the close 12, and the high wins.
    EXPECT_EQ(snap_to_candle(2000, 13, candles), (std::pair<std::int64_t, double>{1000, 14}));
    // The low 18 is 0.9 away and the open 20 is 1.1 away, so the low is taken.
    EXPECT_EQ(snap_to_candle(2600, 18.9, candles), (std::pair<std::int64_t, double>{3000, 18}));
    EXPECT_EQ(snap_to_candle(-5, 100, candles), (std::pair<std::int64_t, double>{1000, 14}));
    // With no candles the time and price come back unchanged.
    EXPECT_EQ(snap_to_candle(2000, 13, {}), (std::pair<std::int64_t, double>{2000, 13}));
    // Extreme times do not overflow the distance.
    EXPECT_EQ(snap_to_candle(INT64_MIN, 0, candles).first, 1000);
    EXPECT_EQ(snap_to_candle(INT64_MAX, 0, candles).first, 3000);
}

}  // namespace
}  // namespace orvane::klinechart
