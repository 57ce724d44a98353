#include "platform/ui/div.hpp"

#include <array>
#include <span>

namespace platform::ui {

const Style& Div::default_style() {
    static const Style style;
    return style;
}

void Div::make_style() { style_ = detail::FrameBox<Style>::make(); }

constinit const GlobalElementId Div::kNoGid{};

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
    if (hover_style_ || active_style_ || style_->mouse_cursor || drag_ || control_area_) return true;
    return extras_ && (extras_->group || (extras_->tooltip && id_));
}

Size<Pixels> Div::end_padding(Bounds<Pixels> bounds, Window& window) const {
    const Pixels rem = window.rem_size();
    auto end = [&](const Length& pad, const Length& border) {
        return pad.to_pixels(bounds.size.width, rem) + border.to_pixels(bounds.size.width, rem);
    };
    return {end(style_->padding.right, style_->border_widths.right), end(style_->padding.bottom, style_->border_widths.bottom)};
}

LayoutId Div::request_layout(Window& window, App& app) {
    interactivity_.check_ids(id_.has_value(), static_cast<bool>(hover_style_), window);
    // The global id is copied only for boxes that key state or hover by it.
    const std::optional<std::string>& group = this->group();
    if (id_) {
        gid_ = &window.keep_global_id();
    } else if (group) {
        const ElementId group_id("group:" + *group);
        gid_ = &window.keep_global_id(&group_id);
    }

    if (!style_) make_style();
    computed_ = true;
    Style& computed = *style_;
    if (extras_)
        for (const auto& [name, refinement] : extras_->group_hover)
            if (window.is_group_hovered(name)) computed.refine(refinement);
    if (hover_style_ && window.was_element_hovered(gid())) computed.refine(*hover_style_);
    if (active_style_ && window.is_element_active(gid())) computed.refine(*active_style_);
    if (drag_) apply_drag_over(window);
    // Decided while this box is at hand, for the later phases.
    wants_hitbox_ = needs_own_hitbox();
    styles_text_ = !computed.text.is_empty();

    if (group) window.push_group(*group, gid());
    // Most boxes have a few children: their ids stay on the stack, else in the frame's arena.
    constexpr std::size_t kInlineChildren = 16;
    std::array<LayoutId, kInlineChildren> inline_ids;
    detail::FrameVector<LayoutId> many_ids;
    std::span<LayoutId> child_ids(inline_ids.data(), children_.size());
    if (children_.size() > kInlineChildren) {
        many_ids.resize(children_.size());
        child_ids = many_ids;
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
    Interactivity::Frame frame;
    // Hovered by its id, or by its group's.
    if (id_ || (extras_ && extras_->group)) frame.owner = gid_;
    frame.owner_is_id = id_.has_value();
    frame.wants_hitbox = wants_hitbox_;
    frame.scroll_x = style_->overflow.x == Overflow::Scroll;
    frame.scroll_y = style_->overflow.y == Overflow::Scroll;
    if (frame.scroll_x || frame.scroll_y) frame.end_padding = end_padding(bounds, window);
    interactivity_.prepaint(bounds, window, frame, children_);
    // Scopes rather than callables: this runs for every box in every frame.
    Window::ContentMaskScope clip(window, overflow_mask(bounds));
    TextStyleScope text_style(window, own_text_style());
    Window::ElementOffsetScope offset(window, interactivity_.scroll_offset());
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

void Div::paint(Bounds<Pixels> bounds, Window& window, App& app) {
    if (style_->display == Display::None) return;
    interactivity_.begin_paint(window);
    {
        const std::optional<Hitbox>& hitbox = interactivity_.hitbox();
        Window::OpacityScope opacity(window, style_->opacity);
        paint_box(bounds, window);
        interactivity_.register_mouse_listeners(bounds, window, gid());
        if (drag_) register_drag(bounds, window);
        if (style_->mouse_cursor && hitbox) window.set_cursor_style(*style_->mouse_cursor, *hitbox);
        if (control_area_ && hitbox) window.insert_window_control_hitbox(*control_area_, *hitbox);
        if (extras_ && extras_->tooltip && hitbox && id_) window.register_tooltip(*hitbox, gid(), extras_->tooltip);
        Window::ContentMaskScope clip(window, overflow_mask(bounds));
        TextStyleScope text_style(window, own_text_style());
        Window::ElementOffsetScope offset(window, interactivity_.scroll_offset());
        for (auto& c : children_) c.paint(window, app);
    }
    interactivity_.end_paint(window);
}

}  // namespace platform::ui
