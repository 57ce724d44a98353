// div(): the box. Block by default; style setters, an id, mouse listeners, hover/active/group-hover
// styles (values computed during render, not closures) and children.
//
// Its mouse, key, focus and scroll behaviour is an Interactivity (interactivity.hpp, where the
// mouse rules are), the one custom elements embed. Clicks, hover and active styles and on_hover
// need an id: request_layout aborts without one.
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

#include "platform/ui/animation.hpp"
#include "platform/ui/drag.hpp"
#include "platform/ui/element.hpp"
#include "platform/ui/events.hpp"
#include "platform/ui/focus.hpp"
#include "platform/ui/interactivity.hpp"
#include "platform/ui/keymap.hpp"
#include "platform/ui/scroll.hpp"
#include "platform/ui/style.hpp"
#include "platform/ui/unique_function.hpp"
#include "platform/ui/window_types.hpp"

namespace platform::ui {

#define ORVANE_BUILDER(CLASS, NAME, PARAMS, ...) \
    CLASS& NAME PARAMS& {                        \
        __VA_ARGS__;                             \
        return *this;                            \
    }                                            \
    CLASS&& NAME PARAMS&& {                      \
        __VA_ARGS__;                             \
        return std::move(*this);                 \
    }

// A box is a handle to its body, made with it in the frame's arena (on the heap outside a
// frame): builders pass a box on by value at every step, and a move then moves a pointer, while
// a moved-from box has nothing to destroy. Calling a moved-from box is an error, as for any value.
class Div : public Element, public StyleMethods<Div>, public AnimationMethods<Div> {
public:
    Div();
    Div(Div&&) noexcept = default;
    Div& operator=(Div&&) noexcept = default;
    // In a frame, the box's element is made in the room its body keeps just before itself, so
    // that every pass over the tree finds the two together.
    friend AnyElement into_any_element(Div&& div);

    // The box's own style, written in place by the setters; hover, active, group-hover and
    // drag-over styles merge over it in request_layout.
    Style& style() { return body_->style; }
    const ElementId* element_id() const override { return body_->rare && body_->rare->id ? &*body_->rare->id : nullptr; }

    ORVANE_BUILDER(Div, id, (ElementId id), rare().id = std::move(id))
    ORVANE_BUILDER(Div, group, (std::string name), extras().group = std::move(name))
    ORVANE_BUILDER(Div, hover, (StyleRefinement r), refine_into(rare().hover_style, r))
    ORVANE_BUILDER(Div, active, (StyleRefinement r), refine_into(rare().active_style, r); interactivity().track_active())
    Div& group_hover(std::string name, StyleRefinement r) &;
    Div&& group_hover(std::string name, StyleRefinement r) &&;
    // Hitboxes below this element are not hovered.
    ORVANE_BUILDER(Div, occlude, (), interactivity().occlude())

    ORVANE_BUILDER(Div, on_mouse_down, (MouseButton b, Listener<MouseDownEvent> f),
                   interactivity().on_mouse_down(b, std::move(f)))
    ORVANE_BUILDER(Div, capture_any_mouse_down, (Listener<MouseDownEvent> f),
                   interactivity().capture_any_mouse_down(std::move(f)))
    ORVANE_BUILDER(Div, on_any_mouse_down, (Listener<MouseDownEvent> f), interactivity().on_any_mouse_down(std::move(f)))
    ORVANE_BUILDER(Div, on_mouse_up, (MouseButton b, Listener<MouseUpEvent> f), interactivity().on_mouse_up(b, std::move(f)))
    ORVANE_BUILDER(Div, capture_any_mouse_up, (Listener<MouseUpEvent> f), interactivity().capture_any_mouse_up(std::move(f)))
    ORVANE_BUILDER(Div, on_mouse_move, (Listener<MouseMoveEvent> f), interactivity().on_mouse_move(std::move(f)))
    ORVANE_BUILDER(Div, on_scroll_wheel, (Listener<ScrollWheelEvent> f), interactivity().on_scroll_wheel(std::move(f)))
    ORVANE_BUILDER(Div, on_click, (Listener<ClickEvent> f), interactivity().on_click(std::move(f)))
    ORVANE_BUILDER(Div, on_hover, (Listener<bool> f), interactivity().on_hover(std::move(f)))
    ORVANE_BUILDER(Div, on_mouse_down_out, (Listener<MouseDownEvent> f), interactivity().on_mouse_down_out(std::move(f)))
    ORVANE_BUILDER(Div, on_mouse_up_out, (Listener<MouseUpEvent> f), interactivity().on_mouse_up_out(std::move(f)))

