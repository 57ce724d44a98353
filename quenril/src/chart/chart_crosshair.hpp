// Where the chart view's crosshair stands, and the magnet that snaps it to the nearest price of
// its bar. Values; computed by the gestures on the UI thread.
#pragma once

#include "quenril/src/chart/chart_series.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>

namespace quenril {

struct CrosshairState {
    std::optional<std::size_t> bar;   // present when the rounded position lies on a bar
    std::optional<std::int64_t> time;  // Unix ms
    float x = 0.0f;
    float y = 0.0f;
    double position = 0.0;  // fractional bar position
    double price = 0.0;     // price at y
};

// The bar's open, high, low or close nearest to `price`; on equal distance the earlier of them.
// None when no price of the bar is finite.
std::optional<double> magnet_price(const ChartBar& bar, double price);

}  // namespace quenril
