// ResizablePanel: one panel of a resizable panel group, sized from the group's ResizableState,
// with a resize handle on its leading edge (every panel but the first) that drags the boundary
// after the panel before it. The group gives each panel its index, axis and state when it renders.
// A value built every frame. UI thread only.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "platform/ui/element.hpp"
#include "platform/ui/entity.hpp"
#include "platform/ui/geometry.hpp"
#include "quenril/src/resizable/resizable_state.hpp"

namespace quenril {

// What a handle drags; its preview while dragging draws nothing.
struct DragPanel {
    platform::ui::AnyElement render(platform::ui::Window& window, platform::ui::Context<DragPanel>& cx);
};

class ResizablePanel {
public:
    ResizablePanel() = default;

    template <platform::ui::IntoElement C>
    ResizablePanel&& child(C&& c) && {
        children_.push_back(platform::ui::into_any_element(std::forward<C>(c)));
        return std::move(*this);
    }
    // The extent it starts with before any drag.
    ResizablePanel&& size(platform::ui::Pixels preferred) &&;
    ResizablePanel&& size_range(PanelSizeLimits limits) &&;
    ResizablePanel&& visible(bool visible) &&;

    // Set by the group's render.
    void place(std::size_t index, platform::ui::Axis axis, platform::ui::Entity<ResizableState> state);

    platform::ui::AnyElement render(platform::ui::Window& window, platform::ui::App& app) &&;

private:
    platform::ui::AnyElement resize_handle(platform::ui::Window& window, platform::ui::App& app) const;

    std::vector<platform::ui::AnyElement> children_;
    std::optional<float> preferred_size_;
    std::size_t index_ = 0;
    std::optional<platform::ui::Entity<ResizableState>> state_;
    PanelSizeLimits size_limits_;
    platform::ui::Axis axis_ = platform::ui::Axis::Horizontal;
    bool visible_ = true;
};

}  // namespace quenril
