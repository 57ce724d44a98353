#include "platform/ui/div.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <new>
#include <span>

#include "platform/ui/window.hpp"

namespace platform::ui {

const Style& Div::default_style() {
    static const Style style;
    return style;
}

Div::Body::Body() {
    ::new (static_cast<void*>(&style)) Style;
    style.extents.keep_in_frame();
    style.paint.keep_in_frame();
    style.text.keep_in_frame();
}
Div::Body::~Body() {
    if (!style_owns_nothing) style.~Style();
}

Div::Rare& Div::rare() {
    if (!body_->rare) body_->rare = detail::FrameBox<Rare>::make();
    return *body_->rare;
}
Div::Extras& Div::extras() {
    Rare& r = rare();
    if (!r.extras) r.extras = detail::FrameBox<Extras>::make();
    return *r.extras;
}

detail::DragDrop& Div::drag_drop() {
    Rare& r = rare();
    if (!r.drag) r.drag = std::make_unique<detail::DragDrop>();
    return *r.drag;
}

void Div::add_drag_over(std::type_index type, StyleRefinement r) { drag_drop().over.push_back({type, std::move(r)}); }

Div& Div::group_hover(std::string name, StyleRefinement r) & {
    extras().group_hover.emplace_back(std::move(name), std::move(r));
    return *this;
}
Div&& Div::group_hover(std::string name, StyleRefinement r) && {
    extras().group_hover.emplace_back(std::move(name), std::move(r));
    return std::move(*this);
}

namespace {
// A box in a frame's arena: room for its element, then its body (named where it may be).
template <typename Body>
constexpr std::size_t kBoxAlign = std::max(alignof(Div), alignof(Body));
template <typename Body>
constexpr std::size_t kElementRoom = (sizeof(Div) + kBoxAlign<Body> - 1) / kBoxAlign<Body> * kBoxAlign<Body>;
}  // namespace

// Out of line: the body's style alone is some forty stores, which every div() would repeat.
Div::Div() {
    if (detail::FrameArena* arena = detail::current_frame_arena()) {
        auto* room = static_cast<std::byte*>(arena->allocate(kElementRoom<Body> + sizeof(Body), kBoxAlign<Body>));
        body_ = detail::FrameBox<Body>::adopt_in_arena(::new (room + kElementRoom<Body>) Body);
    } else {
        body_ = detail::FrameBox<Body>::make();
    }
}

AnyElement into_any_element(Div&& div) {
    // A body made in an arena has the room before it; the element made there holds the body
    // and is destroyed before it.
    if (!div.body_ || !div.body_.in_arena()) return AnyElement::make<Div>(std::move(div));
    std::byte* room = reinterpret_cast<std::byte*>(div.body_.get()) - kElementRoom<Div::Body>;
    return AnyElement::adopt_in_arena(::new (room) Div(std::move(div)));
}

constinit const GlobalElementId Div::kNoGid{};
constinit const std::optional<Hitbox> Div::kNoHitbox{};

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

bool Div::needs_own_hitbox() const {
    const Body& b = *body_;
    if (b.style.paint->mouse_cursor) return true;
    if (!b.rare) return false;
    const Rare& r = *b.rare;
    if (r.hover_style || r.active_style || r.drag || r.control_area) return true;
    return r.extras && (r.extras->group || (r.extras->tooltip && r.id));
}

Size<Pixels> Div::end_padding(Bounds<Pixels> bounds, Window& window) const {
    const Pixels rem = window.rem_size();
    auto end = [&](const Length& pad, const Length& border) {
        return pad.to_pixels(bounds.size.width, rem) + border.to_pixels(bounds.size.width, rem);
    };
    const Style& style = body_->style;
    const Edges<Length>& border = style.extents->border_widths;
    return {end(style.padding.right, border.right), end(style.padding.bottom, border.bottom)};
}

LayoutId Div::request_layout(Window& window, App& app) {
    Body& b = *body_;
    Rare* r = b.rare.get();
    if (r) r->interactivity.check_ids(r->id.has_value(), static_cast<bool>(r->hover_style), window);
    // The global id is kept only for boxes that key state or hover by it: one that responds to
    // nothing (a labelled row, a track) has an id for the scene alone.
    const std::optional<std::string>& group = this->group();
    const bool own_hitbox = needs_own_hitbox();
    const bool interactive = r && r->interactivity.is_interactive();
    const Point<Overflow> overflow = b.style.overflow;
    if (r && r->id) {
        const bool scrolls = overflow.x == Overflow::Scroll || overflow.y == Overflow::Scroll;
        if (own_hitbox || interactive || scrolls || group || r->extras) b.gid = &window.keep_global_id();
    } else if (group) {
        const ElementId group_id("group:" + *group);
        b.gid = &window.keep_global_id(&group_id);
    }

    b.computed = true;
    Style& computed = b.style;
    if (r) {
        if (r->extras)
            for (const auto& [name, refinement] : r->extras->group_hover)
                if (window.is_group_hovered(name)) computed.refine(refinement);
        if (r->hover_style && window.was_element_hovered(gid())) computed.refine(*r->hover_style);
        if (r->active_style && window.is_element_active(gid())) computed.refine(*r->active_style);
        if (r->drag) apply_drag_over(window);
    }
    // Decided while this box is at hand, for the later phases. The state styles may have set a
    // cursor; they exist only where the box wants a hitbox already, but for a group's hover.
    b.wants_hitbox = own_hitbox || computed.paint->mouse_cursor.has_value();
    b.styles_text = !computed.text.is_empty();
    b.hidden = computed.display == Display::None;
    b.paints_box = computed.paints_box();
    b.has_opacity = computed.paint->opacity.has_value();
    b.style_owns_nothing = computed.text.owns_nothing() && computed.paint.owns_nothing() && computed.extents.owns_nothing();
    // Most boxes lay children out and maybe paint a background: nothing of the rest applies.
    b.plain = !b.wants_hitbox && !interactive && !(r && r->extras) && !b.styles_text && overflow.x == Overflow::Visible &&
              overflow.y == Overflow::Visible;

    if (group) window.push_group(*group, gid());
    // Most boxes have a few children: their ids stay on the stack, else in the frame's arena.
    constexpr std::size_t kInlineChildren = 16;
    auto& children = b.children;
    std::array<LayoutId, kInlineChildren> inline_ids;
    detail::FrameVector<LayoutId> many_ids;
    std::span<LayoutId> child_ids(inline_ids.data(), children.size());
    if (children.size() > kInlineChildren) {
        many_ids.resize(children.size());
        child_ids = many_ids;
    }
    {
        TextStyleScope text_style(window, own_text_style());
        std::size_t i = 0;
        for (auto& c : children) child_ids[i++] = c.request_layout(window, app);
    }
    if (group) window.pop_group();
    return window.request_layout(computed, child_ids);
}

void Div::prepaint(Bounds<Pixels> bounds, Window& window, App& app) {
    Body& b = *body_;
    if (b.hidden) return;
    if (b.plain) {
        for (auto& c : b.children) c.prepaint(window, app);
        return;
    }
    Interactivity::Frame frame;
    Rare* r = b.rare.get();
    // Hovered by its id, or by its group's.
    const Extras* extras = extras_if_any();
    if ((r && r->id) || (extras && extras->group)) frame.owner = b.gid;
    frame.owner_is_id = r && r->id.has_value();
    frame.wants_hitbox = b.wants_hitbox;
    frame.scroll_x = b.style.overflow.x == Overflow::Scroll;
    frame.scroll_y = b.style.overflow.y == Overflow::Scroll;
    if (frame.scroll_x || frame.scroll_y) frame.end_padding = end_padding(bounds, window);
    // A box that responds to nothing but wants a hitbox (a cursor) or scrolls keeps its hitbox
    // and offset with the rest of what only some boxes have.
    if (!r && (frame.wants_hitbox || frame.scroll_x || frame.scroll_y)) r = &rare();
    if (r) r->interactivity.prepaint(bounds, window, frame, b.children);
    // Scopes rather than callables: this runs for every box in every frame.
    Window::ContentMaskScope clip(window, overflow_mask(bounds));
    TextStyleScope text_style(window, own_text_style());
    Window::ElementOffsetScope offset(window, r ? r->interactivity.scroll_offset() : Point<Pixels>{});
    for (auto& c : b.children) c.prepaint(window, app);
}

std::optional<ContentMask> Div::overflow_mask(Bounds<Pixels> bounds) const {
    const Point<Overflow> overflow = body_->style.overflow;
    if (overflow.x == Overflow::Visible && overflow.y == Overflow::Visible) return std::nullopt;
    Bounds<Pixels> clip = bounds;
    if (overflow.x == Overflow::Visible) {
        clip.origin.x = px(-1e9f);
        clip.size.width = px(2e9f);
    }
    if (overflow.y == Overflow::Visible) {
        clip.origin.y = px(-1e9f);
        clip.size.height = px(2e9f);
    }
    return ContentMask{clip};
}

void Div::paint_box(Bounds<Pixels> bounds, Window& window) {
    // Most boxes paint nothing of their own.
    if (!body_->paints_box) return;
    const Style& style = body_->style;
    const StylePaint& paint = *style.paint;
    const bool fills = paint.background && !paint.background->is_transparent();
    const bool borders = !paint.border_color.is_transparent() && style.has_border();
    const Pixels rem = window.rem_size();
    auto abs = [&](const Length& l) { return l.to_pixels(bounds.size.width, rem); };
    Corners<Pixels> radii{abs(paint.corner_radii.top_left), abs(paint.corner_radii.top_right),
                          abs(paint.corner_radii.bottom_right), abs(paint.corner_radii.bottom_left)};
    // A radius never exceeds half the shorter side.
    Pixels max_radius = std::min(bounds.size.width, bounds.size.height) / 2.0f;
    for (Pixels* r : {&radii.top_left, &radii.top_right, &radii.bottom_right, &radii.bottom_left}) *r = std::min(*r, max_radius);
    if (!paint.box_shadow.empty()) window.paint_shadows(bounds, radii, paint.box_shadow);
    if (fills || borders) {
        const Edges<Length>& border = style.extents->border_widths;
        Edges<Pixels> widths{abs(border.top), abs(border.right), abs(border.bottom), abs(border.left)};
        window.paint_quad(
            Quad{bounds, {}, paint.background.value_or(transparent()), paint.border_color, widths, paint.border_style, radii});
    }
}

void Div::paint(Bounds<Pixels> bounds, Window& window, App& app) {
    Body& b = *body_;
    if (b.hidden) return;
    if (b.plain) {
        Window::OpacityScope opacity(window, b.has_opacity ? b.style.paint->opacity : std::nullopt);
        paint_box(bounds, window);
        for (auto& c : b.children) c.paint(window, app);
        return;
    }
    Rare* r = b.rare.get();
    if (r) r->interactivity.begin_paint(window);
    {
        const std::optional<Hitbox>& hitbox = this->hitbox();
        Window::OpacityScope opacity(window, b.style.paint->opacity);
        paint_box(bounds, window);
        if (r) {
            r->interactivity.register_mouse_listeners(bounds, window, gid());
            if (r->drag) register_drag(bounds, window);
        }
        if (b.style.paint->mouse_cursor && hitbox) window.set_cursor_style(*b.style.paint->mouse_cursor, *hitbox);
        if (r && r->control_area && hitbox) window.insert_window_control_hitbox(*r->control_area, *hitbox);
        if (r && r->extras && r->extras->tooltip && hitbox && r->id) window.register_tooltip(*hitbox, gid(), r->extras->tooltip);
        Window::ContentMaskScope clip(window, overflow_mask(bounds));
        TextStyleScope text_style(window, own_text_style());
        Window::ElementOffsetScope offset(window, r ? r->interactivity.scroll_offset() : Point<Pixels>{});
        for (auto& c : b.children) c.paint(window, app);
    }
    if (r) r->interactivity.end_paint(window);
}

bool Div::owns_nothing() const {
    // Its children's storage is in the arena with the body; state styles, listeners and the
    // rest live in the rare part.
    const Body& b = *body_;
    if (!body_.in_arena() || b.rare || !b.style_owns_nothing) return false;
    return std::all_of(b.children.begin(), b.children.end(), [](const AnyElement& c) { return c.droppable(); });
}

LayoutId request_leaf_layout(Window& window, const Style& style) { return window.request_layout(style, {}); }

}  // namespace platform::ui
