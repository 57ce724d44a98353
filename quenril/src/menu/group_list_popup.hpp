// Group-list popups: a dropdown menu whose menu is always scrollable and an accordion, each section
// label of the builder's menu a group that opens and closes, one at a time. UI thread only.
#pragma once

#include <memory>
#include <optional>

#include "platform/ui/element.hpp"
#include "platform/ui/entity.hpp"
#include "platform/ui/geometry.hpp"
#include "quenril/src/button/button.hpp"
#include "quenril/src/menu/popup_menu.hpp"

namespace quenril::menu {

struct GroupListPopupState {
    std::optional<platform::ui::Entity<PopupMenu>> menu;
};

void store_group_list_menu_update(GroupListPopupState& state, platform::ui::Entity<PopupMenu> menu);

class GroupListPopupPopover {
public:
    // The id becomes "group-list-popup:{id}".
    GroupListPopupPopover(const platform::ui::ElementId& id, platform::ui::Corner anchor, Button trigger, MenuBuilder builder);
    GroupListPopupPopover open_beside() &&;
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
