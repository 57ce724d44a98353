// div(): the box. Block by default; style setters, an id, mouse listeners, hover/active/group-hover
// styles (values computed during render, not closures) and children.
//
// Mouse rules:
// - on_mouse_down/up/move/scroll_wheel fire in the bubble phase when the element's hitbox is
//   hovered; capture_any_mouse_down/up in the capture phase.
// - A click fires on the release only if the press reached this element's own bubble listener (a
//   child that stopped the press suppresses it) and the release hovers the same element.
// - on_mouse_down_out/up_out fire in the capture phase when the pointer is outside the element's
//   bounds (edges count as inside).
// - Clicks, hover and active styles and on_hover need an id: request_layout aborts without one.
//
// Listeners come from `cx.listener(...)`, which holds a weak handle: never capture `this` or a
// reference in a builder argument; the listener runs after render has returned.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <utility>
#include <vector>

#include "platform/ui/drag.hpp"
#include "platform/ui/animation.hpp"
#include "platform/ui/element.hpp"
#include "platform/ui/events.hpp"
#include "platform/ui/focus.hpp"
#include "platform/ui/keymap.hpp"
#include "platform/ui/scroll.hpp"
#include "platform/ui/style.hpp"
#include "platform/ui/unique_function.hpp"
#include "platform/ui/window.hpp"

namespace platform::ui {

template <typename E>
using Listener = UniqueFunction<void(const E&, Window&, App&)>;

#define ORVANE_BUILDER(CLASS, NAME, PARAMS, ...) \
    CLASS& NAME PARAMS& {                        \
        __VA_ARGS__;                             \
        return *this;                            \
    }                                            \
    CLASS&& NAME PARAMS&& {                      \
        __VA_ARGS__;                             \
        return std::move(*this);                 \
    }

class Div : public Element, public StyleMethods<Div>, public AnimationMethods<Div> {
public:
    Div() = default;
    Div(Div&&) noexcept = default;
    Div& operator=(Div&&) noexcept = default;

    // The box's own style, written in place by the setters; hover, active, group-hover and
    // drag-over styles merge over it in request_layout.
    Style& style() {
        if (!style_) style_ = detail::FrameBox<Style>::make();
        return *style_;
    }
    const ElementId* element_id() const override { return id_ ? &*id_ : nullptr; }

    ORVANE_BUILDER(Div, id, (ElementId id), id_ = std::move(id))
    ORVANE_BUILDER(Div, group, (std::string name), extras().group = std::move(name))
    ORVANE_BUILDER(Div, hover, (StyleRefinement r), refine_into(hover_style_, r))
    ORVANE_BUILDER(Div, active, (StyleRefinement r), refine_into(active_style_, r))
    ORVANE_BUILDER(Div, group_hover, (std::string name, StyleRefinement r), extras().group_hover.emplace_back(std::move(name), std::move(r)))
    // Hitboxes below this element are not hovered.
    ORVANE_BUILDER(Div, occlude, (), occlude_ = true)

    ORVANE_BUILDER(Div, on_mouse_down, (MouseButton b, Listener<MouseDownEvent> f),
                   listeners().mouse_down.push_back({b, DispatchPhase::Bubble, std::move(f)}))
    ORVANE_BUILDER(Div, capture_any_mouse_down, (Listener<MouseDownEvent> f),
                   listeners().mouse_down.push_back({std::nullopt, DispatchPhase::Capture, std::move(f)}))
    ORVANE_BUILDER(Div, on_any_mouse_down, (Listener<MouseDownEvent> f),
                   listeners().mouse_down.push_back({std::nullopt, DispatchPhase::Bubble, std::move(f)}))
    ORVANE_BUILDER(Div, on_mouse_up, (MouseButton b, Listener<MouseUpEvent> f),
                   listeners().mouse_up.push_back({b, DispatchPhase::Bubble, std::move(f)}))
    ORVANE_BUILDER(Div, capture_any_mouse_up, (Listener<MouseUpEvent> f),
                   listeners().mouse_up.push_back({std::nullopt, DispatchPhase::Capture, std::move(f)}))
    ORVANE_BUILDER(Div, on_mouse_move, (Listener<MouseMoveEvent> f), listeners().mouse_move.push_back(std::move(f)))
    ORVANE_BUILDER(Div, on_scroll_wheel, (Listener<ScrollWheelEvent> f), listeners().scroll_wheel.push_back(std::move(f)))
    ORVANE_BUILDER(Div, on_click, (Listener<ClickEvent> f), listeners().click.push_back(std::move(f)))
    ORVANE_BUILDER(Div, on_hover, (Listener<bool> f), listeners().hover = std::move(f))
    ORVANE_BUILDER(Div, on_mouse_down_out, (Listener<MouseDownEvent> f), listeners().mouse_down_out.push_back(std::move(f)))
    ORVANE_BUILDER(Div, on_mouse_up_out, (Listener<MouseUpEvent> f), listeners().mouse_up_out.push_back(std::move(f)))

