/*
 * Turns labels and values into a drawn chart in one pass: it finds the value domain, builds an x
 * and a y scale from it, then hands the axis, the grid and the line to the window in that order.
 * The scales and the shapes work in offsets from the chart's corner, and `bounds` is added when
 * each shape paints. Nothing is kept between calls.
 */
#include "quenril/src/plot/line_chart.hpp"

#include "quenril/src/plot/plot_axis.hpp"
#include "quenril/src/plot/plot_grid.hpp"
#include "quenril/src/plot/shape/line_positions.hpp"
#include "quenril/src/theme/theme_color.hpp"

#include <algorithm>
#include <cmath>

namespace quenril {

using platform::ui::Pixels;

// Labels and values are paired up to the shorter of the two, so surplus entries are ignored.
void paint_line_chart(std::span<const std::string> labels, std::span<const double> values, const LineChartLook& look,
                      const ThemeColor& colors, platform::ui::Bounds<Pixels> bounds, platform::ui::Window& window) {
    const float width = bounds.size.width.value;
    // The x axis takes the bottom 18 px for its labels; `height` is what is left for the plot.
    const float height = look.show_x_axis ? bounds.size.height.value - 18.0f : bounds.size.height.value;
    const std::size_t count = std::min(labels.size(), values.size());

    // Items span the full width: 5 items in 200 px are 50 px apart, the last at 200. A single item
    // gets the whole width as its step, which the scale halves to centre it.
    const float step = count > 1 ? width / static_cast<float>(count - 1) : width;
    const PointScale x_scale{labels.first(count), step};

    // Values that are not finite take no part in the domain and get no point: a coordinate that
    // is not a number never reaches the scene.
    double low = 0.0;
    double high = 0.0;
    // Starting as true keeps the initial zeros in the domain; otherwise the first finite value
    // replaces them.
    bool any = look.include_zero;
    for (std::size_t i = 0; i < count; ++i) {
        const double v = values[i];
        if (!std::isfinite(v)) continue;
        low = any ? std::min(low, v) : v;
        high = any ? std::max(high, v) : v;
        any = true;
    }
    const float top = look.show_x_axis ? 10.0f : 0.0f;
    // The range runs from the bottom up, so its span is negative. With `height` 100, `top` 10 and
    // a domain of 0 to 50, the value 50 lands at 10 and 25 at 55.
    const LinearScale y_scale{low, high - low, height, top - height};

    if (look.show_x_axis) {
        PlotAxis axis;
        axis.x_axis_y = height;
        axis.show_x_line = true;
        axis.color = colors.border;
        // At least 1, as the remainder below would otherwise divide by zero. With 3, items 2, 5
        // and 8 (counted from 0) get labels.
        const std::uint64_t every = std::max<std::uint64_t>(look.label_every, 1);
        for (std::size_t i = 0; i < count; ++i) {
            if ((i + 1) % every != 0) continue;
            const auto x = point_scale_position(x_scale, labels[i]);
            if (!x) continue;
            // The end labels grow inwards so that they stay within the chart's width.
            const AxisLabel::Align align = count == 1       ? AxisLabel::Centre
                                           : i == 0         ? AxisLabel::Left
                                           : i + 1 == count ? AxisLabel::Right
                                                            : AxisLabel::Centre;
            axis.x_labels.push_back({labels[i], *x, height + 6.0f, colors.muted_foreground, 10.0f, 400, align});
        }
        axis.paint(bounds, window);
    }
    if (look.show_grid) {
        PlotGrid grid;
        // Lines at 0, 25, 50 and 75 % of the height; the bottom edge is left to the axis line.
        for (int i = 0; i < 4; ++i) grid.ys.push_back(static_cast<float>(i) * height * 0.25f);
        grid.color = colors.border;
        const float dash[] = {4.0f, 2.0f};
        grid.dash_array(dash);
        grid.paint(bounds, window);
    }

    PlotLine line;
    line.color = look.stroke_color.value_or(colors.chart_2);
    line.curve = look.curve;
    line.show_dots = look.show_dots;
    line.points.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const auto x = point_scale_position(x_scale, labels[i]);
        const auto y = linear_scale_position(y_scale, values[i]);
        // A skipped value leaves no gap: the points on either side of it are joined.
        if (x && y && std::isfinite(*y)) line.points.push_back({Pixels{*x}, Pixels{*y}});
    }
    line.paint(bounds, window);
}

}  // namespace quenril
