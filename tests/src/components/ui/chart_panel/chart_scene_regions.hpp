// Where a chart's scene may paint: the rectangles of its panes and axis strips, taken from the
// canvas's own split and the geometry its last paint left in the chart state, and the extent of
// each primitive of a scene (what it covers, and the part of that its content mask lets show).
#pragma once

#include "platform/ui/scene.hpp"
#include "platform/ui/text_system.hpp"
#include "quenril/src/chart/candlestick_chart.hpp"
#include "quenril/src/chart/candlestick_chart_state.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace chart_test {

struct Rect {
    float x = 0, y = 0, w = 0, h = 0;
    float right() const { return x + w; }
    float bottom() const { return y + h; }
    bool empty() const { return !(w > 0 && h > 0); }
    // Inside, with half a pixel of slack for anti-aliased edges.
    bool within(const Rect& outer) const {
        constexpr float slack = 0.5f;
        return x >= outer.x - slack && y >= outer.y - slack && right() <= outer.right() + slack &&
               bottom() <= outer.bottom() + slack;
    }
    Rect intersect(const Rect& o) const {
        const float l = std::max(x, o.x), t = std::max(y, o.y);
        const float r = std::min(right(), o.right()), b = std::min(bottom(), o.bottom());
        return {l, t, std::max(r - l, 0.0f), std::max(b - t, 0.0f)};
    }
};

inline Rect rect_of(const platform::ui::Bounds<platform::ui::Pixels>& b) {
    return {b.origin.x.value, b.origin.y.value, b.size.width.value, b.size.height.value};
}

struct ChartRegions {
    Rect canvas, main_pane, price_axis, time_axis;
    std::vector<Rect> sub_panes;  // by sub-pane index
};

// The regions of the chart as painted last, for `sub_pane_count` sub-panes.
inline ChartRegions chart_regions(const quenril::CandlestickChartState& state, std::uint64_t sub_pane_count) {
    ChartRegions r;
    const Rect canvas = rect_of(**state.frame_bounds);
    const auto [plot_width, main_height] = **state.plot_size;
    const auto panes = quenril::candlestick_panes(canvas.h, sub_pane_count, state.pane_ratios.get());
    r.canvas = canvas;
    r.main_pane = {canvas.x, canvas.y, plot_width, main_height};
    r.price_axis = {canvas.x + plot_width, canvas.y, canvas.w - plot_width, canvas.h};
    r.time_axis = {canvas.x, canvas.y + panes.panes_height, plot_width, canvas.h - panes.panes_height};
    for (const auto& band : panes.sub_panes) r.sub_panes.push_back({canvas.x, canvas.y + band.top, plot_width, band.height});
    return r;
}

struct Extent {
    Rect painted;  // what the primitive covers
    Rect visible;  // the part of it its content mask shows
};

// A glyph run's box from its shaped width and its font size.
inline Extent extent_of(const platform::ui::Primitive& primitive, platform::ui::TextSystem& text) {
    using namespace platform::ui;
    return std::visit(
        [&](const auto& p) -> Extent {
            using T = std::decay_t<decltype(p)>;
            Rect painted;
            if constexpr (std::is_same_v<T, PathPrimitive>) {
                float l = 1e30f, t = 1e30f, r = -1e30f, b = -1e30f;
                for (const auto& c : p.commands) {
                    const int n = c.verb == PathPrimitive::Verb::CubicTo ? 3 : c.verb == PathPrimitive::Verb::Close ? 0 : 1;
                    for (int i = 0; i < n; ++i) {
                        l = std::min(l, c.points[i].x.value), r = std::max(r, c.points[i].x.value);
                        t = std::min(t, c.points[i].y.value), b = std::max(b, c.points[i].y.value);
                    }
                }
                const float half = p.stroke_width ? p.stroke_width->value / 2.0f : 0.0f;
                painted = l <= r ? Rect{l - half, t - half, r - l + 2 * half, b - t + 2 * half} : Rect{};
            } else if constexpr (std::is_same_v<T, GlyphRun>) {
                const TextRun run{p.text.size(), p.font, p.color};
                const auto line = text.shape_line(p.text, p.font_size, std::span(&run, 1));
                painted = {p.baseline_origin.x.value, p.baseline_origin.y.value - line.ascent.value, line.width.value,
                           line.ascent.value + line.descent.value};
            } else if constexpr (std::is_same_v<T, Underline>) {
                painted = {p.origin.x.value, p.origin.y.value, p.width.value, p.thickness.value};
            } else {
                painted = rect_of(p.bounds);
            }
            return {painted, painted.intersect(rect_of(p.content_mask.bounds))};
        },
        primitive);
}

inline std::optional<platform::ui::Hsla> colour_of(const platform::ui::Primitive& primitive) {
    using namespace platform::ui;
    if (const auto* q = std::get_if<Quad>(&primitive)) return q->background;
    if (const auto* p = std::get_if<PathPrimitive>(&primitive)) return p->color;
    if (const auto* g = std::get_if<GlyphRun>(&primitive)) return g->color;
    return std::nullopt;
}

inline bool same_colour(platform::ui::Hsla a, platform::ui::Hsla b) {
    const auto x = a.to_rgba(), y = b.to_rgba();
    const auto near = [](float u, float v) { return std::abs(u - v) < 0.01f; };
    return near(x.r, y.r) && near(x.g, y.g) && near(x.b, y.b) && near(x.a, y.a);
}

}  // namespace chart_test
