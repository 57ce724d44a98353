// Dropdown menus: a button that opens a popup menu attached to itself, on a popover without a
// frame of its own. The menu is built by the view's builder when the dropdown opens, kept while it
// stays open and released whenever the popover closes (by the menu's own dismissal, the button or
// `PopoverState::dismiss` from elsewhere), so every opening shows rows built from current data.
// `GroupListPopupPopover` (group_list_popup.hpp) is the same with an accordion menu. UI thread only.
#pragma once

#include <memory>
#include <optional>

#include "platform/ui/element.hpp"
#include "platform/ui/entity.hpp"
#include "platform/ui/geometry.hpp"
#include "quenril/src/button/button.hpp"
#include "quenril/src/menu/popup_menu.hpp"

namespace quenril::menu {

// The menu shown for the current opening; kept by the window under the dropdown's id.
struct DropdownMenuState {
    std::optional<platform::ui::Entity<PopupMenu>> menu;
};

// Stores a menu built for a dropdown that held none (one held before is released).
void store_dropdown_menu_update(DropdownMenuState& state, platform::ui::Entity<PopupMenu> menu);

namespace detail {
// How the menu of an opening is made: as the builder gives it, or as an accordion.
enum class MenuShape : std::uint8_t { Plain, GroupList };
platform::ui::AnyElement render_menu_popover(const platform::ui::ElementId& id, Button trigger,
                                             const std::shared_ptr<MenuBuilder>& builder, platform::ui::Corner anchor,
                                             bool open_beside, MenuShape shape, platform::ui::Window& window,
                                             platform::ui::App& app);
}  // namespace detail

class DropdownMenuPopover {
public:
    // The id becomes "dropdown-menu:{id}".
    DropdownMenuPopover(const platform::ui::ElementId& id, platform::ui::Corner anchor, Button trigger, MenuBuilder builder);
    // Attaches the menu by the button's bottom-right corner, one button height lower.
    DropdownMenuPopover open_beside() &&;
    const platform::ui::ElementId& id() const { return id_; }
    platform::ui::AnyElement render(platform::ui::Window& window, platform::ui::App& app) &&;

private:
    platform::ui::ElementId id_;
    Button trigger_;
    std::shared_ptr<MenuBuilder> builder_;
    platform::ui::Corner anchor_;
    bool open_beside_ = false;
};


}  // namespace quenril::menu
