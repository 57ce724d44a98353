/*
 * Shows completion proposals below the caret, with the selected one's documentation beside or
 * under them, and writes the chosen one into the input. set_query records where the word began and
 * what was typed; show_items then copies the query to the list's delegate, so it has to come
 * second. Confirming works out the word's range, starts a task that calls apply_completion_item,
 * and closes the menu. The menu owns its list but refers to the input weakly, so each use of the
 * input first checks that it still exists.
 */
#include "quenril/src/input/popovers/completion_menu.hpp"

#include <algorithm>

#include "platform/ui/div.hpp"
#include "platform/ui/overlay.hpp"
#include "platform/ui/text.hpp"
#include "quenril/src/input/popovers/editor_popover.hpp"
#include "quenril/src/input/popovers/menu_keys.hpp"
#include "quenril/src/input/state.hpp"
#include "quenril/src/theme/theme.hpp"

namespace quenril::input {

namespace pui = platform::ui;
using pui::px;
using pui::rems;

namespace {

constexpr float kListWidth = 320;
constexpr float kGap = 4;

}  // namespace

void ContextMenuDelegate::set_items(std::vector<lsp::CompletionItem> proposals) {
    items.clear();
    items.reserve(proposals.size());
    // Shared pointers to const let a proposal outlive its place in the list and be handed around
    // without copying its strings.
    for (auto& p : proposals) items.push_back(std::make_shared<const lsp::CompletionItem>(std::move(p)));
    selected_ix = 0;
}

std::optional<pui::AnyElement> ContextMenuDelegate::render_item(const list::IndexPath& path, bool selected, pui::Window&,
                                                                pui::App& app) const {
    // An index past the current proposals yields no element; the dereference below relies on this
    // check.
    if (path.row >= items.size()) return std::nullopt;
    const auto& item = *items[path.row];
    const std::size_t highlight = item.filter_text ? item.filter_text->size() : query.value_or(std::string()).size();
    return completion_menu_item(item, highlight, path.row, selected, app);
}

pui::AnyElement ContextMenuDelegate::render_empty(pui::Window&, pui::App&) const { return pui::into_any_element(pui::div()); }

pui::AnyElement completion_menu_item(const lsp::CompletionItem& item, std::size_t highlight, std::size_t index, bool selected,
                                     pui::App& app) {
    const auto& c = Theme::global(app).colors;
    const bool deprecated = item.deprecated.value_or(false);
    std::optional<pui::StrikethroughStyle> strike;
    if (deprecated) strike = pui::StrikethroughStyle{px(1), std::nullopt};
    // A highlight longer than the label, or ending inside a character, is cut back to a boundary.
    std::size_t n = std::min(highlight, item.label.size());
    while (n > 0 && n < item.label.size() && (static_cast<unsigned char>(item.label[n]) & 0xC0) == 0x80) --n;
    // A deprecated label is struck through over its full length, and the coloured prefix is pushed
    // after that. The prefix repeats the strikethrough in its own style, so the line does not
    // depend on how overlapping ranges are merged.
    std::vector<std::pair<pui::ByteRange, pui::HighlightStyle>> marks;
    if (deprecated) marks.push_back({{0, item.label.size()}, pui::HighlightStyle{.strikethrough = strike}});
    if (n > 0) marks.push_back({{0, n}, pui::HighlightStyle{.color = c.blue, .strikethrough = strike}});
    auto row = editor_popover_row(index, selected, app);
    row.child(pui::StyledText(item.label).with_highlights(std::move(marks)));
    if (item.detail) {
        std::vector<std::pair<pui::ByteRange, pui::HighlightStyle>> detail_marks;
        detail_marks.push_back(
            {{0, item.detail->size()}, pui::HighlightStyle{.color = c.muted_foreground, .strikethrough = strike}});
        row.child(pui::StyledText(*item.detail).with_highlights(std::move(detail_marks)));
    }
    return pui::into_any_element(std::move(row));
}

pui::Entity<CompletionMenu> CompletionMenu::create(pui::WeakEntity<InputState> state, Window& window, pui::App& app) {
    auto menu = app.new_entity<CompletionMenu>([&](Cx& cx) {
        // The list's delegate points back to the menu weakly, since the menu already owns the list
        // and a strong handle would form a cycle.
        auto list = CompletionListState::create(ContextMenuDelegate{.menu = cx.weak_entity()}, window, app);
        CompletionMenu m(std::move(state), list);
        m.subscriptions.push_back(
            cx.subscribe<list::ListEvent>(list, [](CompletionMenu& m, const auto&, const list::ListEvent& e, Cx& cx) {
                // A confirmation goes through close so that trigger_start is forgotten too; any
                // other list event only redraws, which also brings the documentation in line with
                // the new selection.
                if (e.kind == list::ListEvent::Kind::Confirm) m.close(cx);
                else cx.notify();
            }));
        return m;
    });
    return menu;
}

void CompletionMenu::set_query(std::size_t start, std::string query_text) {
    // The first start since the last close is kept while the query grows. A call with 10 and "p"
    // followed by one with 12 and "pri" leaves trigger_start at 10, so confirming still covers the
    // whole word.
    if (!trigger_start) trigger_start = start;
    query = std::move(query_text);
}

void CompletionMenu::show_items(std::vector<lsp::CompletionItem> items, std::size_t at, Window& window, Cx& cx) {
    // An answer without proposals closes the menu and thereby ends the current word: the next
    // set_query sets a new start.
    if (items.empty()) {
        close(cx);
        return;
    }
    offset = at;
    open = true;
    // The row measured for the list's row size: the longest label and detail (the later on a tie).
    std::size_t measured = 0, longest = 0;
    // Lengths are bytes of label plus detail. Sums of 7, 12 and 12 choose index 2. The scan has to
    // finish before the items are moved into the delegate.
    for (std::size_t i = 0; i < items.size(); ++i) {
        const std::size_t len = items[i].label.size() + (items[i].detail ? items[i].detail->size() : 0);
        if (len >= longest) longest = len, measured = i;
    }
    list.update(cx, [&](CompletionListState& l, pui::Context<CompletionListState>& lcx) {
        // The delegate keeps its own copy of the query, because its rows are drawn without access
        // to the menu.
        l.delegate.query = query;
        l.delegate.set_items(std::move(items));
        l.set_selected_index(list::IndexPath{}, window, lcx);
        l.measured_index = list::IndexPath{0, measured, 0};
        lcx.notify();
    });
    cx.notify();
}

void CompletionMenu::close(Cx& cx) {
    open = false;
    // Without this reset the next completion would inherit the old word's start and replace text
    // from there.
    trigger_start.reset();
    cx.notify();
}

bool CompletionMenu::handle_action(const MenuAction& action, Window& window, Cx& cx) {
    // A closed menu reports the action as not handled and leaves its list untouched.
    if (!open) return false;
    return answer_menu_key(
        action, list, window, cx, [&](const lsp::CompletionItem& item) { confirm_item(item, window, cx); }, [&] { close(cx); });
}

void CompletionMenu::confirm_item(const lsp::CompletionItem& item, Window& window, Cx& cx) {
    // With a trigger at 10 and the caret offset at 13 the word is bytes 10 to 13; with no trigger
    // recorded it is empty, at the offset. It must be computed before close, which clears
    // trigger_start.
    const quenril::Range word{trigger_start.value_or(offset), offset};
    // Everything the task needs is captured by value, so it depends neither on the item reference
    // nor on the menu, whose fields change as soon as it closes.
    cx.spawn_in(window,
                [input = state, item, word, at = offset](pui::WeakEntity<CompletionMenu>,
                                                         pui::AsyncWindowContext acx) -> pui::Task<void> {
                    (void)acx.update([&](Window& w, pui::App& app) {
                        (void)input.update(app, [&](InputState& s, pui::Context<InputState>& scx) {
                            apply_completion_item(s, item, word, at, w, scx);
                        });
                    });
                    co_return;
                })
        .detach();
    close(cx);
}

void apply_completion_item(InputState& input, const lsp::CompletionItem& item, quenril::Range word, std::size_t at,
                           pui::Window& window, pui::Context<InputState>& cx) {
    std::string_view text = item.label;
    quenril::Range bytes = word;
    // A text edit takes precedence over the other forms and brings its own range. With neither a
    // text edit nor an insert text, the label replaces the word: "println" over bytes 10 to 13
    // takes the place of the three bytes typed.
    if (item.text_edit) {
        if (const auto* plain = std::get_if<lsp::TextEdit>(&*item.text_edit)) {
            text = plain->new_text;
            // The edit's positions are resolved against the input's present text, so this has to
            // happen before the replacement changes it.
            bytes = lsp::byte_range(input.text, plain->range);
        } else {
            // Of an insert-or-replace edit, the replace range.
            const auto& either = std::get<lsp::InsertReplaceEdit>(*item.text_edit);
            text = either.new_text;
            bytes = lsp::byte_range(input.text, either.replace);
        }
    } else if (item.insert_text) {
        text = *item.insert_text;
        bytes = {at, at};
    }
    // The flag is up only for the duration of the replacement, which lets code running inside it
    // tell this edit from typing. It must be lowered again on the way out.
    input.applying_text_edit = true;
    // The text may have become shorter since the menu opened, so both ends are cut to its length:
    // bytes 10 to 13 in a text of 12 become 10 to 12. The bounds are byte offsets until
    // utf16_range converts them.
    input.replace_silently(input.utf16_range(std::min(bytes.start, input.text.len()), std::min(bytes.end, input.text.len())),
                           text, window, cx);
    input.applying_text_edit = false;
    input.focus(window, cx);
}

pui::AnyElement CompletionMenu::render(Window& window, Cx& cx) {
    auto nothing = [] { return pui::into_any_element(pui::div()); };
    if (!open) return nothing();
    const auto& delegate = list.read(cx).delegate;
    if (delegate.items.empty()) {
        // Lowering the flag during rendering keeps handle_action from taking keys for a menu that
        // shows nothing.
        open = false;
        return nothing();
    }
    auto input = state.upgrade();
    if (!input) return nothing();
    const InputState& s = input->read(cx);
    // The caret's place comes from the input's last layout, so nothing can be shown until a layout
    // with a caret exists.
    if (!s.last_layout || !s.last_layout->cursor_bounds) return nothing();
    const auto caret = s.last_layout->cursor_bounds->origin;
    const pui::Point<pui::Pixels> anchor{caret.x - px(kGap),
                                         caret.y + s.scroll_handle.offset().y + s.last_layout->line_height + px(kGap)};
    // Two panels and two gaps need 320 + 4 + 320 + 4 = 648 pixels from the anchor. With the anchor
    // at 400 that ends at 1048, so a window of 1000 stacks the panels and one of 1200 puts them
    // side by side.
    const pui::Pixels window_width = window.viewport_size().width;
    // No room for the list and the documentation side by side: the documentation goes below.
    const bool vertical = anchor.x + px(kListWidth + kGap + kListWidth + kGap) > window_width;

    auto outer = pui::div().flex().items_start().gap(px(kGap));
    if (vertical) outer.flex_col();
    else outer.flex_row();
    // The listener sits on the box around both panels, so a press in the documentation does not
    // count as outside and leaves the menu open.
    outer.on_mouse_down_out(cx.listener([](CompletionMenu& m, const pui::MouseDownEvent&, Window&, Cx& cx) { m.close(cx); }));
    outer.child(editor_popover_container("completion-menu", cx)
                    .max_w(std::min(px(kListWidth), window_width - anchor.x))
                    .min_w(px(120))
                    .child(list::List<ContextMenuDelegate>(list).max_h(px(240))));
    // The selection is checked against the items before use, and a proposal without documentation
    // text gets no second panel.
    if (delegate.selected_ix < delegate.items.size()) {
        if (auto doc = delegate.items[delegate.selected_ix]->documentation_text()) {
            std::string text(*doc);
            // Stacked documentation is cut to its first line to save height; a text without a line
            // break is kept whole, as find then returns npos.
            if (vertical) text = text.substr(0, text.find('\n'));
            outer.child(editor_popover_container("completion-menu", cx)
                            .w(px(kListWidth))
                            .p_x(rems(0.5))
                            .child(editor_popover_markdown("doc", std::move(text), window, cx)));
        }
    }
    // This canvas draws nothing. It is stretched over the outer box, and its first callback
    // reports the box's laid-out bounds to the menu through a weak handle.
    outer.child(pui::canvas(
                    [weak = cx.weak_entity()](pui::Bounds<pui::Pixels> b, Window&, pui::App& app) {
                        (void)weak.update(app, [&](CompletionMenu& m, Cx&) { m.set_bounds(b); });
                    },
                    [](pui::Bounds<pui::Pixels>, Window&, pui::App&) {})
                    .absolute()
                    .top(px(0))
                    .left(px(0))
                    .size_full());
    return pui::into_any_element(pui::deferred(pui::anchored().position(anchor).child(keep_presses(std::move(outer)))));
}

}  // namespace quenril::input