    // Focus and keys. A tracked handle takes the focus on a left press (unless the press called
    // prevent_default) and puts this element on the focus path.
    // Scrolling: a box with overflow scroll keeps its offset in this handle (or, with an id, in
    // its own keyed one), clamps it in prepaint and moves on the wheel.
    // A tooltip after the pointer rests 500 ms on this element (needs an id); `build` makes its
    // view once per showing.
    ORVANE_BUILDER(Div, tooltip, (Window::TooltipBuilder build), extras().tooltip = std::make_shared<Window::TooltipBuilder>(std::move(build)))
    ORVANE_BUILDER(Div, track_scroll, (const ScrollHandle& handle), extras().scroll_handle = handle)
    ORVANE_BUILDER(Div, track_focus, (const FocusHandle& handle), extras().focus = handle)
    ORVANE_BUILDER(Div, key_context, (std::string_view context), extras().key_context = KeyContext::parse(context))
    ORVANE_BUILDER(Div, key_context, (KeyContext context), extras().key_context = std::move(context))
    // Bubble phase (focused to root), after the keymap; stop_propagation consumes the key.
    ORVANE_BUILDER(Div, on_key_down, (Listener<KeyDownEvent> f),
                   listeners().key_down.push_back({DispatchPhase::Bubble, std::move(f)}))
    // Capture phase (root to focused), before the keymap.
    ORVANE_BUILDER(Div, capture_key_down, (Listener<KeyDownEvent> f),
                   listeners().key_down.push_back({DispatchPhase::Capture, std::move(f)}))
    ORVANE_BUILDER(Div, on_key_up, (Listener<KeyUpEvent> f), listeners().key_up.push_back({DispatchPhase::Bubble, std::move(f)}))
    ORVANE_BUILDER(Div, capture_key_up, (Listener<KeyUpEvent> f), listeners().key_up.push_back({DispatchPhase::Capture, std::move(f)}))
    // Marks this box as part of a client-drawn caption that the window acts on (window.hpp).
    ORVANE_BUILDER(Div, window_control_area, (WindowControlArea area), control_area_ = area)
    // An action listener handles the action unless it calls propagate().
    template <typename A>
    Div&& on_action(Listener<A> f) && {
        add_action_listener<A>(DispatchPhase::Bubble, std::move(f));
        return std::move(*this);
    }
    template <typename A>
    Div& on_action(Listener<A> f) & {
        add_action_listener<A>(DispatchPhase::Bubble, std::move(f));
        return *this;
    }
    // Capture phase: passes the action on unless the listener stops propagation.
    template <typename A>
    Div&& capture_action(Listener<A> f) && {
        add_action_listener<A>(DispatchPhase::Capture, std::move(f));
        return std::move(*this);
    }

