// How the alerts pane is drawn: header, tabs, counters, the body (signed-out card, loading view,
// error view, alerts list or trigger history, or the editor) and the footer with the sync badge.
// Both lists build only the rows in view.
#include "src/components/ui/alerts_panel/alerts_panel.hpp"

#include "platform/ui/window.hpp"
#include "quenril/src/button/button.hpp"
#include "quenril/src/spinner.hpp"
#include "quenril/src/theme/theme.hpp"
#include "quenril/src/tooltip.hpp"
#include "src/components/ui/alerts_panel/alert_row_texts.hpp"
#include "src/components/ui/alerts_panel/condition_style.hpp"
#include "src/components/ui/alerts_panel/painted_line.hpp"
#include "src/data/alerts/alert_conditions.hpp"
#include "src/data/alerts/alert_display.hpp"

#include <fmt/format.h>

#include <array>
#include <memory>
#include <optional>

namespace orvane::components::ui::alerts_panel {

namespace pui = platform::ui;
using data::Alert;
using data::AlertLog;
using pui::px;
using pui::rems;
using quenril::ButtonVariant;
using quenril::ComponentSize;
using quenril::Icon;

namespace {

// Height of an alert row, used twice: as the row element's own height and as the size the virtual
// list is given through sizes_for. The two must stay equal, or rows would be drawn at offsets that
// do not match their height. The loading placeholders repeat the 46 as a literal, so they have to
// be changed with it.
constexpr float kAlertRowHeight = 46;
constexpr float kHistoryRowHeight = 40;

Icon icon_at(const char* path) { return Icon::blank().with_path(path); }

// A click that runs `f(panel, window, cx)` while the panel lives.
template <typename F>
auto panel_click(pui::WeakEntity<AlertsPanel> panel, F f) {
    // The closure holds a weak handle, so a button cannot keep the panel alive, and a click
    // arriving after the panel is gone does nothing: the failed update's result is dropped. While
    // the panel lives, the action runs inside its update and gets the panel's own context, from
    // which it can emit events.
    return [panel, f](const pui::ClickEvent&, pui::Window& w, pui::App& app) mutable {
        (void)panel.update(app, [&](AlertsPanel& p, pui::Context<AlertsPanel>& cx) { f(p, w, cx); });
    };
}

quenril::Button icon_button(std::string id, Icon icon, std::string tooltip, float side) {
    return quenril::Button(std::move(id))
        .variant(ButtonVariant::Kind::Ghost)
        .size(ComponentSize::xsmall())
        .icon(std::move(icon))
        .tooltip(std::move(tooltip))
        .w(px(side))
        .h(px(side));
}

// A row's action: a box of 20 px drawn like a ghost button, whose icon the row paints (every
// visible row carries three of them on every frame).
pui::Div row_action(std::string id, std::string tooltip, const quenril::ThemeColor& c) {
    // The box has no icon child; AlertRowPaint::paint draws the icon from its own arithmetic,
    // without reading where this box was laid out. The side of 20 must therefore equal
    // AlertRowPaint::kButton, or icons and click areas drift apart. The tooltip text is kept in
    // the closure and a new Tooltip is built each time it is asked for.
    return std::move(
        pui::div()
            .id(std::move(id))
            .size(px(20))
            .flex_none()
            .rounded(px(4))
            .cursor(pui::CursorStyle::PointingHand)
            .hover(pui::StyleRefinement{}.bg(c.secondary_hover))
            .tooltip([text = std::move(tooltip)](pui::Window&, pui::App& app) { return quenril::Tooltip(text).into_view(app); }));
}

// The Icon is a temporary that is gone when this returns, so the view must point at text that
// outlives it. AlertRowPaint::icons keeps such views until the row is painted.
std::string_view icon_path(quenril::IconName name) {
    // The named icons' paths are constant texts.
    return Icon::from_name(name).path();
}

// The alert a row's button acts on, looked up when it is pressed: the rows are rebuilt every frame,
// so capturing the id spares copying each visible alert into its buttons.
const Alert* find_alert(const std::vector<Alert>& alerts, std::string_view id) {
    // A linear scan that returns the first match. The pointer leads into the vector and is good
    // only until the list changes; the row buttons pass *a to toggle_alert and open_alert, which
    // take the alert by value and so work on their own copy.
    for (const Alert& a : alerts)
        if (a.id == id) return &a;
    // A sync may have removed the alert between the frame that drew the button and the press, so
    // callers must test for null; the buttons then do nothing.
    return nullptr;
}

pui::Div dot(float size, pui::Hsla color) { return std::move(pui::div().size(px(size)).flex_none().rounded_full().bg(color)); }

// Two counts that always add up to the length of the list: whatever is not live is counted as
// paused.
struct Counts {
    std::size_t live = 0, paused = 0;
};
Counts count_alerts(const std::vector<Alert>& alerts, std::int64_t now_ms) {
    Counts counts;
    for (const Alert& a : alerts) counts.live += alert_state(a, now_ms) == AlertState::Live;
    // Expired alerts fall in here too. With 5 alerts of which 3 are live, 1 is paused and 1 has
    // expired, live is 3 and paused is 2. The subtraction cannot wrap, since live counts elements
    // of the same vector.
    counts.paused = alerts.size() - counts.live;
    return counts;
}

pui::Hsla state_color(AlertState state, const quenril::ThemeColor& c) {
    switch (state) {
        case AlertState::Live: return c.bullish;
        case AlertState::Paused: return c.muted_foreground;
        case AlertState::Expired: return c.warning;
    }
    // Reached only by a value outside the three enumerators. The switch has no default, so a
    // compiler that checks enum switches can point out a state added later.
    return c.muted_foreground;
}

// Draws one tab of the pair. The choice is a single bool, the panel's show_history: each tab
// passes the value it stands for as own_value, which is both compared to find the selected tab and
// handed to select_tab on a click.
pui::AnyElement render_panel_tab(bool selected_value, const char* id, const char* label, std::size_t count, bool own_value,
                                 pui::WeakEntity<AlertsPanel> panel, const quenril::ThemeColor& c) {
    // With show_history false, the tab whose own_value is false (Alerts) is the selected one; with
    // true it is History. Exactly one of the two is selected at a time. An unselected tab keeps
    // its 2 px border in a transparent colour, so its label does not move when the selection
    // changes.
    const bool selected = selected_value == own_value;
    auto tab =
        pui::div()
            .id(id)
            .h_full()
            .flex()
            .flex_row()
            .items_center()
            .gap(px(4))
            .border_b(px(2))
            .border_color(selected ? c.primary : pui::Hsla{0, 0, 0, 0})
            .cursor(pui::CursorStyle::PointingHand)
            .on_click(panel_click(panel, [own_value](AlertsPanel& p, pui::Window&, auto& cx) { p.select_tab(own_value, cx); }))
            .child(pui::div()
                       .text_size(px(10))
                       .font_weight(selected ? 600 : 500)
                       .text_color(selected ? c.foreground : c.muted_foreground)
                       .child(label));
    // A zero count is left out here, while the chips of render_stat_chip do show a zero.
    if (count != 0)
        tab.child(pui::div()
                      .text_size(px(9))
                      .font_weight(500)
                      .text_color(selected ? c.primary : c.muted_foreground.opacity(0.7f))
                      .child(fmt::format("{}", count)));
    return pui::into_any_element(std::move(tab));
}

pui::AnyElement render_stat_chip(const char* label, std::size_t count, pui::Hsla color, const quenril::ThemeColor& c) {
    return pui::into_any_element(
        pui::div()
            .flex()
            .flex_row()
            .items_center()
            .gap(px(4))
            .child(dot(5, color))
            .child(pui::div().text_size(px(9)).font_weight(700).text_color(color).child(fmt::format("{}", count)))
            .child(pui::div().text_size(px(8)).font_weight(500).text_color(c.muted_foreground).child(label)));
}

// A centred icon, title and text, shared by the empty alerts list and the empty history. The
// optional pair is the button's label first and its element id second; both are plain text
// pointers, so swapping them would compile.
pui::AnyElement render_empty_state(const char* icon, const char* title, const char* text,
                                   std::optional<std::pair<const char*, const char*>> button, pui::WeakEntity<AlertsPanel> panel,
                                   const quenril::ThemeColor& c) {
    auto view =
        pui::div()
            .size_full()
            .flex()
            .flex_col()
            .items_center()
            .justify_center()
            .gap(px(8))
            .p_x(px(20))
            .text_center()
            .child(pui::div()
                       .size(px(44))
                       .rounded(px(10))
                       .border_1()
                       .border_color(c.border.opacity(0.8f))
                       .bg(c.sidebar_accent.opacity(0.25f))
                       .flex()
                       .items_center()
                       .justify_center()
                       .child(icon_at(icon).with_text_color(c.muted_foreground.opacity(0.7f)).with_size(ComponentSize::px(20))))
            .child(pui::div().text_size(px(11)).font_weight(600).text_color(c.foreground).child(title))
            .child(pui::div().text_size(px(10)).text_color(c.muted_foreground).child(text));
    // Without a pair no button is drawn. Whatever its label says, the button opens a new alert, so
    // another action would need a further parameter.
    if (button)
        view.child(quenril::Button(button->second)
                       .outline()
                       .size(ComponentSize::xsmall())
                       .label(button->first)
                       .on_click(panel_click(panel, [](AlertsPanel& p, pui::Window& w, auto& cx) { p.open_new_alert(w, cx); })));
    return pui::into_any_element(std::move(view));
}

pui::AnyElement render_placeholder_row(pui::Hsla line, pui::Hsla bar) {
    return pui::into_any_element(pui::div()
                                     .w_full()
                                     .h(px(46))
                                     .p_x(px(10))
                                     .flex()
                                     .flex_row()
                                     .gap(px(8))
                                     .items_center()
                                     .border_b(px(1))
                                     .border_color(line.opacity(0.25f))
                                     .child(pui::div().w(px(2)).h_full().bg(bar.opacity(0.2f)))
                                     .child(pui::div()
                                                .flex_1()
                                                .flex()
                                                .flex_col()
                                                .gap(px(5))
                                                .child(pui::div().w(px(80)).h(px(8)).bg(bar.opacity(0.2f)))
                                                .child(pui::div().w(px(130)).h(px(6)).bg(bar.opacity(0.12f)))));
}

// The texts of a condition shared by alert and history rows.
struct RowLook {
    // The style carries the glyph and the colour that the bar, badge and price text use. The
    // strings are owned here because the rows are painted later, when the alert or log they came
    // from may no longer be at hand.
    ConditionStyle style;
    // The quote may be empty; both row painters then leave its text out of the line.
    std::string base, quote, price;
};
// Builds the shared look from the raw condition, symbol and price. The two halves of the symbol
// are structured bindings, which are not moved from implicitly, hence the explicit moves into the
// result.
RowLook row_look(std::string_view condition, std::string_view symbol, double price, const quenril::Theme& theme) {
    auto [base, quote] = data::split_display_symbol(symbol);
    return {condition_style(condition, theme), std::move(base), std::move(quote), alert_price_text(price)};
}

// What an alert row paints itself: the condition bar, then the symbol, condition and target over
// the exchange and state, and the icons of its buttons. The buttons are boxes placed over the
// right end of the second line, for which that line keeps room; their icons are painted after
// them, over their hover backgrounds.
struct AlertRowPaint {
    // render_alert_row fills these fields by position, so their order here is part of that code; a
    // field inserted in the middle shifts the values after it.
    RowLook look;
    std::string exchange;
    // A view, not a copy: the text behind it has to stay valid until the row has been painted.
    std::string_view state_text;
    pui::Hsla bar_color, state_color;
    bool live = false, every_time = false, pending_delete = false;
    // Borrowed from the global theme and read again at paint time, so the theme object must
    // outlive the frame's elements.
    const quenril::Theme* theme = nullptr;
    std::shared_ptr<FontMetricsMemo> fonts;
    // The buttons' icons, left to right, and the top of the buttons in the row.
    std::array<std::pair<std::string_view, pui::Hsla>, 3> icons{};
    // How many slots of the icon array are in use: 2 while the row asks about deletion, otherwise
    // 3. The loop in paint counts from this, not from the array's size, to find each icon's place
    // from the right.
    std::size_t icon_count = 0;
    // Measured from the top of the row's content. The button boxes and the painted icons both use
    // this one value, which is what keeps them on top of each other.
    float buttons_top = 0;

