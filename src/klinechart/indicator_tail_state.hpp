// What an indicator's lines carry between tail updates besides their points.
#pragma once

#include "src/klinechart/indicator_formulas.hpp"

#include <array>
#include <variant>

namespace orvane::klinechart {

// The running values of an indicator as they stand after the candle before the last (a running
// sum for MA, SMA and BIAS, the BBI's four, the SAR's trend, ...), left by the full computation
// and by every tail update so that the next update goes on from them; empty for the kinds that
// need none, and until then, when the next update rebuilds them from the candles.
using IndicatorTailState =
    std::variant<std::monostate, double, std::array<double, 4>, AvpSums, RsiAverages, SarState, MacdState, TrixState>;

}  // namespace orvane::klinechart
