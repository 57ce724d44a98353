// CompletionMenu: the proposals of a text input's completion provider, in a list popover below
// the caret with the selected proposal's documentation beside it (below it near the window's
// right edge). The input hands it the word being completed and the provider's answers; while it
// is open it takes the input's up, down, Enter and Escape (the focus stays in the input). A
// chosen proposal is applied to the input by a task step after the menu has closed.
//
// An entity in the input's popup slot, made on the first completion request and dropped when
// another popup takes the slot or the caret moves by a command. UI thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/ui/element.hpp"
#include "platform/ui/entity.hpp"
#include "platform/ui/window_types.hpp"
#include "quenril/src/input/actions.hpp"
#include "quenril/src/input/lsp/completions.hpp"
#include "quenril/src/input/popovers/menu_action.hpp"
#include "quenril/src/list/list.hpp"

namespace quenril::input {

class InputState;
class CompletionMenu;

struct ContextMenuDelegate : list::ListDelegateDefaults {
    std::optional<std::string> query;
    std::vector<std::shared_ptr<const lsp::CompletionItem>> items;
    platform::ui::WeakEntity<CompletionMenu> menu;
    std::size_t selected_ix = 0;

    // Replaces the proposals and selects the first.
    void set_items(std::vector<lsp::CompletionItem> proposals);

    // The proposals come whole: nothing to search or load here.
    std::size_t item_count(std::size_t) const { return items.size(); }
    std::optional<platform::ui::AnyElement> render_item(const list::IndexPath& path, bool selected, platform::ui::Window&,
                                                        platform::ui::App& app) const;
    platform::ui::AnyElement render_empty(platform::ui::Window&, platform::ui::App&) const;
    void set_selected_index(std::optional<list::IndexPath> index) { selected_ix = index ? index->row : 0; }
    template <typename Cx>
    void confirm(bool, platform::ui::Window& window, Cx& cx);
};

using CompletionListState = list::ListState<ContextMenuDelegate>;

// One row: the label with its first `highlight` bytes in blue, then the detail, muted; struck
// through when the proposal is deprecated.
platform::ui::AnyElement completion_menu_item(const lsp::CompletionItem& item, std::size_t highlight, std::size_t index,
                                              bool selected, platform::ui::App& app);

class CompletionMenu {
public:
    using Cx = platform::ui::Context<CompletionMenu>;
    using Window = platform::ui::Window;

    static platform::ui::Entity<CompletionMenu> create(platform::ui::WeakEntity<InputState> state, Window& window,
                                                       platform::ui::App& app);

    // Records `start` as the start of the completed word unless one is recorded already.
    void set_query(std::size_t start, std::string query_text);
    void set_bounds(platform::ui::Bounds<platform::ui::Pixels> rect) { bounds = rect; }
    // An answer: proposals open the menu at `at` (the caret of the request); none close it.
    void show_items(std::vector<lsp::CompletionItem> items, std::size_t at, Window& window, Cx& cx);
    void close(Cx& cx);
    // Whether the open menu took the key.
    bool handle_action(const MenuAction& action, Window& window, Cx& cx);
    void confirm_item(const lsp::CompletionItem& item, Window& window, Cx& cx);
    platform::ui::AnyElement render(Window& window, Cx& cx);

    std::optional<std::size_t> trigger_start;
    std::string query;
    std::vector<platform::ui::Subscription> subscriptions;
    platform::ui::WeakEntity<InputState> state;
    platform::ui::Entity<CompletionListState> list;
    std::size_t offset = 0;
    bool open = false;
    platform::ui::Bounds<platform::ui::Pixels> bounds{};

private:
    CompletionMenu(platform::ui::WeakEntity<InputState> state, platform::ui::Entity<CompletionListState> list)
        : state(std::move(state)), list(std::move(list)) {}
};

// Applies a chosen proposal to the input: its text edit, else its insert text at `at`, else its
// label over `word` (the typed word), as one edit that asks no further completion; then the input
// takes the focus back.
void apply_completion_item(InputState& input, const lsp::CompletionItem& item, quenril::Range word, std::size_t at,
                           platform::ui::Window& window, platform::ui::Context<InputState>& cx);

template <typename Cx>
void ContextMenuDelegate::confirm(bool, platform::ui::Window& window, Cx& cx) {
    if (selected_ix >= items.size()) return;
    const auto item = items[selected_ix];
    (void)menu.update(cx, [&](CompletionMenu& m, CompletionMenu::Cx& mcx) { m.confirm_item(*item, window, mcx); });
}

}  // namespace quenril::input
