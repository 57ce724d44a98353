#include "src/chart/chart_pointer.hpp"

#include <date/date.h>
#include <gtest/gtest.h>

#include <cmath>

namespace orvane::chart {
namespace {

// A plot at x 0..800, y 0..500 on a canvas whose bottom is 520.
ChartPaintGeometry axis_geometry() {
    ChartPaintGeometry g;
    g.plot_origin = PlotOrigin{0, 0};
    g.plot_size = PlotSize{800, 500};
    g.canvas_bounds = CanvasBounds{0, 0, 860, 520};
    return g;
}

TEST(ChartPointer, AxisZones) {
    struct Case {
        float x, y;
        AxisZone zone;
    };
    const Case cases[] = {
        {797, 250, AxisZone::PriceAxis}, {900, 250, AxisZone::PriceAxis}, {400, 499, AxisZone::TimeAxis},
        {400, 497, AxisZone::None},      {804, 510, AxisZone::TimeAxis},  {805, 510, AxisZone::None},
        {400, 250, AxisZone::None},      {-4, 515, AxisZone::TimeAxis},
    };
    const auto g = axis_geometry();
    for (const Case& c : cases) EXPECT_EQ(axis_zone_at(g, c.x, c.y), c.zone) << c.x << "," << c.y;

    EXPECT_EQ(axis_zone_at({}, 797, 250), AxisZone::None);
    EXPECT_EQ(axis_zone_at(g, std::nanf(""), 250), AxisZone::None);
    auto flat = g;
    flat.plot_size = PlotSize{800, 0};
    EXPECT_EQ(axis_zone_at(flat, 797, 0), AxisZone::None);
}

// Ten candles in a 1000 px plot showing ten bars: 100 px per slot; prices 100..200.
struct PointerFixture {
    std::vector<std::int64_t> stamps;
    ChartPaintGeometry geometry;
    PointerFixture(std::int64_t start, std::int64_t step) {
        for (int i = 0; i < 10; ++i) stamps.push_back(start + i * step);
        geometry.plot_origin = PlotOrigin{0, 0};
        geometry.plot_size = PlotSize{1000, 400};
        geometry.price_range = PriceRange{100, 200};
    }
    const ChartPaintGeometry& with(std::string timeframe, double offset = 0) {
        geometry.time_slots = quenril::TimeSlotMap{std::make_shared<const std::vector<std::int64_t>>(stamps), offset, 100.0,
                                                   std::move(timeframe), 60000};
        return geometry;
    }
};

TEST(ChartPointer, PointToTimePrice) {
    PointerFixture f(60000, 60000);
    const std::int64_t last = f.stamps.back();
    // The third slot right of the last candle (index 12), by the timeframe or else a minute.
    EXPECT_EQ(point_to_time_price(f.with("1m"), 1250, 0)->first, last + 180000);
    EXPECT_EQ(point_to_time_price(f.with("7m"), 1250, 0)->first, last + 180000);
    EXPECT_EQ(point_to_time_price(f.with("1h"), 1250, 0)->first, last + 3 * 3600000);
    EXPECT_EQ(point_to_time_price(f.with("1m"), 350, 0)->first, f.stamps[3]);
    EXPECT_EQ(point_to_time_price(f.with("1m"), -250, 0)->first, f.stamps[0] - 180000);
    // An offset of 5.5 puts the sixth candle at the left edge.
    EXPECT_EQ(point_to_time_price(f.with("1m", 5.5), 0, 0)->first, f.stamps[5]);
    // A hole of an hour after the fifth candle: the slot after it is the sixth candle's.
    for (std::size_t i = 5; i < f.stamps.size(); ++i) f.stamps[i] += 3600000;
    EXPECT_EQ(point_to_time_price(f.with("1m"), 550, 0)->first, f.stamps[5]);
    EXPECT_EQ(point_to_time_price(f.with("1m"), 450, 0)->first, f.stamps[4]);

    // Prices as the candles stand: the high 10 px below the top, the low on the bottom edge;
    // held to the range above and below.
    const auto& g = f.with("1m");
    const auto price_at = [&](float y) { return point_to_time_price(g, 0, y)->second; };
    EXPECT_EQ(price_at(10), 200);
    EXPECT_EQ(price_at(205), 150);
    EXPECT_EQ(price_at(400), 100);
    EXPECT_EQ(price_at(4), 200);
    EXPECT_EQ(price_at(-50), 200);
    EXPECT_EQ(price_at(900), 100);

    EXPECT_EQ(point_to_time_price({}, 0, 0), std::nullopt);
    f.geometry.time_slots = quenril::TimeSlotMap{};
    EXPECT_EQ(point_to_time_price(f.geometry, 0, 0), std::nullopt) << "no candles, no time";
}

TEST(ChartPointer, PointToTimePriceByCalendarMonths) {
    using namespace date;
    const std::int64_t jan31 = date::sys_days{2024_y / January / 31}.time_since_epoch().count() * 86400000LL;
    PointerFixture f(0, 1);
    f.stamps.back() = jan31;
    const std::int64_t apr30 = date::sys_days{2024_y / April / 30}.time_since_epoch().count() * 86400000LL;
    EXPECT_EQ(point_to_time_price(f.with("1M"), 1250, 0)->first, apr30);
    // A step off the calendar keeps the candle it started from.
    EXPECT_EQ(point_to_time_price(f.with("1M", 1e15), 0, 0)->first, jan31);
}

TEST(ChartPointer, HandleOfTheSelectedDrawing) {
    ChartPaintGeometry g;
    g.plot_origin = PlotOrigin{0, 0};
    g.plot_size = PlotSize{1000, 1000};
    g.time_slots = quenril::TimeSlotMap{std::make_shared<const std::vector<std::int64_t>>(1, 0), 0.5, 1.0, "", 1};
    g.price_range = PriceRange{0, 990};  // y = 1000 - price
    auto line = klinechart::DrawingInstance::make("draw-1", klinechart::DrawingTool::Trendline);
    line.points = {{100, 500}, {105, 500}};  // pixels (100, 500) and (105, 500)
    auto note = klinechart::DrawingInstance::make("draw-2", klinechart::DrawingTool::Text);
    note.points = {{300, 500}};
    const std::vector<klinechart::DrawingInstance> drawings{line, note};
    const std::optional<std::string> first{"draw-1"}, second{"draw-2"}, gone{"draw-9"};

    using Handle = std::optional<std::pair<std::string, std::size_t>>;
    EXPECT_EQ(handle_at(g, drawings, first, 108, 500), (Handle{{"draw-1", 0}}));  // first in order
    EXPECT_EQ(handle_at(g, drawings, first, 112, 500), (Handle{{"draw-1", 1}}));
    EXPECT_EQ(handle_at(g, drawings, second, 300, 492), (Handle{{"draw-2", 0}}));
    EXPECT_EQ(handle_at(g, drawings, second, 300, 491.99f), std::nullopt);
    EXPECT_EQ(handle_at(g, drawings, std::nullopt, 300, 500), std::nullopt);
    EXPECT_EQ(handle_at(g, drawings, gone, 300, 500), std::nullopt);
    EXPECT_EQ(handle_at({}, drawings, second, 300, 500), std::nullopt);
}

}  // namespace
}  // namespace orvane::chart
