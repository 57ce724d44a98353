// One entry of a sidebar menu: an optional icon, the label cut with "…" when long, an optional
// suffix, and, when it has sub-items, a caret that opens and closes them below it. A value built
// on every frame; the window keeps whether it is open under its id (created from `default_open`
// on its first render). Collapsed, it shows its icon alone. UI thread only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/element.hpp"
#include "platform/ui/events.hpp"
#include "quenril/src/builder_setter.hpp"
#include "quenril/src/icon.hpp"

namespace quenril {

class SidebarMenuItem {
public:
    using ClickHandler = std::function<void(const platform::ui::ClickEvent&, platform::ui::Window&, platform::ui::App&)>;

    QUENRIL_BUILDER_MOVES(SidebarMenuItem)

    explicit SidebarMenuItem(std::string label);

    SidebarMenuItem&& id(platform::ui::ElementId id) &&;
    SidebarMenuItem&& icon(Icon icon) &&;
    SidebarMenuItem&& suffix(platform::ui::AnyElement suffix) &&;
    SidebarMenuItem&& on_click(ClickHandler handler) &&;
    SidebarMenuItem&& active(bool on) &&;
    SidebarMenuItem&& default_open(bool on) &&;
    // A click on the row also opens the sub-items (it never closes them).
    SidebarMenuItem&& click_to_open(bool on) &&;
    SidebarMenuItem&& collapsed(bool on) &&;
    SidebarMenuItem&& disabled(bool on) &&;
    SidebarMenuItem&& child(SidebarMenuItem item) &&;

    platform::ui::AnyElement render(platform::ui::Window& window, platform::ui::App& app) &&;

private:
    platform::ui::ElementId id_;
    std::string label_;
    std::optional<Icon> icon_;
    std::optional<platform::ui::AnyElement> suffix_;
    std::shared_ptr<const ClickHandler> on_click_;
    platform::ui::detail::FrameVector<SidebarMenuItem> children_;  // dies with the frame, like the item
    bool active_ = false;
    bool default_open_ = false;
    bool click_to_open_ = false;
    bool collapsed_ = false;
    bool disabled_ = false;
};

}  // namespace quenril
