// ContextMenu: gives a container element a right-click menu. A right press inside the container
// (edges included) opens a popup menu at the pressed point, built by the view's builder once every
// listener has seen the press; a second right press replaces it; the menu's own dismissal closes
// it. The wrapper keeps its state in the window under its id ("context-menu"), so a view only
// wraps the same area again on each render. While the menu shows it takes the focus back whenever
// the focus moves elsewhere. A menu without rows draws nothing. UI thread only.
//
// Safe form: the press must land where the container is visible (its hitbox is hovered), so an
// area scrolled out of view or covered by another surface opens nothing.
#pragma once

#include <memory>
#include <optional>

#include "platform/ui/div.hpp"
#include "platform/ui/element.hpp"
#include "platform/ui/entity.hpp"
#include "platform/ui/geometry.hpp"
#include "platform/ui/subscription.hpp"
#include "platform/ui/window_types.hpp"
#include "quenril/src/menu/popup_menu.hpp"

namespace quenril::menu {

struct ContextMenuOpenState {
    std::optional<platform::ui::Entity<PopupMenu>> menu;
    std::optional<platform::ui::Subscription> dismiss_subscription;
    platform::ui::Point<platform::ui::Pixels> position{};
    bool open = false;
};

class ContextMenu final : public platform::ui::Element {
public:
    ContextMenu(platform::ui::Div child, MenuBuilder builder);
    const platform::ui::ElementId* element_id() const override { return &id_; }
    platform::ui::LayoutId request_layout(platform::ui::Window& window, platform::ui::App& app) override;
    void prepaint(platform::ui::Bounds<platform::ui::Pixels> bounds, platform::ui::Window& window,
                  platform::ui::App& app) override;
    void paint(platform::ui::Bounds<platform::ui::Pixels> bounds, platform::ui::Window& window, platform::ui::App& app) override;

private:
    platform::ui::ElementId id_ = "context-menu";
    std::optional<platform::ui::Div> child_;
    platform::ui::AnyElement laid_out_;
    std::shared_ptr<MenuBuilder> builder_;
    std::shared_ptr<ContextMenuOpenState> state_;
    std::optional<platform::ui::Hitbox> hitbox_;
};

// A container given a right-click menu.
inline platform::ui::AnyElement context_menu(platform::ui::Div child, MenuBuilder builder) {
    return platform::ui::AnyElement::make<ContextMenu>(std::move(child), std::move(builder));
}

}  // namespace quenril::menu
