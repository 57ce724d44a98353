// The candle list as a chart draws it: repaired candles and the full chart view's series.
#pragma once

#include "quenril/src/chart/chart_series.hpp"
#include "src/klinechart/candle.hpp"

#include <cstdint>
#include <span>
#include <vector>

namespace orvane::chart {

using klinechart::OhlcvCandle;

// Keeps candles with a positive timestamp and finite open, high, low and close; raises high to
// the largest of open, high and close and lowers low to the smallest of open, low and close;
// a volume that is not finite becomes 0. Order is kept.
std::vector<OhlcvCandle> sanitize_chart_candles(std::span<const OhlcvCandle> candles);
// The same on a list the caller owns, without a copy.
void sanitize_chart_candles_in_place(std::vector<OhlcvCandle>& candles);

// The chart view's series of a candle snapshot, carrying the snapshot's revision as its version.
quenril::ChartSeries build_chart_series(std::span<const OhlcvCandle> candles, std::uint64_t revision);

}  // namespace orvane::chart
