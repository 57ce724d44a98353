// MouseContextMenu: a text input's right-click menu. Owned by its InputState for the input's whole
// life, it keeps one PopupMenu whose rows are rebuilt from a snapshot of the input at every right
// press. The input keeps the keyboard focus while it shows; when the popup menu is dismissed (a
// chosen row, Escape, a press outside) the menu closes and the input gets the focus back.
// UI thread only.
#pragma once

#include <vector>

#include "platform/ui/element.hpp"
#include "platform/ui/entity.hpp"
#include "platform/ui/focus.hpp"
#include "platform/ui/geometry.hpp"
#include "platform/ui/subscription.hpp"
#include "quenril/src/menu/popup_menu.hpp"

namespace quenril::input {

class InputState;

// What the input knows when the menu opens; read-only for the rebuild.
struct ContextMenuSnapshot {
    platform::ui::Point<platform::ui::Pixels> position{};
    bool code_editor = false;
    bool definitions_available = false;
    bool code_actions_available = false;
    bool editable = false;
    bool has_selection = false;
    bool can_paste = false;
    // A masked input lets no text out, so Cut and Copy stay off.
    bool masked = false;
    platform::ui::FocusHandle action_context;
};

class MouseContextMenu {
public:
    std::vector<platform::ui::Subscription> subscriptions;
    platform::ui::WeakEntity<InputState> state;
    platform::ui::Entity<menu::PopupMenu> menu;
    platform::ui::Point<platform::ui::Pixels> mouse_position{};
    bool open = false;

    // Called while the input state is created.
    static platform::ui::Entity<MouseContextMenu> create(platform::ui::WeakEntity<InputState> state, platform::ui::Window& window,
                                                         platform::ui::App& app);
    void rebuild_menu(const ContextMenuSnapshot& snapshot, platform::ui::Context<MouseContextMenu>& cx);
    // Clears `open` and focuses the input again.
    void on_menu_dismissed(platform::ui::Window& window, platform::ui::Context<MouseContextMenu>& cx);
    // Dismisses the popup menu as its own Escape would.
    void dismiss(platform::ui::Window& window, platform::ui::App& app) const;
    // Nothing while closed; the menu drawn above the window at the press point otherwise.
    platform::ui::AnyElement render(platform::ui::Window& window, platform::ui::App& app) const;
};

}  // namespace quenril::input
