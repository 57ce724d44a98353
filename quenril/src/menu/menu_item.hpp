// One row of a popup menu: the menu builds it per item with the item's content as children and
// the row draws it in a line, highlighted in the accent colours while hovered or selected, muted
// and inert when disabled. A value built on every frame; the row keeps no state. UI thread only.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/element.hpp"
#include "platform/ui/events.hpp"
#include "platform/ui/style.hpp"
#include "quenril/src/builder_setter.hpp"

namespace quenril {

class MenuItemElement : public platform::ui::StyleMethods<MenuItemElement> {
public:
    using ClickHandler = std::function<void(const platform::ui::ClickEvent&, platform::ui::Window&, platform::ui::App&)>;
    using HoverHandler = std::function<void(bool, platform::ui::Window&, platform::ui::App&)>;

    QUENRIL_BUILDER_MOVES(MenuItemElement)

    // `group` names the row's hover group, through which its content can follow its hover.
    MenuItemElement(platform::ui::ElementId id, std::string group) : id_(std::move(id)), group_(std::move(group)) {}

    MenuItemElement&& on_click(ClickHandler handler) &&;
    MenuItemElement&& on_hover(HoverHandler handler) &&;
    MenuItemElement&& disabled(bool on) &&;
    MenuItemElement&& selected(bool on) &&;
    template <platform::ui::IntoElement C>
    MenuItemElement&& child(C&& c) && {
        children_.push_back(platform::ui::into_any_element(std::forward<C>(c)));
        return std::move(*this);
    }
    platform::ui::StyleRefinement& style() { return style_; }

    platform::ui::AnyElement render(platform::ui::Window& window, platform::ui::App& app) &&;

private:
    platform::ui::ElementId id_;
    std::string group_;
    platform::ui::StyleRefinement style_;
    ClickHandler on_click_;
    HoverHandler on_hover_;
    std::vector<platform::ui::AnyElement> children_;
    bool disabled_ = false;
    bool selected_ = false;
};

}  // namespace quenril
