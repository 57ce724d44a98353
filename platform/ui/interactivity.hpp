// Interactivity: what makes an element respond to the pointer and the keyboard — its hitbox,
// scrolling by the wheel, focus, key context, and its mouse, key and action listeners. `div()`
// holds one; a custom element embeds one and drives it from its own phases:
//
//   request_layout  check_ids (a click listener or on_hover needs an id)
//   prepaint        prepaint(bounds, window, frame, children): inserts the hitbox, clamps the
//                   scroll offset; the children are then prepainted at scroll_offset()
//   paint           begin_paint (opens the element's dispatch node: focus, key context, key and
//                   action listeners), register_mouse_listeners, the children, end_paint
//
// Most elements have none of it: each phase returns at once for them (inline, as every box of
// every frame goes through it).
//
// Mouse rules (the same for every element):
// - on_mouse_down/up/move/scroll_wheel fire in the bubble phase when the hitbox is hovered;
//   capture_any_mouse_down/up in the capture phase.
// - A click fires on the release only if the press reached this element's own bubble listener (a
//   child that stopped the press suppresses it) and the release hovers the same element.
// - on_mouse_down_out/up_out fire in the capture phase when the pointer is outside the element's
//   bounds (edges count as inside).
// - A tracked focus handle takes the focus on a left press (unless the press called
//   prevent_default) and puts the element on the focus path.
// - Scrolling: an element that scrolls keeps its offset in its scroll handle (or, with an id, in
//   its own keyed one) and moves on the wheel, stopping the wheel only when the offset moved.
//
// Listeners come from `cx.listener(...)`, which holds a weak handle: never capture `this` or a
// reference; a listener runs after render has returned. UI thread only.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <typeindex>
#include <utility>
#include <vector>

#include "platform/ui/element.hpp"
#include "platform/ui/events.hpp"
#include "platform/ui/focus.hpp"
#include "platform/ui/keymap.hpp"
#include "platform/ui/scroll.hpp"
#include "platform/ui/unique_function.hpp"
#include "platform/ui/window_types.hpp"

namespace platform::ui {

template <typename E>
using Listener = UniqueFunction<void(const E&, Window&, App&)>;

class Interactivity {
public:
    // ---- what the element responds to (set while building it) --------------------------------
    Interactivity& on_mouse_down(MouseButton b, Listener<MouseDownEvent> f);
    Interactivity& on_any_mouse_down(Listener<MouseDownEvent> f);
    Interactivity& capture_any_mouse_down(Listener<MouseDownEvent> f);
    Interactivity& on_mouse_up(MouseButton b, Listener<MouseUpEvent> f);
    Interactivity& capture_any_mouse_up(Listener<MouseUpEvent> f);
    Interactivity& on_mouse_move(Listener<MouseMoveEvent> f);
    Interactivity& on_scroll_wheel(Listener<ScrollWheelEvent> f);
    Interactivity& on_click(Listener<ClickEvent> f);
    Interactivity& on_hover(Listener<bool> f);
    Interactivity& on_mouse_down_out(Listener<MouseDownEvent> f);
    Interactivity& on_mouse_up_out(Listener<MouseUpEvent> f);
    // Bubble phase (focused to root), after the keymap; stop_propagation consumes the key.
    Interactivity& on_key_down(Listener<KeyDownEvent> f);
    // Capture phase (root to focused), before the keymap.
    Interactivity& capture_key_down(Listener<KeyDownEvent> f);
    Interactivity& on_key_up(Listener<KeyUpEvent> f);
    Interactivity& capture_key_up(Listener<KeyUpEvent> f);
    // Bubble phase: handles the action unless the listener calls propagate(). Capture phase:
    // passes it on unless the listener stops propagation.
    template <typename A>
    Interactivity& on_action(DispatchPhase phase, Listener<A> f) {
        listeners().actions.push_back({typeid(A), phase, [f = std::move(f)](const Action& a, Window& w, App& app) mutable {
                                           f(static_cast<const A&>(a), w, app);
                                       }});
        return *this;
    }
    Interactivity& track_focus(const FocusHandle& handle) {
        keys().focus = handle;
        return *this;
    }
    Interactivity& key_context(KeyContext context) {
        keys().key_context = std::move(context);
        return *this;
    }
    Interactivity& track_scroll(const ScrollHandle& handle) {
        keys().scroll_handle = handle;
        return *this;
    }
    // Hitboxes below this element are not hovered.
    Interactivity& occlude() {
        occlude_ = true;
        return *this;
    }
    // A left press that reaches the element marks it active (for an active style) until the release.
    Interactivity& track_active() {
        track_active_ = true;
        return *this;
    }

    // ---- request_layout ---------------------------------------------------------------------
    // Aborts when a click listener, on_hover, an active element or the element's own `keyed_styles`
    // (hover styles) have no id to key their state by.
    void check_ids(bool has_id, bool keyed_styles, const Window& window) const {
        if (!has_id && (listeners_ || keyed_styles || track_active_)) check_ids_without_id(keyed_styles, window);
    }

    // Whether the element responds to anything at all: only then may its phases insert a
    // hitbox or register listeners that an owner id keys.
    bool is_interactive() const { return listeners_ || keys_ || occlude_ || track_active_; }

