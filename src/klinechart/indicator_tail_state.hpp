// What an indicator's lines carry between tail updates besides their points.
#pragma once

#include <array>
#include <vector>

namespace orvane::klinechart {

// The running values of an indicator (sums, averages, the SAR's trend) after the candle before
// the last, kept between tail updates; until `valid`, the first update rebuilds them.
struct IndicatorTailState {
    bool valid = false;
    std::array<double, 4> values{};
    std::vector<double> window;  // the values a running window sum takes off again
};

}  // namespace orvane::klinechart