    // Focus and keys. A tracked handle takes the focus on a left press (unless the press called
    // prevent_default) and puts this element on the focus path.
    // Scrolling: a box with overflow scroll keeps its offset in this handle (or, with an id, in
    // its own keyed one), clamps it in prepaint and moves on the wheel.
    // A tooltip after the pointer rests 500 ms on this element (needs an id); `build` makes its
    // view once per showing.
    ORVANE_BUILDER(Div, tooltip, (TooltipBuilder build), extras().tooltip = std::make_shared<TooltipBuilder>(std::move(build)))
    ORVANE_BUILDER(Div, track_scroll, (const ScrollHandle& handle), interactivity().track_scroll(handle))
    ORVANE_BUILDER(Div, track_focus, (const FocusHandle& handle), interactivity().track_focus(handle))
    ORVANE_BUILDER(Div, key_context, (std::string_view context), interactivity().key_context(KeyContext::parse(context)))
    ORVANE_BUILDER(Div, key_context, (KeyContext context), interactivity().key_context(std::move(context)))
    // Bubble phase (focused to root), after the keymap; stop_propagation consumes the key.
    ORVANE_BUILDER(Div, on_key_down, (Listener<KeyDownEvent> f), interactivity().on_key_down(std::move(f)))
    // Capture phase (root to focused), before the keymap.
    ORVANE_BUILDER(Div, capture_key_down, (Listener<KeyDownEvent> f), interactivity().capture_key_down(std::move(f)))
    ORVANE_BUILDER(Div, on_key_up, (Listener<KeyUpEvent> f), interactivity().on_key_up(std::move(f)))
    ORVANE_BUILDER(Div, capture_key_up, (Listener<KeyUpEvent> f), interactivity().capture_key_up(std::move(f)))
    // Marks this box as part of a client-drawn caption that the window acts on (window_types.hpp).
    ORVANE_BUILDER(Div, window_control_area, (WindowControlArea area), rare().control_area = area)
    // An action listener handles the action unless it calls propagate().
    template <typename A>
    Div&& on_action(Listener<A> f) && {
        interactivity().on_action<A>(DispatchPhase::Bubble, std::move(f));
        return std::move(*this);
    }
    template <typename A>
    Div& on_action(Listener<A> f) & {
        interactivity().on_action<A>(DispatchPhase::Bubble, std::move(f));
        return *this;
    }
    // Capture phase: passes the action on unless the listener stops propagation.
    template <typename A>
    Div&& capture_action(Listener<A> f) && {
        interactivity().on_action<A>(DispatchPhase::Capture, std::move(f));
        return std::move(*this);
    }

