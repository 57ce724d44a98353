/*
 * Draws and drives the window that lists, adds, edits, hides and removes the indicators of one
 * chart pane. It keeps no indicators of its own: each draw, click or key looks the pane's chart
 * panel up again through the pane id and the weak grid handle, and works on a fresh copy of its
 * list. Clicks and keys end in the same small action methods, which change the panel and then ask
 * the grid and this window to redraw. Between draws the window holds the search text, the category
 * filter, the selected position, the open parameter editor and the removal awaiting its second
 * press. Selection is a position in the chart's whole list, while the editor and the pending
 * removal go by indicator id, so they still fit when positions shift.
 */
#include "src/components/ui/chart_tools/indicator_window.hpp"

#include "platform/text/unicode.hpp"
#include "platform/ui/window.hpp"
#include "quenril/src/button/button.hpp"
#include "quenril/src/icon.hpp"
#include "quenril/src/input/input.hpp"
#include "quenril/src/menu/dropdown_menu.hpp"
#include "quenril/src/tab/tab_bar.hpp"
#include "quenril/src/theme/theme.hpp"
#include "src/components/ui/chart_panel/chart_panel.hpp"
#include "src/components/ui/chart_tools/color_window.hpp"
#include "src/components/ui/pane_grid/renderer.hpp"
#include "src/klinechart/indicator_params.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

