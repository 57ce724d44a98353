// Drawing records, their hit test and the magnet that snaps a new anchor point to a candle.
#pragma once

#include "quenril/src/chart/time_slots.hpp"
#include "src/klinechart/candle.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvane::klinechart {

enum class DrawingTool : std::uint8_t {
    HorizontalLine,
    VerticalLine,
    Trendline,
    Ray,
    Segment,
    Fibonacci,
    PriceChannel,
    Text,
    LongPosition,
    ShortPosition,
};

inline constexpr std::size_t kDrawingToolCount = 10;

// "horizontal_line", "price_channel", ...: the name a tool has in JSON.
std::string_view drawing_tool_name(DrawingTool tool);
std::optional<DrawingTool> drawing_tool_named(std::string_view name);
// The ten names in tool order: the accepted variants of a reader.
std::span<const std::string_view> drawing_tool_names();

// Anchor points the tool needs: 1 for the lines across the chart and text, 3 for a price
// channel, 2 for the rest.
std::size_t required_points(DrawingTool tool);

// An anchor in data space, so a drawing stays on its candles when the view scrolls or zooms.
struct DrawingPoint {
    std::int64_t timestamp = 0;  // milliseconds since the Unix epoch
    double price = 0.0;

    friend bool operator==(const DrawingPoint&, const DrawingPoint&) = default;
};

struct DrawingStyle {
    std::string color = "#C4E855";
    double width = 1.5;
    bool dashed = false;
    bool show_label = true;

    friend bool operator==(const DrawingStyle&, const DrawingStyle&) = default;
};

struct DrawingInstance {
    std::string id;  // "draw-{}" from the pointer; "preview" only for the unsaved preview
    DrawingTool tool = DrawingTool::Trendline;
    std::vector<DrawingPoint> points;  // in placing order
    DrawingStyle style;
    std::optional<std::string> text;

    // A fresh drawing: no points, the default style, no text.
    static DrawingInstance make(std::string id, DrawingTool tool);

    friend bool operator==(const DrawingInstance&, const DrawingInstance&) = default;
};

// What the last paint of the chart canvas left: plot rectangle in pixels (the price pane), the
// price pane's price range (p0 lowest, p1 highest) and where times stand on the plot.
struct PlotGeometry {
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
    double p0 = 0.0;
    double p1 = 0.0;
    quenril::TimeSlotMap time;
};

struct PixelPoint {
    float x = 0.0f;
    float y = 0.0f;
};

// The pixel position of a data point where the candles stand: its time on their slots, its price
// on the price pane's mapping. Without candles a time maps to the plot's left edge; a degenerate
// price range maps to its bottom.
PixelPoint drawing_point_to_pixel(const DrawingPoint& point, const PlotGeometry& geometry);
float price_to_pixel_y(double price, const PlotGeometry& geometry);

// The id of the newest drawing within `tolerance` pixels of (x, y), or none.
std::optional<std::string> hit_test_drawings(double x, double y, std::span<const DrawingInstance> drawings, double tolerance,
                                             const PlotGeometry& geometry);

// The candle closest in time (the earlier on a tie); none without candles.
const OhlcvCandle* nearest_candle_by_time(std::span<const OhlcvCandle> candles, std::int64_t time);

// The candle's open, high, low or close closest to `price`, the first in that order on a tie.
double nearest_ohlc_value(const OhlcvCandle& candle, double price);

// The magnet: the nearest candle's time and its nearest price; the input without candles.
std::pair<std::int64_t, double> snap_to_candle(std::int64_t time, double price, std::span<const OhlcvCandle> candles);

}  // namespace orvane::klinechart
