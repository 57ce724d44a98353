// Tail updates of indicator lines: when a live candle changes or candles are appended, the points
// before them stay as they are and only the tail is computed again, from the running values the
// last computation left or from the last window of candles.
#pragma once

#include "src/klinechart/candle.hpp"
#include "src/klinechart/indicator_instance.hpp"
#include "src/klinechart/indicator_series.hpp"
#include "src/klinechart/indicator_tail_state.hpp"

#include <cstddef>
#include <span>

namespace orvane::klinechart {

// Whether lines of this kind can be brought up to date by their tail.
bool has_tail_rule(IndicatorKindId kind);

// `lines` are the lines of `indicator` over `old_count` candles whose first `from` candles equal
// those of `candles` (timestamps strictly rising), and `state` the running values that
// computation left; `from` is `old_count - 1`: the last candle changed, and any number may follow
// it. Replaces the points from candle `from` on with those the full computation gives over
// `candles`, leaves `state` at the new candle before the last and returns true; returns false
// when the kind has no tail rule, the lines are still in their warm-up or no running values were
// left, and the caller then computes in full (lines and state are left unusable).
bool update_indicator_tail(const IndicatorInstance& indicator, std::span<const OhlcvCandle> candles, std::size_t old_count,
                           std::size_t from, IndicatorSeriesList& lines, IndicatorTailState& state);

}  // namespace orvane::klinechart
