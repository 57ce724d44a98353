/*
 * Converts drawings from time and price to pixels, finds the one under the cursor, and snaps new
 * anchors to candles. The hit test walks the drawings from last to first, skips those with too few
 * points and measures each in pixel space according to its tool. Snapping works in data space
 * instead: it picks a candle by time first and then one of that candle's prices. Nothing here
 * keeps state, and the geometry is passed in by the caller.
 */
#include "src/klinechart/drawing.hpp"

#include "quenril/src/chart/price_pane.hpp"

#include <algorithm>
#include <cmath>

namespace orvane::klinechart {

namespace {

// Indexed by the enum's numeric value in both directions, so a new tool needs its name at the same
// position here and a larger kDrawingToolCount.
constexpr std::array<std::string_view, kDrawingToolCount> kToolNames{
    "horizontal_line", "vertical_line", "trendline", "ray",           "segment",
    "fibonacci",       "price_channel", "text",      "long_position", "short_position",
};

struct Vec {
    double x;
    double y;
};

Vec to_vec(PixelPoint p) { return {static_cast<double>(p.x), static_cast<double>(p.y)}; }

double distance(Vec a, Vec b) { return std::hypot(a.x - b.x, a.y - b.y); }

// Distance from p to the segment a-b, or to the ray from a through b when `unbounded`.
double distance_to_segment(Vec p, Vec a, Vec b, bool unbounded) {
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    const double length_sq = dx * dx + dy * dy;
    // Both ends coincide, so there is no direction to project on and the division below would be
    // by zero.
    if (length_sq == 0.0) return distance(p, a);
    // t is the cursor's projection along a-b, with 0 at a and 1 at b. For a = (0,0), b = (10,0)
    // and p = (15,3), t is 1.5: a segment clamps it to 1 and gives about 5.83, a ray keeps it and
    // gives 3.
    double t = ((p.x - a.x) * dx + (p.y - a.y) * dy) / length_sq;
    if (t <= 0.0) return distance(p, a);
    if (!unbounded) t = std::min(t, 1.0);
    return distance(p, {a.x + t * dx, a.y + t * dy});
}

constexpr double kFibonacciLevels[] = {1.0, 0.786, 0.618, 0.5, 0.382, 0.236, 0.0};

// The caller must pass at least one point, and at least two for tools that are not single-point,
// because points[0] and points[1] are read unchecked.
bool hits(const DrawingInstance& drawing, Vec cursor, double d, const PlotGeometry& geometry) {
    const auto& points = drawing.points;
    const Vec p0 = to_vec(drawing_point_to_pixel(points[0], geometry));
    switch (drawing.tool) {
        case DrawingTool::HorizontalLine: return std::abs(cursor.y - p0.y) <= d;
        case DrawingTool::VerticalLine: return std::abs(cursor.x - p0.x) <= d;
        // The target is a square around the anchor with twice the tolerance each way: 10 pixels
        // when d is 5. The text's drawn size plays no part.
        case DrawingTool::Text: return std::abs(cursor.x - p0.x) <= 2.0 * d && std::abs(cursor.y - p0.y) <= 2.0 * d;
        default: break;
    }
    const Vec p1 = to_vec(drawing_point_to_pixel(points[1], geometry));
    switch (drawing.tool) {
        case DrawingTool::Trendline:
        case DrawingTool::Segment: return distance_to_segment(cursor, p0, p1, false) <= d;
        case DrawingTool::Ray: return distance_to_segment(cursor, p0, p1, true) <= d;
        case DrawingTool::Fibonacci: {
            const double first = points[0].price;
            const double second = points[1].price;
            for (double ratio : kFibonacciLevels) {
                // Ratio 1 gives the first point's price and 0 the second's. With prices 200 and
                // 100, ratio 0.618 gives 161.8.
                const double level = second + (first - second) * ratio;
                const double y = price_to_pixel_y(level, geometry);
                // Only the height is compared, so a level is hit at any x, even outside the span
                // of the two anchors.
                if (std::abs(cursor.y - y) <= d) return true;
            }
            return false;
        }
        case DrawingTool::PriceChannel: {
            if (distance_to_segment(cursor, p0, p1, false) <= d) return true;
            // With two points there is no second edge yet, so only the base line can be hit.
            if (points.size() < 3) return false;
            // Only the third point's price sets the channel's width; its time plays no part.
            const double k = static_cast<double>(price_to_pixel_y(points[2].price, geometry)) - p0.y;
            // The second edge is the base line moved vertically by k: with p0.y at 100 and the
            // third price at 140, both ends move down by 40 pixels.
            return distance_to_segment(cursor, {p0.x, p0.y + k}, {p1.x, p1.y + k}, false) <= d;
        }
        case DrawingTool::LongPosition:
        case DrawingTool::ShortPosition:
            // The whole box spanned by the two points counts, interior included, widened by d on
            // each side. Taking min and max makes the placing order irrelevant.
            return std::min(p0.x, p1.x) - d <= cursor.x && cursor.x <= std::max(p0.x, p1.x) + d &&
                   std::min(p0.y, p1.y) - d <= cursor.y && cursor.y <= std::max(p0.y, p1.y) + d;
        default: return false;
    }
}

bool is_single_point_tool(DrawingTool tool) {
    return tool == DrawingTool::HorizontalLine || tool == DrawingTool::VerticalLine || tool == DrawingTool::Text;
}

std::uint64_t time_distance(std::int64_t a, std::int64_t b) {
    // The difference of two signed 64-bit values always fits an unsigned one.
    return a >= b ? static_cast<std::uint64_t>(a) - static_cast<std::uint64_t>(b)
                  : static_cast<std::uint64_t>(b) - static_cast<std::uint64_t>(a);
}

}  // namespace

std::string_view drawing_tool_name(DrawingTool tool) { return kToolNames[static_cast<std::size_t>(tool)]; }

std::optional<DrawingTool> drawing_tool_named(std::string_view name) {
    for (std::size_t i = 0; i < kToolNames.size(); ++i) {
        // The match is exact, including letter case.
        if (kToolNames[i] == name) return static_cast<DrawingTool>(i);
    }
    return std::nullopt;
}

std::span<const std::string_view> drawing_tool_names() { return kToolNames; }

std::size_t required_points(DrawingTool tool) {
    if (is_single_point_tool(tool)) return 1;
    return tool == DrawingTool::PriceChannel ? 3 : 2;
}

DrawingInstance DrawingInstance::make(std::string id, DrawingTool tool) {
    DrawingInstance drawing;
    drawing.id = std::move(id);
    drawing.tool = tool;
    return drawing;
}

PixelPoint drawing_point_to_pixel(const DrawingPoint& point, const PlotGeometry& geometry) {
    const double dx = geometry.time.x_of(point.timestamp).value_or(0.0);
    return {static_cast<float>(geometry.x + dx), price_to_pixel_y(point.price, geometry)};
}

float price_to_pixel_y(double price, const PlotGeometry& geometry) {
    return geometry.y + quenril::price_pane_y(price, geometry.height, geometry.p0, geometry.p1);
}

std::optional<std::string> hit_test_drawings(double x, double y, std::span<const DrawingInstance> drawings, double tolerance,
                                             const PlotGeometry& geometry) {
    const Vec cursor{x, y};
    // Later drawings are tested first and the first hit wins, even if an earlier drawing lies
    // closer to the cursor.
    for (auto it = drawings.rbegin(); it != drawings.rend(); ++it) {
        if (it->points.empty()) continue;
        // A half-placed drawing with one point is skipped, which keeps the read of the second
        // point in hits within bounds.
        if (it->points.size() == 1 && !is_single_point_tool(it->tool)) continue;
        if (hits(*it, cursor, tolerance, geometry)) return it->id;
    }
    return std::nullopt;
}

const OhlcvCandle* nearest_candle_by_time(std::span<const OhlcvCandle> candles, std::int64_t time) {
    const OhlcvCandle* best = nullptr;
    std::uint64_t best_distance = 0;
    // A full scan, so the candles need not be sorted. The strict comparison keeps the first in
    // span order on a tie: for times 100 and 200, time 150 selects 100.
    for (const OhlcvCandle& candle : candles) {
        const std::uint64_t d = time_distance(candle.timestamp, time);
        if (best == nullptr || d < best_distance) {
            best = &candle;
            best_distance = d;
        }
    }
    // Points into the caller's candles, so it is valid only as long as they are.
    return best;
}

double nearest_ohlc_value(const OhlcvCandle& candle, double price) {
    const double values[] = {candle.open, candle.high, candle.low, candle.close};
    double best = values[0];
    double best_distance = std::abs(values[0] - price);
    for (double value : values) {
        const double d = std::abs(value - price);
        // Strict, so an equal distance keeps the earlier value: open 10 and high 14 are both 2
        // away from 12, and open stays.
        if (d < best_distance) {
            best = value;
            best_distance = d;
        }
    }
    return best;
}

std::pair<std::int64_t, double> snap_to_candle(std::int64_t time, double price, std::span<const OhlcvCandle> candles) {
    const OhlcvCandle* candle = nearest_candle_by_time(candles, time);
    if (candle == nullptr) return {time, price};
    // Time is settled before price, so a closer price on a neighbouring candle is not considered.
    // If the nearest candle stands at 100 with open 10, high 14, low 8 and close 12, time 130 and
    // price 13.5 snap to 100 and 14.
    return {candle->timestamp, nearest_ohlc_value(*candle, price)};
}

}  // namespace orvane::klinechart
