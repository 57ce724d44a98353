// Drag and drop: the App's drag, the box's source and target listeners, the window's preview and
// drop.
#include "platform/ui/drag.hpp"

#include <cmath>

#include "platform/ui/div.hpp"
#include "platform/ui/fatal.hpp"
#include "platform/ui/window.hpp"

namespace platform::ui {

// ---- the App's drag ---------------------------------------------------------------------------

const void* App::active_drag_value(std::type_index type) const {
    // A drag of another type gives null, the same as no drag, so a non-null result can be cast to
    // the type asked for. The drag keeps ownership of the value.
    return active_drag_ && active_drag_->type == type ? active_drag_->value.get() : nullptr;
}

void App::start_drag(ActiveDrag drag) {
    // The old drag ends first, so that its own window, which may be a different one, redraws
    // without the preview.
    end_drag();
    ++drags_started_;
    // Read before the move on the next line takes `drag` apart.
    const WindowId id = drag.window;
    active_drag_ = std::make_shared<ActiveDrag>(std::move(drag));
    if (Window* w = window(id)) w->refresh();
}

// Ending twice does no harm: the second call finds no drag and returns. The preview and value are
// released at the end of the update, after the redraw is asked for, unless something else still
// shares them.
void App::end_drag() {
    if (!active_drag_) return;
    update([&] {
        // Taken out first: releasing the preview may run code that asks for the drag.
        std::shared_ptr<ActiveDrag> ended = std::move(active_drag_);
        active_drag_.reset();
        if (Window* w = window(ended->window)) w->refresh();
    });
}

void App::end_drag_in(WindowId id) {
    if (active_drag_ && active_drag_->window == id) end_drag();
}

// ---- the box: source, drag-over style, drag-move and drop ------------------------------------

namespace {
// A press on a drag source that may become a drag.
struct PendingDrag {
    // Where the button went down; empty when no press is waiting to become a drag.
    std::optional<Point<Pixels>> press;
    Point<Pixels> offset;
};
}  // namespace

void Div::apply_drag_over(Window& window) {
    const detail::DragDrop& d = *body_->rare->drag;
    // Both features find their element again by its global id: the pending press is stored under
    // it and the hover test looks it up.
    if (!body_->rare->id && (d.source || !d.over.empty()))
        fatal("a drag source or an element with a drag-over style needs an id (inside {})",
              window.current_global_id().debug_string());
    const ActiveDrag* drag = window.app().active_drag();
    if (!drag || d.over.empty() || !window.was_element_hovered(gid())) return;
    // Entries of the same type are applied in the order they were added.
    for (const auto& over : d.over)
        if (over.type == drag->type) body_->style.refine(over.style);
}

// Hands the box's source, move and drop handlers over to the window by moving them out of the
// body, so it can run once per element. The drag-over styles stay behind.
void Div::register_drag(Bounds<Pixels> bounds, Window& window) {
    detail::DragDrop& d = *body_->rare->drag;
    if (d.source && hitbox()) {
        // Kept under the element's id, not in the element, which lives for one frame: a press seen
        // by one frame's listener is still there for the move listener of a later frame.
        auto pending = window.element_state<PendingDrag>(gid(), [] { return PendingDrag{}; });
        window.on_mouse_event<MouseDownEvent>(
            [hitbox = *hitbox(), pending, origin = bounds.origin](const MouseDownEvent& e, DispatchPhase phase, Window& w, App&) {
                if (phase != DispatchPhase::Bubble || e.button != MouseButton::Left || !hitbox.is_hovered(w)) return;
                pending->press = e.position;
                // For a source at x = 100 pressed at x = 130 the offset is 30, which keeps the
                // preview under the same spot of the pointer.
                pending->offset = e.position - origin;
            });
        window.on_mouse_event<MouseUpEvent>([pending](const MouseUpEvent&, DispatchPhase phase, Window&, App&) {
            // Cleared in the capture phase and without a hover or button test, so a release
            // anywhere in the window cancels the press.
            if (phase == DispatchPhase::Capture) pending->press.reset();
        });
        window.on_mouse_event<MouseMoveEvent>(
            [pending, source = std::make_shared<detail::DragDrop::Source>(std::move(*d.source))](
                const MouseMoveEvent& e, DispatchPhase phase, Window& w, App& a) {
                if (phase != DispatchPhase::Bubble || !pending->press) return;
                // A move without the button held means the press is over, even if its release was
                // not seen here. A drag already running also cancels it.
                if (!e.dragging() || a.has_active_drag()) return pending->press.reset();
                const Point<Pixels> moved = e.position - *pending->press;
                // Straight-line distance: 3 px across and 4 px down make 5 and start the drag,
                // while exactly 4 px does not.
                if (std::hypot(moved.x.value, moved.y.value) <= kDragThreshold) return;
                // Cleared before the constructor runs, so one press starts one drag at most.
                pending->press.reset();
                // The preview is built before the App has the drag, so the constructor still sees
                // none active.
                AnyView view = source->ctor(source->value.get(), pending->offset, w, a);
                a.start_drag(ActiveDrag{source->type, source->value, std::move(view), pending->offset, w.id(), false});
            });
    }
    for (auto& m : d.moves) {
        window.on_mouse_event<MouseMoveEvent>(
            [bounds, m = std::move(m)](const MouseMoveEvent& e, DispatchPhase phase, Window& w, App& a) mutable {
                const ActiveDrag* drag = a.active_drag();
                // There is no hover test: the listener gets its bounds and judges for itself. The
                // move that starts a drag does so in the bubble phase, after this capture pass,
                // and is not reported here.
                if (phase != DispatchPhase::Capture || !drag || !drag->painted || drag->type != m.type) return;
                m.f(drag->value.get(), e, bounds, w, a);
            });
    }
    if (hitbox())
        for (auto& drop : d.drops) window.on_drop(*hitbox(), drop.type, std::move(drop.f));
}

// ---- the window: preview and drop --------------------------------------------------------------

void Window::on_drop(const Hitbox& hitbox, std::type_index type, UniqueFunction<void(const void*, Window&, App&)> f) {
    // Goes to the frame being built, whereas drop_dragged searches the rendered one.
    next_frame_.drop_targets.push_back({hitbox.id, type, std::move(f)});
}

void Window::drop_dragged(const MouseUpEvent& e) {
    const ActiveDrag* drag = app_.active_drag();
    if (e.button != MouseButton::Left || !drag || drag->window != id_) return;
    app_.update([&] {
        // A drag released before a frame has shown it is ended without a drop.
        if (drag->painted) {
            // The innermost hovered element that accepts the value: hovered hitboxes run top-down.
            std::shared_ptr<const void> value = drag->value;
            // Copied like the value, since a handler may end the drag and free what `drag` points
            // to.
            const std::type_index type = drag->type;
            auto& targets = rendered_frame_.drop_targets;
            bool dropped = false;
            // If the inner element takes another type, the search goes on to the one around it.
            // Once a hitbox matches, its remaining handlers for the type still run, and then the
            // search stops.
            for (HitboxId id : hovered_hitboxes_) {
                for (std::size_t i = 0; i < targets.size(); ++i)
                    if (targets[i].hitbox == id && targets[i].type == type) {
                        targets[i].f(value.get(), *this, app_);
                        dropped = true;
                    }
                if (dropped) break;
            }
        }
        // Reached whether or not a target took the value.
        app_.end_drag();
    });
}

// Draws a view outside the tree: it is laid out alone, `place` picks the origin from the measured
// size, and then it is prepainted and painted there. The window state replaced at the top must be
// put back at the end, or whatever is drawn next would inherit it.
void Window::paint_floating(const AnyView& view, const ElementId& root, UniqueFunction<Point<Pixels>(Size<Pixels>)> place) {
    AnyElement element = into_any_element(view);
    std::vector<ContentMask> saved_masks = std::exchange(content_masks_, {ContentMask{bounds()}});
    float saved_opacity = std::exchange(opacity_, 1.0f);
    ElementIdStack saved_id = std::exchange(element_id_stack_, ElementIdStack(root));
    // With hitboxes on, a preview under the pointer would itself be hovered and cover the drop
    // targets below.
    bool saved_suppress = std::exchange(suppress_hitboxes_, true);
    Size<Pixels> size = element.layout_as_root({AvailableSpace::max_content(), AvailableSpace::max_content()}, *this, app_);
    const Point<Pixels> origin = place(size);
    // The distance from where the layout put the element to where it should appear; prepaint and
    // paint must both use it.
    Point<Pixels> shift = origin - element.bounds(*this).origin;
    // The floating layer is recorded under its root id, as tests look tooltips up by it.
    const std::uint32_t saved_painted = std::exchange(painted_parent_, PaintedElement::kNone);
    const std::uint32_t painted =
        with_painted_element(root, {origin, size}, [&] { with_element_offset(shift, [&] { element.prepaint(*this, app_); }); });
    with_element_offset(shift, [&] { element.paint(*this, app_); });
    // The painting happens after the record was made, so its end is set by hand to take in those
    // primitives.
    next_frame_.scene.element(painted).primitives_end = static_cast<std::uint32_t>(next_frame_.scene.size());
    painted_parent_ = saved_painted;
    suppress_hitboxes_ = saved_suppress;
    element_id_stack_ = std::move(saved_id);
    opacity_ = saved_opacity;
    content_masks_ = std::move(saved_masks);
}

void Window::paint_drag_preview() {
    const ActiveDrag* drag = app_.active_drag();
    if (!drag || drag->window != id_ || !drag->view) return;
    // With the pointer at (300, 120) and an offset of (30, 8) the preview lands at (270, 112),
    // whatever its size.
    paint_floating(drag->view, ElementId("drag-preview"), [at = mouse_position_ - drag->offset](Size<Pixels>) { return at; });
}

}  // namespace platform::ui
