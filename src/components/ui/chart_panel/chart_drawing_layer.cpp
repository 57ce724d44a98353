/*
 * Turns chart drawings, held as times and prices, into pixel lines and rectangles and paints them
 * over the price pane. Painter maps points through one plot geometry and fills a DrawingShapes,
 * which drawing_layer builds and paints in a canvas callback. The editing functions work in prices
 * instead: carried_points moves a whole drawing, reshaped_points drags one point, and both ask
 * drawing_price_extent how far the shape reaches in order to hold it within pane_price_bounds.
 * Painting and extent derive a tool's shape separately, so a change to a shape in Painter::shape
 * needs its match in drawing_price_extent.
 */
#include "src/components/ui/chart_panel/chart_drawing_layer.hpp"

#include "platform/ui/window.hpp"
#include "quenril/src/chart/price_pane.hpp"
#include "quenril/src/theme/theme.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace orvane::ui {

namespace pui = platform::ui;
using klinechart::DrawingTool;
using klinechart::PixelPoint;

namespace {

// Shares of the way from the second point's price back to the first's: 1.0 lies on the first point
// and 0.0 on the second.
constexpr std::array<double, 7> kFibonacciLevels{1.0, 0.786, 0.618, 0.5, 0.382, 0.236, 0.0};
constexpr float kHandleContrast = 3.0f;
constexpr float kNoteWidth = 80.0f;
// Used for the painted box and for its price extent, so the box held inside the pane is the one on
// screen.
constexpr float kNoteHeight = 20.0f;
constexpr float kStopShare = 0.5f;  // the stop zone's depth, a share of the entry-to-target distance

// Text that is not a '#' and six more characters, or that the parser rejects, gives the fallback
// colour: "#FFF" has four characters and never reaches the parser.
pui::Hsla drawing_color(const std::string& text) {
    if (text.size() == 7 && text[0] == '#')
        if (auto parsed = pui::Hsla::parse_hex(text)) return *parsed;
    return pui::rgb(0xC4E855);
}

// Holds references to the geometry and the output, so it must not outlive either; drawing_shapes
// makes one on its stack for a single pass.
struct Painter {
    const klinechart::PlotGeometry& g;
    DrawingShapes& out;
    pui::Hsla canvas;

    PixelPoint at(const klinechart::DrawingPoint& p) const { return klinechart::drawing_point_to_pixel(p, g); }
    float y_of(double price) const { return klinechart::price_to_pixel_y(price, g); }

    void line(PixelPoint a, PixelPoint b, pui::Hsla color, float width, bool dashed) {
        if (auto clipped = clip_segment(a, b, g.x, g.y, g.width, g.height))
            out.lines.push_back({clipped->first, clipped->second, color, width, dashed});
    }

    // Expects left <= right and top <= bottom, so callers sort their edges first. Infinite edges
    // are dropped before the clamping, which would otherwise turn them into the plot's own edges
    // and paint a zone right across it. A zone wholly outside ends up with no width or height and
    // adds nothing.
    void fill(float left, float right, float top, float bottom, pui::Hsla color) {
        if (!std::isfinite(left) || !std::isfinite(right) || !std::isfinite(top) || !std::isfinite(bottom)) return;
        left = std::max(left, g.x);
        right = std::min(right, g.x + g.width);
        top = std::max(top, g.y);
        bottom = std::min(bottom, g.y + g.height);
        if (right > left && bottom > top) out.fills.push_back({left, top, right - left, bottom - top, color});
    }

