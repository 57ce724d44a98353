/*
 * Turns one node of the pane tree into a framed pane with a title bar and a body. `render_pane`
 * leads: it flattens the node into a PaneView, builds the module body, then the title bar that
 * depends on it, and wraps both in the container. Nothing here edits the layout; clicks, menu
 * choices and drops leave as events, through `cx.emit` or the sender passed down to the controls.
 * Handlers outlive the render that made them, so they hold copies of ids and shared or weak
 * pointers. The shared drag state decides whether a pane is drawn as a placeholder, in full, or
 * with drop zones on top.
 */
#include "src/components/ui/pane_grid/pane.hpp"

#include "platform/text/ascii.hpp"
#include "platform/text/unicode.hpp"
#include "quenril/src/button/button.hpp"
#include "quenril/src/icon.hpp"
#include "quenril/src/menu/dropdown_menu.hpp"
#include "quenril/src/menu/group_list_popup.hpp"
#include "quenril/src/popover.hpp"
#include "quenril/src/theme/theme.hpp"
#include "src/components/ui/pane_grid/chart_menus.hpp"
#include "src/components/ui/pane_grid/drag_view.hpp"
#include "src/components/ui/pane_grid/market_choice.hpp"
#include "src/components/ui/pane_grid/renderer.hpp"
#include "src/data/bridge/gateway_registry.hpp"

#include <fmt/format.h>
#include <algorithm>

