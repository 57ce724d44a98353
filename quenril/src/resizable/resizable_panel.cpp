/*
 * Builds one panel as a flex item whose basis comes from the shared state, and feeds the laid-out
 * box back into that state. `place` must come before `render`, which looks up the slot at the
 * panel's index. While the panel is visible, a canvas records its bounds and limits for later
 * refits and drags. Every panel but the first also carries the handle that starts a drag; the
 * group handles the moves and the release.
 */
#include "quenril/src/resizable/resizable_panel.hpp"

#include <utility>

#include "platform/ui/div.hpp"
#include "platform/ui/fatal.hpp"
#include "platform/ui/window.hpp"
#include "quenril/src/theme/theme.hpp"

namespace quenril {

namespace pui = platform::ui;
using pui::px;

pui::AnyElement DragPanel::render(pui::Window&, pui::Context<DragPanel>&) { return pui::into_any_element(pui::Empty{}); }

ResizablePanel&& ResizablePanel::size(pui::Pixels preferred) && {
    preferred_size_ = preferred.value;
    return std::move(*this);
}
ResizablePanel&& ResizablePanel::size_range(PanelSizeLimits limits) && {
    size_limits_ = limits;
    return std::move(*this);
}
ResizablePanel&& ResizablePanel::visible(bool visible) && {
    visible_ = visible;
    return std::move(*this);
}

void ResizablePanel::place(std::size_t index, pui::Axis axis, pui::Entity<ResizableState> state) {
    index_ = index;
    axis_ = axis;
    state_ = std::move(state);
}

pui::AnyElement ResizablePanel::render(pui::Window& window, pui::App& app) && {
    const pui::ElementId id = pui::ElementId::named_integer("resizable-panel", index_);
    // A hidden panel keeps its slot and size as they were.
    if (!visible_) return pui::into_any_element(pui::div().id(id));
    if (!state_) pui::fatal("BUG: The `state` in ResizablePanel should be present.");
    const ResizableState& state = state_->read(app);
    if (index_ >= state.panels.size()) pui::fatal("BUG: The `index` of ResizablePanel should be one of in `state`.");
    const std::optional<float> slot_size = state.panels[index_].size;

    const bool horizontal = axis_ == pui::Axis::Horizontal;
    auto panel = pui::div().id(id).flex().flex_grow().size_full().relative();
    if (horizontal) panel.min_w(px(size_limits_.min)).max_w(px(size_limits_.max));
    else panel.min_h(px(size_limits_.min)).max_h(px(size_limits_.max));
    if (!preferred_size_) panel.flex_shrink();
    else {
        // Until the state knows a size, a nonzero preferred size is used as it is, neither growing
        // nor shrinking, within the limits. A preferred 0 keeps the growth set above and so shares
        // the free room.
        if (!slot_size && *preferred_size_ != 0.0f) panel.flex_grow(0.0f).flex_shrink_0();
        panel.flex_basis(px(*preferred_size_));
    }
    // The minimum wins when the limits cross.
    if (slot_size) panel.flex_basis(px(std::max(std::min(*slot_size, size_limits_.max), size_limits_.min)));

    // Absolute and full size, so it measures the panel without taking room from the children. The
    // lambda holds copies because it runs after this panel value is used up.
    panel.child(
        pui::canvas(
            [state = *state_, index = index_, limits = size_limits_](pui::Bounds<pui::Pixels> bounds, pui::Window&, pui::App& a) {
                state.update(
                    a, [&](ResizableState& s, ResizableState::Cx& cx) { s.record_panel_layout(index, bounds, limits, cx); });
            },
            [](pui::Bounds<pui::Pixels>, pui::Window&, pui::App&) {})
            .absolute()
            .size_full());
    for (auto& child : children_) panel.child(std::move(child));
    // The check also keeps `index_ - 1` in resize_handle from wrapping around at 0.
    if (index_ > 0) panel.child(resize_handle(window, app));
    return pui::into_any_element(std::move(panel));
}

pui::AnyElement ResizablePanel::resize_handle(pui::Window&, pui::App& app) const {
    const std::size_t before = index_ - 1;
    const auto& colors = Theme::global(app).colors;
    // The line shows the drag colour while its own drag is in progress.
    const bool active = state_->read(app).dragging == before;
    const bool horizontal = axis_ == pui::Axis::Horizontal;

    // A 9 px strip centred on the 1 px line at the panel's leading edge.
    auto handle = pui::div().id(pui::ElementId::named_integer("resizable-handle", before)).absolute().flex_shrink_0();
    // Offset and padding cancel out: -4 + 4 puts the line at 0, and 9 - 2 * 4 leaves it 1 px.
    if (horizontal) handle.cursor(pui::CursorStyle::ResizeColumn).top(px(0)).left(px(-4)).w(px(9)).h_full().p_x(px(4));
    else handle.cursor(pui::CursorStyle::ResizeRow).top(px(-4)).left(px(0)).w_full().h(px(9)).p_y(px(4));
    auto line = pui::div().bg(active ? colors.drag_border : colors.border);
    if (horizontal) line.w(px(1)).h_full();
    else line.w_full().h(px(1));

    return pui::into_any_element(
        std::move(handle)
            // The frame after a press is painted with whatever drag the press starts.
            .on_mouse_down(pui::MouseButton::Left, [](const pui::MouseDownEvent&, pui::Window& w, pui::App&) { w.refresh(); })
            .on_drag(DragPanel{},
                     [state = *state_, before](const DragPanel&, pui::Point<pui::Pixels>, pui::Window& w, pui::App& a) {
                         a.stop_propagation();
                         // Stores the index of the panel before the handle without a notify;
                         // GroupDragElement reads it at its next paint.
                         state.update(a, [before](ResizableState& s, ResizableState::Cx&) { s.begin_drag(before); });
                         return w.new_entity<DragPanel>(a, [](pui::Window&, pui::Context<DragPanel>&) { return DragPanel{}; });
                     })
            .child(std::move(line)));
}

}  // namespace quenril