    void shape(const klinechart::DrawingInstance& d) {
        const auto& p = d.points;
        const pui::Hsla color = drawing_color(d.style.color);
        const float width = static_cast<float>(d.style.width);
        const bool dashed = d.style.dashed;
        // The cases below index the points without checking, so a drawing with too few stops here.
        // A channel is let through with two points, because its first line can be shown before the
        // third point sets the parallel one.
        if (p.size() < klinechart::required_points(d.tool) && d.tool != DrawingTool::PriceChannel) return;
        if (d.tool == DrawingTool::PriceChannel && p.size() < 2) return;
        switch (d.tool) {
            case DrawingTool::HorizontalLine: {
                const float y = y_of(p[0].price);
                return line({g.x, y}, {g.x + g.width, y}, color, width, dashed);
            }
            case DrawingTool::VerticalLine: {
                const float x = at(p[0]).x;
                return line({x, g.y}, {x, g.y + g.height}, color, width, dashed);
            }
            case DrawingTool::Trendline:
            case DrawingTool::Segment: return line(at(p[0]), at(p[1]), color, width, dashed);
            case DrawingTool::Ray: {
                const PixelPoint a = at(p[0]), b = at(p[1]);
                const float right = g.x + g.width;
                // The line is carried along its slope to the plot's right edge: from (10, 50)
                // through (20, 45) with the edge at 110, y becomes 50 + 100 * -5 / 10 = 0. The
                // test keeps the divisor away from zero when both points share an x.
                if (std::abs(b.x - a.x) > 1e-4f)
                    return line(a, {right, a.y + (right - a.x) * (b.y - a.y) / (b.x - a.x)}, color, width, false);
                return line(a, {a.x, g.y + g.height}, color, width, false);
            }
            case DrawingTool::Fibonacci: {
                const PixelPoint a = at(p[0]), b = at(p[1]);
                for (double r : kFibonacciLevels) {
                    // With the first point at 100 and the second at 200, level 0.236 lies at 200 +
                    // 0.236 * (100 - 200) = 176.4.
                    const float y = y_of(p[1].price + r * (p[0].price - p[1].price));
                    // Levels start at the leftmost point and run at least to the plot's right
                    // edge, whichever point was placed first.
                    line({std::min(a.x, b.x), y}, {std::max({a.x, b.x, g.x + g.width}), y}, color, 1.0f, false);
                }
                return;
            }
            case DrawingTool::PriceChannel: {
                const PixelPoint a = at(p[0]), b = at(p[1]);
                line(a, b, color, width, false);
                if (p.size() >= 3) {
                    // The third point counts by its price alone: its height above or below the
                    // first point shifts both ends of the line. If the first lies at y 100 and the
                    // third at 130, the parallel line runs 30 px lower.
                    const float d3 = y_of(p[2].price) - y_of(p[0].price);
                    line({a.x, a.y + d3}, {b.x, b.y + d3}, color, width, false);
                }
                return;
            }
            case DrawingTool::Text: {
                const PixelPoint a = at(p[0]);
                return fill(a.x, a.x + kNoteWidth, a.y, a.y + kNoteHeight, pui::rgb(0x1E222D).opacity(0.8f));
            }
            case DrawingTool::LongPosition:
            case DrawingTool::ShortPosition: {
                const PixelPoint a = at(p[0]), b = at(p[1]);
                const float left = std::min(a.x, b.x);
                // At least 60 px wide, so a position whose two points share a candle still shows
                // its zones.
                const float right = std::max({a.x, b.x, left + 60.0f});
                const float ye = y_of(p[0].price), yt = y_of(p[1].price);
                // The stop lies on the other side of the entry from the target, half as far away:
                // entry at y 200 and target at y 100 give a stop at y 250. The sign follows the
                // target, so long and short share the formula, and the fills sort their edges with
                // min and max.
                const float ys = ye + (ye - yt) * kStopShare;
                fill(left, right, std::min(ye, yt), std::max(ye, yt), pui::rgb(0x2EBD85).opacity(0.2f));
                fill(left, right, std::min(ye, ys), std::max(ye, ys), pui::rgb(0xF6465D).opacity(0.2f));
                return line({left, ye}, {right, ye}, color, 1.5f, false);
            }
        }
    }

