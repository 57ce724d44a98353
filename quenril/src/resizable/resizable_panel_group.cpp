/*
 * Lays panels out along one axis and runs the drag of their shared edges. `render` matches the
 * state's slots to the panel count, places each panel, then adds two invisible children: a probe
 * that feeds the container's bounds to the state, and an element that turns mouse moves into
 * move_boundary calls. That element listens only if `dragging` is set when it is painted.
 * Releasing the button clears the drag and then calls the owner's callback.
 */
#include "quenril/src/resizable/resizable_panel_group.hpp"

#include <utility>

#include "platform/ui/div.hpp"
#include "platform/ui/fatal.hpp"
#include "platform/ui/window.hpp"

namespace quenril {

namespace pui = platform::ui;

namespace {

// Invisible; while a handle is dragged it moves the boundary with the pointer and ends the drag
// on release. It listens only in frames painted after the drag began.
class GroupDragElement final : public pui::Element {
public:
    GroupDragElement(pui::Entity<ResizableState> state, std::shared_ptr<ResizablePanelGroup::OnPanelsResized> on_resized,
                     pui::Axis axis)
        : state_(std::move(state)), on_resized_(std::move(on_resized)), axis_(axis) {}

    pui::LayoutId request_layout(pui::Window& window, pui::App&) override { return window.request_layout(pui::Style{}, {}); }

    void paint(pui::Bounds<pui::Pixels>, pui::Window& window, pui::App& app) override {
        const std::optional<std::size_t> dragging = state_.read(app).dragging;
        if (!dragging) return;
        window.on_mouse_event<pui::MouseMoveEvent>([state = state_, i = *dragging, axis = axis_](const pui::MouseMoveEvent& e,
                                                                                                 pui::DispatchPhase phase,
                                                                                                 pui::Window&, pui::App& a) {
            // Acting in one phase only keeps the same event from being applied twice.
            if (phase != pui::DispatchPhase::Bubble) return;
            state.update(a, [&](ResizableState& s, ResizableState::Cx& cx) {
                if (i >= s.panels.size()) pui::fatal("BUG: invalid panel index");
                const auto origin = s.panels[i].bounds.origin;
                // Measured from the panel's leading edge in window coordinates: pointer x 350 with
                // origin 100 asks for 250. Past that edge the result is negative, which
                // move_boundary turns into a push on the earlier panels.
                const pui::Pixels requested = axis == pui::Axis::Horizontal ? e.position.x - origin.x : e.position.y - origin.y;
                s.move_boundary(i, requested.value, cx);
            });
        });
        window.on_mouse_event<pui::MouseUpEvent>([state = state_, on_resized = on_resized_](const pui::MouseUpEvent&,
                                                                                            pui::DispatchPhase phase,
                                                                                            pui::Window& w, pui::App& a) {
            if (phase != pui::DispatchPhase::Bubble) return;
            state.update(a, [](ResizableState& s, ResizableState::Cx& cx) { s.finish_drag(cx); });
            // The pointer is null when no callback was set, and calling an empty function would
            // throw. The call comes after the update has ended, so the callback finds `dragging`
            // already cleared.
            if (on_resized && *on_resized) (*on_resized)(state, w, a);
                // The handle's line leaves its drag colour.
            w.refresh();
        });
    }

private:
    pui::Entity<ResizableState> state_;
    std::shared_ptr<ResizablePanelGroup::OnPanelsResized> on_resized_;
    pui::Axis axis_;
};

}  // namespace

ResizablePanelGroup&& ResizablePanelGroup::axis(pui::Axis axis) && {
    axis_ = axis;
    return std::move(*this);
}
ResizablePanelGroup&& ResizablePanelGroup::child(ResizablePanel panel) && {
    panels_.push_back(std::move(panel));
    return std::move(*this);
}
ResizablePanelGroup&& ResizablePanelGroup::with_state(pui::Entity<ResizableState> state) && {
    state_ = std::move(state);
    return std::move(*this);
}
ResizablePanelGroup&& ResizablePanelGroup::on_panels_resized(OnPanelsResized f) && {
    // Shared, so that the drag listeners can keep the callback after this group value is gone.
    on_panels_resized_ = std::make_shared<OnPanelsResized>(std::move(f));
    return std::move(*this);
}

pui::AnyElement ResizablePanelGroup::render(pui::Window& window, pui::App& app) && {
    // Without an owner's state, the sizes carry over only while `id_` stays the same from frame to
    // frame.
    const pui::Entity<ResizableState> state =
        state_ ? *state_
               : window.use_keyed_entity<ResizableState>(id_, app, [](ResizableState::Cx&) { return ResizableState{}; });

    auto container = pui::div().id(id_).flex().size_full();
    if (axis_ == pui::Axis::Horizontal) container.flex_row().items_center();
    else container.flex_col();

    // Has to precede the panels' own render, which is fatal for an index without a slot.
    state.update(app, [&](ResizableState& s, ResizableState::Cx& cx) { s.match_panels(axis_, panels_.size(), cx); });
    for (std::size_t i = 0; i < panels_.size(); ++i) {
        panels_[i].place(i, axis_, state);
        container.child(std::move(panels_[i]));
    }
    // Follows the panels so that, with children prepainted in order, their limits are recorded
    // before the first refit. A fresh slot has limits 0 to 0, and refitting with those would clamp
    // its size to 0.
    container.child(resizable_bounds_probe(state, axis_));
    container.child(pui::AnyElement::make<GroupDragElement>(state, on_panels_resized_, axis_));
    return pui::into_any_element(std::move(container));
}

pui::AnyElement resizable_bounds_probe(pui::Entity<ResizableState> state, pui::Axis axis) {
    return pui::into_any_element(
        pui::canvas(
            [state = std::move(state), axis](pui::Bounds<pui::Pixels> bounds, pui::Window&, pui::App& app) {
                state.update(app, [&](ResizableState& s, ResizableState::Cx& cx) { s.set_container_bounds(bounds, axis, cx); });
            },
            [](pui::Bounds<pui::Pixels>, pui::Window&, pui::App&) {})
            .absolute()
            .size_full());
}

}  // namespace quenril
