// CodeActionMenu: the actions the input's code-action providers offer for its selection, one
// row per action title, in a popover below the caret. Opens when an answer brings actions while
// the input holds the focus; takes the input's up, down, Enter and Escape while open; a chosen
// action runs on the provider that offered it, in a task step after the menu has closed.
//
// An entity in the input's popup slot, made on the first request and dropped when another popup
// takes the slot or the caret moves by a command. UI thread only.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "platform/ui/element.hpp"
#include "platform/ui/entity.hpp"
#include "platform/ui/window_types.hpp"
#include "quenril/src/input/lsp/code_actions.hpp"
#include "quenril/src/input/popovers/completion_menu.hpp"
#include "quenril/src/list/list.hpp"

namespace quenril::input {

struct MenuDelegate : list::ListDelegateDefaults {
    std::vector<std::shared_ptr<const CodeActionItem>> items;
    platform::ui::WeakEntity<CodeActionMenu> menu;
    std::size_t selected_ix = 0;

    void set_items(std::vector<CodeActionItem> actions);

    std::size_t item_count(std::size_t) const { return items.size(); }
    std::optional<platform::ui::AnyElement> render_item(const list::IndexPath& path, bool selected, platform::ui::Window&,
                                                        platform::ui::App& app) const;
    platform::ui::AnyElement render_empty(platform::ui::Window&, platform::ui::App&) const;
    void set_selected_index(std::optional<list::IndexPath> index) { selected_ix = index ? index->row : 0; }
    template <typename Cx>
    void confirm(bool, platform::ui::Window& window, Cx& cx);
};

using CodeActionListState = list::ListState<MenuDelegate>;

class CodeActionMenu {
public:
    using Cx = platform::ui::Context<CodeActionMenu>;
    using Window = platform::ui::Window;

    static platform::ui::Entity<CodeActionMenu> create(platform::ui::WeakEntity<InputState> state, Window& window,
                                                       platform::ui::App& app);

    // An answer: actions open the menu, none close it.
    void show_items(std::vector<CodeActionItem> items, Window& window, Cx& cx);
    void close(Cx& cx);
    bool handle_action(const MenuAction& action, Window& window, Cx& cx);
    void confirm_selected(const CodeActionItem& item, Window& window, Cx& cx);
    platform::ui::AnyElement render(Window& window, Cx& cx);

    std::vector<platform::ui::Subscription> subscriptions;
    platform::ui::WeakEntity<InputState> state;
    platform::ui::Entity<CodeActionListState> list;
    bool open = false;

private:
    CodeActionMenu(platform::ui::WeakEntity<InputState> state, platform::ui::Entity<CodeActionListState> list)
        : state(std::move(state)), list(std::move(list)) {}
};

template <typename Cx>
void MenuDelegate::confirm(bool, platform::ui::Window& window, Cx& cx) {
    if (selected_ix >= items.size()) return;
    const auto item = items[selected_ix];
    (void)menu.update(cx, [&](CodeActionMenu& m, CodeActionMenu::Cx& mcx) { m.confirm_selected(*item, window, mcx); });
}

}  // namespace quenril::input
