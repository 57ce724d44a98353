/*
 * Works out how far a box's content can scroll, then moves the shared offset within that range.
 * Each prepaint goes through `clamp_to_children`, which measures the children, stores the limits,
 * applies pending requests and clamps. `scroll_by` runs between prepaints and relies on the limits
 * stored by the last one, so before the first it can move nothing.
 */
#include "platform/ui/scroll.hpp"

#include <algorithm>

namespace platform::ui {

namespace {
// `max` must not be negative, or `std::clamp` would get its bounds reversed; the limits stored
// below are floored at zero.
Pixels clamp_axis(Pixels v, Pixels max) { return std::clamp(v, -max, px(0)); }
}  // namespace

Point<Pixels> ScrollHandle::clamp_to_children(Bounds<Pixels> bounds, bool scroll_x, bool scroll_y, Size<Pixels> end_padding) {
    State& s = *state_;
    Pixels right = bounds.origin.x, bottom = bounds.origin.y;
    for (const auto& c : s.child_bounds) {
        right = std::max(right, c.origin.x + c.size.width + end_padding.width);
        bottom = std::max(bottom, c.origin.y + c.size.height + end_padding.height);
    }
    s.max_offset = {scroll_x ? std::max(px(0), right - (bounds.origin.x + bounds.size.width)) : px(0),
                    scroll_y ? std::max(px(0), bottom - (bounds.origin.y + bounds.size.height)) : px(0)};
    s.bounds = bounds;
    // Needs the new `max_offset`. An item request made as well is applied afterwards, starting
    // from this bottom offset.
    if (s.pending_bottom) {
        s.offset.y = -s.max_offset.y;
        s.pending_bottom = false;
    }
    if (s.pending_item) {
        // An index past the last child scrolls nothing, yet the request is still used up below.
        if (*s.pending_item < s.child_bounds.size()) {
            // With a 100 high box at offset 0, a 30 high child at 250 ends at 280, so the offset
            // becomes -180.
            const Bounds<Pixels>& item = s.child_bounds[*s.pending_item];
            // Positions relative to the top of the box, without the offset.
            Pixels top = item.origin.y - bounds.origin.y, item_bottom = top + item.size.height;
            // A child larger than the box shows its start.
            if (top < -s.offset.y || item.size.height > bounds.size.height) s.offset.y = -top;
            else if (item_bottom > -s.offset.y + bounds.size.height) s.offset.y = -(item_bottom - bounds.size.height);
            Pixels left = item.origin.x - bounds.origin.x, item_right = left + item.size.width;
            if (scroll_x) {
                if (left < -s.offset.x || item.size.width > bounds.size.width) s.offset.x = -left;
                else if (item_right > -s.offset.x + bounds.size.width) s.offset.x = -(item_right - bounds.size.width);
            }
        }
        s.pending_item.reset();
    }
    s.offset = {clamp_axis(s.offset.x, s.max_offset.x), clamp_axis(s.offset.y, s.max_offset.y)};
    return s.offset;
}

bool ScrollHandle::scroll_by(Point<Pixels> delta, bool scroll_x, bool scroll_y) {
    State& s = *state_;
    Point<Pixels> next = s.offset;
    if (scroll_x) next.x = clamp_axis(next.x + delta.x, s.max_offset.x);
    if (scroll_y) next.y = clamp_axis(next.y + delta.y, s.max_offset.y);
    if (next.x == s.offset.x && next.y == s.offset.y) return false;
    s.offset = next;
    return true;
}

}  // namespace platform::ui
