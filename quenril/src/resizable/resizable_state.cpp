/*
 * Keeps the panels' sizes and shares the container's extent among them. match_panels sets the axis
 * and slot count, record_panel_layout brings in measured boxes and limits, and
 * set_container_bounds brings in the extent to scale to. A drag runs from begin_drag through
 * move_boundary to finish_drag. `sizes` and `panels` must keep the same length, and refits and
 * moves write both through store_sizes.
 */
#include "quenril/src/resizable/resizable_state.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <utility>

#include "platform/ui/fatal.hpp"

namespace quenril {

namespace pui = platform::ui;

namespace {

float extent_along(pui::Axis axis, pui::Bounds<pui::Pixels> b) {
    return axis == pui::Axis::Horizontal ? b.size.width.value : b.size.height.value;
}

// Below the minimum gives the minimum, above the maximum the maximum.
float clamp_to(PanelSizeLimits limits, float v) {
    // std::clamp is undefined when the minimum exceeds the maximum, so crossed limits stop here.
    if (limits.min > limits.max)
        pui::fatal("assertion failed: a panel's minimum size {} exceeds its maximum {}", limits.min, limits.max);
    return std::clamp(v, limits.min, limits.max);
}

// What panel `j` can give up before reaching its minimum.
float room_above_min(float size, PanelSizeLimits limits) { return std::max(size - limits.min, 0.0f); }

}  // namespace

float ResizableState::container_extent() const { return extent_along(axis, bounds); }

PanelSizeLimits ResizableState::limits_of(std::size_t index) const {
    return index < panels.size() ? panels[index].size_limits
                                 : PanelSizeLimits{DEFAULT_PANEL_SIZE, std::numeric_limits<float>::max()};
}

void ResizableState::store_sizes(std::vector<float> next, Cx& cx) {
    bool changed = next != sizes;
    for (std::size_t k = 0; k < panels.size() && k < next.size(); ++k) {
        // Slots are compared too: move_boundary has already overwritten `sizes` with measured
        // extents, while a slot may hold an older value or none.
        if (panels[k].size != next[k]) changed = true;
        panels[k].size = next[k];
    }
    sizes = std::move(next);
    if (changed) cx.notify();
}

void ResizableState::match_panels(pui::Axis next_axis, std::size_t count, Cx& cx) {
    const pui::Axis old_axis = std::exchange(axis, next_axis);
    if (count > panels.size()) {
        const std::size_t added = count - panels.size();
        panels.resize(count);
        sizes.insert(sizes.end(), added, DEFAULT_PANEL_SIZE);
        fit_to_container(cx);
    } else if (count < panels.size()) {
        // Slots go by position, so the last ones are dropped whichever panel left. Sizes 200, 300,
        // 500 in a container of 1000 become 200, 300 and refit to 400, 600, limits allowing.
        panels.resize(count);
        sizes.resize(count);
        fit_to_container(cx);
    } else if (old_axis != next_axis) {
        fit_to_container(cx);
    }
}

void ResizableState::fit_to_container(Cx& cx) {
    const float container = container_extent();
    // Scaling to an unmeasured or collapsed container would lose the proportions between the
    // panels.
    if (container == 0.0f) return;
    const float total = std::accumulate(sizes.begin(), sizes.end(), 0.0f);
    std::vector<float> next(sizes.size());
    for (std::size_t k = 0; k < next.size(); ++k) {
        const float ratio = total == 0.0f ? 0.0f : sizes[k] / total;
        next[k] = clamp_to(limits_of(k), ratio * container);
    }
    // Clamped sizes may overflow: the last panels give way first. A total below the container is
    // left to the flex layout, which grows the panels.
    float overflow = std::accumulate(next.begin(), next.end(), 0.0f) - container;
    // Sizes 300, 150, 100 in a container of 500 overflow by 50, so a last panel with minimum 0
    // ends at 50. Overflow remains if every panel reaches its minimum.
    for (std::size_t k = next.size(); k-- > 0 && overflow > 0.0f;) {
        const float take = std::min(overflow, room_above_min(next[k], limits_of(k)));
        next[k] -= take;
        overflow -= take;
    }
    store_sizes(std::move(next), cx);
}

void ResizableState::set_container_bounds(pui::Bounds<pui::Pixels> next, pui::Axis along, Cx& cx) {
    const float old_extent = extent_along(along, bounds), new_extent = extent_along(along, next);
    bounds = next;
    // A change across the axis refits nothing.
    if (old_extent != new_extent || std::isnan(old_extent) || std::isnan(new_extent)) fit_to_container(cx);
}

void ResizableState::record_panel_layout(std::size_t index, pui::Bounds<pui::Pixels> panel_bounds, PanelSizeLimits limits,
                                         Cx& cx) {
    if (index >= panels.size()) return;
    PanelSlot& slot = panels[index];
    bool changed = slot.bounds != panel_bounds || slot.size_limits != limits;
    // The measured extent replaces the marker, which is how a preferred size applied by the layout
    // becomes the stored one.
    if (sizes[index] == DEFAULT_PANEL_SIZE) {
        const float e = extent_along(axis, panel_bounds);
        changed = changed || e != DEFAULT_PANEL_SIZE;
        sizes[index] = e;
        slot.size = e;
    }
    slot.bounds = panel_bounds;
    slot.size_limits = limits;
    if (changed) cx.notify();
}

void ResizableState::move_boundary(std::size_t index, float size, Cx& cx) {
    const std::vector<float> old = sizes;
    const std::size_t n = sizes.size();
    // The last panel has no boundary after it (and an empty group none at all).
    if (n == 0 || index >= n - 1) return;
    for (std::size_t k = 0; k < n && k < panels.size(); ++k) sizes[k] = extent_along(axis, panels[k].bounds);
    const float delta = size - old[index];
    if (delta == 0.0f) return;

    const float clamped = clamp_to(limits_of(index), size);
    std::vector<float> next = old;
    next[index] = clamped;
    if (delta > 0.0f) {
        // The nearest following panel gives way first, each only down to its minimum.
        float give = clamped - old[index];
        // With sizes 200, 300, 500 and minimums of 100, asking panel 0 for 450 takes 200 from
        // panel 1 and 50 from panel 2.
        for (std::size_t j = index + 1; j < n && give > 0.0f; ++j) {
            const float take = std::min(give, room_above_min(next[j], limits_of(j)));
            next[j] -= take;
            give -= take;
        }
    } else {
        // Past its minimum, panel `index` pushes the earlier panels; the next panel receives all
        // that was given up.
        float push = clamped - size;
        // With sizes 300, 200, 500 and minimums of 100, asking panel 1 for -50 leaves it at 100
        // and takes 150 from panel 0.
        for (std::size_t j = index; j-- > 0 && push > 0.0f;) {
            const float take = std::min(push, room_above_min(next[j], limits_of(j)));
            push -= take;
            next[j] -= take;
        }
        // Push that found no room was never given up, so it is subtracted. In the example none is
        // left: 200 + 50 adds 250, giving 150, 100, 750.
        next[index + 1] += old[index] - size - push;
    }
    const float total = std::accumulate(next.begin(), next.end(), 0.0f);
    const float container = container_extent();
    // Growth the following panels could not cover is handed back: 900, 100, 100 in a container of
    // 1000 is 100 too much, so panel 0 ends at 800.
    if (total > container) next[index] = std::max(next[index] - (total - container), limits_of(index).min);
    store_sizes(std::move(next), cx);
}

void ResizableState::finish_drag(Cx& cx) {
    // Cleared before the event goes out, so that a subscriber finds no drag in progress.
    dragging.reset();
    cx.emit(PanelsResized{});
}

}  // namespace quenril
