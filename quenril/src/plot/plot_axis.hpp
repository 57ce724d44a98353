// The plot kit's axes: border lines and text labels placed by their offsets from the plot origin.
// Labels are shaped in the window's text style at their own size, weight and colour, once per
// paint; UI thread.
#pragma once

#include "platform/ui/color.hpp"
#include "platform/ui/fwd.hpp"
#include "platform/ui/geometry.hpp"
#include "platform/ui/text_system.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace quenril {

// A run of `length` bytes in the window's text style at `weight` and `color`: how every plot
// and chart label is shaped.
platform::ui::TextRun label_run(const platform::ui::Window& window, std::size_t length, std::uint16_t weight,
                                platform::ui::Hsla color);

struct AxisLabel {
    enum Align : std::uint8_t { Left = 0, Centre = 1, Right = 2 };
    std::string text;
    float x = 0.0f;
    float y = 0.0f;
    platform::ui::Hsla color;
    float font_size = 10.0f;
    std::uint16_t font_weight = 400;
    Align align = Left;
};

struct PlotLabels {
    // Each line of a label is painted at the label's y with line height = its font size; x is
    // the label's left, centre or right end by its alignment.
    static void paint(std::span<const AxisLabel> labels, platform::ui::Bounds<platform::ui::Pixels> bounds,
                      platform::ui::Window& window);
};

struct PlotAxis {
    std::vector<AxisLabel> x_labels;
    std::vector<AxisLabel> y_labels;
    std::optional<float> x_axis_y;  // offset of the horizontal axis line
    std::optional<float> y_axis_x;  // offset of the vertical axis line
    platform::ui::Hsla color;
    bool show_x_line = false;
    bool show_y_line = false;

    // The x line, the x labels, the y line, the y labels.
    void paint(platform::ui::Bounds<platform::ui::Pixels> bounds, platform::ui::Window& window) const;
};

}  // namespace quenril
