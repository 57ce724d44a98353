// The list of a sidebar menu: its items in a full-width column. Each item gets its position as its
// id (which keys its open state) and the menu's collapsed flag. A value built on every frame.
#pragma once

#include <vector>

#include "platform/ui/element.hpp"
#include "platform/ui/style.hpp"
#include "quenril/src/builder_setter.hpp"
#include "quenril/src/sidebar/sidebar_menu_item.hpp"

namespace quenril {

class SidebarMenu : public platform::ui::StyleMethods<SidebarMenu> {
public:
    QUENRIL_BUILDER_MOVES(SidebarMenu)
    SidebarMenu() = default;

    SidebarMenu&& child(SidebarMenuItem item) &&;
    SidebarMenu&& collapsed(bool on) &&;
    platform::ui::StyleRefinement& style() { return style_; }

    platform::ui::AnyElement render(platform::ui::Window& window, platform::ui::App& app) &&;

private:
    platform::ui::StyleRefinement style_;
    platform::ui::detail::FrameVector<SidebarMenuItem> items_;  // dies with the frame, like the menu
    bool collapsed_ = false;
};

}  // namespace quenril
