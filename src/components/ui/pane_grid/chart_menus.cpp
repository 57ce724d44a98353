/*
 * Builds the title bar controls of a chart pane: chart type, indicators, drawings and view. On
 * each render the panel is read once into a plain state, which together with the pane width is
 * turned into labels, tooltips, a badge and a dot, and the buttons are then assembled from that
 * result. A chosen chart type leaves as a configuration event through the sender, while the other
 * three controls call the chart panel directly. The panel may be null, and each step has its own
 * answer to that.
 */
#include "src/components/ui/pane_grid/chart_menus.hpp"

#include "quenril/src/button/button.hpp"
#include "quenril/src/icon.hpp"
#include "quenril/src/menu/dropdown_menu.hpp"
#include "quenril/src/theme/theme.hpp"
#include "src/components/ui/pane_grid/pane_grid_event.hpp"

#include <fmt/format.h>
#include <cctype>
#include <span>

namespace orvane::ui {

namespace pui = platform::ui;
using quenril::Button;
using quenril::ButtonVariant;
using quenril::ComponentSize;
using quenril::Icon;
using quenril::menu::PopupMenu;
using quenril::menu::PopupMenuItem;

// A null panel gives the default state. Otherwise the values are matched to the fields by
// position, so their order must follow the struct's declaration; the closing `true` records that a
// panel exists.
ChartMenuState chart_menu_state(const ChartMenuHost* panel) {
    if (!panel) return {};
    return {panel->chart_style(),
            panel->indicator_count(),
            panel->armed_drawing_tool(),
            panel->snap_to_candles(),
            panel->horizontal_grid(),
            panel->drawing_color(),
            true};
}

// Depends on nothing but its two arguments and the constant tables, so the same state and width
// give the same look.
ChartMenuLook chart_menu_look(const ChartMenuState& state, float pane_width) {
    ChartMenuLook look;
    look.wide = pane_width >= kChartMenuLabelsMinWidth;
    // An index past the table falls back to the first style, which keeps the lookup in range and
    // still gives the button a name and a code.
    const auto& style = kChartStyles[state.style < kChartStyles.size() ? state.style : 0];
    look.style_code = style.code;
    look.type_tooltip = fmt::format("Chart type: {}", style.tooltip_label);
    look.indicators_tooltip =
        state.indicator_count > 0 ? fmt::format("Indicators ({} on chart)", state.indicator_count) : "Indicators";
    // The badge needs room as well as a count, whereas the tooltip depends on the count alone.
    // With 3 indicators in a pane narrower than `kChartMenuBadgeMinWidth`, the tooltip reads
    // "Indicators (3 on chart)" and no badge is set.
    if (state.indicator_count > 0 && pane_width >= kChartMenuBadgeMinWidth) look.badge = state.indicator_count;
    // An index outside the table means that no tool is armed; the null pointer then selects the
    // plain "Drawings" texts below.
    const DrawingToolName* tool = state.tool < kDrawingTools.size() ? &kDrawingTools[state.tool] : nullptr;
    look.drawings_tooltip = tool ? std::string(tool->full_label) : "Drawings";
    // A wide pane names the armed tool on the button itself, so the dot stands in for that name
    // only when the labels are hidden.
    look.dot = tool && !look.wide;
    if (look.wide) {
        look.type_label = std::string(style.button_label);
        look.indicators_label = "Indicators";
        look.drawings_label = tool ? std::string(tool->short_label) : "Drawings";
        look.view_label = "View";
    }
    return look;
}

// `current_code` is compared while the menu is built and is not kept by the click handlers, so it
// only has to outlive this call.
PopupMenu chart_type_menu(PopupMenu menu, const std::string& pane_id, std::string_view current_code,
                          const PaneEventSender& send) {
    struct Choice {
        std::string_view code, text;
    };
    // The code is what goes into the configuration and the text is what the menu shows. The
    // handlers keep views of these codes, which is sound because they point at string literals.
    static constexpr Choice kCandles[]{{"candle_solid", "Solid"}, {"heikin_ashi", "Heikin-Ashi"}};
    static constexpr Choice kLines[]{{"candle_stroke", "Stroke"},
                                     {"candle_up_stroke", "Up Stroke"},
                                     {"candle_down_stroke", "Down Stroke"},
                                     {"ohlc", "OHLC"},
                                     {"area", "Area"}};
    // Each builder step consumes the menu and hands it back, so the result must be assigned to
    // `menu` again before the next item is added.
    auto add = [&](std::string label, std::span<const Choice> choices) {
        menu = std::move(menu).item(PopupMenuItem::section(std::move(label)));
        for (const auto& choice : choices)
            menu = std::move(menu).item(
                PopupMenuItem::item(std::string(choice.text))
                    .with_checked(choice.code == current_code)
                    .on_click([send, pane_id, code = choice.code](const pui::ClickEvent&, pui::Window&, pui::App& app) {
                        // Changes only the "type" entry, through the pane's configuration and not
                        // through the panel. The handler owns copies of the sender and pane id
                        // because it runs after this function has returned.
                        send(UpdateConfig{pane_id, config_patch("type", code)}, app);
                    }));
    };
    add("Candles", kCandles);
    add("Line & area", kLines);
    return menu;
}

pui::AnyElement drawing_color_row(pui::Hsla border, pui::Hsla swatch) {
    return pui::into_any_element(
        pui::div()
            .flex()
            .flex_row()
            .items_center()
            .gap(pui::px(8))
            .child(pui::div().size(pui::px(12)).rounded(pui::px(2)).border_1().border_color(border).bg(swatch))
            .child("Drawing color\u2026"));
}

namespace {

// A colour written as "#" and six hexadecimal digits.
std::optional<pui::Hsla> six_digit_color(std::string_view text) {
    // "#12ab34" passes, while "#fff" (4 characters) and "#12ab34ff" (9) are refused. The length is
    // tested first, so an empty text is never indexed.
    if (text.size() != 7 || text[0] != '#') return std::nullopt;
    // The cast matters: `isxdigit` is undefined for negative values, which a plain `char` can hold
    // for non-ASCII bytes.
    for (char ch : text.substr(1))
        if (!std::isxdigit(static_cast<unsigned char>(ch))) return std::nullopt;
    auto color = pui::Hsla::parse_hex(text);
    return color ? std::optional(*color) : std::nullopt;
}

// Common base of the four buttons. Without a label only the icon shows, and the tooltip then
// carries the name; shrinking is turned off so that a crowded row does not squeeze the button.
Button chart_button(std::string id, std::string_view icon_path, const std::optional<std::string>& label, std::string tooltip,
                    pui::Hsla color) {
    auto button = Button(std::move(id))
                      .icon(Icon::blank().with_path(std::string(icon_path)))
                      .tooltip(std::move(tooltip))
                      .variant(ButtonVariant::Kind::Ghost)
                      .size(ComponentSize::xsmall());
    if (label) button = std::move(button).label(*label);
    button.style().text.color = color;
    button.flex_shrink(0);
    return button;
}

}  // namespace

// In a focused pane the selected look swaps the two primary colours, with `primary_foreground`
// behind `primary` text; in other panes the button passes through unchanged. The indicators button
// skips this step, as it opens a window and has no dropdown.
Button title_bar_menu_button(Button button, bool focused, const quenril::ThemeColor& colors) {
    if (!focused) return button;
    return std::move(button).selected_look(pui::StyleRefinement{}.bg(colors.primary_foreground).text_color(colors.primary));
}

// The callbacks below take copies of the id, sender, panel handle and renderer, since they can run
// after `input` is gone.
pui::AnyElement render_chart_menus(const ChartMenusInput& input, const PaneEventSender& send, pui::Window&, pui::App& app) {
    const auto state = chart_menu_state(input.chart_panel.get());
    const auto look = chart_menu_look(state, input.pane_width);
    const auto& theme = quenril::Theme::global(app).colors;
    const auto& id = input.pane_id;

    auto type_button = chart_button(fmt::format("chart-type-{}", id), "icons/chart-candlestick.svg", look.type_label,
                                    look.type_tooltip, input.text_color);
    // The check mark in the menu follows the style read at this render; the panel is not asked
    // again when the menu is built.
    auto type_menu = title_bar_menu_button(std::move(type_button), input.focused, theme)
                         .dropdown_menu(pui::Corner::TopLeft, [id, code = look.style_code, send](PopupMenu menu, pui::Window&,
                                                                                                 pui::Context<PopupMenu>&) {
                             return chart_type_menu(std::move(menu), id, code, send);
                         });

    // Without a panel the button is dimmed to 55% opacity, disabled and given no click handler, so
    // the handler can use its panel without a null test.
    const pui::Hsla indicators_color = state.has_panel ? input.text_color : input.text_color.opacity(0.55f);
    auto indicators_button = chart_button(fmt::format("chart-indicators-{}", id), "icons/chart-pie.svg", look.indicators_label,
                                          look.indicators_tooltip, indicators_color)
                                 .disabled(!state.has_panel);
    if (input.chart_panel)
        indicators_button = std::move(indicators_button)
                                .on_click([panel = input.chart_panel, id, renderer = input.renderer](
                                              const pui::ClickEvent&, pui::Window& window, pui::App& app) {
                                    panel->open_indicator_window(id, renderer, window, app);
                                });
    auto indicators =
        pui::div().flex().flex_row().flex_shrink(0).items_center().gap(pui::px(2)).child(std::move(indicators_button));
    // The radius is half the height, so the ends are round. The minimum width equals the height,
    // which keeps a short count compact while a longer one widens the badge.
    if (look.badge)
        indicators.child(pui::div()
                             .id(fmt::format("chart-indicator-count-{}", id))
                             .flex()
                             .flex_shrink(0)
                             .items_center()
                             .justify_center()
                             .h(pui::px(14))
                             .min_w(pui::px(14))
                             .pl(pui::px(4))
                             .pr(pui::px(4))
                             .rounded(pui::px(7))
                             .bg(input.text_color.opacity(0.16f))
                             .text_size(pui::px(9))
                             .font_weight(500)
                             .text_color(input.text_color)
                             .child(fmt::format("{}", *look.badge)));

    // Copied out of the theme so that the menu callback holds plain values and no reference into
    // the global theme.
    const pui::Hsla border = theme.border;
    // Any text other than "#" and six digits shows the theme's foreground colour.
    const pui::Hsla swatch = six_digit_color(state.drawing_color).value_or(theme.foreground);
    auto drawings_button = chart_button(fmt::format("chart-drawings-{}", id), "icons/trending-up.svg", look.drawings_label,
                                        look.drawings_tooltip, input.text_color);
    auto drawings =
        title_bar_menu_button(std::move(drawings_button), input.focused, theme)
            .dropdown_menu(pui::Corner::TopLeft, [panel = input.chart_panel, id, renderer = input.renderer, border, swatch](
                                                     PopupMenu menu, pui::Window& window, pui::Context<PopupMenu>& mcx) {
                // Made afresh on each run of the callback, because the row is moved into whichever
                // menu is returned.
                auto color_row = PopupMenuItem::element_item(
                    [border, swatch](pui::Window&, pui::App&) { return drawing_color_row(border, swatch); });
                if (panel) return panel->drawing_tools_menu(std::move(menu), id, std::move(color_row), renderer, window, mcx);
            // Nothing to draw on yet: only the colour, which the chart panel will take when it starts.
                return std::move(menu).item(PopupMenuItem::section("Style")).item(std::move(color_row).with_disabled(true));
            });

    auto view = title_bar_menu_button(chart_button(fmt::format("chart-view-{}", id), "icons/frame.svg", look.view_label,
                                                   "Chart view", input.text_color),
                                      input.focused, theme)
                    .dropdown_menu(pui::Corner::TopLeft, [panel = input.chart_panel, renderer = input.renderer](
                                                             PopupMenu menu, pui::Window& window, pui::Context<PopupMenu>& mcx) {
                        // With no panel the menu goes back as it came, with no items added.
                        if (panel) return panel->chart_view_menu(std::move(menu), renderer, window, mcx);
                        return menu;
                    });

    auto row = pui::div()
                   .flex()
                   .flex_row()
                   .flex_shrink(0)
                   .items_center()
                   .gap(pui::px(look.wide ? 4.0f : 2.0f))
                   .child(std::move(type_menu))
                   .child(std::move(indicators));
    // The wrapper is positioned `relative` so that the absolute dot sits at the corner of the
    // drawings button and not of the whole row. A 5 px box with a 2.5 px radius makes a circle.
    // `drawings` is moved in exactly one of the two branches.
    if (look.dot)
        row.child(pui::div()
                      .relative()
                      .flex_shrink(0)
                      .child(std::move(drawings))
                      .child(pui::div()
                                 .id(fmt::format("chart-drawings-dot-{}", id))
                                 .absolute()
                                 .top(pui::px(1))
                                 .right(pui::px(2))
                                 .size(pui::px(5))
                                 .rounded(pui::px(2.5f))
                                 .bg(input.focused ? theme.primary_foreground : theme.primary)));
    else row.child(std::move(drawings));
    // Added after the branch, so the order stays type, indicators, drawings, view with or without
    // the dot.
    row.child(std::move(view));
    return pui::into_any_element(std::move(row));
}

}  // namespace orvane::ui