    // The button strip is laid out from these numbers in three places: the room kept in
    // second_line, the boxes built by render_alert_row and the icon positions in paint. Three
    // buttons take 3 * 20 + 2 * 2 = 64 px.
    static constexpr float kBarWidth = 2, kBarGap = 8, kLineGap = 3, kButton = 20, kButtonGap = 2, kIcon = 12;
    // The buttons show faded until the pointer is over the row.
    static constexpr float kIdleButtons = 0.55f;

    // Built afresh each time, once to be measured by buttons_top_in and once to be drawn by paint.
    // Both must get the same line, since the buttons are placed by the heights measured here.
    PaintedLine first_line(pui::Window& window) const {
        const auto& c = theme->colors;
        PaintedLine line(window, *fonts, 4, PaintedLine::Align::Baseline);
        line.text(look.base, {12, 600, c.foreground}, 96);
        if (!look.quote.empty()) line.text(look.quote, {9, 0, c.muted_foreground});
        line.text(look.style.glyph, {10, 700, look.style.color})
            .space()
            .text(look.price, {11, 500, look.style.color, &theme->mono_font_family}, 92);
        return line;
    }
    // The exchange and state, then the room kept for the buttons. The room is added last, behind
    // the space, because the buttons sit at the right end of the row. What is added depends on
    // live, every_time and pending_delete, and each of these is therefore a bit of the shape in
    // render_alert_row.
    PaintedLine second_line(pui::Window& window) const {
        const auto& c = theme->colors;
        PaintedLine line(window, *fonts, 6, PaintedLine::Align::Center);
        line.text(exchange, {9, 0, c.muted_foreground.opacity(0.8f)}, 64);
        if (live) line.dot(4, state_color).gap(3);
        line.text(state_text, {9, 500, state_color});
        if (every_time) line.text("↻", {9, 0, c.info});
        // While deletion is being asked, the room is the width of the word plus two buttons, each
        // with a gap before it: the text width + 2 * (20 + 2) = text width + 44. Otherwise it is
        // 64. The text and its size and weight must match the "DELETE?" label that
        // render_alert_row builds as an element, or the kept room would not fit it.
        const float buttons = pending_delete ? line.text_width("DELETE?", {9, 600, c.danger}) + 2 * (kButton + kButtonGap)
                                             : 3 * kButton + 2 * kButtonGap;
        line.space().room(buttons, kButton);
        return line;
    }
    // Where the buttons go in a row whose content is `height` tall: centred on the second line.
    float buttons_top_in(pui::Window& window, float height) const {
        // The two lines and their gap are centred as one block, and the button is then centred on
        // the second line. With lines of 15 and 20 px in a height of 45, the block is 38 tall and
        // starts at 3.5, the second line starts at 3.5 + 15 + 3 = 21.5, and the button, as tall as
        // that line, has its top at 21.5 as well.
        const float first = first_line(window).height(), second = second_line(window).height();
        return (height - (first + kLineGap + second)) / 2.0f + first + kLineGap + (second - kButton) / 2.0f;
    }
    // Draws the bar, the two lines and then the icons. Positions are worked out from the bounds
    // alone; the vertical centring repeats that of buttons_top_in, so the bounds must have the
    // height that was passed there for the icons to line up with the text.
    void paint(pui::Bounds<pui::Pixels> bounds, pui::Window& window, bool row_hovered) {
        window.paint_quad(pui::Quad{{bounds.origin, {px(kBarWidth), bounds.size.height}},
                                    {},
                                    bar_color,
                                    pui::transparent(),
                                    {},
                                    pui::BorderStyle::Solid,
                                    {}});
        PaintedLine first = first_line(window), second = second_line(window);
        // The text starts after the bar and its gap, 2 + 8 = 10 px in, and its width is reduced by
        // the same 10 so that the line still ends at the right edge of the content.
        const float x = bounds.origin.x.value + kBarWidth + kBarGap, width = bounds.size.width.value - kBarWidth - kBarGap;
        const float first_height = first.height(), height = first_height + kLineGap + second.height();
        const float y = bounds.origin.y.value + (bounds.size.height.value - height) / 2.0f;
        first.paint({px(x), px(y)}, width);
        second.paint({px(x), px(y + first_height + kLineGap)}, width);

        // The buttons end at the right of the content, each icon centred in its button.
        std::optional<float> faded;
        // An empty value leaves the opacity alone. A row asking about deletion is never faded, so
        // that the question stands out even when the pointer is elsewhere.
        if (!pending_delete && !row_hovered) faded = kIdleButtons;
        // The scope has to be a named local: the fade lasts as long as this object, which covers
        // the icon loop up to the end of the function. It is opened after the lines are painted,
        // so the texts keep their full strength.
        pui::Window::OpacityScope opacity(window, faded);
        const float right = bounds.origin.x.value + bounds.size.width.value, inset = (kButton - kIcon) / 2.0f;
        for (std::size_t k = 0; k < icon_count; ++k) {
            // Counts the buttons from this one to the right edge, itself included. With the right
            // edge at 300 and three icons, the boxes start at 300 - 60 - 4 = 236, 300 - 40 - 2 =
            // 258 and 300 - 20 - 0 = 280; the inset of (20 - 12) / 2 = 4 puts the icons at 240,
            // 262 and 284.
            const float behind = static_cast<float>(icon_count - k);
            const float left = right - behind * kButton - (behind - 1) * kButtonGap;
            const pui::Point<pui::Pixels> at{px(left + inset), bounds.origin.y + px(buttons_top + inset)};
            window.paint_svg(
                pui::SvgPrimitive{{at, {px(kIcon), px(kIcon)}}, std::string(icons[k].first), icons[k].second, {}, {}});
        }
    }
};

// The one name that ties three things together: the row's group, the group_hover style of its
// buttons and the painter's is_group_hovered query. If one used another name, the boxes and the
// icons would no longer brighten together.
const std::string kAlertRowGroup = "alert-row";

// The painted part of an alert row, filling its content box. It reads, as it is laid out, whether
// the pointer is over the row, as the row's hover styles do.
class AlertRowPainter final : public pui::Element, public pui::StyleMethods<AlertRowPainter> {
public:
    explicit AlertRowPainter(AlertRowPaint paint) : paint_(std::move(paint)) {}
    // Gives StyleMethods the style to write to; this is how flex_1 and h_full, chained on in
    // render_alert_row, reach request_layout.
    pui::Style& style() { return style_; }

