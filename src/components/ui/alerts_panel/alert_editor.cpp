// The alert editor: its three input states, the symbol choices that follow the form's exchange,
// and the form itself.
#include "src/components/ui/alerts_panel/alerts_panel.hpp"

#include "quenril/src/button/button.hpp"
#include "quenril/src/input/input.hpp"
#include "quenril/src/select/select.hpp"
#include "quenril/src/switch.hpp"
#include "quenril/src/theme/theme.hpp"
#include "src/components/ui/alerts_panel/condition_style.hpp"
#include "src/data/alerts/alert_display.hpp"
#include "src/data/bridge/gateway_registry.hpp"
#include "src/data/trade_store.hpp"

#include <array>

namespace orvane::components::ui::alerts_panel {

namespace pui = platform::ui;
namespace qs = quenril::select;
using pui::px;
using quenril::input::InputEvent;
using quenril::input::InputState;

namespace {

// `value` is the string stored in the form's `condition` and passed to `condition_style`. `label`
// and `glyph` are only drawn on the chip.
struct ConditionOption {
    const char* value;
    const char* label;
    const char* glyph;
};
// The order here is the order of the chips. Selection compares these values with
// `form->condition`, so a condition missing from the table would leave no chip lit. The array size
// is spelled out and has to grow with a new entry.
constexpr std::array<ConditionOption, 7> kAlertConditionOptions{{
    {"crossing", "Crossing", "⇄"},
    {"crossing_up", "Cross Up", "↗"},
    {"crossing_down", "Cross Down", "↘"},
    {"greater_than", "Greater", ">"},
    {"less_than", "Less", "<"},
    {"above", "Above", "↑"},
    {"below", "Below", "↓"},
}};

// The price source used when `services_.mark_price` is not set. The temporary returned by `lock()`
// lives until the end of the return expression, so the store stays locked while the price is read.
// Without a price the result is empty and the editor leaves out its mark row.
std::optional<double> trade_store_mark_price(std::string_view symbol) {
    return data::TradeStore::global().lock()->last_price(symbol);
}

// Adapts a callable taking (panel, window, context) to a click listener on this panel, dropping
// the click event that none of the editor's buttons need.
template <typename F>
auto on_panel(pui::Context<AlertsPanel>& cx, F f) {
    // The lambda is `mutable` because `f` is captured by value and would otherwise be const when
    // called, which would rule out callables that change their own captures.
    return cx.listener([f = std::move(f)](AlertsPanel& p, const pui::ClickEvent&, pui::Window& w,
                                          pui::Context<AlertsPanel>& pcx) mutable { f(p, w, pcx); });
}

pui::Div field_label(const char* text, const quenril::ThemeColor& c) {
    return std::move(pui::div().text_size(px(9)).font_weight(700).text_color(c.muted_foreground).child(text));
}

}  // namespace

// Safe to call each time the editor opens: every state has its own null check, so it is built once
// and subscribed to once, and a second call does not double the events. Since the states outlive a
// closed form, `open_new_alert` and `open_alert` must load the new form's exchange, price and
// symbol into them afterwards.
void AlertsPanel::ensure_editor_states(pui::Window& window, pui::Context<AlertsPanel>& cx) {
    if (!price_input) {
        price_input = cx.app().new_entity<InputState>(
            [&](InputState::Cx& icx) { return InputState(window, icx).placeholder_text("0.00"); });
        // Typing reaches the form through this event: each change is copied into `form->price`,
        // while `save_form` reads the text from the input itself.
        editor_subscriptions_.push_back(
            cx.subscribe<InputEvent>(*price_input, [](AlertsPanel& p, const pui::Entity<InputState>&, const InputEvent& e,
                                                      pui::Context<AlertsPanel>& pcx) { p.on_alert_price_input_event(e, pcx); }));
    }
    // The exchanges are read from the registry when the select is created. Opening a form later
    // changes the selected item, not this list.
    if (!exchange_select) {
        exchange_select = ExchangeSelect::create(qs::SearchableVec<ExchangeSelectItem>(alerts_exchange_items(registry())),
                                                 std::nullopt, window, cx.app());
        exchange_select->update(cx, [](ExchangeSelect& s, pui::Context<ExchangeSelect>&) { s.searchable = true; });
        editor_subscriptions_.push_back(cx.subscribe<qs::SelectEvent>(
            *exchange_select, [](AlertsPanel& p, const pui::Entity<ExchangeSelect>&, const qs::SelectEvent& e,
                                 pui::Context<AlertsPanel>& pcx) { p.on_alert_exchange_confirmed(e, pcx); }));
    }
    // Starts with no items, because the symbols depend on the form's exchange.
    // `sync_symbol_options` fills the list, so it has to run after this function.
    if (!symbol_select) {
        symbol_select = SymbolSelect::create(qs::SearchableVec<SymbolSelectItem>(), std::nullopt, window, cx.app());
        symbol_select->update(cx, [](SymbolSelect& s, pui::Context<SymbolSelect>&) { s.searchable = true; });
        editor_subscriptions_.push_back(cx.subscribe<qs::SelectEvent>(
            *symbol_select, [](AlertsPanel& p, const pui::Entity<SymbolSelect>&, const qs::SelectEvent& e,
                               pui::Context<AlertsPanel>& pcx) { p.on_alert_symbol_confirmed(e, pcx); }));
    }
}

// Keeps the symbol list matched to the form's exchange and is cheap to call repeatedly, as it
// returns early when nothing has changed. `on_alert_exchange_confirmed` relies on it to rebuild
// the list after a new choice.
void AlertsPanel::sync_symbol_options(pui::Window& window, pui::Context<AlertsPanel>& cx) {
    if (!form) return;
    const std::string exchange = form->exchange;
    const std::string symbol = form->symbol;
    const bool loaded_now = registry().has_symbols(exchange);
    // Two things cause a rebuild: another exchange, or symbols that have arrived for the same one.
    // For example, a first call with `has_symbols` false lists what there is and records false;
    // once it turns true the list is rebuilt and true is recorded; the calls after that return
    // here.
    if (exchange == symbol_options_exchange && !(loaded_now && !symbol_options_loaded)) return;
    auto options = symbol_select_items(registry(), exchange);
    if (symbol_select)
        symbol_select->update(cx, [&](SymbolSelect& s, pui::Context<SymbolSelect>& scx) {
            // The items are replaced before the selection is set, since the symbol has to be
            // looked up among the new exchange's items and not the old ones.
            s.replace_items(qs::SearchableVec<SymbolSelectItem>(std::move(options)), window, scx);
            // The trigger always shows the symbol the form will save, or nothing.
            if (symbol.empty()) s.set_selected_index(std::nullopt, window, scx);
            else s.select_item_by_value(symbol, window, scx);
        });
    // Records what the list was built from, for the early return above. The flag is the value read
    // before the items were collected, so symbols arriving in between cost one more rebuild
    // instead of being missed.
    symbol_options_exchange = exchange;
    symbol_options_loaded = loaded_now;
}

// Builds the whole editor from `form` on each render and changes no panel state itself; the
// handlers do that and call `notify`. The result is a fixed header and footer around a scrolling
// body, or an empty element when no form is open.
pui::AnyElement AlertsPanel::render_editor(pui::Window&, pui::Context<AlertsPanel>& cx) {
    if (!form) return pui::into_any_element(pui::div());
    const auto& theme = quenril::Theme::global(cx);
    const auto& c = theme.colors;
    // A price function supplied with the services takes precedence over the trade store. The
    // lookup is repeated on each render, so the mark row shows the price as of that render.
    const std::optional<double> mark =
        services_.mark_price ? services_.mark_price(form->symbol) : trade_store_mark_price(form->symbol);
    // An id means the form came from an existing alert. This one flag decides the title, the
    // delete button and whether the save button says "Update" or "Create".
    const bool editing = form->editing_id.has_value();

    auto header = pui::div()
                      .w_full()
                      .h(px(32))
                      .flex_none()
                      .p_x(px(12))
                      .flex()
                      .flex_row()
                      .gap(px(6))
                      .items_center()
                      .border_b(px(1))
                      .border_color(c.border.opacity(0.5f))
                      .child(quenril::Button("alerts-editor-back")
                                 .variant(quenril::ButtonVariant::Kind::Ghost)
                                 .size(quenril::ComponentSize::xsmall())
                                 .icon(quenril::IconName::ChevronLeft)
                                 .tooltip("Back to alerts")
                                 .w(px(20))
                                 .h(px(20))
                                 .on_click(on_panel(cx, [](AlertsPanel& p, pui::Window&, auto& pcx) { p.close_editor(pcx); })))
                      .child(pui::div()
                                 .text_size(px(10))
                                 .font_weight(700)
                                 .text_color(c.muted_foreground)
                                 .child(editing ? "EDIT ALERT" : "NEW ALERT"))
                      .child(pui::div().flex_1());
    // A new alert has no id to delete, so the button exists only while editing. It merely sets
    // `pending_delete_id`; the service is called from the confirmation box below.
    if (editing)
        header.child(
            quenril::Button("alerts-editor-delete")
                .variant(quenril::ButtonVariant::Kind::Ghost)
                .size(quenril::ComponentSize::xsmall())
                .icon(quenril::IconName::Delete)
                .tooltip("Delete alert")
                .w(px(20))
                .h(px(20))
                .on_click(on_panel(cx, [](AlertsPanel& p, pui::Window&, auto& pcx) { p.ask_delete(*p.form->editing_id, pcx); })));

    // `min_h(0)` lets this flex child become smaller than its content. Without it a long form
    // would push the footer out of the panel instead of scrolling.
    auto body = pui::div()
                    .id("alerts-editor-scroll")
                    .flex_1()
                    .min_h(px(0))
                    .overflow_y_scroll()
                    .p_x(px(12))
                    .p_y(px(10))
                    .flex()
                    .flex_col()
                    .gap(px(12));
    // `pending_delete_id` belongs to the panel and may name another alert, so the box is shown
    // only when it matches the one being edited. `editing` is tested first because the comparison
    // dereferences `editing_id`. "Delete" starts the service call, "Keep" just clears the pending
    // id.
    if (pending_delete_id && editing && *pending_delete_id == *form->editing_id)
        body.child(pui::div()
                       .w_full()
                       .p(px(6))
                       .flex()
                       .flex_row()
                       .gap(px(6))
                       .items_center()
                       .rounded(px(4))
                       .border_1()
                       .border_color(c.danger.opacity(0.3f))
                       .bg(c.danger.opacity(0.1f))
                       .child(pui::div().flex_1().text_size(px(9)).text_color(c.danger).child("Delete this alert?"))
                       .child(quenril::Button("alerts-editor-confirm-delete")
                                  .variant(quenril::ButtonVariant::Kind::Danger)
                                  .size(quenril::ComponentSize::xsmall())
                                  .label("Delete")
                                  .on_click(on_panel(cx, [](AlertsPanel& p, pui::Window&,
                                                            auto& pcx) { p.confirm_delete(*p.form->editing_id, pcx); })))
                       .child(quenril::Button("alerts-editor-keep")
                                  .variant(quenril::ButtonVariant::Kind::Ghost)
                                  .size(quenril::ComponentSize::xsmall())
                                  .label("Keep")
                                  .on_click(on_panel(cx, [](AlertsPanel& p, pui::Window&, auto& pcx) { p.keep_alert(pcx); }))));

    // Returns a column that already holds its caption, so whatever the caller adds next lands
    // below it. It captures the theme colours by reference and is meant for use during this render
    // only.
    auto field = [&](const char* label) {
        return std::move(pui::div().w_full().flex().flex_col().gap(px(4)).child(field_label(label, c)));
    };
    // The lists open under their fields, as wide as them, inside the sidebar that holds the editor.
    auto exchange_field = field("EXCHANGE");
    // The select is null until `ensure_editor_states` has run; the caption is drawn either way, so
    // the layout keeps its place for it.
    if (exchange_select)
        exchange_field.child(qs::Select<ExchangeSelectItem>(*exchange_select)
                                 .size(quenril::ComponentSize::small())
                                 .dropdown_width(std::nullopt)
                                 .w_full());
    auto symbol_field = field("SYMBOL").id("alerts-editor-symbol");
    if (symbol_select)
        symbol_field.child(qs::Select<SymbolSelectItem>(*symbol_select)
                               .size(quenril::ComponentSize::small())
                               .dropdown_width(std::nullopt)
                               .w_full());
    // Both fields are moved into the body here, so their controls have to be added before this
    // point. The order of these `child` calls is the order on screen.
    body.child(std::move(exchange_field)).child(std::move(symbol_field));

    // Chips have a fixed width and wrap, so the number per row follows the width of the sidebar.
    auto chips = pui::div().w_full().flex().flex_row().flex_wrap().items_center().gap(px(4));
    for (const ConditionOption& option : kAlertConditionOptions) {
        const bool selected = form->condition == option.value;
        // Looked up for every chip but used only for the selected one; the others take the neutral
        // theme colours.
        const pui::Hsla kind = condition_style(option.value, theme).color;
        // The id is built from the value, as in "alert-condition-crossing_up", which keeps it
        // unique as long as the table's values are. The click handler owns a copy of the value, as
        // it runs after this loop has ended.
        auto chip = pui::div()
                        .id(std::string("alert-condition-") + option.value)
                        .w(px(108))
                        .h(px(26))
                        .rounded(px(4))
                        .border_1()
                        .flex()
                        .flex_row()
                        .items_center()
                        .justify_center()
                        .gap(px(4))
                        .cursor(pui::CursorStyle::PointingHand)
                        .hover(pui::StyleRefinement{}.bg(c.list_hover))
                        .on_click(on_panel(cx, [value = std::string(option.value)](AlertsPanel& p, pui::Window&,
                                                                                   auto& pcx) { p.set_condition(value, pcx); }))
                        .child(pui::div()
                                   .text_size(px(10))
                                   .font_weight(700)
                                   .text_color(selected ? kind : c.muted_foreground)
                                   .child(option.glyph))
                        .child(pui::div()
                                   .text_size(px(9))
                                   .font_weight(selected ? 600 : 400)
                                   .text_color(selected ? kind : c.muted_foreground)
                                   .child(option.label));
        // The selected chip takes its condition's colour, at 55% for the border and 10% for the
        // fill, in line with the text colour chosen above.
        if (selected) chip.border_color(kind.opacity(0.55f)).bg(kind.opacity(0.10f));
        else chip.border_color(c.border.opacity(0.6f));
        chips.child(std::move(chip));
    }
    body.child(field("CONDITION").child(std::move(chips)));

    auto price_field = field("TARGET PRICE");
    if (price_input) price_field.child(quenril::input::Input(*price_input).size(quenril::ComponentSize::small()).w_full());
    // Without a known price the row is left out, and with it the "USE" action. The handler
    // captures the price of this render, so a click takes the price behind the number on show,
    // even if the market has moved since. The label uses `format_alert_price`, while the input is
    // filled through `price_input_text`.
    if (mark)
        price_field.child(pui::div()
                              .w_full()
                              .flex()
                              .flex_row()
                              .items_center()
                              .gap(px(4))
                              .child(pui::div()
                                         .text_size(px(9))
                                         .text_color(c.muted_foreground.opacity(0.8f))
                                         .child("MARK " + data::format_alert_price(*mark)))
                              .child(pui::div().flex_1())
                              .child(pui::div()
                                         .id("alerts-use-mark")
                                         .text_size(px(9))
                                         .font_weight(600)
                                         .text_color(c.info)
                                         .cursor(pui::CursorStyle::PointingHand)
                                         .on_click(on_panel(cx, [price = *mark](AlertsPanel& p, pui::Window& w,
                                                                                auto& pcx) { p.use_mark_price(price, w, pcx); }))
                                         .child("USE")));
    body.child(std::move(price_field));

    // Only the exact text "every_time" counts as repeating. Any other mode, an unfamiliar one
    // included, lights "Once", although the form keeps its own text until a button is clicked.
    const bool repeat = form->trigger_mode == "every_time";
    // `mode` is the text written to the form and `label` the one shown: "Repeat" stores
    // "every_time". The handler copies `mode` into a string of its own, because it outlives this
    // call.
    auto trigger_button = [&](const char* id, const char* label, bool selected, const char* mode) {
        auto b = pui::div()
                     .id(id)
                     .flex_1()
                     .h(px(26))
                     .rounded(px(4))
                     .border_1()
                     .flex()
                     .items_center()
                     .justify_center()
                     .text_size(px(9))
                     .cursor(pui::CursorStyle::PointingHand)
                     .hover(pui::StyleRefinement{}.bg(c.list_hover))
                     .on_click(on_panel(
                         cx, [m = std::string(mode)](AlertsPanel& p, pui::Window&, auto& pcx) { p.set_trigger_mode(m, pcx); }))
                     .child(label);
        if (selected)
            b.border_color(c.primary.opacity(0.55f)).bg(c.primary.opacity(0.10f)).text_color(c.primary).font_weight(600);
        else b.border_color(c.border.opacity(0.6f)).text_color(c.muted_foreground).font_weight(400);
        return b;
    };
    // The two flags are opposites, so exactly one button is lit. Both have `flex_1` and share the
    // row equally.
    body.child(field("TRIGGER").child(pui::div()
                                          .w_full()
                                          .flex()
                                          .flex_row()
                                          .gap(px(4))
                                          .child(trigger_button("alerts-trigger-once", "Once", !repeat, "once"))
                                          .child(trigger_button("alerts-trigger-repeat", "Repeat", repeat, "every_time"))));

    // The switch hands its handler the new state and the app, not a click event, so `on_panel`
    // does not fit. The handler goes through a weak reference instead: it does not keep the panel
    // alive, and the ignored result means a click after the panel is gone does nothing. The switch
    // is drawn from `form->play_sound`, so the change shows with the render that `set_play_sound`
    // asks for.
    body.child(
        pui::div()
            .w_full()
            .flex()
            .flex_row()
            .items_center()
            .justify_between()
            .child(pui::div()
                       .flex()
                       .flex_col()
                       .child(pui::div().text_size(px(10)).font_weight(600).text_color(c.foreground).child("Play sound"))
                       .child(pui::div().text_size(px(9)).text_color(c.muted_foreground).child("Chime when this target fires")))
            .child(quenril::Switch("alerts-play-sound")
                       .checked(form->play_sound)
                       .on_click([weak = cx.weak_entity()](bool on, pui::Window&, pui::App& app) {
                           (void)weak.update(app,
                                             [&](AlertsPanel& p, pui::Context<AlertsPanel>& pcx) { p.set_play_sound(on, pcx); });
                       })));
    // One message at a time: what is wrong with the form comes before a service or sync error.
    // With both set, say a missing field and an earlier failed sync, only the form's text is
    // shown, and the other appears once `form_error` is cleared. The reference binds to the
    // panel's own optional, so the text is not copied to test it.
    if (const auto& shown = form_error ? form_error : error)
        body.child(pui::div()
                       .id("alerts-editor-error")
                       .w_full()
                       .p(px(6))
                       .rounded(px(4))
                       .border_1()
                       .border_color(c.danger.opacity(0.3f))
                       .bg(c.danger.opacity(0.1f))
                       .text_size(px(9))
                       .text_color(c.danger)
                       .child(*shown));

    // The footer sits outside the scrolling body, so Cancel and Save stay in view. `saving` is
    // also set by deletes and toggles, so Save is disabled during those calls too, not just during
    // a save of this form.
    auto footer = pui::div()
                      .w_full()
                      .flex_none()
                      .p_x(px(12))
                      .p_y(px(8))
                      .flex()
                      .flex_row()
                      .gap(px(6))
                      .items_center()
                      .border_t(px(1))
                      .border_color(c.border.opacity(0.4f))
                      .child(pui::div().flex_1().child(
                          quenril::Button("alerts-editor-cancel")
                              .outline()
                              .size(quenril::ComponentSize::small())
                              .label("Cancel")
                              .w_full()
                              .on_click(on_panel(cx, [](AlertsPanel& p, pui::Window&, auto& pcx) { p.close_editor(pcx); }))))
                      .child(pui::div().flex_1().child(
                          quenril::Button("alerts-editor-save")
                              .variant(quenril::ButtonVariant::Kind::Primary)
                              .size(quenril::ComponentSize::small())
                              .label(editing ? "Update" : "Create")
                              .disabled(saving)
                              .w_full()
                              .on_click(on_panel(cx, [](AlertsPanel& p, pui::Window&, auto& pcx) { p.save_form(pcx); }))));
    return pui::into_any_element(
        pui::div().size_full().flex().flex_col().child(std::move(header)).child(std::move(body)).child(std::move(footer)));
}

}  // namespace orvane::components::ui::alerts_panel
