// Where times stand on a chart's plot. Candles stand one slot each by their place in the list,
// whatever their times, so a hole in the data takes no room: a candle's open time lies on its
// slot's centre, a time between two candles the same share of the way between their centres, and
// a time before the first or after the last candle on the slots the timeframe adds to the list
// (calendar months for "1M"), as the pointer, the crosshair's time tag and the time axis count
// them. The candles, the drawings, their hit tests and handles, and the pointer go through it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quenril {

struct TimeSlotMap {
    std::shared_ptr<const std::vector<std::int64_t>> times;  // the whole list's open times, oldest first
    double offset = 0.0;            // the bar position on the plot's left edge
    double spacing = 1.0;           // pixels per slot
    std::string timeframe;          // "1m", "1M", ...
    std::int64_t interval = 60000;  // a slot's length where the timeframe gives none

    // The bar position of `time`: a candle's index at its open time, fractional between candles
    // and past the ends. None without candles.
    std::optional<double> position_of(std::int64_t time) const;
    // The time at a bar position, the inverse of `position_of`, saturating; none without candles,
    // for a position that is not finite, or past the calendar's ends for "1M".
    std::optional<std::int64_t> time_at(double position) const;
    // The x of `time` from the plot's left edge; none without candles.
    std::optional<double> x_of(std::int64_t time) const;
    // The slot under `x` (from the plot's left edge), saturating.
    std::int64_t slot_at(double x) const;
    // The open time of the slot under `x`: its candle's, or the one the timeframe gives it (the
    // end candle's where a month step leaves the calendar). None without candles.
    std::optional<std::int64_t> slot_time_at(double x) const;
};

}  // namespace quenril
