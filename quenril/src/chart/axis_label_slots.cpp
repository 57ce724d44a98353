/*
 * Keeps the claimed intervals in a flat list and tests each new label against it by linear search;
 * a refused label leaves the list unchanged.
 */
#include "quenril/src/chart/axis_label_slots.hpp"

#include <cmath>

namespace quenril {

namespace {

bool finite(float y, float height) { return std::isfinite(y) && std::isfinite(height); }

}  // namespace

bool AxisLabelSlots::overlaps(const Slot& slot, std::size_t count) const {
    for (std::size_t i = 0; i < count; ++i) {
        // Both comparisons are strict, so intervals that merely touch are both kept: a 14 px label
        // claims 16 px, and two such labels fit once their centres are 16 px apart.
        if (slot.top < slots_[i].bottom && slot.bottom > slots_[i].top) return true;
    }
    return false;
}

bool AxisLabelSlots::reserve(float y, float height) {
    const Slot slot{y - height / 2.0f - 1.0f, y + height / 2.0f + 1.0f};
    if (!finite(y, height) || overlaps(slot, slots_.size())) return false;
    slots_.push_back(slot);
    return true;
}

bool AxisLabelSlots::reserve_except_last(float y, float height) {
    const Slot slot{y - height / 2.0f - 1.0f, y + height / 2.0f + 1.0f};
    if (!finite(y, height) || overlaps(slot, slots_.empty() ? 0 : slots_.size() - 1)) return false;
    slots_.push_back(slot);
    return true;
}

bool AxisLabelSlots::collides(float y, float height) const {
    return !finite(y, height) || overlaps({y - height / 2.0f - 1.0f, y + height / 2.0f + 1.0f}, slots_.size());
}

}  // namespace quenril
