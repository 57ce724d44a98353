/*
 * Places timestamped indicator values on the drawn bars and paints them as lines or histogram bars
 * inside one pane. Both entry points build on the same pane routine and differ only in which
 * series they let through. For each series, the points are first cut to the drawn time span, then
 * matched to a bar's x by a forward-moving cursor and mapped to a y by the pane's value range.
 * Points must therefore be in ascending time order, as must the bar times.
 */
#include "quenril/src/chart/pane_series_painter.hpp"

#include "platform/ui/scene.hpp"
#include "platform/ui/window.hpp"
#include "quenril/src/plot/plot_grid.hpp"

#include <algorithm>
#include <cmath>

namespace quenril {

using platform::ui::PathPrimitive;
using platform::ui::Pixels;

std::optional<float> BarPositions::x_of(std::int64_t timestamp) const {
    const auto found = std::lower_bound(timestamps.begin(), timestamps.end(), timestamp);
    if (found == timestamps.end() || *found != timestamp) return std::nullopt;
    const auto index = static_cast<std::size_t>(found - timestamps.begin());
    // The two spans may differ in length, so a time without a matching x counts as not found.
    return index < xs.size() ? std::optional<float>(xs[index]) : std::nullopt;
}

// The result views the series' own points and copies nothing, so the series must outlive it. A
// point inside the span may still lie between two bar times; the cursor rejects it later.
std::span<const std::pair<std::int64_t, double>> drawn_points(const IndicatorSeries& series, const BarPositions& bars) {
    if (bars.timestamps.empty()) return {};
    const auto before = [](const std::pair<std::int64_t, double>& p, std::int64_t t) { return p.first < t; };
    const auto after = [](std::int64_t t, const std::pair<std::int64_t, double>& p) { return t < p.first; };
    const auto first = std::lower_bound(series.points.begin(), series.points.end(), bars.timestamps.front(), before);
    // The search starts at the first kept point, so the end cannot fall before the start. Its
    // comparator takes the time first, the reverse of the one for the lower bound.
    const auto last = std::upper_bound(first, series.points.end(), bars.timestamps.back(), after);
    return {first, last};
}

namespace {

constexpr double series_degenerate_span = 2.220446049250313e-16;

struct PaneMapping {
    float origin_y;
    float top;
    float height;
    double low;
    double span;

    // Window y of a value, with the top of the pane at low + span. For a pane at top 200 and
    // height 50 showing 0 to 10, the value 10 lands 200 below the origin and 5 lands 225 below. A
    // span near zero would divide by almost nothing, so every value then goes to the middle.
    float y_of(double v) const {
        const double f = std::abs(span) < series_degenerate_span ? 0.5 : 1.0 - (v - low) / span;
        return static_cast<float>(origin_y + top + f * height);
    }
};

// The window x and y of a point drawn in this pane, or none when it is skipped.
std::optional<std::pair<float, float>> place(const PaneGeometry& g, const PaneMapping& m, BarCursor& bars,
                                             const std::pair<std::int64_t, double>& point) {
    if (std::isnan(point.second)) return std::nullopt;
    // The cursor is shared by all points of one series and must see their times in order; a NaN
    // point skipped above does not disturb it.
    const auto x = bars.x_of(point.first);
    if (!x || !(*x >= 0.0f && *x <= g.plot_width)) return std::nullopt;
    const float y = m.y_of(point.second);
    // A value that maps off to infinity never reaches the scene.
    if (!std::isfinite(y)) return std::nullopt;
    return std::pair{g.plot_x + *x, y};
}

void paint_line(const PaneGeometry& g, const PaneMapping& m, const IndicatorSeries& series, platform::ui::Window& window) {
    PathPrimitive path;
    path.color = series.color;
    path.stroke_width = Pixels{1.5f};
    // Times start over with each series, so each needs a fresh cursor.
    BarCursor bars(g.bars);
    for (const auto& point : drawn_points(series, g.bars)) {
        const auto at = place(g, m, bars, point);
        if (!at) continue;
        // The first point that can be placed opens the path. Later skipped points leave no gap:
        // the line runs straight from the last placed point to the next.
        const auto verb = path.commands.empty() ? PathPrimitive::Verb::MoveTo : PathPrimitive::Verb::LineTo;
        path.commands.push_back({verb, {{Pixels{at->first}, Pixels{at->second}}}});
    }
    if (!path.commands.empty()) window.paint_path(std::move(path));
}

void paint_histogram(const PaneGeometry& g, const PaneMapping& m, const IndicatorSeries& series, platform::ui::Window& window) {
    // Spacing 20 at ratio 0.8 would give 16, cut to 10; very tight spacing still leaves 1 pixel.
    const float width = std::clamp(g.spacing * g.body_ratio, 1.0f, 10.0f);
    const float pane_top = m.origin_y + m.top;
    // When zero lies outside the pane's range, bars grow from the nearest edge. With a range of 5
    // to 10, zero maps below the pane and the base becomes its bottom.
    const float base = std::clamp(m.y_of(0.0), pane_top, pane_top + m.height);
    const platform::ui::Hsla up = g.up.opacity(0.5f);
    const platform::ui::Hsla down = g.down.opacity(0.5f);
    BarCursor bars(g.bars);
    for (const auto& point : drawn_points(series, g.bars)) {
        const auto at = place(g, m, bars, point);
        if (!at) continue;
        const float top = std::min(at->second, base);
        // A value equal to the base would have no height, so it is drawn 1 pixel tall to stay
        // visible.
        const float height = std::max(std::max(at->second, base) - top, 1.0f);
        window.paint_quad({{{Pixels{at->first - width / 2.0f}, Pixels{top}}, {Pixels{width}, Pixels{height}}},
                           {},
                           point.second >= 0.0 ? up : down,
                           platform::ui::transparent(),
                           {},
                           {},
                           {}});
    }
}

}  // namespace

namespace {

template <class Keep>
void paint_pane(const PaneGeometry& geometry, platform::ui::Window& window, float top, float height,
                std::span<const IndicatorSeries> series, double low, double high, Keep keep) {
    const PaneMapping mapping{geometry.plot_y, top, height, low, high - low};
    // Painted before the series so that they lie over the zero line; a range without zero gets no
    // line.
    if (low <= 0.0 && 0.0 <= high) {
        const float y = mapping.y_of(0.0);
        if (std::isfinite(y)) {
            window.paint_path(line_path({Pixels{geometry.plot_x}, Pixels{y}},
                                        {Pixels{geometry.plot_x + geometry.plot_width}, Pixels{y}}, geometry.zero_line, 1.0f));
        }
    }
    for (const IndicatorSeries& one : series) {
        if (!keep(one)) continue;
        if (one.kind == IndicatorSeries::Line) paint_line(geometry, mapping, one, window);
        if (one.kind == IndicatorSeries::Histogram) paint_histogram(geometry, mapping, one, window);
    }
}

}  // namespace

void paint_pane_series(const PaneGeometry& geometry, platform::ui::Window& window, float top, float height,
                       std::span<const IndicatorSeries> series, double low, double high) {
    paint_pane(geometry, window, top, height, series, low, high, [](const IndicatorSeries&) { return true; });
}

void paint_pane_series_of(const PaneGeometry& geometry, platform::ui::Window& window, float top, float height,
                          std::span<const IndicatorSeries> series, std::optional<std::uint64_t> pane, double low, double high) {
    // An empty pane matches only series that have no pane either.
    paint_pane(geometry, window, top, height, series, low, high, [pane](const IndicatorSeries& one) { return one.pane == pane; });
}

}  // namespace quenril
