// ResizableState: the sizes of a resizable panel group's panels and the drag in progress, kept
// from frame to frame (by the owner, or by the window under the group's id). The group's render
// matches the panel count, the panels record their laid-out boxes, the group's bounds probe
// records the container, and a handle drag moves one boundary. Emits PanelsResized when a drag
// ends. Notifies only when what it stores changed: it is updated while frames are drawn, and a
// notify there asks for another frame. An entity on the UI thread.
#pragma once

#include <cstddef>
#include <limits>
#include <optional>
#include <vector>

#include "platform/ui/app.hpp"
#include "platform/ui/entity.hpp"
#include "platform/ui/geometry.hpp"

namespace quenril {

// The stored size of a panel not yet laid out; a size exactly equal to it counts as unknown.
inline constexpr float DEFAULT_PANEL_SIZE = 100.0f;

struct PanelsResized {};

// A panel's extent along the group's axis is kept between these.
struct PanelSizeLimits {
    float min = 0.0f;
    float max = std::numeric_limits<float>::max();
    bool operator==(const PanelSizeLimits&) const = default;
};

struct PanelSlot {
    std::optional<float> size;  // the extent as the state knows it
    PanelSizeLimits size_limits{0.0f, 0.0f};
    platform::ui::Bounds<platform::ui::Pixels> bounds{};  // laid out, window coordinates
};

class ResizableState : public platform::ui::EventEmitter<PanelsResized> {
public:
    using Cx = platform::ui::Context<ResizableState>;

    std::optional<std::size_t> dragging;  // the panel before the handle being dragged
    std::vector<PanelSlot> panels;
    std::vector<float> sizes;  // one per panel, in order: what the owner reads
    platform::ui::Bounds<platform::ui::Pixels> bounds{};  // the group's container
    platform::ui::Axis axis = platform::ui::Axis::Horizontal;

    float container_extent() const;

    // Aligns the slots and sizes with `count` panels, refitting when the count or axis changed.
    void match_panels(platform::ui::Axis axis, std::size_t count, Cx& cx);
    // Rescales every size to the container's extent, within each panel's limits.
    void fit_to_container(Cx& cx);
    // Stores the container's bounds; refits when its extent along `axis` changed.
    void set_container_bounds(platform::ui::Bounds<platform::ui::Pixels> bounds, platform::ui::Axis axis, Cx& cx);
    void record_panel_layout(std::size_t index, platform::ui::Bounds<platform::ui::Pixels> bounds, PanelSizeLimits limits,
                             Cx& cx);
    void begin_drag(std::size_t index) { dragging = index; }
    // Gives panel `index` the extent `size` as far as the limits allow, moving the boundary after it:
    // growing takes from the following panels, shrinking past its minimum pushes the earlier ones.
    void move_boundary(std::size_t index, float size, Cx& cx);
    void finish_drag(Cx& cx);

private:
    PanelSizeLimits limits_of(std::size_t index) const;
    // Writes `next` into the sizes and slots; notifies when something changed.
    void store_sizes(std::vector<float> next, Cx& cx);
};

}  // namespace quenril
