// What follows the pointer while the trader drags in the workspace: a tab's title in a 160 px
// box, or nothing while the divider between the editor groups is dragged. The divider's drag
// carries its own payload type, so it never lands on a tab target. UI thread only.
#pragma once

#include "platform/ui/ui.hpp"

#include <string>

namespace orvane::ui {

struct TabDragPreview {
    std::string title;
    platform::ui::AnyElement render(platform::ui::Window& window, platform::ui::Context<TabDragPreview>& cx);
};

struct SplitDragPreview {
    platform::ui::AnyElement render(platform::ui::Window& window, platform::ui::Context<SplitDragPreview>& cx);
};

// The payload of a divider drag.
struct SplitDividerDrag {};

platform::ui::AnyView create_tab_drag_preview(std::string title, platform::ui::App& app);
platform::ui::AnyView create_split_drag_preview(platform::ui::App& app);

}  // namespace orvane::ui
