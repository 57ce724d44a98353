// The side panel: a fixed-width column with an optional header, its menus in a content area that
// scrolls vertically, and an optional footer, bordered on the side that faces the content. In its
// collapsed form it is 48 px wide and its menus show their icons only. A value built on every
// frame; only the menu items' open states outlive a frame. UI thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/ui/element.hpp"
#include "platform/ui/style.hpp"
#include "quenril/src/builder_setter.hpp"
#include "quenril/src/sidebar/sidebar_menu.hpp"

namespace quenril {

class Sidebar : public platform::ui::StyleMethods<Sidebar> {
public:
    enum class Side : std::uint8_t { Left, Right };

    QUENRIL_BUILDER_MOVES(Sidebar)

    explicit Sidebar(Side side = Side::Left) : side_(side) {}

    Sidebar&& side(Side side) &&;
    Sidebar&& header(platform::ui::AnyElement header) &&;
    Sidebar&& footer(platform::ui::AnyElement footer) &&;
    Sidebar&& child(SidebarMenu menu) &&;
    Sidebar&& collapsed(bool on) &&;
    platform::ui::StyleRefinement& style() { return style_; }

    platform::ui::AnyElement render(platform::ui::Window& window, platform::ui::App& app) &&;

private:
    platform::ui::StyleRefinement style_;
    platform::ui::detail::FrameVector<SidebarMenu> content_;  // dies with the frame, like the sidebar
    std::optional<platform::ui::AnyElement> header_, footer_;
    Side side_;
    bool collapsed_ = false;
};

}  // namespace quenril
