/*
 * Runs the find and replace panel of an editor. A change of the query or of the case toggle
 * rebuilds the matcher, while a new editor text goes in through refresh_search_text. Stepping
 * moves the matcher's current index and scrolls the editor to the match. A replacement captures
 * its ranges and text at the click and edits the editor in a spawned task, and the refresh after
 * that edit uses keep_current to hold the position. The editor is reached through a weak handle,
 * so the panel does not keep it alive.
 */
#include "quenril/src/input/search_panel.hpp"

#include <fmt/format.h>

#include "platform/ui/div.hpp"
#include "platform/ui/window.hpp"
#include "quenril/src/actions.hpp"
#include "quenril/src/button/button.hpp"
#include "quenril/src/i18n.hpp"
#include "quenril/src/input/actions.hpp"
#include "quenril/src/input/input.hpp"
#include "quenril/src/theme/theme.hpp"

namespace quenril::input {

namespace pui = platform::ui;
using pui::px;
using pui::rems;

// Both fields are made before the panel, which takes handles to them. Just the query is listened
// to; the replacement text is read at the click, so its edits need no event here.
pui::Entity<SearchPanel> SearchPanel::create(pui::WeakEntity<InputState> editor, Window& window, pui::App& app) {
    auto query = app.new_entity<InputState>([&](InputState::Cx& cx) { return InputState(window, cx); });
    auto replacement = app.new_entity<InputState>([&](InputState::Cx& cx) { return InputState(window, cx); });
    return app.new_entity<SearchPanel>([&](Cx& cx) {
        SearchPanel panel(std::move(editor), query, replacement);
        panel.subscriptions.push_back(cx.subscribe_in<InputEvent>(
            window, query, [](SearchPanel& p, const pui::Entity<InputState>&, const InputEvent& e, Window& w, Cx& cx) {
                p.on_query_changed(e, w, cx);
            }));
        return panel;
    });
}

void SearchPanel::show(pui::WeakEntity<InputState> from, std::string_view selected, const Rope& text, Window& window, Cx& cx) {
    editor = std::move(from);
    // Runs before the query is set, so the rebuild that follows searches the new text. With
    // nothing selected no rebuild comes from here, and this call alone brings the old query's
    // matches up to date.
    matcher.update_text(text);
    visible = true;
    query_input.update(cx, [&](InputState& q, InputState::Cx& qcx) {
        q.focus(window, qcx);
        // Setting the query makes it emit its change, which rebuilds the matcher after this update.
        if (!selected.empty()) q.set_value(selected, window, qcx);
        q.selected_range = {0, q.text.len()};
        q.selection_reversed = false;
        qcx.notify();
    });
    cx.notify();
}

void SearchPanel::on_query_changed(const InputEvent& event, Window& window, Cx& cx) {
    if (event.kind == InputEvent::Kind::Change) rebuild_matcher(window, cx);
}

void SearchPanel::rebuild_matcher(Window&, Cx& cx) {
    const std::string query = query_input.read(cx).value();
    // Without an editor or a last layout the reference stays empty, and the matcher then leaves
    // current where find_all put it.
    std::optional<std::size_t> reference;
    if (auto state = editor.upgrade(); state && state->read(cx).last_layout)
        reference = state->read(cx).last_layout->visible_range_offset.start;
    matcher.rebuild(query, case_insensitive, reference);
    cx.notify();
}

void SearchPanel::refresh_search_text(const Rope& text, Cx& cx) {
    matcher.update_text(text);
    cx.notify();
}

namespace {

// The way the editor scrolls to the match a step went from `from` to `to`: down to a later one, up
// to an earlier one, and either way to the same one (the only match, which may lie above or below
// the view).
Direction step_direction(std::size_t from, std::size_t to) {
    // With five matches, next from index 4 lands on 0 and gives Backward, while previous from 0
    // lands on 4 and gives Forward.
    if (to > from) return Direction::Forward;
    if (to < from) return Direction::Backward;
    return Direction::None;
}

}  // namespace

// Next scrolls down and previous up; a step that wraps round to the other end scrolls the other
// way, or the match it lands on could stay out of view.
void SearchPanel::next_match(Window&, Cx& cx) {
    // Read before the step, since the matcher's next_match overwrites current. The scroll below
    // aims at the end of the match, and the one in previous_match at its start: the far edge in
    // the usual direction of travel.
    const std::size_t from = matcher.current;
    const auto match = matcher.next_match();
    if (!match) return;
    const Direction way = step_direction(from, matcher.current);
    (void)editor.update(cx, [&](InputState& s, InputState::Cx& scx) { s.scroll_to_offset(match->end, way, scx); });
    cx.notify();
}

void SearchPanel::previous_match(Window&, Cx& cx) {
    const std::size_t from = matcher.current;
    const auto match = matcher.previous_match();
    if (!match) return;
    const Direction way = step_direction(from, matcher.current);
    (void)editor.update(cx, [&](InputState& s, InputState::Cx& scx) { s.scroll_to_offset(match->start, way, scx); });
    cx.notify();
}

void SearchPanel::close(Window& window, Cx& cx) {
    // Hides the panel but keeps the query, the automaton and the match list, so show can bring
    // them back.
    visible = false;
    focus_editor(window, cx);
    cx.notify();
}

void SearchPanel::focus_editor(Window& window, Cx& cx) {
    (void)editor.update(cx, [&](InputState& s, InputState::Cx& scx) { s.focus(window, scx); });
}

void SearchPanel::toggle_case_insensitive(Window& window, Cx& cx) {
    case_insensitive = !case_insensitive;
    // The case rule is built into the automaton, so a new one is needed, and current is chosen
    // afresh from the editor's visible start. rebuild_matcher also does the notify.
    rebuild_matcher(window, cx);
}

void SearchPanel::toggle_replace_mode(Window& window, Cx& cx) {
    replace_mode = !replace_mode;
    // Turning the mode off sends the focus to the query field, because the replace row is no
    // longer rendered.
    auto& target = replace_mode ? replace_input : query_input;
    target.update(cx, [&](InputState& s, InputState::Cx& scx) { s.focus(window, scx); });
    cx.notify();
}

void SearchPanel::replace_one(Window& window, Cx& cx) {
    const std::string replacement = replace_input.read(cx).value();
    // Keeps the index through the refresh after the edit. When the second of five matches is
    // replaced by text that does not match the query, index 1 then names the former third, so
    // repeated clicks walk down the text.
    matcher.keep_current = true;
    const auto& list = *matcher.matches();
    if (matcher.current >= list.size()) return;
    const Range match = list[matcher.current];
    // The end of the match after this one, taken before the edit moves it.
    const std::size_t scroll_to = matcher.current + 1 < list.size() ? list[matcher.current + 1].end : match.end;
    cx.spawn_in(window,
                [editor = editor, match, replacement, scroll_to](pui::WeakEntity<SearchPanel>,
                                                                 pui::AsyncWindowContext acx) -> pui::Task<void> {
                    (void)acx.update([&](Window& w, pui::App& app) {
                        (void)editor.update(app, [&](InputState& s, InputState::Cx& scx) {
                            search_replace_one_update(s, match, replacement, scroll_to, w, scx);
                        });
                    });
                    co_return;
                })
        .detach();
}

void SearchPanel::replace_all(Window& window, Cx& cx) {
    const std::string replacement = replace_input.read(cx).value();
    matcher.keep_current = true;
    if (matcher.matches()->empty()) return;
    // The list at the click; a refresh meanwhile makes a new list and leaves this one as it is.
    cx.spawn_in(window,
                [editor = editor, matches = matcher.matches(), replacement](pui::WeakEntity<SearchPanel>,
                                                                            pui::AsyncWindowContext acx) -> pui::Task<void> {
                    (void)acx.update([&](Window& w, pui::App& app) {
                        (void)editor.update(app, [&](InputState& s, InputState::Cx& scx) {
                            search_replace_all_update(s, *matches, replacement, w, scx);
                        });
                    });
                    co_return;
                })
        .detach();
}

void search_replace_all_update(InputState& editor, const std::vector<Range>& matches, std::string_view replacement,
                               pui::Window& window, InputState::Cx& cx) {
    Rope copy = editor.text;
    // Goes from the last match to the first, so that a change of length does not shift a range
    // still to come. For "ab ab" with "xyz", 3..5 goes first and 0..2 still fits; in the other
    // order 3..5 of "xyz ab" would take " a".
    for (auto it = matches.rbegin(); it != matches.rend(); ++it) RopeExt::replace_range(copy, it->start, it->end, replacement);
    // The edits are made on a copy and then put in as one replacement of the whole text, which
    // gives one undo step instead of one per match. The range is in UTF-16 units and is measured
    // on the old text.
    editor.replace_silently(editor.utf16_range(0, editor.text.len()), copy.to_string(), window, cx);
    editor.scroll_to_offset(0, Direction::Forward, cx);
}

void search_replace_one_update(InputState& editor, Range match, std::string_view replacement, std::size_t scroll_to,
                               pui::Window& window, InputState::Cx& cx) {
    // The text may have become shorter since the click, so both ends are cut to its length before
    // they are converted.
    const auto range = editor.utf16_range(std::min(match.start, editor.text.len()), std::min(match.end, editor.text.len()));
    // Scrolls before the edit because scroll_to is an offset in the text as it was at the click;
    // the edit can move whatever lies behind the match.
    editor.scroll_to_offset(scroll_to, Direction::Forward, cx);
    editor.replace_silently(range, replacement, window, cx);
}

std::string SearchPanel::counter_text() const {
    const std::size_t count = matcher.matches()->size();
    if (count == 0) return "0/0";
    // current counts from zero, so index 1 of 5 shows "2/5"; find_all keeps it below the count.
    return fmt::format("{}/{}", matcher.current + 1, count);
}

// ---- render --------------------------------------------------------------------------------

namespace {

Button panel_button(const char* id, IconName icon) {
    return Button(id).icon(icon).variant(ButtonVariant::Kind::Ghost).size(ComponentSize::small());
}

// Wraps a panel operation as a click handler. The operation must take (Window&, Cx&), a shape
// next_match keeps though it leaves the window unused. The handle is weak, so a button does not
// keep its panel alive.
template <typename F>
Button::ClickHandler on_panel(pui::WeakEntity<SearchPanel> panel, F f) {
    return [panel, f](const pui::ClickEvent&, pui::Window& w, pui::App& app) {
        (void)panel.update(app, [&](SearchPanel& p, SearchPanel::Cx& cx) { (p.*f)(w, cx); });
    };
}

}  // namespace

pui::AnyElement SearchPanel::query_row(Window&, Cx& cx) {
    const auto& colors = Theme::global(cx).colors;
    const auto weak = cx.weak_entity();
    const bool none = matcher.matches()->empty();
    // The button shows as selected when case matters, the reverse of the flag, which is true by
    // default.
    auto case_toggle = panel_button("case-insensitive", IconName::CaseSensitive)
                           .selected(!case_insensitive)
                           .on_click(on_panel(weak, &SearchPanel::toggle_case_insensitive));
    // Draws nothing: it lies over the query field at full size, and its first callback stores the
    // width that replace_row gives its own field, so that the two line up. Until that callback has
    // run, query_area_width has its initial value.
    auto measure = pui::canvas(
        [weak](pui::Bounds<pui::Pixels> b, Window&, pui::App& app) {
            (void)weak.update(app, [&](SearchPanel& p, Cx&) { p.query_area_width = b.size.width; });
        },
        [](pui::Bounds<pui::Pixels>, Window&, pui::App&) {});
    auto counter = pui::div().id("match-counter").min_w(rems(4)).flex().justify_center().child(counter_text());
    if (none) counter.text_color(colors.muted_foreground);
    return pui::into_any_element(
        pui::div()
            .w_full()
            .flex()
            .items_center()
            .gap(rems(0.5))
            .child(
                pui::div()
                    .relative()
                    .flex()
                    .flex_1()
                    .items_center()
                    .gap(rems(0.25))
                    .child(Input(query_input).size(ComponentSize::small()).suffix(pui::into_any_element(std::move(case_toggle))))
                    .child(std::move(measure).absolute().top(px(0)).left(px(0)).size_full()))
            .child(panel_button("replace-mode", IconName::Replace)
                       .selected(replace_mode)
                       .on_click(on_panel(weak, &SearchPanel::toggle_replace_mode)))
            .child(
                panel_button("prev", IconName::ChevronLeft).disabled(none).on_click(on_panel(weak, &SearchPanel::previous_match)))
            .child(panel_button("next", IconName::ChevronRight).disabled(none).on_click(on_panel(weak, &SearchPanel::next_match)))
            .child(std::move(counter))
            .child(pui::div().w(rems(1.75)))
            .child(panel_button("close", IconName::Close).on_click(on_panel(weak, &SearchPanel::close))));
}

pui::AnyElement SearchPanel::replace_row(Cx& cx) {
    const auto weak = cx.weak_entity();
    const bool none = matcher.matches()->empty();
    auto text_button = [&](const char* id, const char* key, void (SearchPanel::*op)(Window&, Cx&)) {
        return Button(id).label(translate(key)).size(ComponentSize::small()).disabled(none).on_click(on_panel(weak, op));
    };
    return pui::into_any_element(
        pui::div()
            .w_full()
            .flex()
            .items_center()
            .gap(rems(0.5))
            .child(pui::div().w(query_area_width).child(Input(replace_input).size(ComponentSize::small())))
            .child(text_button("replace-one", "Input.Replace", &SearchPanel::replace_one))
            .child(text_button("replace-all", "Input.Replace All", &SearchPanel::replace_all)));
}

pui::AnyElement SearchPanel::render(Window& window, Cx& cx) {
    if (!visible) return pui::into_any_element(pui::div());
    const auto& theme = Theme::global(cx);
    // Escape hides the panel and gives the focus back to the editor; IndentInline gives it back
    // and leaves the panel open. The actions are bound on the root, so one set serves both fields.
    auto root = pui::div()
                    .id("search-panel")
                    .key_context("SearchPanel")
                    .on_action<ui::SelectUp>(
                        cx.listener([](SearchPanel& p, const ui::SelectUp&, Window& w, Cx& cx) { p.previous_match(w, cx); }))
                    .on_action<Enter>(cx.listener([](SearchPanel& p, const Enter&, Window& w, Cx& cx) { p.next_match(w, cx); }))
                    .on_action<Escape>(cx.listener([](SearchPanel& p, const Escape&, Window& w, Cx& cx) { p.close(w, cx); }))
                    .on_action<IndentInline>(
                        cx.listener([](SearchPanel& p, const IndentInline&, Window& w, Cx& cx) { p.focus_editor(w, cx); }))
                    // Presses and moves over the panel are its own, not the editor's text below it.
                    .on_mouse_down(pui::MouseButton::Left,
                                   [](const pui::MouseDownEvent&, Window&, pui::App& app) { app.stop_propagation(); })
                    .on_mouse_down(pui::MouseButton::Right,
                                   [](const pui::MouseDownEvent&, Window&, pui::App& app) { app.stop_propagation(); })
                    .on_mouse_move([](const pui::MouseMoveEvent&, Window&, pui::App& app) { app.stop_propagation(); })
                    .flex()
                    .flex_col()
                    .p_y(rems(0.5))
                    .p_x(rems(0.75))
                    .gap(rems(0.25))
                    .w_full()
                    .rounded(px(theme.radius / 2))
                    .font_family(theme.font_family)
                    .bg(theme.colors.popover)
                    .border_b(px(1))
                    .border_color(theme.colors.border)
                    .child(query_row(window, cx));
    // The replace field's text lives in its entity, so it survives while the row is left out.
    if (replace_mode) root.child(replace_row(cx));
    return pui::into_any_element(std::move(root));
}

}  // namespace quenril::input
