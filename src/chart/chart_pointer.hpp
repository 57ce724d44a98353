// Mapping the pointer over a chart canvas: to a time and a price, to the axis strip under it,
// and to the control point of the selected drawing. Everything reads the geometry the last paint
// of the canvas left; before the first paint there is none and nothing maps.
#pragma once

#include "src/klinechart/drawing.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>

namespace orvane::chart {

struct PlotOrigin {
    float x = 0.0f;
    float y = 0.0f;
};

struct PlotSize {
    float width = 0.0f;
    float height = 0.0f;
};

struct CanvasBounds {
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
};

// The price pane's range: its low on the pane's bottom edge, its high 10 px below the top edge.
struct PriceRange {
    double low = 0.0;
    double high = 0.0;
};

// The cells a paint of the candlestick canvas fills, window coordinates; each empty until the
// first paint.
struct ChartPaintGeometry {
    std::optional<PlotOrigin> plot_origin;
    std::optional<PlotSize> plot_size;
    std::optional<CanvasBounds> canvas_bounds;
    std::optional<quenril::TimeSlotMap> time_slots;  // where times stand, as the candles were placed
    std::optional<PriceRange> price_range;

    // The drawing geometry, when origin, size, times and price range are all painted.
    std::optional<klinechart::PlotGeometry> plot_geometry() const;
};

enum class AxisZone { None, PriceAxis, TimeAxis };

// The price strip right of the plot (from 4 px inside it, no limit to the right) comes first,
// then the bottom 18 px of the canvas with 4 px of slack above and at both ends.
AxisZone axis_zone_at(const ChartPaintGeometry& geometry, float x, float y);

// (timestamp, price) under the pointer: the open time of the slot under x, a candle's or one the
// timeframe adds beyond them (`TimeSlotMap::slot_time_at`), and the price on the price pane's
// mapping of the painted range (the candles'), clamped to it.
std::optional<std::pair<std::int64_t, double>> point_to_time_price(const ChartPaintGeometry& geometry, double x, float y);

// The first anchor of the selected drawing within 8 px of (x, y): (drawing id, point index).
std::optional<std::pair<std::string, std::size_t>> handle_at(const ChartPaintGeometry& geometry,
                                                             std::span<const klinechart::DrawingInstance> drawings,
                                                             const std::optional<std::string>& selected_drawing, float x,
                                                             float y);

}  // namespace orvane::chart
