/*
 * Shows a list of code actions below the caret and sends the chosen one back to the input.
 * show_items fills the list's delegate and opens the menu; keys arrive through handle_action and
 * row choices through the delegate, and both end in confirm_selected. That method starts a task
 * which focuses the input and performs the action, then closes the menu. The menu holds its list
 * strongly and the input weakly, so render and the task must cope with an input that is gone.
 */
#include "quenril/src/input/popovers/code_action_menu.hpp"

#include <algorithm>

#include "platform/ui/div.hpp"
#include "platform/ui/overlay.hpp"
#include "quenril/src/input/popovers/editor_popover.hpp"
#include "quenril/src/input/popovers/menu_keys.hpp"
#include "quenril/src/input/state.hpp"
#include "quenril/src/theme/theme.hpp"

namespace quenril::input {

namespace pui = platform::ui;
using pui::px;
using pui::rems;

void MenuDelegate::set_items(std::vector<CodeActionItem> actions) {
    items.clear();
    items.reserve(actions.size());
    // Each item sits behind a shared pointer to const, so MenuDelegate::confirm can hold on to one
    // while it calls the menu, even if the items are replaced meanwhile.
    for (auto& a : actions) items.push_back(std::make_shared<const CodeActionItem>(std::move(a)));
    selected_ix = 0;
}

std::optional<pui::AnyElement> MenuDelegate::render_item(const list::IndexPath& path, bool selected, pui::Window&,
                                                         pui::App& app) const {
    // The row is checked against the current items, since an index beyond them must give no
    // element instead of reading past the end.
    if (path.row >= items.size()) return std::nullopt;
    auto row = editor_popover_row(path.row, selected, app);
    return pui::into_any_element(std::move(row).child(items[path.row]->action.title));
}

pui::AnyElement MenuDelegate::render_empty(pui::Window&, pui::App&) const { return pui::into_any_element(pui::div()); }

pui::Entity<CodeActionMenu> CodeActionMenu::create(pui::WeakEntity<InputState> state, Window& window, pui::App& app) {
    return app.new_entity<CodeActionMenu>([&](Cx& cx) {
        // The delegate gets only a weak handle to the menu; a strong one would make menu and list
        // own each other and neither would be freed.
        auto list = CodeActionListState::create(MenuDelegate{.menu = cx.weak_entity()}, window, app);
        CodeActionMenu m(std::move(state), list);
        m.subscriptions.push_back(
            cx.subscribe<list::ListEvent>(list, [](CodeActionMenu& m, const auto&, const list::ListEvent& e, Cx& cx) {
                // A confirmation hides the menu, while other list events, such as a changed
                // selection, just cause a redraw.
                if (e.kind == list::ListEvent::Kind::Confirm) m.open = false;
                cx.notify();
            }));
        return m;
    });
}

void CodeActionMenu::show_items(std::vector<CodeActionItem> items, Window& window, Cx& cx) {
    if (items.empty()) {
        close(cx);
        return;
    }
    open = true;
    list.update(cx, [&](CodeActionListState& l, pui::Context<CodeActionListState>& lcx) {
        l.delegate.set_items(std::move(items));
        // The selection goes back to the first row after the new items are in place, so the list
        // and the delegate's selected_ix agree.
        l.set_selected_index(list::IndexPath{}, window, lcx);
        lcx.notify();
    });
    cx.notify();
}

void CodeActionMenu::close(Cx& cx) {
    open = false;
    cx.notify();
}

bool CodeActionMenu::handle_action(const MenuAction& action, Window& window, Cx& cx) {
    if (!open) return false;
    return answer_menu_key(
        action, list, window, cx, [&](const CodeActionItem& item) { confirm_selected(item, window, cx); }, [&] { close(cx); });
}

void CodeActionMenu::confirm_selected(const CodeActionItem& item, Window& window, Cx& cx) {
    // The task captures the weak input handle and its own copy of the item, because the reference
    // passed in need not outlive this call.
    cx.spawn_in(window, [input = state, item](pui::WeakEntity<CodeActionMenu>, pui::AsyncWindowContext acx) -> pui::Task<void> {
          (void)acx.update([&](Window& w, pui::App& app) {
              // A click on a row took the focus into the list, which is gone now.
              (void)input.update(app, [&](InputState& s, pui::Context<InputState>& scx) {
                  s.focus(w, scx);
                  s.perform_code_action(item, w, scx);
              });
          });
          co_return;
      }).detach();
    close(cx);
}

pui::AnyElement CodeActionMenu::render(Window& window, Cx& cx) {
    auto nothing = [] { return pui::into_any_element(pui::div()); };
    if (!open) return nothing();
    if (list.read(cx).delegate.items.empty()) {
        // Clearing the flag here makes handle_action return false from now on, so an empty menu
        // takes no more keys.
        open = false;
        return nothing();
    }
    auto input = state.upgrade();
    if (!input) return nothing();
    const InputState& s = input->read(cx);
    if (!s.last_layout || !s.last_layout->cursor_bounds) return nothing();
    const auto caret = s.last_layout->cursor_bounds->origin;
    // With the caret at 100, 40, a scroll offset of -20 and a line height of 18, the anchor is 96,
    // 42: just under the caret's line as scrolled. In a window 400 wide that leaves 304 pixels,
    // which then caps the panel below its usual 320.
    const pui::Point<pui::Pixels> anchor{caret.x - px(4),
                                         caret.y + s.scroll_handle.offset().y + s.last_layout->line_height + px(4)};
    auto panel =
        editor_popover_container("code-action-menu", cx)
            .min_w(px(120))
            .max_w(std::min(px(320), window.viewport_size().width - anchor.x))
            .on_mouse_down_out(cx.listener([](CodeActionMenu& m, const pui::MouseDownEvent&, Window&, Cx& cx) { m.close(cx); }))
            .child(list::List<MenuDelegate>(list).max_h(px(480)));
    return pui::into_any_element(pui::deferred(pui::anchored().position(anchor).child(keep_presses(std::move(panel)))));
}

}  // namespace quenril::input
