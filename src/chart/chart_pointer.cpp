#include "src/chart/chart_pointer.hpp"

#include "quenril/src/chart/chart_series.hpp"
#include "quenril/src/chart/price_pane.hpp"
#include "src/klinechart/indicator_params.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace orvane::chart {

namespace {

constexpr std::int64_t kMinuteMs = 60000;
constexpr float kAxisSlack = 4.0f;
constexpr float kTimeAxisHeight = 18.0f;
constexpr double kHandleRadius = 8.0;

std::int64_t saturating_sub(std::int64_t a, std::int64_t b) {
    std::int64_t out = 0;
    if (__builtin_sub_overflow(a, b, &out)) {
        return b < 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
    }
    return out;
}

std::int64_t slot_timestamp(const PointerViewport& viewport, std::int64_t k) {
    const auto& visible = viewport.visible_timestamps;
    const auto m = static_cast<std::int64_t>(visible.size());
    // A month step that leaves the calendar keeps the candle the step started from.
    const std::int64_t start = k < 0 ? visible.front() : visible.back();
    if (k >= 0 && k < m) return visible[static_cast<std::size_t>(k)];
    return quenril::bar_index_to_timestamp_at(visible, k, viewport.timeframe, kMinuteMs).value_or(start);
}

}  // namespace

std::optional<klinechart::PlotGeometry> ChartPaintGeometry::plot_geometry() const {
    if (!plot_origin || !plot_size || !time_span || !price_range) return std::nullopt;
    return klinechart::PlotGeometry{plot_origin->x, plot_origin->y, plot_size->width, plot_size->height,
                                    time_span->t0,  time_span->t1,  price_range->low, price_range->high};
}

AxisZone axis_zone_at(const ChartPaintGeometry& geometry, float x, float y) {
    if (!geometry.plot_origin || !geometry.plot_size || !geometry.canvas_bounds) return AxisZone::None;
    const PlotOrigin o = *geometry.plot_origin;
    const PlotSize s = *geometry.plot_size;
    const float canvas_bottom = geometry.canvas_bounds->y + geometry.canvas_bounds->height;
    for (float v : {o.x, o.y, s.width, s.height, canvas_bottom, x, y}) {
        if (!std::isfinite(v)) return AxisZone::None;
    }
    if (!(s.width > 0.0f) || !(s.height > 0.0f)) return AxisZone::None;
    const float right = o.x + s.width;
    if (o.y <= y && y <= o.y + s.height && x >= right - kAxisSlack) return AxisZone::PriceAxis;
    if (y >= canvas_bottom - kTimeAxisHeight - kAxisSlack && o.x - kAxisSlack <= x && x <= right + kAxisSlack) {
        return AxisZone::TimeAxis;
    }
    return AxisZone::None;
}

VisibleWindow visible_window(double scroll_offset, std::size_t visible_bars, std::size_t candle_count) {
    const double floored = std::floor(scroll_offset);
    std::size_t first = 0;
    if (floored > 0.0) {
        first = floored >= static_cast<double>(candle_count) ? candle_count : static_cast<std::size_t>(floored);
    }
    const std::size_t wanted =
        visible_bars > std::numeric_limits<std::size_t>::max() - 2 ? std::numeric_limits<std::size_t>::max() : visible_bars + 2;
    return {first, std::min(wanted, candle_count - first)};
}

std::optional<std::pair<std::int64_t, double>> point_to_time_price(const ChartPaintGeometry& geometry,
                                                                   const PointerViewport& viewport, double x, float y) {
    if (!geometry.plot_origin || !geometry.plot_size || !geometry.time_span || !geometry.price_range) {
        return std::nullopt;
    }
    const PlotOrigin o = *geometry.plot_origin;
    const PlotSize s = *geometry.plot_size;
    const double dx = x - static_cast<double>(o.x);
    const double width = s.width;

    std::int64_t timestamp = 0;
    if (width > 0.0 && !viewport.visible_timestamps.empty()) {
        const double spacing = std::max(width / static_cast<double>(std::max<std::size_t>(viewport.visible_bars, 1)), 1.0);
        const std::int64_t bar = klinechart::truncate_to_i64(std::floor(dx / spacing + viewport.scroll_offset));
        const auto first =
            static_cast<std::int64_t>(std::min<std::size_t>(viewport.first_visible, std::numeric_limits<std::int64_t>::max()));
        timestamp = slot_timestamp(viewport, saturating_sub(bar, first));
    } else {
        const double fraction = std::clamp(dx / std::max(width, 1.0), 0.0, 1.0);
        const TimeSpan span = *geometry.time_span;
        timestamp = klinechart::truncate_to_i64(std::round(span.t0 + (span.t1 - span.t0) * fraction));
    }

    // The price pane's own mapping, held to the range: above its high the high, below the pane the low.
    const PriceRange range = *geometry.price_range;
    const double price = quenril::price_pane_price(static_cast<double>(y) - o.y, s.height, range.low, range.high);
    return std::pair{timestamp, std::max(std::min(price, range.high), range.low)};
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
        const double distance = std::hypot(static_cast<double>(x) - p.x, static_cast<double>(y) - p.y);
        if (distance <= kHandleRadius) return std::pair{drawing->id, i};
    }
    return std::nullopt;
}

}  // namespace orvane::chart