    pui::LayoutId request_layout(pui::Window& window, pui::App&) override {
        row_hovered_ = window.is_group_hovered(kAlertRowGroup);
        // No children are handed over, so the size comes from the style alone. Without the flex_1
        // and h_full set by the row, the element would have no content to take a size from.
        return window.request_layout(style_, {});
    }
    void paint(pui::Bounds<pui::Pixels> bounds, pui::Window& window, pui::App&) override {
        paint_.paint(bounds, window, row_hovered_);
    }

private:
    AlertRowPaint paint_;
    pui::Style style_;
    // Written while the element is laid out and read when it is painted, so layout has to come
    // first in each frame.
    bool row_hovered_ = false;
};

// What the alert rows built for one frame share: their fonts' metrics, and where the buttons go in
// each shape of row (with or without a quote, live, repeating, asking to delete).
struct AlertRowsFrame {
    // Shared ownership is needed: the frame object is a local of the callback that builds the
    // rows, while the painters use the metrics later, when that callback has returned.
    std::shared_ptr<FontMetricsMemo> fonts = std::make_shared<FontMetricsMemo>();
    // One slot for each combination of four yes/no traits, 2 to the power of 4 = 16, empty until
    // the first row of that shape is measured. The array lives for one build of the rows only, so
    // a changed font or theme is measured anew.
    std::array<std::optional<float>, 16> buttons_top;
};

// Builds one alert row from two layers: real elements for the clickable buttons, and an
// AlertRowPainter that draws the texts and icons. Everything needed later is copied into the paint
// data or captured as the id, so the row does not hold on to the alert itself.
pui::AnyElement render_alert_row(const Alert& alert, const std::optional<std::string>& pending_delete_id, std::int64_t now_ms,
                                 pui::WeakEntity<AlertsPanel> panel, const quenril::Theme& theme, pui::Window& window,
                                 AlertRowsFrame& frame) {
    const auto& c = theme.colors;
    const AlertState state = alert_state(alert, now_ms);
    const std::string& id = alert.id;
    // The bar's colour is left blank here and set just below, because it is derived from the look
    // that this same initialiser creates. An empty pending_delete_id compares unequal to every id,
    // so no row asks about deletion then.
    AlertRowPaint paint{row_look(data::counting_condition(alert), alert.symbol, alert.price, theme),
                        alert.exchange,
                        alert_state_text(state),
                        {},
                        state_color(state, c),
                        state == AlertState::Live,
                        alert.triggerMode == "every_time",
                        pending_delete_id == id,
                        &theme,
                        frame.fonts};
    paint.bar_color = state == AlertState::Live ? paint.look.style.color : paint.look.style.color.opacity(0.35f);

    // Packs the traits that can change a line's height into a number from 0 to 15. A live,
    // repeating alert with a quote and no deletion pending gives 0 + 2 + 4 + 0 = 6. Paused and
    // expired share a shape, as they differ only in text and colour. A new trait that adds or
    // removes something on either line needs a bit of its own, and a larger array.
    const std::size_t shape = std::size_t{paint.look.quote.empty()} | std::size_t{paint.live} << 1 |
                              std::size_t{paint.every_time} << 2 | std::size_t{paint.pending_delete} << 3;
    // Only the first row of a shape pays for measuring; the others reuse its result. One pixel is
    // taken off the row height for the bottom border, which leaves the 45 px in which the painter
    // centres its lines.
    if (!frame.buttons_top[shape]) frame.buttons_top[shape] = paint.buttons_top_in(window, kAlertRowHeight - 1);
    paint.buttons_top = *frame.buttons_top[shape];

    // Placed out of the flow, so the strip takes no width from the painter beside it. The 8 px
    // from the right equals the row's right padding, which is where the painter's bounds end and
    // from where it counts its icons; the two have to change together.
    auto buttons = pui::div()
                       .absolute()
                       .right(px(8))
                       .top(px(paint.buttons_top))
                       .flex()
                       .flex_row()
                       .items_center()
                       .gap(px(AlertRowPaint::kButtonGap));
    if (paint.pending_delete) {
        // Listed in the order in which the buttons are added below, since paint matches icon to
        // box by position only. The third slot stays empty and is never drawn, because icon_count
        // is 2.
        paint.icons = {
            {{icon_path(quenril::IconName::Check), c.danger}, {icon_path(quenril::IconName::Close), c.muted_foreground}}};
        paint.icon_count = 2;
        // Confirming passes the id of this row, while cancelling needs none: the panel keeps a
        // single pending id, so there is just one question to withdraw.
        buttons.child(pui::div().text_size(px(9)).font_weight(600).text_color(c.danger).child("DELETE?"))
            .child(row_action("confirm-delete-" + id, "Confirm delete", c)
                       .on_click(panel_click(panel, [id](AlertsPanel& p, pui::Window&, auto& cx) { p.confirm_delete(id, cx); })))
            .child(row_action("cancel-delete-" + id, "Cancel", c)
                       .on_click(panel_click(panel, [](AlertsPanel& p, pui::Window&, auto& cx) { p.keep_alert(cx); })));
    } else {
        // The first icon follows the enabled flag and not the displayed state, so an expired alert
        // that is still enabled offers the pause button. The tooltip below reads the same flag.
        paint.icons = {{{alert.enabled ? "icons/pause.svg" : "icons/play.svg", c.muted_foreground},
                        {"icons/pencil.svg", c.muted_foreground},
                        {icon_path(quenril::IconName::Delete), c.muted_foreground}}};
        paint.icon_count = 3;
        // This fade covers the boxes only. The icons are painted separately and are faded by paint
        // on the same hover test, so both places use kIdleButtons.
        buttons.opacity(AlertRowPaint::kIdleButtons)
            .group_hover(kAlertRowGroup, pui::StyleRefinement{}.opacity(1.0f))
            .child(row_action("toggle-" + id, alert.enabled ? "Pause alert" : "Resume alert", c)
                       .on_click(panel_click(panel,
                                             [id](AlertsPanel& p, pui::Window&, auto& cx) {
                                                 // The alert is looked up as it is now, so a change
                                                 // that arrived after the row was drawn is the one
                                                 // acted on.
                                                 if (const Alert* a = find_alert(p.alerts, id)) p.toggle_alert(*a, cx);
                                             })))
            .child(row_action("edit-" + id, "Edit alert", c)
                       .on_click(panel_click(panel,
                                             [id](AlertsPanel& p, pui::Window& w, auto& cx) {
                                                 if (const Alert* a = find_alert(p.alerts, id)) p.open_alert(*a, w, cx);
                                             })))
            .child(row_action("delete-" + id, "Delete alert", c)
                       .on_click(panel_click(panel, [id](AlertsPanel& p, pui::Window&, auto& cx) { p.ask_delete(id, cx); })));
    }

    // The id is made from the alert's id and not its index, so it stays with the alert when the
    // list is reordered. The buttons are added before the painter, which lets the icons be drawn
    // over the buttons' backgrounds. The paint data is moved out last, after the buttons have read
    // their position from it.
    return pui::into_any_element(pui::div()
                                     .id("alert-row-" + id)
                                     .group(kAlertRowGroup)
                                     .w_full()
                                     .h(px(kAlertRowHeight))
                                     .flex()
                                     .flex_row()
                                     .items_center()
                                     .pl(px(10))
                                     .pr(px(8))
                                     .border_b(px(1))
                                     .border_color(c.border.opacity(0.35f))
                                     .hover(pui::StyleRefinement{}.bg(c.list_hover))
                                     .child(std::move(buttons))
                                     .child(AlertRowPainter(std::move(paint)).flex_1().h_full()));
}

// What a history row paints itself: the condition badge, then the symbol, condition and price over
// the exchange and the firing's time.
struct HistoryRowPaint {
    // Like AlertRowPaint, filled by position in render_history_row. It has no hover or button
    // state, so painting changes nothing in it.
    RowLook look;
    std::string exchange, time;
    const quenril::Theme* theme = nullptr;
    std::shared_ptr<FontMetricsMemo> fonts;

