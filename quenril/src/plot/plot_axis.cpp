/*
 * Paints axis lines and text labels at offsets from the plot's origin. The axis passes its x and y
 * labels to the same label painter, which shapes each text through the window's text system,
 * shifts every row by the label's alignment and paints it. Lines come from the path helper shared
 * with the grid.
 */
#include "quenril/src/plot/plot_axis.hpp"

#include "quenril/src/plot/plot_grid.hpp"

#include "platform/ui/scene.hpp"
#include "platform/ui/text.hpp"
#include "platform/ui/window.hpp"

namespace quenril {

using platform::ui::Pixels;
using Pt = platform::ui::Point<Pixels>;

platform::ui::TextRun label_run(const platform::ui::Window& window, std::size_t length, std::uint16_t weight,
                                platform::ui::Hsla color) {
    const auto& style = window.text_style();
    return {length, {style.font_family, weight, style.font_style}, color, {}, {}, {}};
}

// `bounds` supplies the origin alone here; labels are not cut to its size.
void PlotLabels::paint(std::span<const AxisLabel> labels, platform::ui::Bounds<Pixels> bounds, platform::ui::Window& window) {
    for (const AxisLabel& label : labels) {
        if (label.text.empty()) continue;
        // One run covers the whole text, so its length is the text's size in bytes, not in
        // characters.
        const platform::ui::TextRun run = label_run(window, label.text.size(), label.font_weight, label.color);
        const Pixels size{label.font_size};
        // Rows of a multi-line label stack downwards rather than over each other.
        Pixels y = bounds.origin.y + Pixels{label.y};
        for (const auto& row : window.text_system().shape_text(label.text, size, std::span(&run, 1), std::nullopt)) {
            const Pixels width = row.line.width;
            Pixels x = bounds.origin.x + Pixels{label.x};
            // Alignment uses each row's own width: at x 100, a row 40 px wide starts at 80 when
            // centred and at 60 when right-aligned.
            if (label.align == AxisLabel::Centre) x -= width * 0.5f;
            if (label.align == AxisLabel::Right) x -= width;
            platform::ui::paint_line(window, {x, y}, size, row.line);
            // Rows advance by the font size: in a 10 px label at y 90 the second row sits at 100.
            y += size;
        }
    }
}

void PlotAxis::paint(platform::ui::Bounds<Pixels> bounds, platform::ui::Window& window) const {
    const Pt o = bounds.origin;
    // A line needs both its offset and its flag; the labels are painted whether or not it is
    // drawn.
    if (x_axis_y && show_x_line) {
        window.paint_path(line_path({o.x, o.y + Pixels{*x_axis_y}}, {bounds.right(), o.y + Pixels{*x_axis_y}}, color, 1.0f));
    }
    PlotLabels::paint(x_labels, bounds, window);
    if (y_axis_x && show_y_line) {
        window.paint_path(line_path({o.x + Pixels{*y_axis_x}, o.y}, {o.x + Pixels{*y_axis_x}, bounds.bottom()}, color, 1.0f));
    }
    PlotLabels::paint(y_labels, bounds, window);
}

}  // namespace quenril
