// One computed indicator of the candlestick element: a line or a histogram of values at bar
// times, in the main pane or a sub-pane. The chart panel computes them; the paint draws them.
#pragma once

#include "platform/ui/color.hpp"

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace quenril {

struct IndicatorSeries {
    enum Kind : std::uint8_t { Line = 0, Histogram = 1 };
    std::vector<std::pair<std::int64_t, double>> points;  // (timestamp ms, value) in time order; drawn at visible bars only
    platform::ui::Hsla color;                              // of a line; histograms use the up and down colours
    std::uint8_t kind = Line;                              // other values draw nothing
    std::optional<std::uint64_t> pane;                     // none: the main pane
};

}  // namespace quenril
