// Plain lines across a rectangle: vertical lines at `xs`, horizontal ones at `ys`, solid or dashed.
// The candlestick paint draws its price grid with it. Each line is its own path; UI thread.
#pragma once

#include "platform/ui/color.hpp"
#include "platform/ui/fwd.hpp"
#include "platform/ui/geometry.hpp"
#include "platform/ui/scene.hpp"

#include <span>
#include <vector>

namespace quenril {

// A straight stroked line from `from` to `to`: the one shape grids and axis lines are made of.
platform::ui::PathPrimitive line_path(platform::ui::Point<platform::ui::Pixels> from,
                                      platform::ui::Point<platform::ui::Pixels> to, platform::ui::Hsla color, float width);

struct PlotGrid {
    std::vector<float> xs;  // offsets from the left edge
    std::vector<float> ys;  // offsets from the top edge
    std::vector<float> dash;  // dash and gap lengths; empty: solid
    platform::ui::Hsla color;

    PlotGrid& dash_array(std::span<const float> lengths) {
        dash.assign(lengths.begin(), lengths.end());
        return *this;
    }

    // Vertical lines first, then horizontal ones, each 1 px wide.
    std::vector<platform::ui::PathPrimitive> paths(platform::ui::Bounds<platform::ui::Pixels> bounds) const;
    void paint(platform::ui::Bounds<platform::ui::Pixels> bounds, platform::ui::Window& window) const;
};

}  // namespace quenril