    // White squares outlined in the drawing's colour, darkened or lightened as far as it takes to
    // stand out from the canvas: the white alone vanishes on a light one.
    void handles(const klinechart::DrawingInstance& d) {
        const pui::Hsla outline = pui::with_contrast(drawing_color(d.style.color), canvas, kHandleContrast);
        for (const auto& point : d.points) {
            const PixelPoint c = at(point);
            // An 8 px square centred on the point. It is not clipped here; the content mask in
            // drawing_layer cuts off what reaches past the pane.
            if (std::isfinite(c.x) && std::isfinite(c.y))
                out.handles.push_back({c.x - 4.0f, c.y - 4.0f, 8.0f, 8.0f, pui::white(), outline});
        }
    }
};

pui::PathPrimitive segment_path(const DrawingLine& line) {
    pui::PathPrimitive path;
    path.commands.push_back({pui::PathPrimitive::Verb::MoveTo, {{pui::px(line.from.x), pui::px(line.from.y)}}});
    path.commands.push_back({pui::PathPrimitive::Verb::LineTo, {{pui::px(line.to.x), pui::px(line.to.y)}}});
    path.color = line.color;
    path.stroke_width = pui::px(line.width);
    if (line.dashed) path.dash_pattern = {pui::px(4.0f), pui::px(2.0f)};
    return path;
}

}  // namespace

// Copies just the values that have been set, and the rest stay empty, which is why drawing_layer
// tests the plot geometry before using it. The state's cells themselves must exist, since they are
// dereferenced unchecked.
chart::ChartPaintGeometry paint_geometry_of(const quenril::CandlestickChartState& state) {
    chart::ChartPaintGeometry g;
    if (const auto& o = *state.plot_origin) g.plot_origin = chart::PlotOrigin{o->x.value, o->y.value};
    if (const auto& s = *state.plot_size) g.plot_size = chart::PlotSize{s->first, s->second};
    if (const auto& b = *state.frame_bounds)
        g.canvas_bounds = chart::CanvasBounds{b->origin.x.value, b->origin.y.value, b->size.width.value, b->size.height.value};
    g.time_slots = *state.time_slots;
    if (const auto& p = *state.price_span) g.price_range = chart::PriceRange{p->first, p->second};
    return g;
}

std::optional<std::pair<double, double>> drawing_price_extent(const klinechart::DrawingInstance& drawing,
                                                              const klinechart::PlotGeometry& geometry) {
    const auto& p = drawing.points;
    if (p.empty()) return std::nullopt;
    // Starts as an inside-out range, so the first price taken sets both ends.
    double low = std::numeric_limits<double>::infinity(), high = -low;
    const auto take = [&](double price) {
        low = std::min(low, price);
        high = std::max(high, price);
    };
    for (const auto& point : p) take(point.price);
    // The price mapping is linear: a shape's parts lie at prices as they lie at heights.
    switch (drawing.tool) {
        case DrawingTool::PriceChannel:
            // The parallel line's far end, shifted as Painter::shape shifts it: points at 100, 110
            // and 120 put it at 110 + 120 - 100 = 130. Its near end is the third point's own
            // price, already taken.
            if (p.size() >= 3) take(p[1].price + p[2].price - p[0].price);
            break;
        case DrawingTool::LongPosition:
        case DrawingTool::ShortPosition:
            // Entry 100 and target 120 put the stop at 100 + (100 - 120) * 0.5 = 90.
            if (p.size() >= 2) take(p[0].price + (p[0].price - p[1].price) * kStopShare);
            break;
        case DrawingTool::Text:
            // Pane heights count downwards from the top edge, so this difference is negative: the
            // box's height in price. Where 100 px span 50 in price, the 20 px box spans 10, and a
            // note at 130 reaches down to 120.
            take(p[0].price + quenril::price_pane_price(kNoteHeight, geometry.height, geometry.p0, geometry.p1) -
                 quenril::price_pane_price(0.0, geometry.height, geometry.p0, geometry.p1));
            break;
        default: break;
    }
    if (!std::isfinite(low) || !std::isfinite(high)) return std::nullopt;
    return std::pair{low, high};
}

std::pair<double, double> pane_price_bounds(const klinechart::PlotGeometry& geometry) {
    return {geometry.p0, quenril::price_pane_price(0.0, geometry.height, geometry.p0, geometry.p1)};
}

