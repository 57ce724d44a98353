// The chart view's price mapping in its four modes, and the pure zooms of a price range and of a
// bar spacing (the chart panel's own canvas uses the zooms too). Values; no state.
#pragma once

#include "quenril/src/chart/chart_series.hpp"

#include <cstdint>
#include <utility>

namespace quenril {

// Percent maps prices linearly; only its ticks and labels are percentages of the anchor.
enum class PriceScaleMode : std::uint8_t { Linear = 0, Log = 1, Percent = 2, Inverted = 3 };

struct PriceRange {
    double min = 0.0;
    double max = 0.0;

    friend bool operator==(const PriceRange&, const PriceRange&) = default;
};

// Built for each paint and for the gestures over the main pane.
struct PriceScale {
    PriceScaleMode mode = PriceScaleMode::Linear;
    double anchor = 0.0;
    double min = 0.0;
    double max = 1.0;
    PlotRect rect;

    // Share of the pane height from the bottom; Log falls back to linear unless both bounds are
    // positive, so a range that touches 0 never takes a logarithm of 0.
    double fraction_of(double price) const;
    // Clamped to one pane height above and below, so a far-off price stays a drawable number.
    float y_of(double price) const;
    double price_at_y(float y) const;
};

// The range scaled about `anchor` by exp(delta * 0.006); unchanged on bad input or result.
PriceRange zoom_price_range(PriceScaleMode mode, double min, double max, double anchor, double delta);

// The spacing scaled by exp(delta * 0.008) within min..max, returned with that factor.
std::pair<double, double> zoom_bar_spacing(double spacing, double delta, double min_spacing, double max_spacing);

}  // namespace quenril