    // ---- prepaint -----------------------------------------------------------------------------
    // What the element itself asks of this frame's prepaint.
    struct Frame {
        // The element's global id when it has an id (hover and clicks are keyed by it), or another
        // id it is hovered by (a group); null when none.
        const GlobalElementId* owner = nullptr;
        bool owner_is_id = false;        // `owner` is the element's own id: a scroll offset may be kept under it
        bool wants_hitbox = false;       // the element needs a hitbox for its own reasons (styles, cursor)
        bool scroll_x = false, scroll_y = false;  // the axes along which it scrolls its content
        Size<Pixels> end_padding{};      // the content ends this far past the children (padding and border)
    };
    // Whether the listeners, the focus or a tracked scroll handle need a hitbox.
    bool needs_hitbox(const Frame& frame) const;
    // Inserts the hitbox when needed and clamps the scroll offset to `children`'s bounds: any range
    // of elements (a span, a vector, a box's list).
    template <typename Children = std::span<AnyElement>>
    void prepaint(Bounds<Pixels> bounds, Window& window, const Frame& frame, const Children& children) {
        hitbox_.reset();
        scroll_offset_ = {};
        scrolls_x_ = frame.scroll_x;
        scrolls_y_ = frame.scroll_y;
        if (frame.wants_hitbox || listeners_ || keys_ || occlude_ || frame.scroll_x || frame.scroll_y)
            prepaint_interactive(bounds, window, frame, &children,
                                 [](const void* c, const Window& w, std::vector<Bounds<Pixels>>& out) {
                                     for (const AnyElement& e : *static_cast<const Children*>(c)) out.push_back(e.bounds(w));
                                 });
    }
    const std::optional<Hitbox>& hitbox() const { return hitbox_; }
    // The offset to draw the content with (zero when the element does not scroll).
    Point<Pixels> scroll_offset() const { return scroll_offset_; }

    // ---- paint ------------------------------------------------------------------------------
    // Opens the element's dispatch node when it has focus, a key context or key or action
    // listeners (its children's nodes nest inside); `end_paint` closes it after the children.
    void begin_paint(Window& window) {
        if (listeners_ || keys_) open_dispatch_node(window);
    }
    // The mouse listeners, clicks and wheel scrolling; `gid` keys the click state (the element's
    // own global id).
    void register_mouse_listeners(Bounds<Pixels> bounds, Window& window, const GlobalElementId& gid) {
        if (listeners_ || track_active_ || keys_) register_mouse_listeners_of(bounds, window, gid);
    }
    void end_paint(Window& window) {
        if (pushed_node_) close_dispatch_node(window);
    }

private:
    template <typename E>
    struct MouseHandler {
        std::optional<MouseButton> button;
        DispatchPhase phase;
        Listener<E> f;
    };
    template <typename E>
    struct KeyHandler {
        DispatchPhase phase;
        Listener<E> f;
    };
    struct ActionHandler {
        std::type_index type;
        DispatchPhase phase;
        UniqueFunction<void(const Action&, Window&, App&)> f;
    };
    // Allocated with the first listener: most elements have none. The lists die with the frame;
    // painting moves each listener out of them, to where it lives until the next frame.
    struct Listeners {
        detail::FrameVector<MouseHandler<MouseDownEvent>> mouse_down;
        detail::FrameVector<MouseHandler<MouseUpEvent>> mouse_up;
        detail::FrameVector<Listener<MouseMoveEvent>> mouse_move;
        detail::FrameVector<Listener<ScrollWheelEvent>> scroll_wheel;
        detail::FrameVector<Listener<ClickEvent>> click;
        Listener<bool> hover;
        detail::FrameVector<Listener<MouseDownEvent>> mouse_down_out;
        detail::FrameVector<Listener<MouseUpEvent>> mouse_up_out;
        detail::FrameVector<KeyHandler<KeyDownEvent>> key_down;
        detail::FrameVector<KeyHandler<KeyUpEvent>> key_up;
        detail::FrameVector<ActionHandler> actions;
    };
    // Made with the first of them: most elements have none.
    struct Keys {
        std::optional<FocusHandle> focus;
        std::optional<KeyContext> key_context;
        std::optional<ScrollHandle> scroll_handle;
    };
    Listeners& listeners() {
        if (!listeners_) listeners_ = detail::FrameBox<Listeners>::make();
        return *listeners_;
    }
    Keys& keys() {
        if (!keys_) keys_ = detail::FrameBox<Keys>::make();
        return *keys_;
    }
    bool needs_dispatch_node() const;
    void check_ids_without_id(bool keyed_styles, const Window& window) const;
    void prepaint_interactive(Bounds<Pixels> bounds, Window& window, const Frame& frame, const void* children,
                              void (*bounds_of)(const void* children, const Window& window, std::vector<Bounds<Pixels>>& out));
    void open_dispatch_node(Window& window);
    void close_dispatch_node(Window& window);
    void register_mouse_listeners_of(Bounds<Pixels> bounds, Window& window, const GlobalElementId& gid);
    void register_clicks(Window& window, const GlobalElementId& gid);
    void register_wheel_scroll(Window& window);

    detail::FrameBox<Listeners> listeners_;
    detail::FrameBox<Keys> keys_;
    bool occlude_ = false;
    bool track_active_ = false;
    // Per frame
    bool pushed_node_ = false;
    bool scrolls_x_ = false, scrolls_y_ = false;
    std::optional<Hitbox> hitbox_;
    Point<Pixels> scroll_offset_{};
};

}  // namespace platform::ui
