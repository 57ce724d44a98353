// ScrollHandle: the scroll state of a box with overflow scroll, shared by every copy.
//
// The offset is ≤ 0 on each axis (content moves up and left). The box records its bounds and its
// children's bounds in prepaint, and clamps the offset to [-max_offset, 0] there. Requests to
// bring an item or the bottom into view are carried out in the next prepaint.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

#include "platform/ui/geometry.hpp"

namespace platform::ui {

class ScrollHandle {
public:
    ScrollHandle() : state_(std::make_shared<State>()) {}

    Point<Pixels> offset() const { return state_->offset; }
    // Clamped by the next prepaint.
    void set_offset(Point<Pixels> offset) { state_->offset = offset; }
    Point<Pixels> max_offset() const { return state_->max_offset; }
    Bounds<Pixels> bounds() const { return state_->bounds; }
    // The bounds of child `i` as laid out (without the scroll offset), if it was drawn.
    std::optional<Bounds<Pixels>> bounds_for_item(std::size_t i) const {
        if (i >= state_->child_bounds.size()) return std::nullopt;
        return state_->child_bounds[i];
    }
    std::size_t item_count() const { return state_->child_bounds.size(); }
    // Scrolls the least distance that shows child `i` whole; a child larger than the box shows its
    // start.
    void scroll_to_item(std::size_t i) { state_->pending_item = i; }
    void scroll_to_bottom() { state_->pending_bottom = true; }
    bool operator==(const ScrollHandle& o) const { return state_ == o.state_; }

    // Called by the box during prepaint: records the geometry, carries out pending requests and
    // clamps. `child_bounds(list)` appends the children's bounds to `list`, the handle's own from
    // the last frame emptied, so that a steady frame allocates nothing. The content ends
    // `end_padding` (the box's right and bottom padding and border) past the children. Returns the
    // offset to draw the children with.
    template <typename F>
    Point<Pixels> update(Bounds<Pixels> bounds, F&& child_bounds, bool scroll_x, bool scroll_y, Size<Pixels> end_padding = {}) {
        state_->child_bounds.clear();
        child_bounds(state_->child_bounds);
        return clamp_to_children(bounds, scroll_x, scroll_y, end_padding);
    }
    // Moves by `delta` within the limits; returns whether the offset changed.
    bool scroll_by(Point<Pixels> delta, bool scroll_x, bool scroll_y);

private:
    Point<Pixels> clamp_to_children(Bounds<Pixels> bounds, bool scroll_x, bool scroll_y, Size<Pixels> end_padding);

    struct State {
        Point<Pixels> offset{};
        Point<Pixels> max_offset{};
        Bounds<Pixels> bounds{};
        std::vector<Bounds<Pixels>> child_bounds;
        std::optional<std::size_t> pending_item;
        bool pending_bottom = false;
    };
    std::shared_ptr<State> state_;
};

}  // namespace platform::ui