namespace orvane::ui {

namespace pui = platform::ui;
using quenril::Button;
using quenril::ButtonVariant;
using quenril::ComponentSize;
using quenril::Icon;
using quenril::IconName;

namespace {

// Falls back when the config is not an object, the key is missing or the value is not a string. An
// empty string counts as a value and is returned as it stands.
std::string config_text(const platform::json::Value& config, std::string_view key, std::string_view fallback) {
    if (const auto* object = config.as_object())
        if (const auto* value = object->find(key))
            if (const auto* text = value->as_string()) return *text;
    return std::string(fallback);
}

// An exact, case-sensitive comparison, so callers pass the lower-cased `kind` of a PaneView and
// not its `module_type`.
bool is_one_of(std::string_view kind, std::initializer_list<std::string_view> kinds) {
    return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
}

// `from` must not be empty: an empty pattern matches at every position and the loop would not end.
std::string replace_all(std::string text, std::string_view from, std::string_view to) {
    // The search resumes behind the inserted text, so a replacement that contains `from` is not
    // replaced again.
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

}  // namespace

// Settles every default once, so the rest of the rendering need not look into the config again for
// these fields. A pane without a type becomes "Empty", and one without an exchange or symbol shows
// BTC/USDT on binance.
PaneView pane_view_of(const data::PaneNode::Pane& pane, float width, float height, std::string_view default_zone) {
    PaneView view;
    view.id = pane.id;
    view.width = width;
    view.height = height;
    // The floor of 10 px keeps both sizes positive when the pane is smaller than its padding and
    // title bar, where the subtraction alone would go to zero or below.
    view.content_width = std::max(width - 2 * kPanePadding, 10.0f);
    view.body_height = std::max(height - 2 * kPanePadding - kPaneTitleBarHeight, 10.0f);
    view.module_type = pane.data.type.value_or("Empty");
    // Two forms are kept: `kind` is lower-cased for comparisons, while `module_type` keeps its
    // spelling for display. The lines below that test `kind` rely on it being set here.
    view.kind = platform::text::to_lower(view.module_type);
    view.empty = platform::text::equals_ignoring_ascii_case(view.module_type, "empty");
    const auto& config = pane.data.config;
    view.interval = config_text(config, "interval", "1m");
    view.chart_style = config_text(config, "type", "candle_solid");
    view.exchange = config_text(config, "exchange", "binance");
    view.symbol = config_text(config, "symbol", "BTC/USDT");
    view.zone = config_text(config, "timezone", default_zone);
    view.market_bound = is_market_bound(view.kind);
    // Only these kinds get a label. Others, chart and ticker among them, leave `kind_label` unset,
    // and `market_title` then adds no label item.
    if (is_one_of(view.kind, {"tape", "trades"})) view.kind_label = "TRADES";
    else if (view.kind == "orderbook") view.kind_label = "OB";
    else if (is_one_of(view.kind, {"execution", "tradedesk"})) view.kind_label = "DESK";
    return view;
}

// Expects a lower-case kind. The answer selects the title: `pane_title` shows the market badge for
// these kinds and plain text for the rest.
bool is_market_bound(std::string_view kind) {
    return is_one_of(kind, {"tape", "chart", "ticker", "trades", "orderbook", "execution", "tradedesk"});
}

std::string pane_title_text(const PaneView& pane) {
    if (pane.kind == "agent") return "Agent";
    if (pane.empty) return "Select Module";
    // A zone id becomes readable in two passes: "America/New_York" turns into "America, New_York"
    // and then "America, New York".
    if (pane.kind == "time" || pane.kind == "clock") return replace_all(replace_all(pane.zone, "/", ", "), "_", " ");
    if (pane.kind == "marketcap") return "Market Cap";
    if (pane.kind == "watchlist") return "Watchlist";
    if (pane.kind == "feargreed") return "Fear & Greed Index";
    if (pane.kind == "positions") return "Positions";
    // Kinds without a fixed title show the type as the node spells it, not the lower-cased form.
    return pane.module_type;
}

// Declared outside the unnamed namespaces because member functions of PaneGridRenderer take it as
// a parameter. `title_colors` fills it by position, so the order of the fields matters.
struct TitleColors {
    pui::Hsla border, bar, text, icon;
};

namespace {

// Focus recolours the frame and the bar together. Text and icons switch to the primary foreground
// at the same time, to stay readable on the primary-coloured bar.
TitleColors title_colors(const quenril::ThemeColor& c, bool focused) {
    if (focused) return {c.primary, c.primary, c.primary_foreground, c.primary_foreground};
    return {c.border, c.muted, c.muted_foreground, c.foreground};
}

Button header_button(std::string id, IconName icon, pui::Hsla color) {
    auto button =
        Button(std::move(id)).icon(Icon::from_name(icon)).variant(ButtonVariant::Kind::Ghost).size(ComponentSize::xsmall());
    button.style().text.color = color;  // the icon's colour
    return button;
}

// A chart pane's timeframes: all quick ones and "More" when the pane is wide enough, else one
// dropdown labelled with the current interval.
template <std::size_t N>
quenril::menu::MenuBuilder interval_menu(const std::array<std::string_view, N>& timeframes, const PaneView& pane,
                                         const PaneEventSender& send) {
    // The builder runs when the menu opens, after this render has ended, so the pane's id and
    // interval are copied. The timeframe array is held by reference and each item keeps a view
    // into it, so pass only arrays that live as long as the program, as the two constants used
    // here do.
    return [&timeframes, send, id = pane.id, current = pane.interval](quenril::menu::PopupMenu menu, pui::Window&,
                                                                      pui::Context<quenril::menu::PopupMenu>&) {
        for (auto tf : timeframes)
            menu = std::move(menu).item(quenril::menu::PopupMenuItem::item(std::string(tf))
                                            .with_checked(tf == current)
                                            .on_click([send, id, tf](const pui::ClickEvent&, pui::Window&, pui::App& app) {
                                                send(UpdateConfig{id, config_patch("interval", tf)}, app);
                                            }));
        return menu;
    };
}

// Has two forms, chosen by the pane's whole width and not by the room left in the bar. Either way
// a choice is sent as a change to the pane's "interval" setting; the selected look follows when
// the pane is rendered with the new config.
pui::Div timeframe_control(const PaneView& pane, bool focused, const TitleColors& colors, const quenril::ThemeColor& c,
                           const PaneEventSender& send) {
    // The selected button must stand out from the bar, and a focused bar is itself filled with the
    // primary colour. So the pair is inverted there: primary text on the background colour when
    // focused, primary foreground on a primary fill otherwise.
    auto selected_look = [&](Button button) {
        button = std::move(button).selected(true);
        button.style().text.font_weight = 700;
        button.style().text.color = focused ? c.primary : c.primary_foreground;
        button.bg(focused ? c.background : c.primary);
        return button;
    };
    // On an unfocused bar the ghost button keeps its own text colour; only the focused bar needs
    // the override.
    auto plain_look = [&](Button button) {
        if (focused) button.style().text.color = colors.text.opacity(0.8f);
        return button;
    };
    auto timeframe_button = [&](std::string id, std::string label, bool selected) {
        auto button =
            Button(std::move(id)).label(std::move(label)).variant(ButtonVariant::Kind::Ghost).size(ComponentSize::xsmall());
        button.flex_shrink(0);
        return selected ? selected_look(std::move(button)) : plain_look(std::move(button));
    };

    auto row = pui::div().flex().flex_row().items_center().gap(pui::px(1)).flex_shrink(0);
    if (pane.width < kQuickTimeframesMinWidth) {
        // The single dropdown always has the selected look, since its label is the current
        // interval, and it lists all timeframes because no quick buttons stand beside it.
        row.child(timeframe_button(fmt::format("timeframe-dropdown-{}", pane.id), pane.interval, true)
                      .dropdown_menu(pui::Corner::TopLeft, interval_menu(kAllTimeframes, pane, send)));
        return row;
    }
    for (auto tf : kQuickTimeframes) {
        row.child(timeframe_button(fmt::format("timeframe-{}-{}", pane.id, tf), std::string(tf), tf == pane.interval)
                      .on_click([send, id = pane.id, tf](const pui::ClickEvent&, pui::Window&, pui::App& app) {
                          send(UpdateConfig{id, config_patch("interval", tf)}, app);
                      }));
    }
    // True when the interval is one of those behind "More", whose button then carries that
    // interval as its label. An interval in neither list leaves every button plain and the label
    // at "More".
    const bool other = std::find(kOtherTimeframes.begin(), kOtherTimeframes.end(), pane.interval) != kOtherTimeframes.end();
    // Showing the current interval, "More" has the selected look already, open or not.
    auto more = timeframe_button(fmt::format("timeframe-more-{}", pane.id), other ? pane.interval : "More", other);
    // Applied only to the plain form, as this styling would otherwise be laid over the selected
    // look.
    if (!other) more = title_bar_menu_button(std::move(more), focused, c);
    row.child(std::move(more).dropdown_menu(pui::Corner::TopLeft, interval_menu(kOtherTimeframes, pane, send)));
    return row;
}

// The split button's popover: the Module Split grid, closed by a choice.
pui::AnyElement split_popover(const std::string& pane_id, Button trigger, std::shared_ptr<SplitHoverMap> states,
                              PaneEventSender send) {
    return pui::into_any_element(
        quenril::popover::Popover(fmt::format("layout-pop-{}", pane_id))
            .trigger(std::move(trigger))
            .anchor(pui::Corner::TopRight)
            .content([pane_id, states, send](quenril::popover::PopoverState&, pui::Window&,
                                             pui::Context<quenril::popover::PopoverState>& pcx) {
                // The handlers below keep a weak reference, so the popover's content does not keep
                // the popover itself alive. An update on one that is gone is ignored, which is why
                // the results are discarded.
                auto popover = pcx.weak_entity();
                return module_split(
                    pane_id, states,
                    {[popover](pui::App& app) { (void)popover.update(app, [](auto&, auto& cx) { cx.notify(); }); },
                     [popover, pane_id, send](std::uint32_t rows, std::uint32_t cols, pui::Window& window, pui::App& app) {
                         (void)popover.update(
                             app, [&](quenril::popover::PopoverState& state, auto& cx) { state.dismiss(window, cx); });
                         // Sent after the popover has been dismissed, so the split is requested
                         // with the popover already told to close.
                         send(SplitPaneMatrix{pane_id, rows, cols}, app);
                     }},
                    pcx);
            }));
}

// Drop zones over a body while a pane is dragged: the centre swaps, the bands split. The four
// 20 % corner squares belong to no zone, so a drop there changes nothing.
struct DropZone {
    std::string_view region;  // "" for the centre
    // The order is top before left, then width before height, and the table below is filled by
    // position. In a body of 500 by 300 px the "right" zone starts 60 px down and 400 px across
    // and measures 100 by 180 px.
    float top, left, width, height;  // fractions of the body
};
// The centre spans 0.2 to 0.8 both ways and each band fills the strip between it and one edge, so
// no two zones overlap and a drop has one meaning. A region name travels unchanged in the
// DropSplit event, so renaming one here affects whoever handles that event.
constexpr std::array<DropZone, 5> kDropZones{{
    {"", 0.2f, 0.2f, 0.6f, 0.6f},
    {"top", 0.0f, 0.2f, 0.6f, 0.2f},
    {"bottom", 0.8f, 0.2f, 0.6f, 0.2f},
    {"left", 0.2f, 0.0f, 0.2f, 0.6f},
    {"right", 0.2f, 0.8f, 0.2f, 0.6f},
}};
constexpr std::uint32_t kSwapHighlight = 0x4ADE8033;
constexpr std::uint32_t kSplitHighlight = 0x3B82F633;
// Shares its base colour with the swap highlight, because a drop on a title bar swaps the panes
// too.
constexpr std::uint32_t kTitleBarHighlight = 0x4ADE8055;

}  // namespace

// Runs for each render of a pane. The order inside matters: the drag check comes first, then the
// body, then the title bar.
pui::AnyElement PaneGridRenderer::render_pane(const data::PaneNode::Pane& node, float width, float height, pui::Window& window,
                                              pui::Context<PaneGridRenderer>& cx) {
    const auto& c = quenril::Theme::global(cx).colors;
    const PaneView pane = pane_view_of(node, width, height, timezone);

    auto wrapper = pui::div()
                       .id(fmt::format("pane-wrapper-{}", pane.id))
                       .w(pui::px(pane.content_width))
                       .max_w(pui::full())
                       .h(pui::full())
                       .flex_grow(0)
                       .flex_shrink(0)
                       .p(pui::px(kPanePadding));
    // The pane being dragged leaves a dashed placeholder of the same size, so its neighbours stay
    // where they are. Returning here also skips `render_body`, so the module is not drawn in the
    // grid while the drag preview may be showing it.
    if (*dragged_pane == pane.id) {
        return pui::into_any_element(std::move(wrapper).child(
            pui::div().size_full().border_2().border_dashed().border_color(c.border.opacity(0.5f)).bg(c.muted.opacity(0.2f))));
    }

    const bool focused = grid.read(cx).model.focused_pane() == pane.id;
    // Before the title bar, which reads the panel the body starts.
    auto module_body = render_body(pane, node, cx);
    const TitleColors colors = title_colors(c, focused);
    auto title_bar = pane_title_bar(pane, node, focused, colors, pane_event_sender(cx.weak_entity()), window, cx);
    auto body = pane_body(pane, std::move(module_body), cx);
    return pui::into_any_element(
        std::move(wrapper).child(pane_container(pane, colors, std::move(title_bar), std::move(body), cx)));
}

// The left part of the bar takes the width the buttons leave over. Its minimum width of zero lets
// it shrink below its content, so a long title is truncated and does not push the buttons out.
pui::Div PaneGridRenderer::pane_title(const PaneView& pane, bool focused, const TitleColors& colors, const PaneEventSender& send,
                                      pui::Window& window, pui::Context<PaneGridRenderer>& cx) {
    auto left = pui::div()
                    .flex()
                    .flex_row()
                    .items_center()
                    .gap(pui::px(6))
                    .flex_grow(1)
                    .flex_shrink(1)
                    .flex_basis(pui::px(0))
                    .min_w(pui::px(0))
                    .overflow_hidden();
    if (pane.market_bound) return std::move(left).child(market_title(pane, focused, colors, send, window, cx));
    return std::move(left).child(pui::div()
                                     .min_w(pui::px(0))
                                     .overflow_hidden()
                                     .whitespace_nowrap()
                                     .truncate()
                                     .text_size(pui::rems(0.875f))
                                     .font_weight(500)
                                     .child(pane_title_text(pane)));
}

// A market-bound pane's badge, kind label and, on a chart, the timeframes and the chart buttons.
// In a bar too narrow for all of them, each gives way whole, never cut: first the kind label and
// the chart buttons, then the badge; the timeframe, which nothing else in the pane shows, stays
// longest.
pui::FitStack PaneGridRenderer::market_title(const PaneView& pane, bool focused, const TitleColors& colors,
                                             const PaneEventSender& send, pui::Window& window,
                                             pui::Context<PaneGridRenderer>& cx) {
    // Lower values give way first. The order in which items are added sets their place in the bar
    // and is independent of this: a chart shows badge, timeframes and chart buttons from left to
    // right, yet the chart buttons go before the badge.
    enum Priority : int { KindLabel, ChartButtons, Badge, Timeframe };
    const auto& c = quenril::Theme::global(cx).colors;
    // Asked on each render of a market-bound pane, so a pane switched to another exchange requests
    // that exchange's symbols without further wiring. The renderer also works without a catalogue.
    if (catalogue) catalogue->ensure_symbols(pane.exchange, catalogue_token);
    // The stack places its items side by side as laid out, so the spacing before an item is its
    // own left padding: 6 px between groups.
    auto title = pui::fit_row().items_center().flex_grow(1).flex_shrink(1).flex_basis(pui::px(0)).min_w(pui::px(0));
    // Every market-bound kind but the chart ends in this branch, with a badge and perhaps a label.
    // The chart-only controls below are never built for them.
    if (pane.kind != "chart") {
        title.item(Badge, market_badge(pane.id, pane.exchange, pane.symbol));
        if (pane.kind_label) {
            title.item(KindLabel, pui::div().pl(pui::px(6)).child(pui::div()
                                                                  .id(fmt::format("kind-label-{}", pane.id))
                                                                  .pl(pui::px(4))
                                                                  .pr(pui::px(4))
                                                                  .pt(pui::px(1))
                                                                  .pb(pui::px(1))
                                                                  .bg(c.muted.opacity(0.5f))
                                                                  .border_1()
                                                                  .border_color(c.border.opacity(0.4f))
                                                                  .text_size(pui::px(10))
                                                                  .font_weight(700)
                                                                  .text_color(colors.text.opacity(0.85f))
                                                                  .child(*pane.kind_label)));
        }
        return title;
    }
    // The divider stands between the badge and the timeframes, so it goes with the badge.
    title.item(Badge, pui::div()
                          .flex()
                          .flex_row()
                          .items_center()
                          .child(market_badge(pane.id, pane.exchange, pane.symbol))
                          .child(pui::div().w(pui::px(1)).h(pui::px(14)).bg(c.border.opacity(0.6f)).ml(pui::px(8)).mr(
                              pui::px(2))));
    title.item(Timeframe, timeframe_control(pane, focused, colors, c, send).pl(pui::px(1)));
    // Looks up the chart panel that `render_body` has started earlier in the same render. Building
    // the title before the body would make this lookup run too early for a new chart pane.
    const ChartMenusInput menus{pane.id, cx.weak_entity(), chart_panel_for(pane.id, cx), pane.width, focused, colors.text};
    title.item(ChartButtons, pui::div().pl(pui::px(6)).child(render_chart_menus(menus, send, window, cx)));
    return title;
}

// The buttons form a stack of their own, apart from the title's. They are always built, for an
// empty pane as well.
pui::FitStack PaneGridRenderer::pane_buttons(const PaneView& pane, const data::PaneNode::Pane& node, bool focused,
                                        const TitleColors& colors, const PaneEventSender& send,
                                        pui::Context<PaneGridRenderer>& cx) {
    const auto& c = quenril::Theme::global(cx).colors;
    // Wraps an event in a click listener. The event is moved in and emitted by copy, so one button
    // can send it on every click.
    auto emit = [&cx](PaneGridEvent event) {
        return cx.listener([event = std::move(event)](PaneGridRenderer&, const pui::ClickEvent&, pui::Window&,
                                                      pui::Context<PaneGridRenderer>& cx) { cx.emit(event); });
    };
    // As in `market_title`, the lowest value is dropped first. Close therefore survives longest in
    // a narrow bar, and the split button disappears first.
    enum Priority : int { Split, Settings, Maximize, Close };
    // The icon shows what a click will do, while the event is the same toggle in both states.
    const bool maximized = grid.read(cx).model.maximized_pane() == pane.id;
    return pui::fit_row()
        .items_center()
        .justify_end()
        .gap(pui::px(2))
        .item(Split, split_popover(
            pane.id,
            title_bar_menu_button(header_button(fmt::format("split-btn-{}", pane.id), IconName::LayoutDashboard, colors.icon),
                                  focused, c),
            split_picker_states, send))
        .item(Settings,
              title_bar_menu_button(header_button(fmt::format("edit-btn-{}", pane.id), IconName::Settings, colors.icon), focused,
                                    c)
                  .group_list_popup(
                      pui::Corner::TopRight,
                      [send, catalogue = catalogue, live = std::weak_ptr<PanelMap>(panels),
                       input = PaneSettingsInput{pane.id, pane.kind, pane.zone, pane.exchange, pane.symbol, pane.chart_style,
                                                 pane_market_kind(catalogue.get(), node.data.config, pane.exchange, pane.symbol)}](
                          quenril::menu::PopupMenu menu, pui::Window&, pui::Context<quenril::menu::PopupMenu>& mcx) {
                          // The general entries come first and the module's own section is
                          // appended after them. The input was captured when the bar was rendered,
                          // but the registry and the panel records are read when the menu opens.
                          menu = build_pane_settings_menu(std::move(menu), input, catalogue.get(), send);
                          const auto* entry = pane_module_registry(mcx).for_type(body_type(input.module_type));
                          // A kind that is not registered, or has no section of its own, gets the
                          // general entries alone.
                          if (!entry || !entry->settings_section) return menu;
                          // The menu holds the panel map weakly, so an open or stored builder does
                          // not prolong the life of the panels. If the map is gone, `record` is a
                          // default iterator, which must not be compared or read; `held` tests
                          // `records` first for that reason.
                          const auto records = live.lock();
                          const auto record = records ? records->find(input.pane_id) : PanelMap::const_iterator();
                          // A record may belong to another module than the pane's type now names.
                          // It is passed on only when the kinds agree, so a settings section never
                          // receives a foreign panel; otherwise it gets null and must cope with
                          // that.
                          const bool held = records && record != records->end() && record->second.kind == entry->name;
                          return entry->settings_section(std::move(menu), held ? &record->second : nullptr, mcx);
                      }))
        .item(Maximize, header_button(fmt::format("maximize-btn-{}", pane.id),
                                      maximized ? IconName::Minimize : IconName::Maximize, colors.icon)
                            .on_click(emit(ToggleMaximize{pane.id})))
        .item(Close,
              header_button(fmt::format("close-{}", pane.id), IconName::Close, colors.icon).on_click(emit(ClosePane{pane.id})));
}

// Both the drag handle and a drop target. Its fixed height is the one `pane_view_of` subtracts
// from the body height, so the two must change together.
pui::Div PaneGridRenderer::pane_title_bar(const PaneView& pane, const data::PaneNode::Pane& node, bool focused,
                                          const TitleColors& colors, const PaneEventSender& send, pui::Window& window,
                                          pui::Context<PaneGridRenderer>& cx) {
    const auto& c = quenril::Theme::global(cx).colors;
    auto left = pane_title(pane, focused, colors, send, window, cx);
    auto right = pane_buttons(pane, node, focused, colors, send, cx);
    return pui::div()
        .id(fmt::format("titlebar-{}", pane.id))
        .h(pui::px(kPaneTitleBarHeight))
        .w(pui::full())
        .min_w(pui::full())
        .flex_grow(0)
        .flex_shrink(0)
        .flex()
        .flex_row()
        .items_center()
        .justify_between()
        .pl(pui::px(8))
        .pr(pui::px(8))
        .bg(colors.bar)
        .text_color(colors.text)
        .border_b()
        .border_color(c.border)
        .on_drag(PaneDragValue{pane.id},
                 [cell = dragged_pane, panels = panels, pane](const PaneDragValue& value, pui::Point<pui::Pixels>,
                                                              pui::Window& window, pui::App& app) {
                     // Built when a drag begins, from the PaneView copied at the last render. The
                     // fields are filled by position, so their order must match DragView.
                     DragView preview{{},
                                      pane.empty ? "Select Module" : pane.module_type,
                                      pane.exchange,
                                      pane.symbol,
                                      pane.interval,
                                      pane.zone,
                                      pane.width,
                                      pane.height,
                                      cell};
                     // A started panel supplies the preview's content: the module's own drag
                     // content where the registry has one, else the live view itself. A pane
                     // without a panel record leaves the content unset.
                     if (auto found = panels->find(pane.id); found != panels->end()) {
                         const auto* entry = pane_module_registry(app).named(found->second.kind);
                         preview.content = entry && entry->drag_content ? entry->drag_content(found->second) : found->second.view;
                     }
                     return start_pane_drag(value, std::move(preview), window, app);
                 })
        .drag_over<PaneDragValue>(pui::StyleRefinement{}.bg(pui::rgba(kTitleBarHighlight)))
        .on_drop<PaneDragValue>(cx.listener(
            [id = pane.id](PaneGridRenderer&, const PaneDragValue& dragged, pui::Window&, pui::Context<PaneGridRenderer>& cx) {
                // Dropping a pane on its own title bar is ignored, so no event asks to swap a pane
                // with itself.
                if (dragged.pane_id != id) cx.emit(PaneGridEvent{SwapPanes{dragged.pane_id, id}});
            }))
        .child(std::move(left))
        .child(std::move(right));
}

// Positioned relative, so that the absolutely placed drop zones measure their fractions against
// this body and not against an outer element.
pui::Div PaneGridRenderer::pane_body(const PaneView& pane, pui::AnyElement module_body, pui::Context<PaneGridRenderer>& cx) {
    auto body = pui::div()
                    .id(fmt::format("pane-body-{}", pane.id))
                    .flex_grow(1)
                    .flex_shrink(1)
                    .flex_basis(pui::px(0))
                    .w(pui::full())
                    .min_h(pui::px(0))
                    .relative()
                    .overflow_hidden()
                    .child(std::move(module_body));
    // The zones exist only during a drag; at other times they would lie over the module and catch
    // its mouse input. They are added after the module body so that they are on top of it. A drag
    // must cause a render for them to appear.
    if (dragged_pane->has_value()) {
        for (const auto& zone : kDropZones) {
            const bool swap = zone.region.empty();
            body.child(
                pui::div()
                    .id(fmt::format("drop-zone-{}-{}", pane.id, swap ? "center" : zone.region))
                    .absolute()
                    .top(pui::relative(zone.top))
                    .left(pui::relative(zone.left))
                    .w(pui::relative(zone.width))
                    .h(pui::relative(zone.height))
                    .drag_over<PaneDragValue>(pui::StyleRefinement{}.bg(pui::rgba(swap ? kSwapHighlight : kSplitHighlight)))
                    .on_drop<PaneDragValue>(cx.listener(
                        [id = pane.id, region = std::string(zone.region)](PaneGridRenderer&, const PaneDragValue& dragged,
                                                                          pui::Window&, pui::Context<PaneGridRenderer>& cx) {
                            if (dragged.pane_id == id) return;
                            // The two events name the panes in opposite order: SwapPanes takes the
                            // dragged pane first, DropSplit the target first and the dragged pane
                            // second.
                            if (region.empty()) cx.emit(PaneGridEvent{SwapPanes{dragged.pane_id, id}});
                            else cx.emit(PaneGridEvent{DropSplit{id, dragged.pane_id, region}});
                        })));
        }
    }
    return body;
}

// The visible frame, whose border shows the focus. It clips its children, so a module that draws
// too large stays inside the pane.
pui::Div PaneGridRenderer::pane_container(const PaneView& pane, const TitleColors& colors, pui::Div title_bar, pui::Div body,
                                          pui::Context<PaneGridRenderer>& cx) {
    const auto& c = quenril::Theme::global(cx).colors;
    // The press listener sits on the container, so a left press that reaches it from the title bar
    // or the body focuses the pane. It emits on every such press, even when the pane has the focus
    // already.
    return pui::div()
        .id(fmt::format("pane-container-{}", pane.id))
        .flex()
        .flex_col()
        .w(pui::px(pane.content_width))
        .h(pui::full())
        .max_w(pui::full())
        .min_w(pui::px(0))
        .flex_grow(0)
        .flex_shrink(0)
        .bg(c.background)
        .text_color(c.foreground)
        .border_2()
        .border_color(colors.border)
        .overflow_hidden()
        .on_mouse_down(pui::MouseButton::Left,
                       cx.listener([id = pane.id](PaneGridRenderer&, const pui::MouseDownEvent&, pui::Window&,
                                                  pui::Context<PaneGridRenderer>& cx) { cx.emit(PaneGridEvent{FocusPane{id}}); }))
        .child(std::move(title_bar))
        .child(std::move(body));
}

}  // namespace orvane::ui
