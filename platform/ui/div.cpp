#include "platform/ui/div.hpp"

#include <array>
#include <span>

#include "platform/ui/fatal.hpp"

namespace platform::ui {

const Style& Div::default_style() {
    static const Style style;
    return style;
}

const std::optional<std::string>& Div::no_group() {
    static const std::optional<std::string> none;
    return none;
}

namespace {
// Pushes a box's text style for its children while in scope, when it has one.
class TextStyleScope {
public:
    TextStyleScope(Window& window, const TextStyleRefinement* style) : window_(window), pushed_(style != nullptr) {
        if (style) window.push_text_style(*style);
    }
    ~TextStyleScope() {
        if (pushed_) window_.pop_text_style();
    }
    TextStyleScope(const TextStyleScope&) = delete;
    TextStyleScope& operator=(const TextStyleScope&) = delete;

private:
    Window& window_;
    bool pushed_;
};
}  // namespace

bool Div::needs_dispatch_node() const {
    return (extras_ && (extras_->focus || extras_->key_context)) ||
           (listeners_ && (!listeners_->key_down.empty() || !listeners_->key_up.empty() || !listeners_->actions.empty()));
}

bool Div::scrolls() const { return style_->overflow.x == Overflow::Scroll || style_->overflow.y == Overflow::Scroll; }

bool Div::needs_hitbox() const {
    if (hover_style_ || active_style_ || occlude_ || style_->mouse_cursor || drag_ || control_area_) return true;
    if (extras_) {
        const Extras& e = *extras_;
        if (e.group || e.focus || (scrolls() && e.scroll_handle) || (e.tooltip && id_)) return true;
    }
    if (!listeners_) return false;
    const Listeners& l = *listeners_;
    return !l.mouse_down.empty() || !l.mouse_up.empty() || !l.mouse_move.empty() || !l.scroll_wheel.empty() ||
           !l.click.empty() || l.hover;
}

LayoutId Div::request_layout(Window& window, App& app) {
    const bool clickable = listeners_ && (!listeners_->click.empty() || listeners_->hover);
    if (!id_ && (clickable || hover_style_ || active_style_))
        fatal("an element with a click listener, on_hover, or hover or active styles needs an id (inside {})",
              window.current_global_id().debug_string());
    // The global id is copied only for boxes that key state or hover by it.
    const std::optional<std::string>& group = this->group();
    if (id_ || group) {
        gid_ = window.current_global_id();
        if (!id_) gid_.path.push_back(ElementId("group:" + *group));
    }

    if (!style_) style_ = detail::FrameBox<Style>::make();
    computed_ = true;
    Style& computed = *style_;
    if (extras_)
        for (const auto& [name, refinement] : extras_->group_hover)
            if (window.is_group_hovered(name)) computed.refine(refinement);
    if (hover_style_ && window.was_element_hovered(gid_)) computed.refine(*hover_style_);
    if (active_style_ && window.is_element_active(gid_)) computed.refine(*active_style_);
    if (drag_) apply_drag_over(window);
    // Decided while this box is at hand, for the later phases.
    wants_hitbox_ = needs_hitbox();
    styles_text_ = !computed.text.is_empty();

    if (group) window.push_group(*group, gid_);
    // Most boxes have a few children: their ids stay on the stack.
    constexpr std::size_t kInlineChildren = 16;
    std::array<LayoutId, kInlineChildren> inline_ids;
    std::vector<LayoutId> heap_ids;
    std::span<LayoutId> child_ids(inline_ids.data(), children_.size());
    if (children_.size() > kInlineChildren) {
        heap_ids.resize(children_.size());
        child_ids = heap_ids;
    }
    {
        TextStyleScope text_style(window, own_text_style());
        for (std::size_t i = 0; i < children_.size(); ++i) child_ids[i] = children_[i].request_layout(window, app);
    }
    if (group) window.pop_group();
    return window.request_layout(computed, child_ids);
}

void Div::prepaint(Bounds<Pixels> bounds, Window& window, App& app) {
    if (style_->display == Display::None) return;
    if (wants_hitbox_) {
        auto behavior = occlude_ ? HitboxBehavior::BlockMouse : HitboxBehavior::Normal;
        hitbox_ = (id_ || group()) ? window.insert_hitbox(bounds, behavior, gid_) : window.insert_hitbox(bounds, behavior);
    }
    const std::optional<ContentMask> mask = overflow_mask(bounds);
    scroll_offset_ = {};
    if (scrolls()) {
        if ((!extras_ || !extras_->scroll_handle) && id_)
            extras().scroll_handle = *window.element_state<ScrollHandle>(gid_, [] { return ScrollHandle(); });
        if (extras_ && extras_->scroll_handle) {
            std::vector<Bounds<Pixels>> child_bounds;
            child_bounds.reserve(children_.size());
            for (auto& c : children_) child_bounds.push_back(c.bounds(window));
            const Pixels rem = window.rem_size();
            auto end = [&](const Length& pad, const Length& border) {
                return pad.to_pixels(bounds.size.width, rem) + border.to_pixels(bounds.size.width, rem);
            };
            const Size<Pixels> end_padding{end(style_->padding.right, style_->border_widths.right),
                                           end(style_->padding.bottom, style_->border_widths.bottom)};
            scroll_offset_ = extras_->scroll_handle->update(bounds, std::move(child_bounds), style_->overflow.x == Overflow::Scroll,
                                                    style_->overflow.y == Overflow::Scroll, end_padding);
            if (!hitbox_)
                hitbox_ = id_ ? window.insert_hitbox(bounds, HitboxBehavior::Normal, gid_) : window.insert_hitbox(bounds, HitboxBehavior::Normal);
        }
    }
    // Scopes rather than callables: this runs for every box in every frame.
    Window::ContentMaskScope clip(window, mask);
    TextStyleScope text_style(window, own_text_style());
    Window::ElementOffsetScope offset(window, scroll_offset_);
    for (auto& c : children_) c.prepaint(window, app);
}

std::optional<ContentMask> Div::overflow_mask(Bounds<Pixels> bounds) const {
    if (style_->overflow.x == Overflow::Visible && style_->overflow.y == Overflow::Visible) return std::nullopt;
    Bounds<Pixels> clip = bounds;
    if (style_->overflow.x == Overflow::Visible) {
        clip.origin.x = px(-1e9f);
        clip.size.width = px(2e9f);
    }
    if (style_->overflow.y == Overflow::Visible) {
        clip.origin.y = px(-1e9f);
        clip.size.height = px(2e9f);
    }
    return ContentMask{clip};
}

void Div::paint_box(Bounds<Pixels> bounds, Window& window) {
    const Style& style = *style_;
    // Most boxes paint nothing of their own.
    const bool fills = style.background && !style.background->is_transparent();
    const bool borders = !style.border_color.is_transparent() && style.has_border();
    if (!fills && !borders && style.box_shadow.empty()) return;
    const Pixels rem = window.rem_size();
    auto abs = [&](const Length& l) { return l.to_pixels(bounds.size.width, rem); };
    Corners<Pixels> radii{abs(style.corner_radii.top_left), abs(style.corner_radii.top_right),
                          abs(style.corner_radii.bottom_right), abs(style.corner_radii.bottom_left)};
    // A radius never exceeds half the shorter side.
    Pixels max_radius = std::min(bounds.size.width, bounds.size.height) / 2.0f;
    for (Pixels* r : {&radii.top_left, &radii.top_right, &radii.bottom_right, &radii.bottom_left})
        *r = std::min(*r, max_radius);
    if (!style.box_shadow.empty()) window.paint_shadows(bounds, radii, style.box_shadow);
    if (fills || borders) {
        Edges<Pixels> widths{abs(style.border_widths.top), abs(style.border_widths.right), abs(style.border_widths.bottom),
                             abs(style.border_widths.left)};
        window.paint_quad(Quad{bounds, {}, style.background.value_or(transparent()), style.border_color, widths,
                               style.border_style, radii});
    }
}

namespace {
struct ClickState {
    std::optional<MouseDownEvent> pending;
    std::uint64_t drags_at_press = 0;  // no click when a drag started since the press
};
}  // namespace

void Div::register_listeners(Bounds<Pixels> bounds, Window& window) {
    static Listeners none;
    Listeners& l = listeners_ ? *listeners_ : none;
    const std::optional<Hitbox> hitbox = hitbox_;
    for (auto& h : l.mouse_down) {
        window.on_mouse_event<MouseDownEvent>([hitbox, h = std::move(h)](const MouseDownEvent& e, DispatchPhase phase, Window& w, App& a) {
            if (phase != h.phase || !hitbox || !hitbox->is_hovered(w)) return;
            if (h.button && *h.button != e.button) return;
            h.f(e, w, a);
        });
    }
    for (auto& h : l.mouse_up) {
        window.on_mouse_event<MouseUpEvent>([hitbox, h = std::move(h)](const MouseUpEvent& e, DispatchPhase phase, Window& w, App& a) {
            if (phase != h.phase || !hitbox || !hitbox->is_hovered(w)) return;
            if (h.button && *h.button != e.button) return;
            h.f(e, w, a);
        });
    }
    for (auto& f : l.mouse_move) {
        window.on_mouse_event<MouseMoveEvent>([hitbox, f = std::move(f)](const MouseMoveEvent& e, DispatchPhase phase, Window& w, App& a) {
            if (phase == DispatchPhase::Bubble && hitbox && hitbox->is_hovered(w)) f(e, w, a);
        });
    }
    for (auto& f : l.scroll_wheel) {
        window.on_mouse_event<ScrollWheelEvent>([hitbox, f = std::move(f)](const ScrollWheelEvent& e, DispatchPhase phase, Window& w, App& a) {
            if (phase == DispatchPhase::Bubble && hitbox && hitbox->is_hovered(w)) f(e, w, a);
        });
    }
    for (auto& f : l.mouse_down_out) {
        window.on_mouse_event<MouseDownEvent>([bounds, f = std::move(f)](const MouseDownEvent& e, DispatchPhase phase, Window& w, App& a) {
            if (phase == DispatchPhase::Capture && !bounds.contains_inclusive(e.position)) f(e, w, a);
        });
    }
    for (auto& f : l.mouse_up_out) {
        window.on_mouse_event<MouseUpEvent>([bounds, f = std::move(f)](const MouseUpEvent& e, DispatchPhase phase, Window& w, App& a) {
            if (phase == DispatchPhase::Capture && !bounds.contains_inclusive(e.position)) f(e, w, a);
        });
    }
    if ((!l.click.empty() || active_style_) && hitbox) {
        auto state = window.element_state<ClickState>(gid_, [] { return ClickState{}; });
        const bool has_active = active_style_ != nullptr;
        window.on_mouse_event<MouseDownEvent>(
            [hitbox, state, has_active, gid = gid_](const MouseDownEvent& e, DispatchPhase phase, Window& w, App& a) {
                if (phase == DispatchPhase::Capture) {
                    state->pending.reset();
                    return;
                }
                // Bubble: only reached when no element in front stopped the press.
                if (e.button != MouseButton::Left || !hitbox->is_hovered(w)) return;
                state->pending = e;
                state->drags_at_press = a.drags_started();
                if (has_active) w.set_element_active(gid);
            });
        if (!l.click.empty()) {
            auto handlers = std::make_shared<std::vector<Listener<ClickEvent>>>(std::move(l.click));
            window.on_mouse_event<MouseUpEvent>(
                [hitbox, state, handlers](const MouseUpEvent& e, DispatchPhase phase, Window& w, App& a) {
                    if (phase == DispatchPhase::Capture) {
                        if (!hitbox->is_hovered(w)) state->pending.reset();
                        return;
                    }
                    if (e.button != MouseButton::Left || !state->pending || !hitbox->is_hovered(w)) return;
                    if (a.drags_started() != state->drags_at_press) return state->pending.reset();
                    ClickEvent click;
                    click.mouse = ClickEvent::Mouse{*state->pending, e};
                    state->pending.reset();
                    for (auto& h : *handlers) h(click, w, a);
                });
        }
    }
    if (l.hover && hitbox) {
        window.on_hover_change(*hitbox, gid_, [f = std::move(l.hover)](bool hovered, Window& w, App& a) { f(hovered, w, a); });
    }
}

void Div::paint(Bounds<Pixels> bounds, Window& window, App& app) {
    if (style_->display == Display::None) return;
    const bool node = needs_dispatch_node();
    if (node) {
        window.push_dispatch_node();
        if (extras_ && extras_->key_context) window.set_key_context(*extras_->key_context);
        if (extras_ && extras_->focus) window.track_focus(*extras_->focus, hitbox_);
        if (listeners_) {
            for (auto& k : listeners_->key_down) window.on_key_down(k.phase, std::move(k.f));
            for (auto& k : listeners_->key_up) window.on_key_up(k.phase, std::move(k.f));
            for (auto& a : listeners_->actions) window.on_action(a.type, a.phase, std::move(a.f));
        }
    }
    {
        Window::OpacityScope opacity(window, style_->opacity);
        paint_box(bounds, window);
        if (listeners_ || active_style_) register_listeners(bounds, window);
        if (drag_) register_drag(bounds, window);
        if (style_->mouse_cursor && hitbox_) window.set_cursor_style(*style_->mouse_cursor, *hitbox_);
        if (control_area_ && hitbox_) window.insert_window_control_hitbox(*control_area_, *hitbox_);
        const std::optional<ContentMask> mask = overflow_mask(bounds);
        if (extras_ && extras_->tooltip && hitbox_ && id_) window.register_tooltip(*hitbox_, gid_, extras_->tooltip);
        if (extras_ && extras_->scroll_handle && hitbox_ && scrolls()) {
            const bool sx = style_->overflow.x == Overflow::Scroll, sy = style_->overflow.y == Overflow::Scroll;
            // Bubbles from the top-most hovered element; stops only when the offset moved.
            window.on_mouse_event<ScrollWheelEvent>(
                [handle = *extras_->scroll_handle, hitbox = *hitbox_, sx, sy](const ScrollWheelEvent& e, DispatchPhase phase, Window& w, App& a) mutable {
                    if (phase != DispatchPhase::Bubble || !hitbox.is_hovered(w)) return;
                    if (handle.scroll_by(e.delta.pixel_delta(w.line_height()), sx, sy)) {
                        a.stop_propagation();
                        w.refresh();
                    }
                });
        }
        Window::ContentMaskScope clip(window, mask);
        TextStyleScope text_style(window, own_text_style());
        Window::ElementOffsetScope offset(window, scroll_offset_);
        for (auto& c : children_) c.paint(window, app);
    }
    if (node) window.pop_dispatch_node();
}

}  // namespace platform::ui
