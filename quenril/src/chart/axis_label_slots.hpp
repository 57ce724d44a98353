// The vertical intervals already taken on the candlestick element's price axis, so that its tags
// (last price, countdown, positions, orders, alerts, price labels) never overlap. One per paint.
#pragma once

#include <cstddef>
#include <vector>

namespace quenril {

class AxisLabelSlots {
public:
    // A label of centre y and height h claims [y - h/2 - 1, y + h/2 + 1]. Takes it only when y
    // and h are finite and it overlaps nothing taken; reports whether it did.
    bool reserve(float y, float height);
    // The same, ignoring the interval taken last (a tag that may sit on its own anchor's tag).
    bool reserve_except_last(float y, float height);
    // True when the interval is not finite or overlaps a taken one.
    bool collides(float y, float height) const;
    void clear() { slots_.clear(); }

private:
    struct Slot {
        float top;
        float bottom;
    };
    bool overlaps(const Slot& slot, std::size_t count) const;
    std::vector<Slot> slots_;
};

}  // namespace quenril
