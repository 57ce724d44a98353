// Changes to a chart's indicator list. Each that succeeds changes what the chart layout stores;
// the caller marks the layout changed.
#pragma once

#include "src/klinechart/indicator_instance.hpp"

#include <tl/expected.hpp>

#include <string>
#include <string_view>
#include <vector>

namespace orvane::klinechart {

// Appends a new visible indicator of `kind` with the kind's defaults; its id is the lower-case
// code, "-" and the smallest number from the list length plus one that no indicator uses.
std::string add_indicator(std::vector<IndicatorInstance>& indicators, const IndicatorKind& kind);

// Flips the visibility of the first indicator of `kind` (an `other` kind by its name), or adds
// one when there is none.
void toggle_indicator(std::vector<IndicatorInstance>& indicators, const IndicatorKind& kind);

// Replaces the whole parameter map of the first indicator with `id` once the map passes the
// kind's check; "Indicator not found" or the check's message otherwise, the list unchanged.
tl::expected<void, std::string> set_indicator_params(std::vector<IndicatorInstance>& indicators, std::string_view id,
                                                     IndicatorParams params);

}  // namespace orvane::klinechart
