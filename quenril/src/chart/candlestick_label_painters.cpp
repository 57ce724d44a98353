#include "quenril/src/chart/candlestick_label_painters.hpp"

#include "platform/ui/scene.hpp"
#include "platform/ui/text.hpp"
#include "platform/ui/window.hpp"
#include "quenril/src/chart/candlestick_labels.hpp"
#include "quenril/src/plot/plot_axis.hpp"
#include "quenril/src/plot/plot_grid.hpp"

#include <algorithm>
#include <array>
#include <span>
#include <utility>

namespace quenril {

using platform::ui::Hsla;
using platform::ui::Pixels;
using platform::ui::Window;

namespace {

constexpr float label_font_size = 10.0f;

std::vector<platform::ui::WrappedRow> shape(Window& window, std::string_view text, float size, std::uint16_t weight, Hsla color) {
    const platform::ui::TextRun run = label_run(window, text.size(), weight, color);
    return window.text_system().shape_text(text, Pixels{size}, std::span(&run, 1), std::nullopt);
}

float width_of(Window& window, std::string_view text, float size, std::uint16_t weight) {
    const auto rows = shape(window, text, size, weight, {});
    if (rows.empty()) return static_cast<float>(text.size()) * 6.0f;
    return rows.front().line.width.value;
}

void stroke(Window& window, float x1, float y1, float x2, float y2, Hsla color) {
    window.paint_path(line_path({Pixels{x1}, Pixels{y1}}, {Pixels{x2}, Pixels{y2}}, color, 1.0f));
}

}  // namespace

void fill_rect(Window& window, const PlotRect& rect, Hsla color) {
    window.paint_quad({{{Pixels{rect.x}, Pixels{rect.y}}, {Pixels{rect.width}, Pixels{rect.height}}},
                       {},
                       color,
                       platform::ui::transparent(),
                       {},
                       {},
                       {}});
}

void horizontal_dashes(Window& window, float x1, float x2, float y, float dash, float gap, float width, Hsla color) {
    auto path = line_path({Pixels{x1}, Pixels{y}}, {Pixels{x2}, Pixels{y}}, color, width);
    if (gap > 0.0f) path.dash_pattern = {Pixels{dash}, Pixels{gap}};
    window.paint_path(std::move(path));
}

std::string price_text(const PriceFormatter* formatter, double price) {
    return formatter && *formatter ? (*formatter)(price) : format_price_label(price);
}

std::string clock_text(std::int64_t timestamp_ms, std::int64_t /*step_ms*/) { return format_clock_time(timestamp_ms); }

float measure_text_width(Window& window, float font_size, std::string_view text) {
    return width_of(window, text, font_size, window.text_style().font_weight);
}

float tag_label_width(Window& window, std::string_view text) { return width_of(window, text, label_font_size, 700); }

float badge_width(Window& window, std::string_view text) {
    return std::max(width_of(window, text, label_font_size, 700) + 12.0f, 40.0f);
}

void paint_text_at(std::string_view text, Hsla color, float x, float y, Window& window) {
    for (const auto& row : shape(window, text, label_font_size, window.text_style().font_weight, color)) {
        platform::ui::paint_line(window, {Pixels{x}, Pixels{y}}, Pixels{label_font_size}, row.line);
    }
}

std::string fit_text(Window& window, std::string_view text, float width) {
    const platform::ui::TextRun run = label_run(window, text.size(), window.text_style().font_weight, {});
    return window.text_system().truncate_line(text, Pixels{label_font_size}, std::span(&run, 1), Pixels{std::max(width, 0.0f)});
}

void paint_centred_label(std::string_view text, Hsla color, const PlotRect& rect, Window& window) {
    const float centre_x = rect.x + rect.width / 2.0f;
    const float centre_y = rect.y + rect.height / 2.0f;
    for (const auto& row : shape(window, text, label_font_size, 700, color)) {
        // A row wider than its box would run past the strip: it is left out.
        if (!(row.line.width.value <= rect.width)) continue;
        const float x = centre_x - row.line.width.value / 2.0f;
        platform::ui::paint_line(window, {Pixels{x}, Pixels{centre_y - 5.0f}}, Pixels{label_font_size}, row.line);
    }
}

void paint_label_tag(std::string_view text, Hsla background, Hsla text_color, float x, float centre_y, float width,
                     Window& window) {
    const PlotRect tag{x, centre_y - 7.0f, width, 14.0f};
    fill_rect(window, tag, background);
    paint_centred_label(text, text_color, tag, window);
}

PlotRect paint_extreme_marker(const PriceFormatter* formatter, const ExtremeMarker& marker, Hsla foreground, Hsla ground,
                              float plot_x, float plot_y, float plot_width, float main_pane_height,
                              std::span<const PlotRect> keep_off, Window& window) {
    constexpr float box_height = 12.0f;
    const Hsla color = foreground.opacity(0.85f);
    const float x = marker.bar_x;
    const float y = marker.price_y;
    stroke(window, x - 4.0f, y, x + 4.0f, y, color);

    const std::string text = price_text(formatter, marker.price);
    const float width = std::max(static_cast<float>(text.size()) * 6.0f + 8.0f, 50.0f);
    // On the bar's right in the plot's left half, else on its left, and inside the plot: a narrow
    // plot moves it in from its right edge. A plot narrower than the label shows the marker without
    // it, since a price cut short reads as another.
    if (width > plot_width) return PlotRect{x, y, 0.0f, 0.0f};
    const float side_x = x - plot_x < plot_width / 2.0f ? x + 6.0f : x - width - 6.0f;
    const float label_x = std::clamp(side_x, plot_x, plot_x + plot_width - width);

    // Above the price for the high and below it for the low, unless that leaves the main pane.
    const float above_top = y - 25.0f;
    const float below_top = y + 14.0f;
    const float pane_bottom = plot_y + main_pane_height - 2.0f;
    const bool room_above = plot_y + 2.0f <= above_top;
    const bool room_below = y + 13.0f + box_height <= pane_bottom;
    bool above = marker.is_high ? room_above : !room_below;
    float box_top = above ? above_top : below_top;

    // What the label keeps off (the legend drawn over the pane, the other extreme's label): the
    // first of them a label at `top` would stand on.
    const auto met = [&](float top) -> const PlotRect* {
        for (const PlotRect& r : keep_off)
            if (label_x < r.x + r.width && r.x < label_x + width && top < r.y + r.height && r.y < top + box_height) return &r;
        return nullptr;
    };
    if (met(box_top)) {
        const float other_top = above ? below_top : above_top;
        if ((above ? room_below : room_above) && !met(other_top)) {
            above = !above;
            box_top = other_top;
        } else {
            // Below the price, just under whatever it meets, while that stays inside the pane.
            float top = below_top;
            for (const PlotRect* r = met(top); r && top + box_height <= pane_bottom; r = met(top)) top = r->y + r->height + 2.0f;
            // Nowhere clear: the label gives way whole, and its connector with it.
            if (top + box_height > pane_bottom) return PlotRect{x, y, 0.0f, 0.0f};
            above = false;
            box_top = top;
        }
    }

    // The connector, but not across what the label keeps clear of.
    const float end = above ? box_top + box_height : box_top - 1.0f;
    std::array<std::pair<float, float>, 8> pieces{};
    std::size_t count = 0;
    pieces[count++] = {std::min(y, end), std::max(y, end)};
    for (const PlotRect& r : keep_off) {
        if (!(r.x <= x && x <= r.x + r.width)) continue;
        const std::size_t before = count;
        count = 0;
        std::array<std::pair<float, float>, 8> kept{};
        for (std::size_t i = 0; i < before; ++i) {
            const auto [a, b] = pieces[i];
            if (a < r.y && count < kept.size()) kept[count++] = {a, std::min(b, r.y)};
            if (b > r.y + r.height && count < kept.size()) kept[count++] = {std::max(a, r.y + r.height), b};
        }
        pieces = kept;
    }
    for (std::size_t i = 0; i < count; ++i) {
        const auto [top, bottom] = pieces[i];
        if (!(bottom > top)) continue;
        // From the price's side to the label's.
        if (above) stroke(window, x, bottom, x, top, color);
        else stroke(window, x, top, x, bottom, color);
    }
    const PlotRect box{label_x, box_top, width, box_height};
    fill_rect(window, box, ground);
    paint_text_at(text, color, label_x + 4.0f, box_top + 1.0f, window);
    return box;
}

}  // namespace quenril