    // Drag and drop (drag.hpp). A drag source needs an id, and so does drag_over.
    // `ctor(const T&, Point<Pixels> offset, Window&, App&)` returns the preview view.
    template <typename T, typename F>
    Div& on_drag(T value, F ctor) & {
        drag_drop().source.emplace(
            detail::DragDrop::Source{typeid(T), std::make_shared<const T>(std::move(value)),
                                     [ctor = std::move(ctor)](const void* v, Point<Pixels> offset, Window& w, App& a) mutable {
                                         return AnyView(ctor(*static_cast<const T*>(v), offset, w, a));
                                     }});
        return *this;
    }
    template <typename T, typename F>
    Div&& on_drag(T value, F ctor) && {
        return std::move(on_drag<T>(std::move(value), std::move(ctor)));
    }
    template <typename T>
    Div& drag_over(StyleRefinement r) & {
        add_drag_over(typeid(T), std::move(r));
        return *this;
    }
    template <typename T>
    Div&& drag_over(StyleRefinement r) && {
        return std::move(drag_over<T>(std::move(r)));
    }
    template <typename T>
    Div& on_drag_move(Listener<DragMoveEvent<T>> f) & {
        drag_drop().moves.push_back(
            {typeid(T), [f = std::move(f)](const void* v, const MouseMoveEvent& e, Bounds<Pixels> b, Window& w, App& a) mutable {
                 f(DragMoveEvent<T>{e, b, static_cast<const T*>(v)}, w, a);
             }});
        return *this;
    }
    template <typename T>
    Div&& on_drag_move(Listener<DragMoveEvent<T>> f) && {
        return std::move(on_drag_move<T>(std::move(f)));
    }
    template <typename T>
    Div& on_drop(Listener<T> f) & {
        drag_drop().drops.push_back(
            {typeid(T), [f = std::move(f)](const void* v, Window& w, App& a) mutable { f(*static_cast<const T*>(v), w, a); }});
        return *this;
    }
    template <typename T>
    Div&& on_drop(Listener<T> f) && {
        return std::move(on_drop<T>(std::move(f)));
    }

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
        for (auto& c : cs) push_child(std::move(c));
        return *this;
    }
    Div&& children(std::vector<AnyElement> cs) && {
        for (auto& c : cs) push_child(std::move(c));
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
    bool owns_nothing() const override;

    // For custom elements that reuse the box: the style computed in request_layout, and the
    // hitbox inserted in prepaint.
    const Style& computed_style() const { return body_->computed ? body_->style : default_style(); }
    const std::optional<Hitbox>& hitbox() const { return body_->rare ? body_->rare->interactivity.hitbox() : kNoHitbox; }

private:
    // Whether the box needs a hitbox for what only a box has (state styles, cursor, drag, group,
    // tooltip, window control).
    bool needs_own_hitbox() const;
    // How far the content of a scrolling box ends past its children: its right and bottom padding
    // and border.
    Size<Pixels> end_padding(Bounds<Pixels> bounds, Window& window) const;
    void paint_box(Bounds<Pixels> bounds, Window& window);
    // The clip of a box whose overflow is not visible (along the visible axis it clips nothing).
    std::optional<ContentMask> overflow_mask(Bounds<Pixels> bounds) const;
    void apply_drag_over(Window& window);
    void register_drag(Bounds<Pixels> bounds, Window& window);
    detail::DragDrop& drag_drop();
    void add_drag_over(std::type_index type, StyleRefinement r);
    Interactivity& interactivity() { return rare().interactivity; }

    // What few boxes have, made with the first of it: a small box is made and dropped fast.
    struct Extras {
        std::optional<std::string> group;
        std::vector<std::pair<std::string, StyleRefinement>> group_hover;
        std::shared_ptr<TooltipBuilder> tooltip;
    };
    // What makes a box respond or be known (an id, state styles, listeners, focus, drag, window
    // control), made with the first of it: most boxes of a frame only lay out and paint, and
    // their body stays small enough for the passes over the tree to find it in the cache.
    struct Rare {
        std::optional<ElementId> id;
        // Null when not set: a refinement is large.
        detail::FrameBox<StyleRefinement> hover_style, active_style;
        Interactivity interactivity;
        detail::FrameBox<Extras> extras;
        std::unique_ptr<detail::DragDrop> drag;
        std::optional<WindowControlArea> control_area;
    };
    struct Body {
        // What every pass reads first, together and just after the box's element.
        detail::FrameList<AnyElement> children;
        // Kept by the window for the frame; set for a box with an id or a group.
        const GlobalElementId* gid = nullptr;
        detail::FrameBox<Rare> rare;
        // Per frame
        bool computed = false;       // `style` is the computed style
        bool wants_hitbox = false;   // for what only a box has (needs_own_hitbox)
        bool styles_text = false;    // its style refines the text style of its children
        bool plain = false;          // no hitbox, listener, focus, clip, scroll or text style
        bool hidden = false;         // its computed display is none
        bool paints_box = false;     // its computed style paints a background, border or shadow
        bool has_opacity = false;    // its computed style sets an opacity
        // Its computed style owns nothing (no font family, no shadows): destroying it would do
        // nothing, so the frame's teardown does not read it again.
        bool style_owns_nothing = false;
        // From request_layout on, the computed style: the hover, active and other state styles
        // merged over the box's own. Made with the body, destroyed by it unless it owns nothing.
        union {
            Style style;
        };

        Body();
        ~Body();
        Body(const Body&) = delete;
        Body& operator=(const Body&) = delete;
    };
    detail::FrameBox<Body> body_;

    // The first refinement is moved in whole; later ones merge over it.
    static void refine_into(detail::FrameBox<StyleRefinement>& into, StyleRefinement& r) {
        if (!into) into = detail::FrameBox<StyleRefinement>::make(std::move(r));
        else into->refine(r);
    }
    Rare& rare();
    Extras& extras();
    const Extras* extras_if_any() const { return body_->rare ? body_->rare->extras.get() : nullptr; }
    const std::optional<std::string>& group() const {
        const Extras* e = extras_if_any();
        return e ? e->group : kNoGroup;
    }
    // Constant-initialised: reading them costs no call and no guard.
    static constexpr std::optional<std::string> kNoGroup{};
    // Room for one child, then for four more, then twice as many (FrameList): many boxes hold one
    // child (a cell and its text), and a child is never moved once in place.
    void push_child(AnyElement&& c) { body_->children.push_back(std::move(c)); }
    const TextStyleRefinement* own_text_style() const { return body_->styles_text ? &*body_->style.text : nullptr; }
    static const Style& default_style();
    const GlobalElementId& gid() const { return body_->gid ? *body_->gid : kNoGid; }
    static const GlobalElementId kNoGid;
    static const std::optional<Hitbox> kNoHitbox;
};

AnyElement into_any_element(Div&& div);

inline Div div() { return Div(); }

// A leaf that paints itself: `prepaint(bounds, window, app) -> S` then `paint(bounds, S&, window,
// app)`. Sized by its style.
template <typename P, typename F>
class Canvas final : public Element, public StyleMethods<Canvas<P, F>> {
public:
    using State = std::invoke_result_t<P&, Bounds<Pixels>, Window&, App&>;
    Canvas(P prepaint, F paint) : prepaint_(std::move(prepaint)), paint_(std::move(paint)) {}
    Style& style() { return style_; }

    LayoutId request_layout(Window& window, App&) override { return request_leaf_layout(window, style_); }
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
