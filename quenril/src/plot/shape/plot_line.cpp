/*
 * Turns a series of points into one stroked path and optional round dots. The path is built first,
 * as a value already moved to the plot's origin, and painting hands it to the window before the
 * dots, which are placed from the same points.
 */
#include "quenril/src/plot/shape/plot_line.hpp"

#include "platform/ui/window.hpp"

#include <algorithm>

namespace quenril {

using platform::ui::PathPrimitive;
using platform::ui::Pixels;
using Pt = platform::ui::Point<Pixels>;

PathPrimitive PlotLine::path(Pt origin) const {
    PathPrimitive path;
    path.color = color;
    path.stroke_width = Pixels{stroke_width};
    // One point has nothing to join; the path keeps its colour and width but no commands, which
    // painting tests for.
    if (points.size() < 2) return path;
    const auto at = [&](std::size_t i) { return points[i] + origin; };
    // Room for the move plus one command per segment, or two per segment for steps.
    path.commands.reserve(curve == LineCurve::StepAfter ? 2 * points.size() : points.size());
    path.commands.push_back({PathPrimitive::Verb::MoveTo, {at(0)}});
    const std::size_t n = points.size();
    for (std::size_t i = 0; i + 1 < n; ++i) {
        const Pt p0 = at(i);
        const Pt p1 = at(i + 1);
        switch (curve) {
            case LineCurve::Linear: path.commands.push_back({PathPrimitive::Verb::LineTo, {p1}}); break;
            case LineCurve::StepAfter:
                // Holds the old height up to the next x, then jumps: from (0, 10) to (5, 20) the
                // corner is (5, 10).
                path.commands.push_back({PathPrimitive::Verb::LineTo, {Pt{p1.x, p0.y}}});
                path.commands.push_back({PathPrimitive::Verb::LineTo, {p1}});
                break;
            case LineCurve::Natural: {
                // Control points a sixth of the neighbours' chord away (a Catmull-Rom spline),
                // the end points standing in for the missing neighbours.
                const Pt before = at(i == 0 ? 0 : i - 1);
                const Pt after = at(std::min(i + 2, n - 1));
                // For (0, 0), (6, 6), (12, 0) the first segment gets the controls (1, 1) and (4,
                // 6), and the second starts with (8, 6). As (4, 6), (6, 6) and (8, 6) lie on one
                // line, the curve passes the middle point without a kink.
                const Pt c1 = p0 + (p1 - before) * (1.0f / 6.0f);
                const Pt c2 = p1 - (after - p0) * (1.0f / 6.0f);
                path.commands.push_back({PathPrimitive::Verb::CubicTo, {c1, c2, p1}});
                break;
            }
        }
    }
    return path;
}

void PlotLine::paint(platform::ui::Bounds<Pixels> bounds, platform::ui::Window& window) const {
    if (points.empty()) return;
    PathPrimitive line = path(bounds.origin);
    // A lone point strokes nothing but still gets its dot below.
    if (!line.commands.empty()) window.paint_path(std::move(line));
    if (!show_dots) return;
    // Half the size serves both to centre the square on the point and as its corner radius, which
    // makes it a circle.
    const Pixels half{dot_size / 2.0f};
    for (const Pt& p : points) {
        const Pt centre = p + bounds.origin;
        window.paint_quad({{{centre.x - half, centre.y - half}, {Pixels{dot_size}, Pixels{dot_size}}},
                           {},
                           color,
                           color,
                           platform::ui::Edges<Pixels>::all(Pixels{1.0f}),
                           platform::ui::BorderStyle::Solid,
                           platform::ui::Corners<Pixels>::all(half)});
    }
}

}  // namespace quenril
