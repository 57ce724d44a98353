/*
 * Converts between times, bar positions and pixels for one list of candle times. Inside the list
 * position_of searches and interpolates; past an end it estimates a slot and corrects it with
 * bar_index_to_timestamp_at, which time_at and slot_time_at also ask, so both directions count the
 * same slots. x_of and slot_at bring in the scroll offset and the spacing. The list must be
 * ascending, because the search is binary.
 */
#include "quenril/src/chart/time_slots.hpp"

#include "quenril/src/chart/chart_series.hpp"
#include "quenril/src/chart/saturating.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quenril {

namespace {

constexpr double kMeanMonthMs = 2'629'746'000.0;  // a Gregorian year's twelfth

}  // namespace

std::optional<double> TimeSlotMap::position_of(std::int64_t time) const {
    if (!times || times->empty()) return std::nullopt;
    const std::vector<std::int64_t>& v = *times;
    const auto slot = [&](std::int64_t index) { return bar_index_to_timestamp_at(v, index, timeframe, interval); };
    if (time >= v.front() && time <= v.back()) {
        // The last candle at or before the time. With times 0, 60000 and 180000, the time 120000
        // gives i = 1 and half of the gap after it, so position 1.5.
        const auto i = static_cast<std::size_t>(std::upper_bound(v.begin(), v.end(), time) - v.begin()) - 1;
        if (i + 1 >= v.size() || v[i] == time) return static_cast<double>(i);
        return static_cast<double>(i) + (static_cast<double>(time) - static_cast<double>(v[i])) /
                                            (static_cast<double>(v[i + 1]) - static_cast<double>(v[i]));
    }
    // Past an end: the slot the time falls in, counted from that end as the slots' times are.
    const bool after = time > v.back();
    const auto edge = after ? static_cast<std::int64_t>(v.size()) - 1 : 0;
    const double edge_time = static_cast<double>(v[static_cast<std::size_t>(edge)]);
    // At least 1 ms, so the division below never meets a zero step.
    const double step = timeframe == "1M" ? kMeanMonthMs
                                          : static_cast<double>(std::max<std::int64_t>(
                                                timeframe_interval_ms(timeframe).value_or(interval), 1));
    const double slots = (static_cast<double>(time) - edge_time) / step;
    // Floor, not truncation, so half a slot before the first candle gives k = -1. The bound keeps
    // edge + k + 1 far from overflow.
    auto k = saturating_i64(std::clamp(std::floor(slots), -1e15, 1e15));
    // A month's length differs from the mean by a few days: a step or two finds its slot.
    for (int tries = 0; tries < 4; ++tries) {
        const auto a = slot(edge + k), b = slot(edge + k + 1);
        // Without two rising slot times there is nothing to interpolate between, and the plain
        // estimate after the loop is returned.
        if (!a || !b || *b <= *a) break;
        if (time < *a) --k;
        else if (time >= *b) ++k;
        else
            return static_cast<double>(edge + k) +
                   (static_cast<double>(time) - static_cast<double>(*a)) / (static_cast<double>(*b) - static_cast<double>(*a));
    }
    return static_cast<double>(edge) + slots;
}

std::optional<std::int64_t> TimeSlotMap::time_at(double position) const {
    if (!times || times->empty() || !std::isfinite(position)) return std::nullopt;
    // Floor keeps the share in 0..1 for negative positions too: -0.25 is slot -1 plus 0.75.
    const double whole = std::floor(position);
    const std::int64_t index = saturating_i64(whole);
    const auto a = bar_index_to_timestamp_at(*times, index, timeframe, interval);
    const double share = position - whole;
    // At the largest index there is no next slot to ask for, as index + 1 would overflow.
    if (!a || share == 0.0 || index == std::numeric_limits<std::int64_t>::max()) return a;
    const auto b = bar_index_to_timestamp_at(*times, index + 1, timeframe, interval);
    if (!b) return a;
    return saturating_add(*a, saturating_i64(std::round((static_cast<double>(*b) - static_cast<double>(*a)) * share)));
}

std::optional<double> TimeSlotMap::x_of(std::int64_t time) const {
    const auto position = position_of(time);
    if (!position) return std::nullopt;
    // The half puts a candle on its slot's centre: index 10 with offset 8 and spacing 6 gives x =
    // 15.
    return (*position - offset + 0.5) * spacing;
}

std::int64_t TimeSlotMap::slot_at(double x) const {
    // No half here, as slots are told apart by their borders: x = 15 with offset 8 and spacing 6
    // gives 10.5, so slot 10.
    return saturating_i64(std::floor(x / std::max(spacing, 1e-9) + offset));
}

std::optional<std::int64_t> TimeSlotMap::slot_time_at(double x) const {
    if (!times || times->empty()) return std::nullopt;
    const std::int64_t slot = slot_at(x);
    return bar_index_to_timestamp_at(*times, slot, timeframe, interval).value_or(slot < 0 ? times->front() : times->back());
}

}  // namespace quenril