    static constexpr float kBadge = 18, kBadgeGap = 8, kLineGap = 1;

    // Draws the badge at the left and the two lines beside it, each centred in the height by
    // itself. It is const because the canvas callback that owns this object is not mutable.
    void paint(pui::Bounds<pui::Pixels> bounds, pui::Window& window) const {
        const auto& c = theme->colors;
        const float left = bounds.origin.x.value, top = bounds.origin.y.value, height = bounds.size.height.value;
        const float badge_y = top + (height - kBadge) / 2.0f;
        const pui::Pixels r = px(kBadge / 2.0f);
        // A square with a corner radius of half its side, 18 / 2 = 9, which makes it a circle.
        window.paint_quad(pui::Quad{{{px(left), px(badge_y)}, {px(kBadge), px(kBadge)}},
                                    {},
                                    look.style.color.opacity(0.12f),
                                    pui::transparent(),
                                    {},
                                    pui::BorderStyle::Solid,
                                    {r, r, r, r}});
        PaintedLine glyph(window, *fonts, 0, PaintedLine::Align::Center);
        glyph.text(look.style.glyph, {9, 700, look.style.color});
        const float glyph_width = glyph.natural_width();
        // Centres the glyph in the badge by its measured size: one that is 8 px wide and 12 tall
        // is moved in by (18 - 8) / 2 = 5 and down by (18 - 12) / 2 = 3. Its own natural width is
        // passed as the width available, so it is given exactly what it needs.
        glyph.paint({px(left + (kBadge - glyph_width) / 2.0f), px(badge_y + (kBadge - glyph.height()) / 2.0f)}, glyph_width);

        PaintedLine first(window, *fonts, 3, PaintedLine::Align::Baseline);
        first.text(look.base, {11, 600, c.foreground}, 90);
        if (!look.quote.empty()) first.text(look.quote, {9, 0, c.muted_foreground});
        first.text(look.style.glyph, {9, 0, look.style.color})
            .text(look.price, {11, 0, look.style.color, &theme->mono_font_family}, 86);
        PaintedLine second(window, *fonts, 4, PaintedLine::Align::Center);
        second.text(exchange, {9, 0, c.muted_foreground.opacity(0.8f)}, 72)
            .text("·", {9, 0, c.muted_foreground.opacity(0.5f)})
            .text(time, {9, 0, c.muted_foreground.opacity(0.5f)});
        // The lines begin 18 + 8 = 26 px from the left, and their width is less by the same
        // amount.
        const float x = left + kBadge + kBadgeGap, width = bounds.size.width.value - kBadge - kBadgeGap;
        const float lines = first.height() + kLineGap + second.height();
        const float y = top + (height - lines) / 2.0f;
        first.paint({px(x), px(y)}, width);
        second.paint({px(x), px(y + first.height() + kLineGap)}, width);
    }
};

// The texts are painted in one canvas, while the age at the right is an ordinary element that
// takes its own width first and leaves the rest to the canvas.
pui::AnyElement render_history_row(const AlertLog& log, std::int64_t now_ms, const quenril::Theme& theme,
                                   std::shared_ptr<FontMetricsMemo> fonts) {
    const auto& c = theme.colors;
    HistoryRowPaint paint{row_look(data::counting_condition(log), log.symbol, log.price, theme), log.exchange,
                          trigger_time_text(log.triggered_at), &theme, std::move(fonts)};
    return pui::into_any_element(
        pui::div()
            .id("history-row-" + log.id)
            .w_full()
            .h(px(kHistoryRowHeight))
            .flex()
            .flex_row()
            .items_center()
            .gap(px(8))
            .p_x(px(10))
            .p_y(px(6))
            .border_b(px(1))
            .border_color(c.border.opacity(0.25f))
            .hover(pui::StyleRefinement{}.bg(c.list_hover))
            .child(pui::canvas([](pui::Bounds<pui::Pixels>, pui::Window&, pui::App&) {},
                               [paint = std::move(paint)](pui::Bounds<pui::Pixels> bounds, pui::Window& w, pui::App&) {
                                   // Runs at paint time, after render_history_row has returned.
                                   // The paint data was moved into the closure for that reason,
                                   // and the log entry is not referred to here. The canvas's first
                                   // callback is empty, as there is nothing to prepare before
                                   // painting.
                                   paint.paint(bounds, w);
                               })
                       .flex_1()
                       .h_full())
            .child(pui::div()
                       .id("age")
                       .text_size(px(9))
                       .text_color(c.muted_foreground.opacity(0.6f))
                       .child(trigger_age_text(log.triggered_at, now_ms))));
}

// Returns the cached sizes as long as the number of rows is the same: 12 rows replaced by 12
// others keep the vector, a 13th makes a new one. The height is not compared, so a cache must be
// used with one row height only, which is why each list has its own. A remake replaces the pointer
// and leaves the old vector untouched for anyone still holding it.
quenril::ItemSizes sizes_for(quenril::ItemSizes& cache, std::size_t count, float height) {
    if (!cache || cache->size() != count)
        cache = std::make_shared<const std::vector<pui::Size<pui::Pixels>>>(count, pui::Size<pui::Pixels>{px(0), px(height)});
    return cache;
}

}  // namespace

// Builds the whole pane for one frame: header, tabs and counters when signed in, the editor or the
// body, and the footer.
pui::AnyElement AlertsPanel::render(pui::Window& window, pui::Context<AlertsPanel>& cx) {
    // This call and the next need the window, which the handlers of the jobs' results are not
    // given. Such work therefore waits for the next frame and is done here, before anything is
    // drawn from the panel's state.
    sync_symbol_options(window, cx);
    announce_triggers(window, cx.app());
    const auto& c = quenril::Theme::global(cx).colors;
    const bool in = signed_in();
    // Counted on each frame against the current time, so an alert that expires leaves the live
    // count at the next drawing, without waiting for a sync.
    const Counts counts = count_alerts(alerts, cx.app().wall_clock_ms());
    const auto weak = cx.weak_entity();

    auto title = pui::div().flex().flex_row().items_center().gap(px(6)).child(
        pui::div().text_size(px(10)).font_weight(700).text_color(c.muted_foreground).child("SIGNAL DESK"));
    // No badge is shown for zero live alerts, nor for a signed-out trader, even if alerts are
    // still in the list.
    if (in && counts.live >= 1)
        title.child(
            pui::div()
                .id("alerts-live-count")
                .flex()
                .flex_row()
                .items_center()
                .gap(px(3))
                .child(dot(5, c.bullish))
                .child(pui::div().text_size(px(9)).font_weight(500).text_color(c.bullish).child(fmt::format("{}", counts.live))));
    auto header =
        pui::div()
            .w_full()
            .h(px(32))
            .flex_none()
            .p_x(px(12))
            .flex()
            .flex_row()
            .items_center()
            .justify_between()
            .border_b(px(1))
            .border_color(c.border.opacity(0.5f))
            .child(std::move(title))
            .child(pui::div()
                       .flex()
                       .flex_row()
                       .items_center()
                       .gap(px(2))
                       .child(icon_button("alerts-new", Icon::from_name(quenril::IconName::Plus), "New alert", 22)
                                  .disabled(!in || saving)
                                  .on_click(panel_click(
                                      weak, [](AlertsPanel& p, pui::Window& w, auto& pcx) { p.open_new_alert(w, pcx); })))
                       .child(icon_button("alerts-refresh", icon_at("icons/refresh-cw.svg"), "Refresh alerts", 22)
                                  .disabled(!in || loading || saving)
                                  .on_click(panel_click(weak, [](AlertsPanel& p, pui::Window&, auto& pcx) { p.refresh(pcx); }))));

    auto root = pui::div()
                    .id("alerts-panel")
                    .size_full()
                    .flex()
                    .flex_col()
                    .bg(c.sidebar)
                    .text_color(c.foreground)
                    .child(std::move(header));
    // Signed out, both strips are left out and the body takes their space.
    if (in) {
        root.child(pui::div()
                       .w_full()
                       .h(px(30))
                       .flex_none()
                       .p_x(px(12))
                       .flex()
                       .flex_row()
                       .gap(px(16))
                       .items_center()
                       .border_b(px(1))
                       .border_color(c.border.opacity(0.5f))
                       .child(render_panel_tab(show_history, "alerts-tab-alerts", "Alerts", alerts.size(), false, weak, c))
                       .child(render_panel_tab(show_history, "alerts-tab-history", "History", history().size(), true, weak, c)));
        // LIVE and PAUSED together give the number of alerts; FIRED is the length of the history
        // and independent of the two.
        root.child(pui::div()
                       .id("alerts-counters")
                       .w_full()
                       .h(px(26))
                       .flex_none()
                       .p_x(px(12))
                       .flex()
                       .flex_row()
                       .gap(px(10))
                       .items_center()
                       .border_b(px(1))
                       .border_color(c.border.opacity(0.4f))
                       .child(render_stat_chip("LIVE", counts.live, c.bullish, c))
                       .child(render_stat_chip("PAUSED", counts.paused, c.muted_foreground, c))
                       .child(render_stat_chip("FIRED", history().size(), c.info, c)));
    }
    // An open form goes before anything render_body would choose, the signed-out card included, so
    // the form has to be cleared for the other views to return. The minimum height of 0 lets the
    // body shrink below its content, so that the list scrolls instead of pushing the footer out.
    root.child(pui::div()
                   .id("alerts-body")
                   .w_full()
                   .flex_1()
                   .min_h(px(0))
                   .flex()
                   .flex_col()
                   .child(form ? render_editor(window, cx) : render_body(window, cx)));

    const std::string_view status = sync_status();
    // The colour is chosen by comparing the text that sync_status returns. Any text not named
    // here, as "SYNC ERROR" is not, gets the danger colour, so rewording a status means changing
    // it here as well.
    const pui::Hsla badge = status == "SIGNED OUT"  ? c.muted_foreground
                            : status == "SYNCING"   ? c.warning
                            : status == "LIVE SYNC" ? c.bullish
                                                    : c.danger;
    root.child(
        pui::div()
            .id("alerts-footer")
            .w_full()
            .h(px(26))
            .flex_none()
            .p_x(px(10))
            .flex()
            .flex_row()
            .items_center()
            .justify_between()
            .border_t(px(1))
            .border_color(c.border.opacity(0.4f))
            .child(pui::div()
                       .flex()
                       .flex_row()
                       .items_center()
                       .gap(px(4))
                       .child(icon_at("icons/bell.svg").with_text_color(c.muted_foreground).with_size(ComponentSize::px(11)))
                       .child(pui::div()
                                  .text_size(px(9))
                                  .text_color(c.muted_foreground)
                                  .child(fmt::format("{} alerts", alerts.size()))))
            .child(pui::div()
                       .id("alerts-sync-badge")
                       .flex()
                       .flex_row()
                       .items_center()
                       .gap(px(4))
                       .child(dot(5, badge))
                       .child(pui::div().text_size(px(9)).font_weight(500).text_color(badge).child(std::string(status)))));
    return pui::into_any_element(std::move(root));
}

// Picks the view by the first condition that holds: signed out, first load, failure with nothing
// to show, and at last the tab's content. The order matters, because later cases rely on the
// earlier ones having been ruled out.
pui::AnyElement AlertsPanel::render_body(pui::Window&, pui::Context<AlertsPanel>& cx) {
    const auto& c = quenril::Theme::global(cx).colors;
    const auto weak = cx.weak_entity();
    // Tested first, so neither a remembered error nor old alerts can show to a signed-out trader.
    // The button changes nothing in the panel; it only emits the event for whoever listens.
    if (!signed_in())
        return pui::into_any_element(
            pui::div()
                .id("alerts-signed-out")
                .size_full()
                .flex()
                .flex_col()
                .items_center()
                .justify_center()
                .gap(px(10))
                .p_x(px(20))
                .text_center()
                .child(pui::div()
                           .size(px(40))
                           .rounded(px(10))
                           .border_1()
                           .border_color(c.border.opacity(0.6f))
                           .bg(c.sidebar_accent)
                           .flex()
                           .items_center()
                           .justify_center()
                           .child(icon_at("icons/bell.svg").with_text_color(c.muted_foreground).with_size(ComponentSize::px(20))))
                .child(
                    pui::div().text_size(px(11)).font_weight(600).text_color(c.foreground).child("Alerts live in your account"))
                .child(pui::div()
                           .text_size(px(10))
                           .text_color(c.muted_foreground)
                           .child("Sign in to sync price targets with Vandrel."))
                .child(quenril::Button("alerts-sign-in")
                           .variant(ButtonVariant::Kind::Primary)
                           .size(ComponentSize::small())
                           .label("Sign in")
                           .on_click(panel_click(
                               weak, [](AlertsPanel&, pui::Window&, auto& pcx) { pcx.emit(AlertsSignInRequested{}); }))));
    // Only for a load that starts from nothing. If either list has entries, they stay on screen
    // during a refresh. Being tested before the error, it also hides an earlier failure while a
    // new attempt runs with both lists empty.
    if (loading && alerts.empty() && history().empty()) {
        auto view =
            pui::div()
                .id("alerts-loading")
                .size_full()
                .flex()
                .flex_col()
                .child(
                    pui::div()
                        .w_full()
                        .h(px(30))
                        .p_x(px(12))
                        .flex()
                        .flex_row()
                        .gap(px(6))
                        .items_center()
                        .border_b(px(1))
                        .border_color(c.border.opacity(0.4f))
                        .child(quenril::Spinner::make()
                                   .icon(icon_at("icons/loader.svg"))
                                   .color(c.muted_foreground)
                                   .size(ComponentSize::xsmall()))
                        .child(
                            pui::div().text_size(px(9)).font_weight(700).text_color(c.muted_foreground).child("SYNCING ALERTS")));
        for (int i = 0; i < 3; ++i) view.child(render_placeholder_row(c.border, c.muted_foreground));
        return pui::into_any_element(std::move(view));
    }
    // The full error view needs an empty alerts list but does not look at the history or the
    // chosen tab: with no alerts and a failed sync, it takes the place of the history as well.
    // Retry runs the same refresh as the header's button.
    if (alerts.empty() && error)
        return pui::into_any_element(
            pui::div()
                .id("alerts-error")
                .size_full()
                .flex()
                .flex_col()
                .items_center()
                .justify_center()
                .gap(px(8))
                .p_x(px(20))
                .text_center()
                .child(pui::div()
                           .size(px(40))
                           .rounded(px(10))
                           .border_1()
                           .border_color(c.warning.opacity(0.3f))
                           .bg(c.warning.opacity(0.1f))
                           .flex()
                           .items_center()
                           .justify_center()
                           .child(Icon::from_name(quenril::IconName::TriangleAlert)
                                      .with_text_color(c.warning)
                                      .with_size(ComponentSize::px(20))))
                .child(pui::div().text_size(px(11)).font_weight(600).text_color(c.foreground).child("Could not sync alerts"))
                .child(pui::div().id("alerts-error-text").text_size(px(9)).text_color(c.muted_foreground).child(*error))
                .child(quenril::Button("alerts-retry")
                           .outline()
                           .size(ComponentSize::xsmall())
                           .label("Retry")
                           .on_click(panel_click(weak, [](AlertsPanel& p, pui::Window&, auto& pcx) { p.refresh(pcx); }))));
    auto content = pui::div().size_full().flex().flex_col();
    // An error that gets this far comes with at least one alert, so the list is still worth
    // showing and the message is only a banner above it, on both tabs.
    if (error)
        content.child(
            pui::div()
                .id("alerts-error-banner")
                .m_x(px(10))
                .m_y(px(6))
                .p(px(6))
                .flex()
                .flex_row()
                .gap(px(5))
                .items_center()
                .rounded(px(4))
                .border_1()
                .border_color(c.danger.opacity(0.3f))
                .bg(c.danger.opacity(0.1f))
                .child(
                    Icon::from_name(quenril::IconName::TriangleAlert).with_text_color(c.danger).with_size(ComponentSize::px(12)))
                .child(pui::div().text_size(px(9)).text_color(c.danger).child(*error)));
    content.child(show_history ? render_history(cx) : render_alerts_list(cx));
    return pui::into_any_element(std::move(content));
}

pui::AnyElement AlertsPanel::render_alerts_list(pui::Context<AlertsPanel>& cx) {
    const auto& c = quenril::Theme::global(cx).colors;
    // An empty list returns before the virtual list is made. In the pair, the label comes first
    // and the button's id second.
    if (alerts.empty())
        return render_empty_state("icons/bell.svg", "No alerts yet", "Set a price target and get pinged the moment it hits.",
                                  std::pair{"Create first alert", "alerts-empty-create"}, cx.weak_entity(), c);
    // The list calls this for the rows in view, with a half-open range: 3 to 8 means rows 3
    // through 7. Only a weak handle is captured, so the callback does not keep the panel alive.
    auto rows = [weak = cx.weak_entity()](std::pair<std::size_t, std::size_t> range, pui::Window& window, pui::App& app) {
        std::vector<pui::AnyElement> out;
        auto panel = weak.upgrade();
        // A panel that is gone yields no rows at all.
        if (!panel) return out;
        const AlertsPanel& p = panel->read(app);
        const auto& theme = quenril::Theme::global(app);
        const std::int64_t now = app.wall_clock_ms();
        AlertRowsFrame frame;
        // The range is also checked against the current length, since the list may have become
        // shorter than the sizes the range was worked out from. All rows of one call share the
        // same time and the same frame data.
        for (std::size_t i = range.first; i < range.second && i < p.alerts.size(); ++i)
            out.push_back(render_alert_row(p.alerts[i], p.pending_delete_id, now, weak, theme, window, frame));
        return out;
    };
    // The element is remade each frame, but the sizes and the scroll handle are members of the
    // panel, so the scroll position survives the rebuild.
    return pui::into_any_element(pui::div().flex_1().min_h(px(0)).w_full().pb(px(4)).child(
        quenril::VirtualList("alerts-list-scroll", quenril::Axis::Vertical,
                             sizes_for(alert_sizes_, alerts.size(), kAlertRowHeight), std::move(rows))
            .track_scroll(alerts_scroll_)));
}

pui::AnyElement AlertsPanel::render_history(pui::Context<AlertsPanel>& cx) {
    const auto& c = quenril::Theme::global(cx).colors;
    const auto weak = cx.weak_entity();
    auto header = pui::div()
                      .w_full()
                      .h(px(26))
                      .flex_none()
                      .p_x(px(12))
                      .flex()
                      .flex_row()
                      .items_center()
                      .justify_between()
                      .border_b(px(1))
                      .border_color(c.border.opacity(0.4f))
                      .child(pui::div()
                                 .id("alerts-history-count")
                                 .text_size(px(9))
                                 .font_weight(700)
                                 .text_color(c.muted_foreground)
                                 .child(fmt::format("{} TRIGGERS", history().size())));
    // The Clear button is offered only when there is something to clear.
    if (!history().empty())
        header.child(quenril::Button("alerts-clear-history")
                         .variant(ButtonVariant::Kind::Ghost)
                         .size(ComponentSize::xsmall())
                         .label("Clear")
                         .on_click(panel_click(weak, [](AlertsPanel& p, pui::Window&, auto& pcx) { p.clear_history(pcx); })));
    auto view = pui::div().size_full().flex().flex_col().child(std::move(header));
    // The count header stays above the empty view, reading "0 TRIGGERS".
    if (history().empty()) {
        view.child(render_empty_state("icons/history.svg", "No triggers yet",
                                      "When a target fires, it lands here with the exact price.", std::nullopt, weak, c));
        return pui::into_any_element(std::move(view));
    }
    // Works like the callback of the alerts list: a weak handle, a half-open range and a check
    // against the present length. The entries are read from the panel at the time of the call, not
    // captured when the view was built.
    auto rows = [weak](std::pair<std::size_t, std::size_t> range, pui::Window&, pui::App& app) {
        std::vector<pui::AnyElement> out;
        auto panel = weak.upgrade();
        if (!panel) return out;
        const auto& logs = panel->read(app).history();
        const auto& theme = quenril::Theme::global(app);
        const std::int64_t now = app.wall_clock_ms();
        // Every row of this call gets a share of the same metrics, which its canvas still holds
        // when it paints after this callback has returned.
        const auto fonts = std::make_shared<FontMetricsMemo>();
        for (std::size_t i = range.first; i < range.second && i < logs.size(); ++i)
            out.push_back(render_history_row(logs[i], now, theme, fonts));
        return out;
    };
    // The history has its own size cache and scroll handle, so its row height of 40 never meets
    // the 46 of the alerts and each tab keeps its own scroll position.
    view.child(pui::div().flex_1().min_h(px(0)).w_full().pb(px(4)).child(
        quenril::VirtualList("alerts-history-scroll", quenril::Axis::Vertical,
                             sizes_for(history_sizes_, history().size(), kHistoryRowHeight), std::move(rows))
            .track_scroll(history_scroll_)));
    return pui::into_any_element(std::move(view));
}

}  // namespace orvane::components::ui::alerts_panel