// The result depends on the given points and the two pointer positions alone, so repeated calls
// with the same `at_press` do not build up rounding or lose the distance held back at an edge.
std::vector<klinechart::DrawingPoint> carried_points(const klinechart::DrawingInstance& at_press,
                                                     const klinechart::PlotGeometry& geometry,
                                                     std::pair<std::int64_t, double> from, std::pair<std::int64_t, double> to) {
    std::vector<klinechart::DrawingPoint> points = at_press.points;
    const auto& slots = geometry.time;
    const auto start = slots.position_of(from.first), end = slots.position_of(to.first);
    // Without a slot for both pointer times there is no slot distance to move by, so the times
    // stay and the price alone changes.
    if (start && end && *end != *start) {
        for (auto& point : points) {
            const auto position = slots.position_of(point.timestamp);
            // Moves by slots, not by elapsed time: with candles at 10, 20 and 50, a drag from 10
            // to 20 takes a point at 20 on to 50. A point that has no slot, or would land on none,
            // keeps its time.
            if (const auto moved = position ? slots.time_at(*position + (*end - *start)) : std::nullopt) point.timestamp = *moved;
        }
    }
    // Inside the pane, or no further out than where the press found it.
    double by = to.second - from.second;
    if (const auto extent = drawing_price_extent(at_press, geometry); extent && std::isfinite(by)) {
        const auto [bottom, top] = pane_price_bounds(geometry);
        // The room left below (zero or negative) and above (zero or positive). In a pane from 100
        // to 200, a shape from 150 to 190 may move by -50 to +10, so a drag of +30 is cut to +10.
        // A shape already past an edge has zero room on that side but can still come back.
        const double down = std::min(bottom - extent->first, 0.0), up = std::max(top - extent->second, 0.0);
        by = std::max(std::min(by, up), down);
    }
    for (auto& point : points) point.price += by;
    return points;
}

std::vector<klinechart::DrawingPoint> reshaped_points(const klinechart::DrawingInstance& drawing, std::size_t index,
                                                      klinechart::DrawingPoint to, const klinechart::PlotGeometry& geometry) {
    // An index equal to the size is valid and appends a point; a larger one leaves the drawing as
    // it is.
    if (index > drawing.points.size()) return drawing.points;
    const auto [bottom, top] = pane_price_bounds(geometry);
    const auto before = drawing_price_extent(drawing, geometry);
    // The limits widen to where the shape already lies, so a drawing that sticks out can still be
    // edited without jumping inside.
    const double low = std::min(bottom, before ? before->first : bottom), high = std::max(top, before ? before->second : top);
    auto shaped = drawing;
    // Must come before `fits` is called, which writes to the point at `index`.
    if (index == shaped.points.size()) shaped.points.push_back(to);
    // Writes the tried price into `shaped` and leaves it there, so the chosen price has to be set
    // again at the end. A shape without an extent counts as fitting.
    const auto fits = [&](double price) {
        shaped.points[index].price = price;
        const auto extent = drawing_price_extent(shaped, geometry);
        return !extent || (extent->first >= low && extent->second <= high);
    };
    shaped.points[index].timestamp = to.timestamp;
    double price = std::clamp(to.price, bottom, top);
    // Each price of a shape follows its points' linearly, so the prices that fit lie in one stretch
    // holding the point's own: halve the way from there towards the pointer's.
    if (index < drawing.points.size() && !fits(price) && fits(drawing.points[index].price)) {
        // `inside` fits throughout and `outside` does not, so the result is taken from `inside`.
        // In a pane from 100 to 200, a position with entry 150 and target 190 whose entry is
        // dragged to 110 would put its stop at 70; the search settles at entry 130, where the stop
        // touches 100.
        double inside = drawing.points[index].price, outside = price;
        for (int step = 0; step < 48; ++step) {
            const double middle = (inside + outside) / 2;
            (fits(middle) ? inside : outside) = middle;
        }
        price = inside;
    }
    shaped.points[index].price = price;
    // A member is not moved from implicitly on return; without the move the points would be
    // copied.
    return std::move(shaped.points);
}

