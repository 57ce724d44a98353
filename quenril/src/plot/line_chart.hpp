// A compact line chart element: items placed by a category label (x) and a value (y), with an
// optional x axis, dashed horizontal grid, dots and zero in the value domain. The ticker draws its
// price sparkline with it (no axis, no grid, no zero: the line spans the full height). Built each
// frame by its user; fills its parent; paints on the UI thread with the theme's colours.
#pragma once

#include "platform/ui/element.hpp"
#include "platform/ui/style.hpp"
#include "platform/ui/window_types.hpp"
#include "quenril/src/plot/shape/plot_line.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace quenril {

struct ThemeColor;

// What a line chart shows besides its data.
struct LineChartLook {
    std::uint64_t label_every = 1;  // an x-axis label for every n-th item
    std::optional<platform::ui::Hsla> stroke_color;  // none: the theme's second chart colour
    bool show_dots = false;
    bool show_x_axis = true;
    bool show_grid = true;
    bool include_zero = true;
    LineCurve curve = LineCurve::Natural;
};

// Paints labels[i] / values[i] as the line chart into `bounds`.
void paint_line_chart(std::span<const std::string> labels, std::span<const double> values, const LineChartLook& look,
                      const ThemeColor& colors, platform::ui::Bounds<platform::ui::Pixels> bounds, platform::ui::Window& window);

template <class Item>
class LineChart final : public platform::ui::Element {
public:
    std::vector<Item> data;
    std::function<std::string(const Item&)> label_of;
    std::function<double(const Item&)> value_of;
    LineChartLook look;

    platform::ui::LayoutId request_layout(platform::ui::Window& window, platform::ui::App&) override {
        platform::ui::Style style;
        style.size = {platform::ui::relative(1.0f), platform::ui::relative(1.0f)};
        return platform::ui::request_leaf_layout(window, style);
    }

    void paint(platform::ui::Bounds<platform::ui::Pixels> bounds, platform::ui::Window& window, platform::ui::App& app) override;

private:
    static const ThemeColor& theme_colors(platform::ui::App& app);
};

}  // namespace quenril

#include "quenril/src/theme/theme.hpp"

namespace quenril {

template <class Item>
const ThemeColor& LineChart<Item>::theme_colors(platform::ui::App& app) {
    return Theme::global(app).colors;
}

template <class Item>
void LineChart<Item>::paint(platform::ui::Bounds<platform::ui::Pixels> bounds, platform::ui::Window& window,
                            platform::ui::App& app) {
    if (!label_of || !value_of) return;
    std::vector<std::string> labels;
    std::vector<double> values;
    labels.reserve(data.size());
    values.reserve(data.size());
    for (const Item& item : data) {
        labels.push_back(label_of(item));
        values.push_back(value_of(item));
    }
    paint_line_chart(labels, values, look, theme_colors(app), bounds, window);
}

}  // namespace quenril
