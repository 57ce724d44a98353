/*
 * Gathers an element's listeners while it is built, then hands them to the window as the element
 * is painted. Prepaint must come first: it sets the hitbox and scroll offset that focus tracking,
 * pointer listeners and wheel scrolling use in paint. Painting moves the listeners out, so one set
 * of them serves one paint. Only the click state and the scroll handle kept under an element's id
 * are fetched from the window's keyed state, which is how a press in one frame can meet its
 * release in a later one.
 */
#include "platform/ui/interactivity.hpp"

#include "platform/ui/fatal.hpp"
#include "platform/ui/window.hpp"

namespace platform::ui {

Interactivity& Interactivity::on_mouse_down(MouseButton b, Listener<MouseDownEvent> f) {
    listeners().mouse_down.push_back({b, DispatchPhase::Bubble, std::move(f)});
    return *this;
}

// The empty button matches every button in register_button.
Interactivity& Interactivity::on_any_mouse_down(Listener<MouseDownEvent> f) {
    listeners().mouse_down.push_back({std::nullopt, DispatchPhase::Bubble, std::move(f)});
    return *this;
}

Interactivity& Interactivity::capture_any_mouse_down(Listener<MouseDownEvent> f) {
    listeners().mouse_down.push_back({std::nullopt, DispatchPhase::Capture, std::move(f)});
    return *this;
}

Interactivity& Interactivity::on_mouse_up(MouseButton b, Listener<MouseUpEvent> f) {
    listeners().mouse_up.push_back({b, DispatchPhase::Bubble, std::move(f)});
    return *this;
}

Interactivity& Interactivity::capture_any_mouse_up(Listener<MouseUpEvent> f) {
    listeners().mouse_up.push_back({std::nullopt, DispatchPhase::Capture, std::move(f)});
    return *this;
}

// No phase is stored here or for the wheel: register_hovered runs both in the bubble phase only.
Interactivity& Interactivity::on_mouse_move(Listener<MouseMoveEvent> f) {
    listeners().mouse_move.push_back(std::move(f));
    return *this;
}

Interactivity& Interactivity::on_scroll_wheel(Listener<ScrollWheelEvent> f) {
    listeners().scroll_wheel.push_back(std::move(f));
    return *this;
}

Interactivity& Interactivity::on_click(Listener<ClickEvent> f) {
    listeners().click.push_back(std::move(f));
    return *this;
}

// There is one hover slot, so a second call replaces the first listener, while the other listener
// kinds append.
Interactivity& Interactivity::on_hover(Listener<bool> f) {
    listeners().hover = std::move(f);
    return *this;
}

Interactivity& Interactivity::on_mouse_down_out(Listener<MouseDownEvent> f) {
    listeners().mouse_down_out.push_back(std::move(f));
    return *this;
}

Interactivity& Interactivity::on_mouse_up_out(Listener<MouseUpEvent> f) {
    listeners().mouse_up_out.push_back(std::move(f));
    return *this;
}

Interactivity& Interactivity::on_key_down(Listener<KeyDownEvent> f) {
    listeners().key_down.push_back({DispatchPhase::Bubble, std::move(f)});
    return *this;
}

Interactivity& Interactivity::capture_key_down(Listener<KeyDownEvent> f) {
    listeners().key_down.push_back({DispatchPhase::Capture, std::move(f)});
    return *this;
}

Interactivity& Interactivity::on_key_up(Listener<KeyUpEvent> f) {
    listeners().key_up.push_back({DispatchPhase::Bubble, std::move(f)});
    return *this;
}

Interactivity& Interactivity::capture_key_up(Listener<KeyUpEvent> f) {
    listeners().key_up.push_back({DispatchPhase::Capture, std::move(f)});
    return *this;
}

// Having listeners is not enough to demand an id: an element with only on_mouse_down passes,
// because nothing of it is kept under an id.
void Interactivity::check_ids_without_id(bool keyed_styles, const Window& window) const {
    const bool clickable = listeners_ && (!listeners_->click.empty() || listeners_->hover);
    if (clickable || keyed_styles || track_active_)
        fatal("an element with a click listener, on_hover, or hover or active styles needs an id (inside {})",
              window.current_global_id().debug_string());
}

// Key, action and outside-press listeners do not count, nor does a key context, since none of them
// tests the hitbox. A tracked scroll handle counts only when the element scrolls along some axis
// this frame.
bool Interactivity::needs_hitbox(const Frame& frame) const {
    if (occlude_) return true;
    if (keys_ && (keys_->focus || ((frame.scroll_x || frame.scroll_y) && keys_->scroll_handle))) return true;
    if (!listeners_) return false;
    const Listeners& l = *listeners_;
    return !l.mouse_down.empty() || !l.mouse_up.empty() || !l.mouse_move.empty() || !l.scroll_wheel.empty() || !l.click.empty() ||
           l.hover;
}

bool Interactivity::needs_dispatch_node() const {
    return (keys_ && (keys_->focus || keys_->key_context)) ||
           (listeners_ && (!listeners_->key_down.empty() || !listeners_->key_up.empty() || !listeners_->actions.empty()));
}

// `children` is an erased pointer to the caller's range, and `bounds_of` casts it back to its real
// type. This keeps the body out of the header's template. The pointer is used only during this
// call.
void Interactivity::prepaint_interactive(Bounds<Pixels> bounds, Window& window, const Frame& frame,
                                         const void* children,
                                         void (*bounds_of)(const void*, const Window&, std::vector<Bounds<Pixels>>&)) {
    auto insert_hitbox = [&] {
        const auto behavior = occlude_ ? HitboxBehavior::BlockMouse : HitboxBehavior::Normal;
        hitbox_ = frame.owner ? window.insert_hitbox(bounds, behavior, *frame.owner) : window.insert_hitbox(bounds, behavior);
    };
    if (frame.wants_hitbox || needs_hitbox(frame)) insert_hitbox();
    if (!frame.scroll_x && !frame.scroll_y) return;
    // An element with its own id and no tracked handle uses the one kept under that id. Storing it
    // through keys() also makes `keys_` non-null, which register_mouse_listeners checks before
    // wheel scrolling can be registered. With neither an id nor a handle, the offset stays zero
    // and the wheel does nothing.
    if ((!keys_ || !keys_->scroll_handle) && frame.owner_is_id)
        keys().scroll_handle = *window.element_state<ScrollHandle>(*frame.owner, [] { return ScrollHandle(); });
    if (!keys_ || !keys_->scroll_handle) return;
    scroll_offset_ = keys_->scroll_handle->update(
        bounds,
        [&](std::vector<Bounds<Pixels>>& out) {
            bounds_of(children, window, out);
        },
        frame.scroll_x, frame.scroll_y, frame.end_padding);
    // needs_hitbox ran before the keyed handle was stored, so a plain scrolling element may still
    // lack the hitbox that its wheel listener requires.
    if (!hitbox_) insert_hitbox();
}

void Interactivity::open_dispatch_node(Window& window) {
    // Remembered so that end_paint pops a node only if one was pushed here; an unmatched pop would
    // upset the nesting of the surrounding elements.
    pushed_node_ = needs_dispatch_node();
    if (!pushed_node_) return;
    window.push_dispatch_node();
    if (keys_ && keys_->key_context) window.set_key_context(*keys_->key_context);
    if (keys_ && keys_->focus) window.track_focus(*keys_->focus, hitbox_);
    if (!listeners_) return;
    // The listeners attach to the node just pushed, so this must happen before any child opens its
    // own node.
    for (auto& k : listeners_->key_down) window.on_key_down(k.phase, std::move(k.f));
    for (auto& k : listeners_->key_up) window.on_key_up(k.phase, std::move(k.f));
    for (auto& a : listeners_->actions) window.on_action(a.type, a.phase, std::move(a.f));
}

void Interactivity::close_dispatch_node(Window& window) {
    pushed_node_ = false;
    window.pop_dispatch_node();
}

namespace {

// A press or release listener for one button (or any) in one phase, while the hitbox is hovered.
template <typename E, typename H>
void register_button(Window& window, const std::optional<Hitbox>& hitbox, H& h) {
    // The hitbox is captured by copy and the listener by move, because the callback runs after the
    // element's paint has returned. Without a hitbox the listener never fires.
    window.on_mouse_event<E>([hitbox, h = std::move(h)](const E& e, DispatchPhase phase, Window& w, App& a) {
        if (phase != h.phase || !hitbox || !hitbox->is_hovered(w)) return;
        if (h.button && *h.button != e.button) return;
        h.f(e, w, a);
    });
}

// A bubble-phase listener while the hitbox is hovered.
template <typename E>
void register_hovered(Window& window, const std::optional<Hitbox>& hitbox, Listener<E>& f) {
    window.on_mouse_event<E>([hitbox, f = std::move(f)](const E& e, DispatchPhase phase, Window& w, App& a) {
        if (phase == DispatchPhase::Bubble && hitbox && hitbox->is_hovered(w)) f(e, w, a);
    });
}

// A capture-phase listener while the pointer is outside `bounds`.
template <typename E>
void register_outside(Window& window, Bounds<Pixels> bounds, Listener<E>& f) {
    // Tests the plain bounds instead of the hitbox, so it works for elements without one. A press
    // inside the bounds but on something drawn in front does not count as outside.
    window.on_mouse_event<E>([bounds, f = std::move(f)](const E& e, DispatchPhase phase, Window& w, App& a) {
        if (phase == DispatchPhase::Capture && !bounds.contains_inclusive(e.position)) f(e, w, a);
    });
}

// Kept across frames under the element's id. The listeners registered each frame hold only the
// hitbox id and this state, so they fit a UniqueFunction without a heap allocation.
struct ClickState {
    // A copy, because the press listener uses it after the reference passed to paint may be gone.
    GlobalElementId gid;
    // The left press awaiting its release. Empty means that a release makes no click.
    std::optional<MouseDownEvent> pending;
    std::uint64_t drags_at_press = 0;  // no click when a drag started since the press
    bool active = false;  // a press marks the element active
    // The click listeners of the last painted frame (its storage reused frame to frame).
    std::vector<Listener<ClickEvent>> handlers;
};

}  // namespace

void Interactivity::register_mouse_listeners_of(Bounds<Pixels> bounds, Window& window, const GlobalElementId& gid) {
    if (listeners_ || track_active_) {
        // An element that only tracks its active state has no listeners. This shared empty set
        // lets the loops below run over nothing, so it must stay empty.
        static Listeners none;
        Listeners& l = listeners_ ? *listeners_ : none;
        for (auto& h : l.mouse_down) register_button<MouseDownEvent>(window, hitbox_, h);
        for (auto& h : l.mouse_up) register_button<MouseUpEvent>(window, hitbox_, h);
        for (auto& f : l.mouse_move) register_hovered(window, hitbox_, f);
        for (auto& f : l.scroll_wheel) register_hovered(window, hitbox_, f);
        for (auto& f : l.mouse_down_out) register_outside(window, bounds, f);
        for (auto& f : l.mouse_up_out) register_outside(window, bounds, f);
        // Tracking the active state needs the press listener even when there is no click listener.
        if ((!l.click.empty() || track_active_) && hitbox_) register_clicks(window, gid);
        if (l.hover && hitbox_)
            window.on_hover_change(*hitbox_, gid,
                                   [f = std::move(l.hover)](bool hovered, Window& w, App& a) { f(hovered, w, a); });
    }
    if (keys_ && keys_->scroll_handle && hitbox_ && (scrolls_x_ || scrolls_y_)) register_wheel_scroll(window);
}

void Interactivity::register_clicks(Window& window, const GlobalElementId& gid) {
    // The state outlives the frame and is shared by the press and release callbacks, so a repaint
    // between the two does not lose the pending press.
    auto state = window.element_state<ClickState>(gid, [&gid] { return ClickState{gid, {}, 0, false, {}}; });
    state->active = track_active_;
    window.on_mouse_event<MouseDownEvent>(
        [hitbox = hitbox_->id, state](const MouseDownEvent& e, DispatchPhase phase, Window& w, App& a) {
            if (phase == DispatchPhase::Capture) {
                // Capture runs before bubble, so every new press first forgets the old one. If a
                // child then stops the press, nothing is pending and the release makes no click.
                state->pending.reset();
                return;
            }
        // Bubble: only reached when no element in front stopped the press.
            if (e.button != MouseButton::Left || !w.is_hitbox_hovered(hitbox)) return;
            state->pending = e;
            // Compared again on release: if the count was 3 at the press and is 4 at the release,
            // a drag began in between and the click is dropped.
            state->drags_at_press = a.drags_started();
            if (state->active) w.set_element_active(state->gid);
        });
    // Replaced, or dropped, with every painted frame: nothing of an older frame is kept alive.
    state->handlers.clear();
    // Without click listeners, only the press listener above is registered, which is enough to
    // mark the element active.
    if (!listeners_ || listeners_->click.empty()) return;
    for (auto& h : listeners_->click) state->handlers.push_back(std::move(h));
    window.on_mouse_event<MouseUpEvent>(
        [hitbox = hitbox_->id, state](const MouseUpEvent& e, DispatchPhase phase, Window& w, App& a) {
            if (phase == DispatchPhase::Capture) {
                // Done in the capture phase so that a release elsewhere cancels the press even if
                // another element stops the event before it bubbles here.
                if (!w.is_hitbox_hovered(hitbox)) state->pending.reset();
                return;
            }
            if (e.button != MouseButton::Left || !state->pending || !w.is_hitbox_hovered(hitbox)) return;
            if (a.drags_started() != state->drags_at_press) return state->pending.reset();
            ClickEvent click;
            click.mouse = ClickEvent::Mouse{*state->pending, e};
            // Cleared before the handlers run, so one press gives at most one click. The event
            // already holds its own copy of the press.
            state->pending.reset();
        // Held here while they run: a frame drawn meanwhile may replace the state's.
            auto handlers = std::move(state->handlers);
            for (auto& h : handlers) h(click, w, a);
            // Puts the handlers back so that a second click before the next paint still finds
            // them. If a frame painted meanwhile has stored its own, those stay and the old ones
            // are destroyed here.
            if (state->handlers.empty()) state->handlers = std::move(handlers);
        });
}

void Interactivity::register_wheel_scroll(Window& window) {
    // Bubbles from the top-most hovered element; stops only when the offset moved.
    window.on_mouse_event<ScrollWheelEvent>([handle = *keys_->scroll_handle, hitbox = *hitbox_, sx = scrolls_x_, sy = scrolls_y_](
                                                const ScrollWheelEvent& e, DispatchPhase phase, Window& w, App& a) mutable {
        if (phase != DispatchPhase::Bubble || !hitbox.is_hovered(w)) return;
        // When nothing moved, for instance at the end of the content, the event keeps bubbling and
        // an outer scrolling element can take it. After a move, the refresh is needed because the
        // new offset is applied in prepaint.
        if (handle.scroll_by(e.delta.pixel_delta(w.line_height()), sx, sy)) {
            a.stop_propagation();
            w.refresh();
        }
    });
}

}  // namespace platform::ui