    // Drag and drop (drag.hpp). A drag source needs an id, and so does drag_over.
    // `ctor(const T&, Point<Pixels> offset, Window&, App&)` returns the preview view.
    template <typename T, typename F>
    Div& on_drag(T value, F ctor) & {
        drag_drop().source.emplace(detail::DragDrop::Source{
            typeid(T), std::make_shared<const T>(std::move(value)),
            [ctor = std::move(ctor)](const void* v, Point<Pixels> offset, Window& w, App& a) mutable {
                return AnyView(ctor(*static_cast<const T*>(v), offset, w, a));
            }});
        return *this;
    }
    template <typename T, typename F>
    Div&& on_drag(T value, F ctor) && { return std::move(on_drag<T>(std::move(value), std::move(ctor))); }
    template <typename T>
    Div& drag_over(StyleRefinement r) & {
        drag_drop().over.push_back({typeid(T), std::move(r)});
        return *this;
    }
    template <typename T>
    Div&& drag_over(StyleRefinement r) && { return std::move(drag_over<T>(std::move(r))); }
    template <typename T>
    Div& on_drag_move(Listener<DragMoveEvent<T>> f) & {
        drag_drop().moves.push_back({typeid(T), [f = std::move(f)](const void* v, const MouseMoveEvent& e, Bounds<Pixels> b,
                                                                     Window& w, App& a) mutable {
                                         f(DragMoveEvent<T>{e, b, static_cast<const T*>(v)}, w, a);
                                     }});
        return *this;
    }
    template <typename T>
    Div&& on_drag_move(Listener<DragMoveEvent<T>> f) && { return std::move(on_drag_move<T>(std::move(f))); }
    template <typename T>
    Div& on_drop(Listener<T> f) & {
        drag_drop().drops.push_back(
            {typeid(T), [f = std::move(f)](const void* v, Window& w, App& a) mutable { f(*static_cast<const T*>(v), w, a); }});
        return *this;
    }
    template <typename T>
    Div&& on_drop(Listener<T> f) && { return std::move(on_drop<T>(std::move(f))); }

    template <IntoElement C>
    Div& child(C&& c) & {
        push_child(into_any_element(std::forward<C>(c)));
        return *this;
    }
    template <IntoElement C>
    Div&& child(C&& c) && {
        push_child(into_any_element(std::forward<C>(c)));
        return std::move(*this);
    }
    Div& children(std::vector<AnyElement> cs) & {
        for (auto& c : cs) children_.push_back(std::move(c));
        return *this;
    }
    Div&& children(std::vector<AnyElement> cs) && {
        for (auto& c : cs) children_.push_back(std::move(c));
        return std::move(*this);
    }
    // Applies `f(Div&&) -> Div` when `condition` holds.
    template <typename F>
    Div&& when(bool condition, F&& f) && {
        if (condition) *this = f(std::move(*this));
        return std::move(*this);
    }

    LayoutId request_layout(Window& window, App& app) override;
    void prepaint(Bounds<Pixels> bounds, Window& window, App& app) override;
    void paint(Bounds<Pixels> bounds, Window& window, App& app) override;

    // For custom elements that reuse the box: the style computed in request_layout, and the
    // hitbox inserted in prepaint.
    const Style& computed_style() const { return computed_ ? *style_ : default_style(); }
    const std::optional<Hitbox>& hitbox() const { return hitbox_; }

private:
    template <typename E>
    struct MouseHandler {
        std::optional<MouseButton> button;
        DispatchPhase phase;
        Listener<E> f;
    };
    template <typename A>
    void add_action_listener(DispatchPhase phase, Listener<A> f) {
        listeners().actions.push_back(
            {typeid(A), phase, [f = std::move(f)](const Action& a, Window& w, App& app) mutable { f(static_cast<const A&>(a), w, app); }});
    }
    struct ActionHandler {
        std::type_index type;
        DispatchPhase phase;
        UniqueFunction<void(const Action&, Window&, App&)> f;
    };
    struct KeyHandler {
        DispatchPhase phase;
        Listener<KeyDownEvent> f;
    };
    struct KeyUpHandler {
        DispatchPhase phase;
        Listener<KeyUpEvent> f;
    };
    bool needs_hitbox() const;
    bool needs_dispatch_node() const;
    void paint_box(Bounds<Pixels> bounds, Window& window);
    // The clip of a box whose overflow is not visible (along the visible axis it clips nothing).
    std::optional<ContentMask> overflow_mask(Bounds<Pixels> bounds) const;
    void register_listeners(Bounds<Pixels> bounds, Window& window);
    void apply_drag_over(Window& window);
    void register_drag(Bounds<Pixels> bounds, Window& window);
    detail::DragDrop& drag_drop() {
        if (!drag_) drag_ = std::make_unique<detail::DragDrop>();
        return *drag_;
    }
    std::unique_ptr<detail::DragDrop> drag_;

