/*
 * Lets the user pick the drawing colour of one chart pane by dragging in a saturation and value
 * square or a hue strip, or by clicking a palette swatch. The window keeps the choice as hue,
 * saturation and value, with the hex text beside them; both ways of picking end in `apply_color`,
 * which stores the text and hands it to the chart panel. The panel is looked up again through the
 * weak grid handle whenever it is needed, and `render` shows a notice when it cannot be found. The
 * canvases record their rectangles at layout, and `pick_color_at` needs those to turn a mouse
 * position into a colour.
 */
#include "src/components/ui/chart_tools/color_window.hpp"

#include "platform/text/unicode.hpp"
#include "platform/ui/window.hpp"
#include "quenril/src/theme/theme.hpp"
#include "src/components/ui/chart_panel/chart_panel.hpp"
#include "src/components/ui/pane_grid/renderer.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace orvane::ui {

namespace pui = platform::ui;
using pui::px;

namespace {

// The spacing of floats just above 1. At or below it, a brightness, saturation or channel spread
// counts as zero.
constexpr float kEpsilon = 1.1920929e-7f;
// The marker limits further down follow from these sizes: 196 and 92 are the square's sides less
// the 12 px marker, and 204 is the strip's width less its 4 px marker. Change them together.
constexpr float kSquareWidth = 208, kSquareHeight = 104, kHueHeight = 16;

// `std::fmod` keeps the sign of `x`, so a negative remainder is lifted by `m`: -0.25 modulo 1
// gives 0.75. A tiny negative `x` can round up to `m` itself, which `hsv_to_hsla` copes with.
float positive_mod(float x, float m) {
    float r = std::fmod(x, m);
    return r < 0 ? r + m : r;
}

// Hue is a fraction of a full turn, not degrees; saturation and value run from 0 to 1.
struct Hsv {
    float hue = 0, saturation = 0, value = 0;
};

// For #C4E855 (196, 232, 85) the largest channel is green, so value is 232/255 = 0.910, saturation
// is 147/232 = 0.634 and hue is ((85 - 196)/147 + 2)/6 = 0.207.
Hsv hsv_of(pui::Hsla color) {
    const auto rgb = color.to_rgba();
    const float max = std::max({rgb.r, rgb.g, rgb.b}), min = std::min({rgb.r, rgb.g, rgb.b});
    const float d = max - min;
    Hsv out;
    out.value = max;
    // Black would divide by zero here, so its saturation is set to 0.
    out.saturation = max <= kEpsilon ? 0.0f : d / max;
    // Greys have no hue and leave it at 0; `set_hex_color` checks for this before it takes the hue
    // over.
    if (d > kEpsilon) {
        // Exact comparison works because `max` is a copy of one of the channels. The red case
        // alone can go negative, hence the modulo: magenta (1, 0, 1) gives -1, wrapped to 5, so
        // 5/6. Ties agree between branches: yellow gives 1/6 by either red or green.
        if (max == rgb.r) out.hue = positive_mod((rgb.g - rgb.b) / d, 6.0f) / 6.0f;
        else if (max == rgb.g) out.hue = ((rgb.b - rgb.r) / d + 2.0f) / 6.0f;
        else out.hue = ((rgb.r - rgb.g) / d + 4.0f) / 6.0f;
    }
    return out;
}

// Rounds instead of cutting off, so a channel that comes back from a conversion as 195.99 still
// gives 196.
std::uint8_t channel_byte(float c) { return static_cast<std::uint8_t>(std::clamp(std::lround(c * 255.0f), 0L, 255L)); }

// A plus sign and one digit, or two hexadecimal digits.
std::optional<int> hex_pair(std::string_view pair) {
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    // Both characters are read without a length check; `parse_hex_color` passes exactly two. The
    // sign counts in first place only: "+A" is 10, while "A+" fails.
    if (pair[0] == '+') {
        const int d = digit(pair[1]);
        return d < 0 ? std::nullopt : std::optional(d);
    }
    const int hi = digit(pair[0]), lo = digit(pair[1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    return hi * 16 + lo;
}

void fill(pui::Window& window, float x, float y, float w, float h, pui::Hsla color) {
    pui::Quad quad;
    quad.bounds = {{px(x), px(y)}, {px(w), px(h)}};
    quad.background = color;
    window.paint_quad(quad);
}

// A canvas filling its parent that records where it was laid out, then paints.
template <typename Paint>
pui::AnyElement recording_canvas(std::shared_ptr<ColorRect> bounds, Paint paint) {
    // The paint lambdas run after the element has been built, so the rectangle is held by shared
    // pointer and `paint` by value. Absolute placement keeps the canvas from moving its siblings.
    return pui::into_any_element(pui::canvas(
                                     [bounds](pui::Bounds<pui::Pixels> b, pui::Window&, pui::App&) {
                                         *bounds = {b.origin.x.value, b.origin.y.value, b.size.width.value, b.size.height.value};
                                     },
                                     [paint](pui::Bounds<pui::Pixels> b, pui::Window& window, pui::App&) { paint(b, window); })
                                     .absolute()
                                     .top(px(0))
                                     .left(px(0))
                                     .size_full());
}

}  // namespace

// Surrounding space and any number of leading '#' are dropped, then exactly six bytes must remain:
// " #c4e855" gives (196, 232, 85), while the short form "#FFF" is refused. The result is opaque.
std::optional<pui::Hsla> parse_hex_color(std::string_view text) {
    text = platform::text::trim(text);
    while (!text.empty() && text.front() == '#') text.remove_prefix(1);
    if (text.size() != 6) return std::nullopt;
    int rgb[3];
    for (int i = 0; i < 3; ++i) {
        const auto pair = hex_pair(text.substr(static_cast<std::size_t>(i) * 2, 2));
        if (!pair) return std::nullopt;
        rgb[i] = *pair;
    }
    return pui::Rgba{rgb[0] / 255.0f, rgb[1] / 255.0f, rgb[2] / 255.0f, 1.0f}.to_hsla();
}

// Splits the hue circle into six sectors. Hue 0.2075 gives h = 1.245, so sector 1, where green is
// the full chroma `c` and red the partial `x`. With saturation 0.634 and value 0.910, `c` is
// 0.577, `x` is 0.435 and `m` is 0.333, which leads back to about (196, 232, 85).
pui::Hsla hsv_to_hsla(float hue, float saturation, float value) {
    const float h = positive_mod(hue, 1.0f) * 6.0f;
    const float f = positive_mod(h, 2.0f);
    const int sector = static_cast<int>(std::floor(h));
    value = std::clamp(value, 0.0f, 1.0f);
    const float c = std::clamp(saturation, 0.0f, 1.0f) * value;
    const float x = c * (1.0f - std::abs(f - 1.0f));
    // These starting values are sector 5, which the switch leaves to its default. They also cover
    // a hue that rounded up to a full turn: h is then 6 and `x` is 0, which gives the same red as
    // hue 0.
    float r = c, g = 0, b = x;
    switch (sector) {
        case 0: r = c, g = x, b = 0; break;
        case 1: r = x, g = c, b = 0; break;
        case 2: r = 0, g = c, b = x; break;
        case 3: r = 0, g = x, b = c; break;
        case 4: r = x, g = 0, b = c; break;
        default: break;
    }
    // Adding the same amount to the three channels lifts the largest to `value` without changing
    // the hue.
    const float m = value - c;
    return pui::Rgba{r + m, g + m, b + m, 1.0f}.to_hsla();
}

// Gives the one spelling the window stores, '#' and six upper-case digits, which `parse_hex_color`
// reads back.
std::string hex_text(pui::Hsla color) {
    const auto rgb = color.to_rgba();
    return fmt::format("#{:02X}{:02X}{:02X}", channel_byte(rgb.r), channel_byte(rgb.g), channel_byte(rgb.b));
}

// Empty when the grid is gone, the pane has no module kind, the kind is not "chart" in any letter
// case, or no panel is recorded for the pane. The view is then downcast to `ChartPanel`.
std::optional<pui::Entity<ChartPanel>> chart_panel_of_pane(const ChartToolTarget& target, pui::App& app) {
    const auto grid = target.pane_grid.upgrade();
    if (!grid) return std::nullopt;
    const auto& renderer = grid->read(app);
    const auto kind = renderer.module_kind_of(target.pane_id, app);
    if (!kind || platform::text::to_lower(*kind) != "chart") return std::nullopt;
    const auto* record = renderer.panel_for(target.pane_id);
    if (!record) return std::nullopt;
    return record->view.downcast<ChartPanel>();
}

// `target` is moved into the members first, and `chart_panel` reads those members, so the body
// must not use `target` any more. The focus requested at the end is what lets Escape reach the
// handler on the root.
ColorWindow::ColorWindow(ChartToolTarget target, pui::Window& window, Cx& cx)
    : pane_id(std::move(target.pane_id)), pane_grid_(std::move(target.pane_grid)) {
    std::string start = "#C4E855";
    if (const auto panel = chart_panel(cx)) start = panel->read(cx).drawing_color;
    // The panel's colour is free text and may not parse; the fallback literal does, so
    // dereferencing it is sound.
    const auto color = parse_hex_color(start).value_or(*parse_hex_color("#C4E855"));
    const Hsv hsv = hsv_of(color);
    hue = hsv.hue, saturation = hsv.saturation, value = hsv.value;
    // Rewritten from the parsed colour, so the text shown has the standard spelling even if the
    // panel's had not.
    hex = hex_text(color);
    // A notification from the grid redraws this window, and `render` then looks for the chart
    // panel again. This is how the picker can give way to the notice without any input here.
    if (const auto grid = pane_grid_.upgrade())
        grid_observation_ = cx.observe(*grid, [](ColorWindow&, const auto&, Cx& wcx) { wcx.notify(); });
    // Keys reach the window at once, without a click.
    cx.defer([id = window.id(), focus = focus_handle_](ColorWindow&, Cx& wcx) {
        (void)wcx.app().update_window(id, [&](pui::Window& w, pui::App&) { w.focus(focus); });
    });
}

// Makes a control draggable. `drag` records which control the press began on, and the move and
// release handlers of the other one ignore the mouse meanwhile, so a drag from the square that
// crosses the strip leaves the hue alone.
void ColorWindow::drag_listeners(pui::Div& control, Drag target, Cx& cx) {
    const bool on_hue = target == Drag::Hue;
    control
        .on_mouse_down(pui::MouseButton::Left,
                       cx.listener([target, on_hue](ColorWindow& w, const pui::MouseDownEvent& e, pui::Window&, Cx& wcx) {
                           wcx.stop_propagation();
                           w.drag = target;
                           // Picks on the press itself, so a plain click sets the colour without
                           // any movement.
                           w.pick_color_at(e.position, on_hue, wcx);
                           wcx.notify();
                       }))
        .on_mouse_move(cx.listener([target, on_hue](ColorWindow& w, const pui::MouseMoveEvent& e, pui::Window&, Cx& wcx) {
            if (w.drag != target) return;
            wcx.stop_propagation();
            w.pick_color_at(e.position, on_hue, wcx);
            wcx.notify();
        }))
        .on_mouse_up(pui::MouseButton::Left,
                     cx.listener([target](ColorWindow& w, const pui::MouseUpEvent&, pui::Window&, Cx& wcx) {
                         if (w.drag != target) return;
                         wcx.stop_propagation();
                         w.drag = Drag::None;
                         wcx.notify();
                     }));
}

// Nothing but the weak handle and the pane id is kept, so this window does not keep a closed grid
// alive.
std::optional<pui::Entity<ChartPanel>> ColorWindow::chart_panel(pui::App& app) const {
    return chart_panel_of_pane({pane_id, pane_grid_}, app);
}

// The position is taken relative to the rectangle recorded at layout and clamped, so points beyond
// an edge count as that edge. With the square at (16, 50) and 208 x 104 in size, a press at (120,
// 76) gives saturation 0.5 and value 1 - 0.25 = 0.75.
void ColorWindow::pick_color_at(pui::Point<pui::Pixels> position, bool on_hue_strip, Cx& cx) {
    if (on_hue_strip) {
        const auto& b = *hue_bounds;
        // Before the first layout there may be no width to divide by.
        if (b.width <= 0) return;
        // The right end clamps to 1 and then wraps to 0, the same red as the left end, so the
        // marker is drawn at the left.
        hue = positive_mod(std::clamp((position.x.value - b.x) / b.width, 0.0f, 1.0f), 1.0f);
        saturation = std::clamp(saturation, 0.0f, 1.0f);
        value = std::clamp(value, 0.0f, 1.0f);
    } else {
        const auto& b = *square_bounds;
        if (b.width <= 0 || b.height <= 0) return;
        saturation = std::min(std::max((position.x.value - b.x) / b.width, 0.0f), 1.0f);
        value = std::clamp(1.0f - std::min(std::max((position.y.value - b.y) / b.height, 0.0f), 1.0f), 0.0f, 1.0f);
        hue = positive_mod(hue, 1.0f);
    }
    // The rounded hex text goes out to the panel but is not read back into the three fields.
    // Dragging down to black therefore keeps hue and saturation, and dragging up again returns to
    // the same colour.
    apply_color(hex_text(hsv_to_hsla(hue, saturation, value)), cx);
}

// Text that does not parse changes nothing. Callers must ask for the redraw themselves.
void ColorWindow::set_hex_color(std::string_view text, Cx& cx) {
    const auto color = parse_hex_color(text);
    if (!color) return;
    const Hsv hsv = hsv_of(*color);
    // Black and greys have no hue of their own and would report 0. Keeping the old one stops the
    // square from turning red when, say, #808080 is chosen.
    if (hsv.value > kEpsilon && hsv.saturation > kEpsilon) hue = hsv.hue;
    saturation = hsv.saturation;
    value = hsv.value;
    apply_color(hex_text(*color), cx);
}

// The text is stored even when the chart panel is gone; the panel and the grid are then left out.
// This window is not redrawn from here, so the drag handlers and `pick_preset` call `notify` after
// it.
void ColorWindow::apply_color(std::string text, Cx& cx) {
    hex = std::move(text);
    const auto panel = chart_panel(cx);
    if (!panel) return;
    panel->update(cx, [&](ChartPanel& p, ChartPanel::Cx& pcx) { p.set_drawing_color(hex, pcx); });
    notify_pane_grid(pane_grid_, cx);
}

// The panel is looked up on each draw, so the picker and footer are built only while there is a
// chart to receive the colour.
pui::AnyElement ColorWindow::render(pui::Window&, Cx& cx) {
    auto root = tool_window_root("color-window", focus_handle_, cx)
                    .on_key_down([](const pui::KeyDownEvent& e, pui::Window& window, pui::App& app) {
                        if (e.keystroke.key == "escape") app.remove_window(window.id());
                    })
                    .child(tool_window_header({fmt::format("color-window-header-{}", pane_id), "icons/palette.svg",
                                               "Drawing color", fmt::format("color-window-close-{}", pane_id), 32},
                                              cx));
    if (!chart_panel(cx)) return pui::into_any_element(std::move(root).child(closed_notice(cx)));
    return pui::into_any_element(std::move(root).child(picker(cx)).child(footer(cx)));
}

pui::Div ColorWindow::closed_notice(Cx& cx) const {
    const auto& colors = quenril::Theme::global(cx).colors;
    return tool_window_body()
        .items_center()
        .justify_center()
        .gap(px(6))
        .p(px(20))
        .child(pui::svg().path("icons/chart-candlestick.svg").size(px(22)).text_color(colors.muted_foreground))
        .child(pui::div().id("color-window-closed").text_size(pui::rems(0.875f)).font_weight(500).child("Chart pane closed"))
        .child(pui::div()
                   .text_size(pui::rems(0.75f))
                   .text_color(colors.muted_foreground)
                   .text_center()
                   .child("Open a chart pane to choose a drawing color."));
}

// Being positioned itself, the frame is what the canvas and the marker are placed against, and it
// clips whatever reaches past its edges.
pui::Div ColorWindow::framed_control(std::string_view name, float height, Cx& cx) const {
    return pui::div()
        .id(fmt::format("color-{}-{}", name, pane_id))
        .relative()
        .w(px(kSquareWidth))
        .h(px(height))
        .overflow_hidden()
        .border_1()
        .border_color(quenril::Theme::global(cx).colors.border);
}

// Painted as 26 rows of 34 flat cells, saturation rising to the right and value falling downwards.
// The 12 px marker is shifted by half its size to centre on the colour, then clamped to stay
// inside: saturation 0.634 puts it at 0.634 * 208 - 6 = 126 px.
pui::Div ColorWindow::saturation_value_square(Cx& cx) {
    // Copied because the paint lambda runs after this method has returned and does not hold the
    // window object.
    const float hue_now = hue;
    auto square = framed_control("square", kSquareHeight, cx)
                      .cursor(pui::CursorStyle::Crosshair)
                      .child(recording_canvas(
                          square_bounds,
                          [hue_now](pui::Bounds<pui::Pixels> b, pui::Window& window) {
                              const float x = b.origin.x.value, y = b.origin.y.value;
                              const float w = b.size.width.value, h = b.size.height.value;
                              for (int i = 0; i < 26; ++i) {
                                  // Each edge comes from its index rather than from adding up
                                  // heights, so one row's bottom is computed just like the next
                                  // row's top and no gaps build up.
                                  const float top = y + h * static_cast<float>(i) / 26.0f;
                                  const float bottom = y + h * static_cast<float>(i + 1) / 26.0f;
                                  // Divides by 25, not 26, so that the first row has value 1 and
                                  // the last one 0; the columns divide by 33 for the same reason.
                                  const float row_value = std::clamp(1.0f - static_cast<float>(i) / 25.0f, 0.0f, 1.0f);
                                  for (int k = 0; k < 34; ++k) {
                                      const float left = x + w * static_cast<float>(k) / 34.0f;
                                      const float right = x + w * static_cast<float>(k + 1) / 34.0f;
                                      fill(window, left, top, right - left, bottom - top,
                                           hsv_to_hsla(hue_now, std::min(static_cast<float>(k) / 33.0f, 1.0f), row_value));
                                  }
                              }
                          }))
                      .child(pui::div()
                                 .absolute()
                                 .left(px(std::clamp(saturation * kSquareWidth - 6.0f, 0.0f, 196.0f)))
                                 .top(px(std::clamp((1.0f - value) * kSquareHeight - 6.0f, 0.0f, 92.0f)))
                                 .size(px(12))
                                 .rounded(px(6))
                                 .border_2()
                                 .border_color(pui::rgb(0xFFFFFF))
                                 .bg(hsv_to_hsla(hue, 1.0f, 1.0f).opacity(0.2f)));
    drag_listeners(square, Drag::Square, cx);
    return square;
}

// Painted as 36 slices, each 10 degrees of hue at full saturation and value. The last slice stands
// at 35/36, since a full turn would repeat the red of the first. The marker is 4 px wide, hence
// the shift by 2.
pui::Div ColorWindow::hue_strip(Cx& cx) {
    auto strip = framed_control("hue", kHueHeight, cx)
                     .cursor_pointer()
                     .child(recording_canvas(hue_bounds,
                                             [](pui::Bounds<pui::Pixels> b, pui::Window& window) {
                                                 const float x = b.origin.x.value, w = b.size.width.value;
                                                 for (int k = 0; k < 36; ++k) {
                                                     const float left = x + w * static_cast<float>(k) / 36.0f;
                                                     const float right = x + w * static_cast<float>(k + 1) / 36.0f;
                                                     fill(window, left, b.origin.y.value, right - left, b.size.height.value,
                                                          hsv_to_hsla(static_cast<float>(k) / 36.0f, 1.0f, 1.0f));
                                                 }
                                             }))
                     .child(pui::div()
                                .absolute()
                                .left(px(std::clamp(hue * kSquareWidth - 2.0f, 0.0f, 204.0f)))
                                .top(px(1))
                                .w(px(4))
                                .h(px(14))
                                .rounded(px(2))
                                .border_1()
                                .border_color(pui::rgb(0xFFFFFF)));
    drag_listeners(strip, Drag::Hue, cx);
    return strip;
}

pui::Div ColorWindow::palette(Cx& cx) {
    const auto& colors = quenril::Theme::global(cx).colors;
    auto swatches = pui::div().flex().flex_row().flex_wrap().gap(px(4)).items_center();
    for (std::size_t n = 0; n < kDrawingColorPresets.size(); ++n) {
        const std::string_view preset = kDrawingColorPresets[n];
        // Dereferenced without a check, so each entry of `kDrawingColorPresets` must be a valid
        // six-digit colour.
        const auto color = *parse_hex_color(preset);
        // Compared as text without regard to case, so a colour reached by dragging also ticks its
        // swatch if it rounds to the same hex.
        const bool selected = platform::text::to_lower(preset) == platform::text::to_lower(hex);
        auto swatch = pui::div()
                          .id(fmt::format("color-swatch-{}-{}", pane_id, n))
                          .size(px(16))
                          .rounded(px(3))
                          .bg(color)
                          .flex()
                          .items_center()
                          .justify_center()
                          .on_mouse_down(pui::MouseButton::Left,
                                         cx.listener([preset](ColorWindow& w, const pui::MouseDownEvent&, pui::Window&, Cx& wcx) {
                                             // The listener keeps a view of the preset's
                                             // characters, not a copy, so the preset table must
                                             // outlive it.
                                             w.pick_preset(preset, wcx);
                                         }));
        // The tick uses the theme's foreground on swatches lighter than 0.55 and white on darker
        // ones, to stand out from the fill.
        if (selected)
            swatch.border_2()
                .border_color(colors.foreground)
                .child(pui::svg()
                           .path("icons/check.svg")
                           .size(px(9))
                           .text_color(color.l > 0.55f ? colors.foreground : pui::rgb(0xFFFFFF)));
        else swatch.border_1().border_color(colors.border.opacity(0.65f));
        swatches.child(std::move(swatch));
    }
    return swatches;
}

// `set_hex_color` does not redraw, so this does; otherwise the markers and the ticked swatch would
// lag behind the click.
void ColorWindow::pick_preset(std::string_view preset, Cx& cx) {
    set_hex_color(preset, cx);
    cx.notify();
}

pui::Div ColorWindow::picker(Cx& cx) {
    const auto& colors = quenril::Theme::global(cx).colors;
    auto square = saturation_value_square(cx);
    auto strip = hue_strip(cx);
    // The sample is read from the hex text rather than from hue, saturation and value, so it shows
    // the rounded colour that the label beside it names.
    const auto current = parse_hex_color(hex).value_or(colors.foreground);
    auto swatches = palette(cx);
    return tool_window_body().p_y(px(10)).p_x(px(12)).child(
        pui::div()
            .flex()
            .flex_col()
            .gap(px(8))
            .child(std::move(square))
            .child(std::move(strip))
            .child(pui::div()
                       .flex()
                       .flex_row()
                       .h(px(16))
                       .gap(px(8))
                       .items_center()
                       .child(pui::div()
                                  .size(px(16))
                                  .flex_shrink_0()
                                  .rounded(px(3))
                                  .border_1()
                                  .border_color(colors.foreground.opacity(0.35f))
                                  .bg(current))
                       .child(pui::div().id("color-window-hex").text_size(px(11)).font_weight(600).child(hex)))
            .child(pui::div()
                       .flex()
                       .flex_col()
                       .gap(px(6))
                       .child(pui::div().text_size(px(9)).font_weight(700).text_color(colors.muted_foreground).child("PALETTE"))
                       .child(std::move(swatches))));
}

// Does not shrink, so the 26 px stay reserved and the body gives way instead: of the window's 340
// px, the header takes 32 and this row 26, leaving 282.
pui::Div ColorWindow::footer(Cx& cx) const {
    const auto& colors = quenril::Theme::global(cx).colors;
    return pui::div()
        .flex_shrink_0()
        .h(px(26))
        .p_x(px(12))
        .flex()
        .flex_row()
        .items_center()
        .text_size(px(10))
        .text_color(colors.muted_foreground)
        .border_b(px(1))
        .border_color(colors.border)
        .child("Applies to new drawings");
}

}  // namespace orvane::ui
