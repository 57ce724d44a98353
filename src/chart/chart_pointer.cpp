/*
 * Turns a pointer position into what lies under it on a painted chart. Each function takes the
 * geometry recorded by the last paint, first checks that the cells it needs are filled, and gives
 * an empty result or AxisZone::None otherwise. Nothing is stored here, so the answers are only as
 * fresh as that geometry and the drawings passed in.
 */
#include "src/chart/chart_pointer.hpp"

#include "quenril/src/chart/price_pane.hpp"

#include <algorithm>
#include <cmath>

namespace orvane::chart {

namespace {

constexpr float kAxisSlack = 4.0f;
constexpr float kTimeAxisHeight = 18.0f;
constexpr double kHandleRadius = 8.0;

}  // namespace

std::optional<klinechart::PlotGeometry> ChartPaintGeometry::plot_geometry() const {
    // canvas_bounds is not asked for, since drawings are placed by the plot alone.
    if (!plot_origin || !plot_size || !time_slots || !price_range) return std::nullopt;
    return klinechart::PlotGeometry{plot_origin->x,   plot_origin->y,    plot_size->width, plot_size->height,
                                    price_range->low, price_range->high, *time_slots};
}

AxisZone axis_zone_at(const ChartPaintGeometry& geometry, float x, float y) {
    if (!geometry.plot_origin || !geometry.plot_size || !geometry.canvas_bounds) return AxisZone::None;
    const PlotOrigin o = *geometry.plot_origin;
    const PlotSize s = *geometry.plot_size;
    const float canvas_bottom = geometry.canvas_bounds->y + geometry.canvas_bounds->height;
    // The finite check has to come before the comparisons: an infinite x would otherwise pass as
    // right of the plot and report the price axis.
    for (float v : {o.x, o.y, s.width, s.height, canvas_bottom, x, y}) {
        if (!std::isfinite(v)) return AxisZone::None;
    }
    if (!(s.width > 0.0f) || !(s.height > 0.0f)) return AxisZone::None;
    const float right = o.x + s.width;
    // With a plot from x 0 to 500 the strip starts at 496. Tested first, it wins where both strips
    // overlap.
    if (o.y <= y && y <= o.y + s.height && x >= right - kAxisSlack) return AxisZone::PriceAxis;
    // With the canvas bottom at 400 the strip starts at 400 - 18 - 4 = 378.
    if (y >= canvas_bottom - kTimeAxisHeight - kAxisSlack && o.x - kAxisSlack <= x && x <= right + kAxisSlack) {
        return AxisZone::TimeAxis;
    }
    return AxisZone::None;
}

std::optional<std::pair<std::int64_t, double>> point_to_time_price(const ChartPaintGeometry& geometry, double x, float y) {
    if (!geometry.plot_origin || !geometry.plot_size || !geometry.time_slots || !geometry.price_range) return std::nullopt;
    const PlotOrigin o = *geometry.plot_origin;
    const PlotSize s = *geometry.plot_size;
    const auto timestamp = geometry.time_slots->slot_time_at(x - static_cast<double>(o.x));
    if (!timestamp) return std::nullopt;
    // The price pane's own mapping, held to the range: above its high the high, below the pane the low.
    const PriceRange range = *geometry.price_range;
    const double price = quenril::price_pane_price(static_cast<double>(y) - o.y, s.height, range.low, range.high);
    // The min and max pair is defined even for a low above the high, where std::clamp is not; the
    // result is then the low.
    return std::pair{*timestamp, std::max(std::min(price, range.high), range.low)};
}

std::optional<std::pair<std::string, std::size_t>> handle_at(const ChartPaintGeometry& geometry,
                                                             std::span<const klinechart::DrawingInstance> drawings,
                                                             const std::optional<std::string>& selected_drawing, float x,
                                                             float y) {
    if (!selected_drawing) return std::nullopt;
    const auto plot = geometry.plot_geometry();
    if (!plot) return std::nullopt;
    const auto drawing = std::find_if(drawings.begin(), drawings.end(), [&](const auto& d) { return d.id == *selected_drawing; });
    if (drawing == drawings.end()) return std::nullopt;
    for (std::size_t i = 0; i < drawing->points.size(); ++i) {
        const auto p = klinechart::drawing_point_to_pixel(drawing->points[i], *plot);
        // Offsets of 6 and 5 px give about 7.8 and hit; 6 and 6 give about 8.5 and miss. The first
        // hit wins, even if a later point is nearer.
        const double distance = std::hypot(static_cast<double>(x) - p.x, static_cast<double>(y) - p.y);
        if (distance <= kHandleRadius) return std::pair{drawing->id, i};
    }
    return std::nullopt;
}

}  // namespace orvane::chart
