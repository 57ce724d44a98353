/*
 * Draws elements out of the normal flow. One kind hands its child to the window for later drawing,
 * and the other measures its own children and places them around a point. Both carry state from
 * prepaint to paint: the slot of the deferred draw, or one shift per child. Prepaint must
 * therefore run before paint in each frame.
 */
#include "platform/ui/overlay.hpp"

#include <algorithm>

#include "platform/ui/window.hpp"

namespace platform::ui {

void Deferred::prepaint(Bounds<Pixels>, Window& window, App&) { slot_ = window.defer_draw(&child_, priority_); }

// The dispatch node is read during paint, when the current one is the place where the element was
// built, and the deferred child is hooked up beneath it.
void Deferred::paint(Bounds<Pixels>, Window& window, App&) {
    if (slot_) window.set_deferred_dispatch_parent(*slot_, window.current_dispatch_node());
}

LayoutId Anchored::request_layout(Window& window, App&) {
    // Takes no space in the flow; the children are laid out on their own in prepaint.
    Style style;
    style.position = Position::Absolute;
    return window.request_layout(style, {});
}

// The anchor names the corner of the content that sits at the point. With TopLeft, x 780, width
// 100, window width 800 and margin 8, the right edge 880 passes 792, so x becomes 692.
Point<Pixels> Anchored::place(Point<Pixels> at, Corner anchor, Point<Pixels> offset, Size<Pixels> size, Size<Pixels> window_size,
                              std::optional<Pixels> snap_margin) {
    Point<Pixels> origin = at;
    if (anchor == Corner::TopRight || anchor == Corner::BottomRight) origin.x = origin.x - size.width;
    if (anchor == Corner::BottomLeft || anchor == Corner::BottomRight) origin.y = origin.y - size.height;
    origin = origin + offset;
    if (snap_margin) {
        const Pixels m = *snap_margin;
        // Past the right or bottom edge: move back in; then a box larger than the window is
        // pinned at the top/left margin.
        if (origin.x + size.width > window_size.width - m) origin.x = window_size.width - m - size.width;
        if (origin.y + size.height > window_size.height - m) origin.y = window_size.height - m - size.height;
        origin.x = std::max(origin.x, m);
        origin.y = std::max(origin.y, m);
    }
    return origin;
}

void Anchored::prepaint(Bounds<Pixels> bounds, Window& window, App& app) {
    const Size<AvailableSpace> space{AvailableSpace::max_content(), AvailableSpace::max_content()};
    Size<Pixels> size{};
    std::vector<Bounds<Pixels>> laid_out;
    for (auto& c : children_) {
        Size<Pixels> s = c.layout_as_root(space, window, app);
        size.width = std::max(size.width, s.width);
        size.height = std::max(size.height, s.height);
        laid_out.push_back(c.bounds(window));
    }
    Point<Pixels> origin = place(position_.value_or(bounds.origin), anchor_, offset_, size, window.viewport_size(), snap_margin_);
    shifts_.clear();
    for (std::size_t i = 0; i < children_.size(); ++i) {
        // Every child has been measured by now, since the origin depends on the largest width and
        // height. Each shift leads to that same origin, so several children overlap rather than
        // stack.
        Point<Pixels> shift = origin - laid_out[i].origin;
        shifts_.push_back(shift);
        window.with_element_offset(shift, [&] { children_[i].prepaint(window, app); });
    }
}

void Anchored::paint(Bounds<Pixels>, Window& window, App& app) {
    for (std::size_t i = 0; i < children_.size(); ++i)
        window.with_element_offset(shifts_[i], [&] { children_[i].paint(window, app); });
}

}  // namespace platform::ui