std::optional<std::pair<PixelPoint, PixelPoint>> clip_segment(PixelPoint a, PixelPoint b, float x, float y, float width,
                                                              float height) {
    if (!std::isfinite(a.x) || !std::isfinite(a.y) || !std::isfinite(b.x) || !std::isfinite(b.y)) return std::nullopt;
    // Liang-Barsky over the rectangle, edges included.
    const double dx = static_cast<double>(b.x) - a.x, dy = static_cast<double>(b.y) - a.y;
    double t0 = 0.0, t1 = 1.0;
    // Edges in the order left, right, top, bottom: p is how fast the segment heads out across an
    // edge, q how far inside it the start lies.
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {static_cast<double>(a.x) - x, static_cast<double>(x) + width - a.x, static_cast<double>(a.y) - y,
                         static_cast<double>(y) + height - a.y};
    for (int i = 0; i < 4; ++i) {
        // Parallel to this edge, so there is no crossing to divide for: the segment is wholly
        // outside it or not limited by it.
        if (p[i] == 0.0) {
            if (q[i] < 0.0) return std::nullopt;
            continue;
        }
        const double t = q[i] / p[i];
        // A negative p means entering, which raises the start t0; a positive one means leaving,
        // which lowers the end t1. From (-50, 10) to (150, 10) over a 100 by 100 rectangle at the
        // origin, t0 becomes 50/200 = 0.25 and t1 150/200 = 0.75, giving (0, 10) to (100, 10).
        if (p[i] < 0.0) t0 = std::max(t0, t);
        else t1 = std::min(t1, t);
        if (t0 > t1) return std::nullopt;
    }
    return std::pair{PixelPoint{static_cast<float>(a.x + t0 * dx), static_cast<float>(a.y + t0 * dy)},
                     PixelPoint{static_cast<float>(a.x + t1 * dx), static_cast<float>(a.y + t1 * dy)}};
}

DrawingShapes drawing_shapes(std::span<const klinechart::DrawingInstance> drawings, const std::optional<std::string>& selected,
                             const std::optional<klinechart::DrawingInstance>& preview, const klinechart::PlotGeometry& geometry,
                             pui::Hsla canvas) {
    DrawingShapes out;
    Painter painter{geometry, out, canvas};
    for (const auto& d : drawings) {
        painter.shape(d);
        if (selected && *selected == d.id) painter.handles(d);
    }
    if (preview) {
        // Restyled on a copy, since the caller's preview is const. It comes after the stored
        // drawings, so its lines lie over theirs, and it gets no handles.
        auto dashed = *preview;
        dashed.style.width = 1.5;
        dashed.style.dashed = true;
        painter.shape(dashed);
    }
    return out;
}

pui::AnyElement drawing_layer(std::vector<klinechart::DrawingInstance> drawings, std::optional<std::string> selected,
                              std::optional<klinechart::DrawingInstance> preview, const quenril::CandlestickChartState& state) {
    // Everything is captured by value because the callback runs after this function has returned.
    // The geometry is read when painting, not when the layer is built, and the callback's own
    // bounds go unused: the shapes already carry the geometry's pixel positions.
    auto paint = [drawings = std::move(drawings), selected = std::move(selected), preview = std::move(preview), state](
                     pui::Bounds<pui::Pixels>, pui::Window& window, pui::App& app) {
        const auto geometry = paint_geometry_of(state).plot_geometry();
        if (!geometry) return;
        const auto shapes = drawing_shapes(drawings, selected, preview, *geometry, quenril::Theme::global(app).colors.background);
        // Shared by zones and handles; the border is set on handles alone.
        auto quad = [&](const DrawingFill& f) {
            pui::Quad q;
            q.bounds = {{pui::px(f.x), pui::px(f.y)}, {pui::px(f.width), pui::px(f.height)}};
            q.background = f.color;
            if (f.border) {
                q.border_color = *f.border;
                q.border_widths = {pui::px(1), pui::px(1), pui::px(1), pui::px(1)};
            }
            window.paint_quad(q);
        };
        // The drawings belong to the price pane and paint inside it, handles included.
        const pui::ContentMask pane{
            {{pui::px(geometry->x), pui::px(geometry->y)}, {pui::px(geometry->width), pui::px(geometry->height)}}};
        window.with_content_mask(pane, [&] {
            for (const auto& f : shapes.fills) quad(f);
            for (const auto& line : shapes.lines) window.paint_path(segment_path(line));
            for (const auto& h : shapes.handles) quad(h);
        });
    };
    return pui::into_any_element(pui::canvas([](pui::Bounds<pui::Pixels>, pui::Window&, pui::App&) {}, std::move(paint))
                                     .absolute()
                                     .top(pui::px(0))
                                     .left(pui::px(0))
                                     .size_full());
}

}  // namespace orvane::ui