namespace orvane::ui {

namespace pui = platform::ui;
using klinechart::IndicatorCategory;
using klinechart::IndicatorKindId;
using pui::px;
using pui::rems;
using quenril::Button;
using quenril::ButtonVariant;
using quenril::ComponentSize;
using quenril::Icon;
using quenril::input::InputEvent;
using quenril::input::InputState;

namespace {

// The viewport width below which the category tabs give way to a drop-down menu; at exactly 380
// the tabs are still used.
constexpr float kTabsMinWidth = 380.0f;
// The order matters twice: the category at index i is tab i + 1, after "All", and add_section
// lists its groups in this order. A category left out here would have no tab, and its kinds would
// get no row in the add list.
constexpr std::array<IndicatorCategory, 4> kCategories{IndicatorCategory::Trend, IndicatorCategory::Momentum,
                                                       IndicatorCategory::Volatility, IndicatorCategory::Volume};

// An empty filter stands for all categories, so it has a name of its own instead of one from
// category_text.
std::string_view category_name(klinechart::IndicatorCategoryFilter filter) {
    return filter ? klinechart::category_text(*filter) : std::string_view("All");
}

Button ghost(std::string id, std::string label) {
    return Button(std::move(id)).label(std::move(label)).variant(ButtonVariant::Kind::Ghost).size(ComponentSize::xsmall());
}

// Does not shrink, so that in a narrow row the indicator's name is cut short and the badge stays
// whole.
pui::AnyElement badge(IndicatorCategory category, const quenril::ThemeColor& colors) {
    return pui::into_any_element(pui::div()
                                     .flex()
                                     .items_center()
                                     .flex_shrink_0()
                                     .h(px(15))
                                     .p_x(px(5))
                                     .rounded(px(3))
                                     .bg(colors.muted)
                                     .text_size(px(9))
                                     .font_weight(500)
                                     .text_color(colors.muted_foreground)
                                     .child(std::string(klinechart::category_text(category))));
}

pui::Div heading(std::string text, const quenril::ThemeColor& colors) {
    return pui::div()
        .pt(px(8))
        .pb(px(4))
        .p_x(px(8))
        .text_size(px(9))
        .font_weight(700)
        .text_color(colors.muted_foreground)
        .child(std::move(text));
}

// Stands in for the rows of a section that has none, so that its heading is not left with nothing
// under it.
pui::Div empty_line(std::string text, const quenril::ThemeColor& colors) {
    return pui::div().p_y(px(8)).text_size(rems(0.75f)).text_color(colors.muted_foreground).child(std::move(text));
}

}  // namespace

// Gives the text shown beside a parameter's field. A name without an entry comes back unchanged,
// as a view of the caller's own characters, so the result must not outlive the argument;
// edit_indicator copies it into a string at once.
std::string_view param_label(std::string_view name) {
    struct Label {
        std::string_view name, shown;
    };
    static constexpr Label kLabels[] = {{"long", "Slow"},         {"step", "Step"},         {"short", "Fast"},
                                        {"period", "Period"},     {"signal", "Signal"},     {"k_period", "K period"},
                                        {"d_period", "D period"}, {"max_step", "Max step"}, {"deviations", "Std dev"}};
    for (const auto& label : kLabels)
        if (label.name == name) return label.shown;
    return name;
}

// Accepts a text only when the whole of it is one finite number. " +1.5 " gives 1.5, while "12abc"
// fails because parsing stops before the end, and "inf" parses but is turned down by the finite
// check. Empty text gives nothing as well.
std::optional<double> read_param_number(std::string_view text) {
    text = platform::text::trim(text);
    // std::from_chars takes a minus sign but no plus sign, so one leading plus is removed first.
    // In "++2" the second plus remains and the text is refused.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

// Sets up the search field and the two notifications the window lives by, then leaves the choice
// of keyboard focus to a deferred step. The window may open on a pane that has no chart, or after
// the grid has gone; both leave has_chart false.
IndicatorWindow::IndicatorWindow(ChartToolTarget target, pui::Window& window, Cx& cx)
    : pane_id(std::move(target.pane_id)), renderer_(std::move(target.pane_grid)) {
    const bool has_chart = [&] {
        const auto grid = renderer_.upgrade();
        return grid && grid->read(cx).panel_for(pane_id) != nullptr;
    }();
    // A change in the grid, such as another chart in the pane or the pane closing, redraws this
    // window, and render then reads the panel afresh. The handler therefore has no state to update
    // itself.
    if (const auto grid = renderer_.upgrade())
        grid_observation_ = cx.observe(*grid, [](IndicatorWindow&, const auto&, Cx& wcx) { wcx.notify(); });
    search_input = cx.new_entity<InputState>(
        [&](InputState::Cx& icx) { return InputState(window, icx).placeholder_text("Search indicators"); });
    // Typing drops the selection because the selected row may no longer match. It also decides
    // what Enter does next: with nothing selected and no editor open, Enter adds the first
    // matching kind instead of opening the editor of an old selection.
    search_changes_ =
        cx.template subscribe<InputEvent>(search_input, [](IndicatorWindow& w, const auto&, const InputEvent& e, Cx& wcx) {
            if (e.kind != InputEvent::Kind::Change) return;
            w.selected.reset();
            wcx.notify();
        });
    // Focus is set after construction, through the window's id. With a chart the search field
    // takes the keyboard; without one render draws no search field, so the window's own handle
    // takes it and Escape still arrives at on_key_down. The lambda copies what it needs, since it
    // runs after the constructor's locals are gone.
    cx.defer([id = window.id(), has_chart, input = search_input, focus = focus_handle_](IndicatorWindow&, Cx& wcx) {
        (void)wcx.app().update_window(id, [&](pui::Window& w, pui::App& app) {
            if (has_chart) input.update(app, [&](InputState& s, InputState::Cx& icx) { s.focus(w, icx); });
            else w.focus(focus);
        });
    });
}

// Looked up on each call and not kept, because the pane can close or change its content while this
// window stays open. Callers must handle an empty result.
std::optional<pui::Entity<ChartPanel>> IndicatorWindow::chart_panel(pui::App& app) const {
    return chart_panel_of_pane({pane_id, renderer_}, app);
}

// Returns a copy, so a loop over it is not disturbed when the panel changes its own list. A
// missing panel and a chart without indicators both give an empty list; render tells them apart by
// the panel itself.
std::vector<klinechart::IndicatorInstance> IndicatorWindow::active_indicators(pui::App& app) const {
    const auto panel = chart_panel(app);
    return panel ? panel->read(app).indicators : std::vector<klinechart::IndicatorInstance>{};
}

// Trimmed, so a search of nothing but white space counts as no search, both for the lists and for
// what Escape does.
std::string IndicatorWindow::search_query(pui::App& app) const {
    return std::string(platform::text::trim(search_input.read(app).value()));
}

// The results are positions in the list passed in, not in the shortened list on screen: if the
// third and sixth indicators match, the result is 2 and 5. selected and edit_indicator use the
// same numbering. The category filter plays no part here; it narrows the kinds to add.
std::vector<std::size_t> IndicatorWindow::matching_active_indices(const std::vector<klinechart::IndicatorInstance>& list,
                                                                  pui::App& app) const {
    return klinechart::indicator_search_indices(list, search_query(app));
}

// The kind that Enter adds. It obeys both the search and the category filter, and is empty when
// they leave no kind.
std::optional<IndicatorKindId> IndicatorWindow::first_matching_kind(pui::App& app) const {
    const auto kinds = klinechart::indicator_kinds_matching(search_query(app), category_filter);
    return kinds.empty() ? std::nullopt : std::optional(kinds.front());
}

// Follows a change to the chart's indicators. The grid has to be told so that the chart is drawn
// anew, and this window so that its rows and counts keep up.
void IndicatorWindow::changed_chart(Cx& cx) {
    notify_pane_grid(renderer_, cx);
    cx.notify();
}

void IndicatorWindow::add_indicator_kind(IndicatorKindId kind, Cx& cx) {
    const auto panel = chart_panel(cx);
    if (!panel) return;
    panel->update(cx, [&](ChartPanel& p, ChartPanel::Cx& pcx) { p.add_indicator(kind, pcx); });
    changed_chart(cx);
}

// Takes an id and not a position, because the list may have changed between the draw that made the
// button and the click on it.
void IndicatorWindow::toggle_visibility(const std::string& id, Cx& cx) {
    const auto panel = chart_panel(cx);
    if (!panel) return;
    panel->update(cx, [&](ChartPanel& p, ChartPanel::Cx& pcx) { p.toggle_indicator_visibility(id, pcx); });
    changed_chart(cx);
}

// The selection can be older than the list: after a removal the position may lie past the end, and
// then the key press does nothing.
void IndicatorWindow::toggle_visibility_at(std::size_t position, Cx& cx) {
    const auto list = active_indicators(cx);
    if (position < list.size()) toggle_visibility(list[position].id, cx);
}

// Removal takes two requests for the same id. The first arms it and the button turns into
// "Remove?"; the second removes. A request for another id moves the arming there: "a", then "b",
// then "b" again removes b and leaves a alone.
void IndicatorWindow::request_remove(const std::string& id, Cx& cx) {
    if (pending_removal != id) {
        pending_removal = id;
        cx.notify();
        return;
    }
    const auto panel = chart_panel(cx);
    if (!panel) return;
    panel->update(cx, [&](ChartPanel& p, ChartPanel::Cx& pcx) { p.remove_indicator(id, pcx); });
    // An editor for the removed indicator would have nothing to apply to; one open for another
    // indicator is kept with its text.
    if (editing && editing->indicator_id == id) editing.reset();
    pending_removal.reset();
    changed_chart(cx);
}

// Opens the parameter editor under a row, or closes it when it is already open for that indicator.
// There is one editor at a time, so opening a second one discards whatever was typed but not
// applied in the first. A position past the end of the current list is ignored.
void IndicatorWindow::edit_indicator(std::size_t position, pui::Window& window, Cx& cx) {
    const auto list = active_indicators(cx);
    if (position >= list.size()) return;
    selected = position;
    // Takes the keyboard from the search field or from a field of the editor about to go, so that
    // the next keys reach on_key_down as window keys: Space toggles visibility and "/" starts a
    // search.
    window.focus(focus_handle_);
    const auto& indicator = list[position];
    // Disarms a first press on Remove, so that reopening an editor later needs two presses again.
    pending_removal.reset();
    if (editing && editing->indicator_id == indicator.id) {
        editing.reset();
        cx.notify();
        return;
    }
    // Built completely in a local and moved into place at the end. The fields start from the
    // chart's current values, in the order in which the indicator holds its parameters.
    ParamEditor editor{indicator.id, {}, std::nullopt, {}};
    for (const auto& [name, number] : indicator.params) {
        auto input = cx.new_entity<InputState>(
            [&](InputState::Cx& icx) { return InputState(window, icx).default_value(klinechart::format_param_value(number)); });
        // The subscription is stored beside the field it watches, so both go when the editor is
        // replaced or closed. Its handler acts on the first edit after an error: it clears the
        // message and redraws, and later edits return early because there is no error left.
        editor.edits.push_back(
            cx.template subscribe<InputEvent>(input, [](IndicatorWindow& w, const auto&, const InputEvent& e, Cx& wcx) {
                if (e.kind != InputEvent::Kind::Change || !w.editing || !w.editing->error) return;
                w.editing->error.reset();
                wcx.notify();
            }));
        // The original name is kept as the key that goes back to the chart; the label is for
        // display and for error messages.
        editor.fields.push_back({name, std::string(param_label(name)), std::move(input)});
    }
    editing = std::move(editor);
    cx.notify();
}

// Reads the fields into a complete set before touching the chart, so one bad field leaves all
// parameters as they were. It stops at the first bad one: for "short" holding "abc" the message is
// "Fast must be a number". The editor stays open either way, with the typed text kept.
void IndicatorWindow::apply_params(Cx& cx) {
    const auto panel = chart_panel(cx);
    if (!editing || !panel) return;
    klinechart::IndicatorParams params;
    for (const auto& field : editing->fields) {
        const auto number = read_param_number(field.input.read(cx).value());
        if (!number) {
            editing->error = fmt::format("{} must be a number", field.label);
            cx.notify();
            return;
        }
        params.emplace(field.key, *number);
    }
    // The panel has the last word: numbers that parse can still be refused, and the returned text
    // is then shown in the editor. An empty result means success and also wipes an earlier
    // message.
    const auto error = panel->update(
        cx, [&](ChartPanel& p, ChartPanel::Cx& pcx) { return p.set_indicator_params(editing->indicator_id, params, pcx); });
    editing->error = error;
    // The grid is notified when the values were accepted; after a refusal just this window
    // redraws, to show the error.
    if (!error) {
        pending_removal.reset();
        notify_pane_grid(renderer_, cx);
    }
    cx.notify();
}

// Drops the typed text and any armed removal. Values already applied stay on the chart. Focus is
// left to the caller; Escape handles it itself.
void IndicatorWindow::cancel_editing(Cx& cx) {
    editing.reset();
    pending_removal.reset();
    cx.notify();
}

// Empties the field and puts the keyboard back into it, ready for a new search. The selection is
// dropped here directly, so this does not depend on whether setting the value raises a change
// event.
void IndicatorWindow::clear_search(pui::Window& window, Cx& cx) {
    search_input.update(cx, [&](InputState& s, InputState::Cx& icx) {
        s.set_value("", window, icx);
        s.focus(window, icx);
    });
    selected.reset();
    cx.notify();
}

// An empty category means all. The selection goes too, so that without an open editor the next
// Enter adds a kind from the new category instead of opening an older selection.
void IndicatorWindow::set_category(klinechart::IndicatorCategoryFilter category, Cx& cx) {
    category_filter = category;
    selected.reset();
    cx.notify();
}

// Handles the window's keys in order of priority: Escape, the search shortcuts, then the keys that
// need a chart. A key that is acted on is stopped from travelling further; the others pass on, so
// text fields keep their ordinary typing.
void IndicatorWindow::on_key_down(const pui::KeyDownEvent& event, pui::Window& window, Cx& cx) {
    const std::string_view key = event.keystroke.key;
    const bool search_focused = search_input.read(cx).is_focused(window);
    bool field_focused = false;
    if (editing)
        for (const auto& field : editing->fields) field_focused |= field.input.read(cx).is_focused(window);

    // Each press undoes one step. With "ma" in the search and an editor open, the first Escape
    // clears the search, the second closes the editor and the third closes the window.
    if (key == "escape") {
        cx.stop_propagation();
        if (!search_query(cx).empty()) return clear_search(window, cx);
        if (editing || pending_removal) {
            // The editor's field held the keyboard: the window takes it back, so that the next
            // Escape still reaches it and closes it.
            cancel_editing(cx);
            window.focus(focus_handle_);
            return;
        }
        cx.app().remove_window(window.id());
        return;
    }
    // Not taken while a field has the keyboard, as "/" must then remain a character that can be
    // typed.
    if (!search_focused && !field_focused && (key == "/" || (key == "f" && event.keystroke.modifiers.control))) {
        cx.stop_propagation();
        search_input.update(cx, [&](InputState& s, InputState::Cx& icx) { s.focus(window, icx); });
        return;
    }
    // Escape and the search shortcuts come before this check, so the window can still be closed by
    // key when its chart is gone.
    if (!chart_panel(cx)) return;
    // The arrows work from the search field too, so one can type and then move to a match. In a
    // parameter field they are left to the field.
    if ((key == "up" || key == "down") && !field_focused) {
        cx.stop_propagation();
        const auto matches = matching_active_indices(active_indicators(cx), cx);
        if (matches.empty()) {
            selected.reset();
        } else {
            // Moves among the matches and stops at both ends. With matches 0, 3 and 5 and 3
            // selected, Up gives 0 and Down gives 5; Down again stays at 5. With no selection, or
            // one the search has filtered out, either key selects the first match.
            const auto at = selected ? std::find(matches.begin(), matches.end(), *selected) : matches.end();
            if (at == matches.end()) selected = matches.front();
            else if (key == "up") selected = at == matches.begin() ? *at : *std::prev(at);
            else selected = std::next(at) == matches.end() ? *at : *std::next(at);
        }
        cx.notify();
        return;
    }
    // An open editor comes first, wherever the focus is, then the selected row, then the first
    // kind that matches. Changing this order would make Enter in a parameter field add an
    // indicator or close the editor instead of applying it.
    if (key == "enter") {
        cx.stop_propagation();
        if (editing) return apply_params(cx);
        if (selected) return edit_indicator(*selected, window, cx);
        if (const auto kind = first_matching_kind(cx)) add_indicator_kind(*kind, cx);
        return;
    }
    // Excluded while a field is focused, because a search may contain a space.
    if (key == "space" && !search_focused && !field_focused) {
        cx.stop_propagation();
        if (selected) toggle_visibility_at(*selected, cx);
    }
}

// ---- view ------------------------------------------------------------------------------------

pui::AnyElement IndicatorWindow::render(pui::Window& window, Cx& cx) {
    // Panel and list are read once and handed down, so the status line, the rows and their
    // positions all come from the same state.
    const auto panel = chart_panel(cx);
    const auto list = active_indicators(cx);
    // The indicator may have been removed elsewhere, or the pane may have lost its chart, since
    // the editor was opened. It is closed before drawing, so that editor_view is not given fields
    // for an indicator that no longer exists.
    if (editing &&
        (!panel || std::none_of(list.begin(), list.end(), [&](const auto& i) { return i.id == editing->indicator_id; }))) {
        editing.reset();
        pending_removal.reset();
    }

    auto root = tool_window_root("indicator-window", focus_handle_, cx)
                    .on_key_down(cx.listener([](IndicatorWindow& w, const pui::KeyDownEvent& e, pui::Window& win, Cx& wcx) {
                        w.on_key_down(e, win, wcx);
                    }));
    root.child(tool_window_header({fmt::format("indicator-window-header-{}", pane_id), "icons/chart-pie.svg", "Indicators",
                                   fmt::format("indicator-window-close-{}", pane_id), 36},
                                  cx));
    root.child(status_line(panel, list, cx));
    // Without a chart the search, the categories and the lists are left out altogether; the header
    // and the status line remain above the notice.
    if (!panel) return pui::into_any_element(std::move(root).child(closed_notice(cx)));

    auto body = tool_window_body();
    body.child(search_field(cx));
    body.child(category_picker(window, cx));
    body.child(indicator_list(list, cx));
    root.child(std::move(body));
    return pui::into_any_element(std::move(root));
}

// Counts the whole list, whatever the search shows: five indicators of which two are invisible
// give "3 shown" and "2 hidden". An empty list shows no counts, and the hidden count appears once
// it is above zero.
pui::Div IndicatorWindow::status_line(const std::optional<pui::Entity<ChartPanel>>& panel,
                                      const std::vector<klinechart::IndicatorInstance>& list, Cx& cx) const {
    const auto& colors = quenril::Theme::global(cx).colors;
    const auto shown = std::count_if(list.begin(), list.end(), [](const auto& i) { return i.visible; });
    // std::count_if returns a signed count, so the size is converted before subtracting to avoid
    // mixing signed and unsigned.
    const auto hidden = static_cast<std::ptrdiff_t>(list.size()) - shown;
    std::string context = "No chart bound";
    if (panel) {
        const auto& p = panel->read(cx);
        context = fmt::format("{} \u00b7 {} \u00b7 [{}]", p.exchange, p.symbol, p.timeframe);
    }
    auto status = pui::div()
                      .id(fmt::format("indicator-window-status-{}", pane_id))
                      .flex()
                      .flex_row()
                      .items_center()
                      .flex_shrink_0()
                      .h(px(26))
                      .p_x(px(10))
                      .gap(px(8))
                      .border_b(px(1))
                      .border_color(colors.border)
                      .text_size(px(10))
                      .text_color(colors.muted_foreground)
                      .child(pui::div().flex_grow().min_w(px(0)).truncate().child(std::move(context)));
    if (!list.empty()) status.child(fmt::format("{} shown", shown));
    if (!list.empty() && hidden > 0)
        status.child(pui::div().text_color(colors.foreground).child(fmt::format("{} hidden", hidden)));
    return status;
}

pui::Div IndicatorWindow::closed_notice(Cx& cx) const {
    const auto& colors = quenril::Theme::global(cx).colors;
    return pui::div()
        .flex()
        .flex_col()
        .flex_grow()
        .items_center()
        .justify_center()
        .gap(px(6))
        .p(px(24))
        .child(pui::svg().path("icons/chart-candlestick.svg").size(px(24)).text_color(colors.muted_foreground))
        .child(pui::div().text_size(rems(0.875f)).font_weight(500).child("Chart pane closed"))
        .child(pui::div()
                   .text_size(rems(0.75f))
                   .text_color(colors.muted_foreground)
                   .child("Open a chart pane to manage its indicators."));
}

// Draws the input state that the window owns, so the text, the cursor and the focus survive from
// one redraw to the next.
pui::Div IndicatorWindow::search_field(Cx& cx) const {
    const auto& colors = quenril::Theme::global(cx).colors;
    return pui::div().pt(px(8)).p_x(px(10)).pb(px(6)).child(
        quenril::input::Input(search_input)
            .prefix(pui::into_any_element(pui::svg().path("icons/search.svg").size(px(12)).text_color(colors.muted_foreground)))
            .w_full());
}

// Offers the same five choices as a menu or as tabs, depending on the current viewport width. Both
// end in set_category, and the handlers hold a weak handle, so an open menu does not keep the
// window alive.
pui::Div IndicatorWindow::category_picker(pui::Window& window, Cx& cx) const {
    const auto& colors = quenril::Theme::global(cx).colors;
    auto categories = pui::div().p_x(px(10)).pb(px(6)).border_b(px(1)).border_color(colors.border);
    if (window.viewport_size().width.value < kTabsMinWidth) {
        categories.child(ghost(fmt::format("indicator-category-menu-{}", pane_id), std::string(category_name(category_filter)))
                             .dropdown_menu(pui::Corner::TopLeft, [self = cx.weak_entity(), current = category_filter](
                                                                      quenril::menu::PopupMenu menu, pui::Window&,
                                                                      pui::Context<quenril::menu::PopupMenu>&) {
                                 // The empty choice comes first and stands for "All", in line with
                                 // the first tab of the wide form.
                                 std::vector<klinechart::IndicatorCategoryFilter> choices{std::nullopt};
                                 for (auto c : kCategories) choices.push_back(c);
                                 for (auto choice : choices)
                                     menu = std::move(menu).item(
                                         quenril::menu::PopupMenuItem::item(std::string(category_name(choice)))
                                             .with_checked(choice == current)
                                             .on_click([self, choice](const pui::ClickEvent&, pui::Window&, pui::App& app) {
                                                 (void)self.update(
                                                     app, [&](IndicatorWindow& w, Cx& wcx) { w.set_category(choice, wcx); });
                                             }));
                                 return menu;
                             }));
    } else {
        // Index 0 is "All" and remains so when no filter is set. Otherwise the index is the
        // category's place plus one: Momentum, at place 1 in kCategories, selects tab 2.
        std::size_t index = 0;
        for (std::size_t i = 0; i < kCategories.size(); ++i)
            if (category_filter == kCategories[i]) index = i + 1;
        auto tabs = quenril::TabBar(fmt::format("indicator-category-tabs-{}", pane_id))
                        .selected_index(index)
                        .size(ComponentSize::xsmall())
                        .on_click([self = cx.weak_entity()](std::size_t tab, pui::Window&, pui::App& app) {
                            (void)self.update(app, [&](IndicatorWindow& w, Cx& wcx) {
                                // Reverses the shift made for the selected index: tab 2 gives
                                // kCategories[1], Momentum, and tab 0 clears the filter.
                                w.set_category(tab == 0 ? std::nullopt : std::optional(kCategories[tab - 1]), wcx);
                            });
                        });
        // Must be added before the categories, because the index arithmetic above counts it as tab
        // 0.
        tabs = std::move(tabs).child(quenril::Tab().label("All"));
        for (auto c : kCategories) tabs = std::move(tabs).child(quenril::Tab().label(std::string(klinechart::category_text(c))));
        categories.child(std::move(tabs));
    }
    return categories;
}

// Puts the chart's own indicators above the kinds that can be added. The search narrows both
// parts, the category just the second.
pui::Div IndicatorWindow::indicator_list(const std::vector<klinechart::IndicatorInstance>& list, Cx& cx) {
    const auto query = search_query(cx);
    const auto matches = matching_active_indices(list, cx);
    const auto add_list = klinechart::indicator_kinds_matching(query, category_filter);
    auto area = tool_window_body().id(fmt::format("indicator-list-{}", pane_id)).overflow_y_scroll().p_x(px(10)).pb(px(10));
    // The full notice replaces both sections when a search finds nothing in either. If one of them
    // has a match, both are drawn and the other explains itself with a single line.
    if (!query.empty() && add_list.empty() && matches.empty()) return std::move(area).child(no_match(query, cx));
    area.child(active_section(list, matches, cx));
    area.child(add_section(add_list, cx));
    return area;
}

pui::Div IndicatorWindow::no_match(const std::string& query, Cx& cx) const {
    const auto& colors = quenril::Theme::global(cx).colors;
    auto buttons = pui::div().flex().flex_row().gap(px(6)).child(
        ghost(fmt::format("indicator-clear-search-{}", pane_id), "Clear search")
            .on_click([self = cx.weak_entity()](const pui::ClickEvent&, pui::Window& w, pui::App& app) {
                (void)self.update(app, [&](IndicatorWindow& iw, Cx& wcx) { iw.clear_search(w, wcx); });
            }));
    // Offered while a category is set, since the search may match kinds outside it. Clearing the
    // category keeps the search text.
    if (category_filter)
        buttons.child(ghost(fmt::format("indicator-clear-category-{}", pane_id), "All categories")
                          .on_click([self = cx.weak_entity()](const pui::ClickEvent&, pui::Window&, pui::App& app) {
                              (void)self.update(app, [&](IndicatorWindow& iw, Cx& wcx) { iw.set_category(std::nullopt, wcx); });
                          }));
    return pui::div()
        .id(fmt::format("indicator-no-match-{}", pane_id))
        .flex()
        .flex_col()
        .items_center()
        .gap(px(4))
        .pt(px(32))
        .p_x(px(16))
        .pb(px(16))
        .child(pui::svg().path("icons/search.svg").size(px(20)).text_color(colors.muted_foreground))
        .child(pui::div().text_size(rems(0.875f)).font_weight(500).child("No indicators match"))
        .child(pui::div()
                   .text_size(rems(0.75f))
                   .text_color(colors.muted_foreground)
                   .truncate()
                   .child(fmt::format("\u201c{}\u201d", query)))
        .child(std::move(buttons));
}

// Lists the active indicators that match, with the editor directly under its row. The heading
// counts all of them, so it can say 6 while a search leaves two rows. An empty chart and a search
// without matches get different lines.
pui::AnyElement IndicatorWindow::active_section(const std::vector<klinechart::IndicatorInstance>& list,
                                                const std::vector<std::size_t>& matches, Cx& cx) {
    const auto& colors = quenril::Theme::global(cx).colors;
    auto section =
        pui::div().flex().flex_col().flex_shrink_0().child(heading(fmt::format("ACTIVE ON CHART ({})", list.size()), colors));
    if (list.empty()) {
        section.child(empty_line("No indicators on this chart yet. Add one below.", colors));
        return pui::into_any_element(std::move(section));
    }
    if (matches.empty()) {
        section.child(empty_line("No active indicators match your search.", colors));
        return pui::into_any_element(std::move(section));
    }
    // The position from the full list is what the click handler and the highlight use; a running
    // number over the visible rows would open the wrong indicator during a search.
    for (const std::size_t position : matches) {
        const auto& indicator = list[position];
        const bool open = editing && editing->indicator_id == indicator.id;
        auto row = pui::div()
                       .id(fmt::format("indicator-active-{}-{}", pane_id, indicator.id))
                       .flex()
                       .flex_row()
                       .items_center()
                       .h(px(30))
                       .flex_shrink_0()
                       .p_x(px(4))
                       .gap(px(6))
                       .rounded(px(3))
                       .cursor_pointer()
                       .on_click(cx.listener([position](IndicatorWindow& w, const pui::ClickEvent&, pui::Window& win, Cx& wcx) {
                           w.edit_indicator(position, win, wcx);
                       }));
        if (selected == position) row.bg(colors.primary.opacity(0.15f));
        else row.hover(pui::StyleRefinement{}.bg(colors.muted.opacity(0.45f)));
        row.child(
            Button(fmt::format("indicator-eye-{}-{}", pane_id, indicator.id))
                .icon(Icon::blank().with_path(indicator.visible ? "icons/eye.svg" : "icons/eye-off.svg"))
                .tooltip(indicator.visible ? "Hide indicator" : "Show indicator")
                .variant(ButtonVariant::Kind::Ghost)
                .size(ComponentSize::xsmall())
                .on_click([self = cx.weak_entity(), id = indicator.id](const pui::ClickEvent&, pui::Window&, pui::App& app) {
                    // The button lies inside the row, whose own click opens or closes the editor.
                    // Without this, hiding an indicator would also toggle its editor.
                    app.stop_propagation();
                    (void)self.update(app, [&](IndicatorWindow& w, Cx& wcx) { w.toggle_visibility(id, wcx); });
                }));
        row.child(pui::div()
                      .flex_grow()
                      .min_w(px(0))
                      .truncate()
                      .text_size(px(12))
                      .text_color(indicator.visible ? colors.foreground : colors.muted_foreground)
                      .child(klinechart::indicator_display_label(indicator)));
        if (!indicator.visible) row.child(pui::div().text_size(px(9)).text_color(colors.muted_foreground).child("hidden"));
        row.child(badge(indicator.kind.category(), colors));
        row.child(pui::svg()
                      .path(open ? "icons/chevron-up.svg" : "icons/chevron-down.svg")
                      .size(px(12))
                      .text_color(colors.muted_foreground));
        section.child(std::move(row));
        // Drawn as part of the row's turn in the loop, so an editor whose row the search hides is
        // not shown, though it stays open and keeps its text.
        if (open) section.child(editor_view(*editing, cx));
    }
    return pui::into_any_element(std::move(section));
}

// Draws the open editor: one field per parameter, the last error if there is one, and the Remove,
// Cancel and Apply buttons. The remove handler copies the indicator's id, because the editor it
// was drawn from may be replaced before the click.
pui::AnyElement IndicatorWindow::editor_view(const ParamEditor& editor, Cx& cx) {
    const auto& colors = quenril::Theme::global(cx).colors;
    auto box = pui::div()
                   .id(fmt::format("indicator-editor-{}", editor.indicator_id))
                   .flex()
                   .flex_col()
                   .p(px(8))
                   .gap(px(6))
                   .rounded(px(4))
                   .bg(colors.muted.opacity(0.18f))
                   .border_1()
                   .border_color(colors.border);
    // The element id uses just the parameter's name, which is enough because no two editors are
    // open together.
    for (const auto& field : editor.fields)
        box.child(pui::div()
                      .flex()
                      .flex_row()
                      .items_center()
                      .justify_between()
                      .gap(px(8))
                      .child(pui::div().text_size(px(11)).text_color(colors.muted_foreground).child(field.label))
                      .child(pui::div()
                                 .id(fmt::format("indicator-param-{}", field.key))
                                 .w(px(88))
                                 .child(quenril::input::Input(field.input).size(ComponentSize::xsmall()))));
    if (editor.error)
        box.child(pui::div().id("indicator-editor-error").text_size(px(10)).text_color(colors.danger).child(*editor.error));
    // True after the first press on Remove for this very indicator; the changed label and colour
    // warn that the next press removes it.
    const bool armed = pending_removal == editor.indicator_id;
    auto weak = cx.weak_entity();
    box.child(pui::div()
                  .flex()
                  .flex_row()
                  .items_center()
                  .gap(px(6))
                  .child(Button(fmt::format("indicator-remove-{}", editor.indicator_id))
                             .label(armed ? "Remove?" : "Remove")
                             .variant(armed ? ButtonVariant::Kind::Danger : ButtonVariant::Kind::Ghost)
                             .size(ComponentSize::xsmall())
                             .on_click([weak, id = editor.indicator_id](const pui::ClickEvent&, pui::Window&, pui::App& app) {
                                 (void)weak.update(app, [&](IndicatorWindow& w, Cx& wcx) { w.request_remove(id, wcx); });
                             }))
                  .child(pui::div().flex_grow())
                  .child(ghost(fmt::format("indicator-cancel-{}", editor.indicator_id), "Cancel")
                             .on_click([weak](const pui::ClickEvent&, pui::Window&, pui::App& app) {
                                 (void)weak.update(app, [&](IndicatorWindow& w, Cx& wcx) { w.cancel_editing(wcx); });
                             }))
                  .child(Button(fmt::format("indicator-apply-{}", editor.indicator_id))
                             .label("Apply")
                             .variant(ButtonVariant::Kind::Primary)
                             .size(ComponentSize::xsmall())
                             .on_click([weak](const pui::ClickEvent&, pui::Window&, pui::App& app) {
                                 (void)weak.update(app, [&](IndicatorWindow& w, Cx& wcx) { w.apply_params(wcx); });
                             })));
    return pui::into_any_element(std::move(box));
}

// Lists the kinds that passed the search and the category filter, grouped by category. They are
// chosen without regard to what is on the chart, so a kind already in use is still offered.
pui::AnyElement IndicatorWindow::add_section(const std::vector<IndicatorKindId>& kinds, Cx& cx) {
    const auto& colors = quenril::Theme::global(cx).colors;
    auto section =
        pui::div().flex().flex_col().flex_shrink_0().child(heading(fmt::format("ADD INDICATOR ({})", kinds.size()), colors));
    if (kinds.empty()) {
        section.child(empty_line("No indicators match your search.", colors));
        return pui::into_any_element(std::move(section));
    }
    // Goes through all kinds once per category, which groups them while keeping their given order
    // inside each group.
    for (const auto category : kCategories) {
        bool titled = false;
        for (const auto id : kinds) {
            const klinechart::IndicatorKind kind(id);
            if (kind.category() != category) continue;
            // The title is written when the first kind of the category turns up, so a category
            // without matches leaves no bare heading.
            if (!titled) {
                section.child(pui::div()
                                  .pt(px(8))
                                  .pb(px(2))
                                  .p_x(px(8))
                                  .text_size(px(9))
                                  .font_weight(700)
                                  .text_color(colors.muted_foreground)
                                  .child(std::string(klinechart::category_text(category))));
                titled = true;
            }
            // The handler captures the kind itself and not its place in the list, so a click adds
            // what the row showed even if the search has changed since.
            section.child(pui::div()
                              .id(fmt::format("indicator-add-{}-{}", pane_id, kind.code()))
                              .flex()
                              .flex_row()
                              .items_center()
                              .h(px(28))
                              .flex_shrink_0()
                              .p_x(px(8))
                              .gap(px(8))
                              .rounded(px(3))
                              .cursor_pointer()
                              .hover(pui::StyleRefinement{}.bg(colors.muted.opacity(0.45f)))
                              .on_click(cx.listener([id](IndicatorWindow& w, const pui::ClickEvent&, pui::Window&, Cx& wcx) {
                                  w.add_indicator_kind(id, wcx);
                              }))
                              .child(pui::div().flex_grow().text_size(px(12)).child(kind.code()))
                              .child(badge(category, colors))
                              .child(pui::svg().path("icons/plus.svg").size(px(12)).text_color(colors.muted_foreground)));
        }
    }
    return pui::into_any_element(std::move(section));
}

}  // namespace orvane::ui
