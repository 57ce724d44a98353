// ResizablePanelGroup: panels side by side (horizontal) or stacked (vertical) whose shared edges
// the user drags to share out the room. Sizes live in a ResizableState: the owner's, or the one
// the window keeps under the group's id. After each drag the state emits PanelsResized and the
// group calls `on_panels_resized` with the state. A value built every frame. UI thread only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/ui/element.hpp"
#include "platform/ui/entity.hpp"
#include "platform/ui/geometry.hpp"
#include "quenril/src/resizable/resizable_panel.hpp"
#include "quenril/src/resizable/resizable_state.hpp"

namespace quenril {

class ResizablePanelGroup {
public:
    using OnPanelsResized =
        std::function<void(const platform::ui::Entity<ResizableState>&, platform::ui::Window&, platform::ui::App&)>;

    explicit ResizablePanelGroup(platform::ui::ElementId id) : id_(std::move(id)) {}

    ResizablePanelGroup&& axis(platform::ui::Axis axis) &&;
    ResizablePanelGroup&& child(ResizablePanel panel) &&;
    ResizablePanelGroup&& with_state(platform::ui::Entity<ResizableState> state) &&;
    ResizablePanelGroup&& on_panels_resized(OnPanelsResized f) &&;

    platform::ui::AnyElement render(platform::ui::Window& window, platform::ui::App& app) &&;

private:
    std::vector<ResizablePanel> panels_;
    platform::ui::ElementId id_;
    std::shared_ptr<OnPanelsResized> on_panels_resized_;
    std::optional<platform::ui::Entity<ResizableState>> state_;
    platform::ui::Axis axis_ = platform::ui::Axis::Horizontal;
};

// The group's measuring child: records the container's bounds in the state at each prepaint and
// refits the panels when the extent along `axis` changed.
platform::ui::AnyElement resizable_bounds_probe(platform::ui::Entity<ResizableState> state, platform::ui::Axis axis);

}  // namespace quenril