    // The style is large: boxed, so that moving a div is cheap. From request_layout on it is the
    // computed style, with the hover, active and other state styles merged.
    detail::FrameBox<Style> style_;
    std::optional<ElementId> id_;
    // Null when not set: most boxes have neither, and a refinement is large.
    std::unique_ptr<StyleRefinement> hover_style_, active_style_;
    static void refine_into(std::unique_ptr<StyleRefinement>& into, const StyleRefinement& r) {
        if (!into) into = std::make_unique<StyleRefinement>();
        into->refine(r);
    }
    bool occlude_ = false;
    // What few boxes have, made with the first of it: a small box moves and drops fast.
    struct Extras {
        std::optional<std::string> group;
        std::vector<std::pair<std::string, StyleRefinement>> group_hover;
        std::optional<FocusHandle> focus;
        std::optional<ScrollHandle> scroll_handle;
        std::shared_ptr<Window::TooltipBuilder> tooltip;
        std::optional<KeyContext> key_context;
    };
    Extras& extras() {
        if (!extras_) extras_ = detail::FrameBox<Extras>::make();
        return *extras_;
    }
    detail::FrameBox<Extras> extras_;
    const std::optional<std::string>& group() const { return extras_ ? extras_->group : no_group(); }
    static const std::optional<std::string>& no_group();
    Point<Pixels> scroll_offset_{};
    bool scrolls() const;
    std::optional<WindowControlArea> control_area_;
    // Allocated with the first listener: most boxes have none.
    struct Listeners {
        std::vector<MouseHandler<MouseDownEvent>> mouse_down;
        std::vector<MouseHandler<MouseUpEvent>> mouse_up;
        std::vector<Listener<MouseMoveEvent>> mouse_move;
        std::vector<Listener<ScrollWheelEvent>> scroll_wheel;
        std::vector<Listener<ClickEvent>> click;
        Listener<bool> hover;
        std::vector<Listener<MouseDownEvent>> mouse_down_out;
        std::vector<Listener<MouseUpEvent>> mouse_up_out;
        std::vector<KeyHandler> key_down;
        std::vector<KeyUpHandler> key_up;
        std::vector<ActionHandler> actions;
    };
    Listeners& listeners() {
        if (!listeners_) listeners_ = std::make_unique<Listeners>();
        return *listeners_;
    }
    std::unique_ptr<Listeners> listeners_;
    detail::FrameVector<AnyElement> children_;
    void push_child(AnyElement&& c) {
        // Room for a few children at once: boxes rarely hold one, and growing from one by
        // doubling moves the first children three times.
        if (children_.capacity() == 0) children_.reserve(4);
        children_.push_back(std::move(c));
    }

    // Per frame
    bool computed_ = false;  // style_ is the computed style
    bool wants_hitbox_ = false;
    bool styles_text_ = false;  // its style refines the text style of its children
    const TextStyleRefinement* own_text_style() const { return styles_text_ ? &style_->text : nullptr; }
    static const Style& default_style();
    GlobalElementId gid_;
    std::optional<Hitbox> hitbox_;
};

inline Div div() { return Div(); }

// A leaf that paints itself: `prepaint(bounds, window, app) -> S` then `paint(bounds, S&, window,
// app)`. Sized by its style.
template <typename P, typename F>
class Canvas final : public Element, public StyleMethods<Canvas<P, F>> {
public:
    using State = std::invoke_result_t<P&, Bounds<Pixels>, Window&, App&>;
    Canvas(P prepaint, F paint) : prepaint_(std::move(prepaint)), paint_(std::move(paint)) {}
    Style& style() { return style_; }

    LayoutId request_layout(Window& window, App&) override { return window.request_layout(style_, {}); }
    void prepaint(Bounds<Pixels> bounds, Window& window, App& app) override {
        if constexpr (std::is_void_v<State>) prepaint_(bounds, window, app);
        else state_.emplace(prepaint_(bounds, window, app));
    }
    void paint(Bounds<Pixels> bounds, Window& window, App& app) override {
        if constexpr (std::is_void_v<State>) paint_(bounds, window, app);
        else paint_(bounds, *state_, window, app);
    }

private:
    struct NoState {};
    P prepaint_;
    F paint_;
    Style style_;
    std::optional<std::conditional_t<std::is_void_v<State>, NoState, State>> state_;
};

template <typename P, typename F>
Canvas<P, F> canvas(P prepaint, F paint) {
    return Canvas<P, F>(std::move(prepaint), std::move(paint));
}

}  // namespace platform::ui
