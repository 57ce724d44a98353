// A stroked series of the plot kit: the points joined as a smooth curve, straight segments or
// steps, with optional dots. The path is built as a value so that its shape can be checked
// without a window; painting hands it to the window. UI thread.
#pragma once

#include "platform/ui/color.hpp"
#include "platform/ui/fwd.hpp"
#include "platform/ui/geometry.hpp"
#include "platform/ui/scene.hpp"

#include <cstdint>
#include <vector>

namespace quenril {

enum class LineCurve : std::uint8_t { Natural = 0, Linear = 1, StepAfter = 2 };

struct PlotLine {
    std::vector<platform::ui::Point<platform::ui::Pixels>> points;  // from the plot origin, in data order
    float stroke_width = 2.0f;
    platform::ui::Hsla color;
    LineCurve curve = LineCurve::Natural;
    float dot_size = 8.0f;
    bool show_dots = false;

    // Moved by `origin`. A single point gives an empty path (nothing to stroke), no points none.
    platform::ui::PathPrimitive path(platform::ui::Point<platform::ui::Pixels> origin) const;
    void paint(platform::ui::Bounds<platform::ui::Pixels> bounds, platform::ui::Window& window) const;
};

}  // namespace quenril
