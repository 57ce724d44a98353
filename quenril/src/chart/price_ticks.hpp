// Where the chart view puts its price ticks: round values over a range, in every scale mode.
// Output is capped at 4n + 8 values whatever the bounds.
#pragma once

#include "quenril/src/chart/price_scale.hpp"

#include <cstddef>
#include <vector>

namespace quenril {

// Ascending multiples of a 1-2-5 step, about `wanted` of them; a near-zero tick is exactly 0.
std::vector<double> nice_ticks(double low, double high, std::size_t wanted);

// Log ticks are round in ln space, Percent ticks round percentages of the anchor turned back into
// prices; both fall back to linear ticks where their mapping does not apply.
std::vector<double> price_ticks(const PriceScale& scale, std::size_t wanted);

}  // namespace quenril
