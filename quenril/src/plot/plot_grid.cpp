/*
 * Builds straight stroked paths and hands them to the window. The grid first collects its lines as
 * values, offset by the origin of `bounds`, and painting then moves each one into the window.
 */
#include "quenril/src/plot/plot_grid.hpp"

#include "platform/ui/window.hpp"

namespace quenril {

using platform::ui::PathPrimitive;
using platform::ui::Pixels;
using Pt = platform::ui::Point<Pixels>;

// Two commands, a move and a line, with the width as stroke; the dash pattern is left for the
// caller to set.
PathPrimitive line_path(Pt from, Pt to, platform::ui::Hsla color, float width) {
    PathPrimitive path;
    path.commands = {{PathPrimitive::Verb::MoveTo, {from}}, {PathPrimitive::Verb::LineTo, {to}}};
    path.color = color;
    path.stroke_width = Pixels{width};
    return path;
}

std::vector<PathPrimitive> PlotGrid::paths(platform::ui::Bounds<Pixels> bounds) const {
    std::vector<PathPrimitive> lines;
    lines.reserve(xs.size() + ys.size());
    std::vector<Pixels> pattern;
    pattern.reserve(dash.size());
    for (const float d : dash) pattern.push_back(Pixels{d});
    const auto line = [&](Pt from, Pt to) {
        lines.push_back(line_path(from, to, color, 1.0f));
        // Each path gets its own copy of the pattern, since the paths are moved away one by one.
        lines.back().dash_pattern = pattern;
    };
    const Pt o = bounds.origin;
    // Offsets are not checked against `bounds`: one beyond the width gives a line outside the
    // rectangle.
    for (const float x : xs) line({o.x + Pixels{x}, o.y}, {o.x + Pixels{x}, bounds.bottom()});
    for (const float y : ys) line({o.x, o.y + Pixels{y}}, {bounds.right(), o.y + Pixels{y}});
    return lines;
}

void PlotGrid::paint(platform::ui::Bounds<Pixels> bounds, platform::ui::Window& window) const {
    for (auto& path : paths(bounds)) window.paint_path(std::move(path));
}

}  // namespace quenril
