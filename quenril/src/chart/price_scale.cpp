/*
 * Maps prices to heights within a rectangle and back, and computes the price range or bar spacing
 * that follows a zoom. Both directions of the mapping share one test for logarithmic scaling, so
 * they switch to linear together when a bound is not positive.
 */
#include "quenril/src/chart/price_scale.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quenril {

namespace {

bool log_applies(PriceScaleMode mode, double min, double max) { return mode == PriceScaleMode::Log && min > 0.0 && max > 0.0; }

}  // namespace

double PriceScale::fraction_of(double price) const {
    if (log_applies(mode, min, max)) {
        // Zero and negative prices have no finite logarithm, so they are raised to the smallest
        // normal positive double.
        const double floor = std::numeric_limits<double>::min();
        return (std::log(std::max(price, floor)) - std::log(min)) / (std::log(max) - std::log(min));
    }
    const double linear = (price - min) / (max - min);
    return mode == PriceScaleMode::Inverted ? 1.0 - linear : linear;
}

float PriceScale::y_of(double price) const {
    // Far-off prices stop one rectangle height outside: with top 0 and height 100, y stays within
    // -100 to 200.
    const double fraction = std::clamp(fraction_of(price), -1.0, 2.0);
    return static_cast<float>(rect.y + rect.height - fraction * rect.height);
}

double PriceScale::price_at_y(float y) const {
    if (rect.height <= 0.0f) return min;
    // A y outside the rectangle reads as the price at its nearest edge.
    double f = std::clamp(static_cast<double>(rect.y + rect.height - y) / rect.height, 0.0, 1.0);
    if (mode == PriceScaleMode::Inverted) f = 1.0 - f;
    if (log_applies(mode, min, max)) return std::exp(std::log(min) + f * (std::log(max) - std::log(min)));
    return min + f * (max - min);
}

PriceRange zoom_price_range(PriceScaleMode mode, double min, double max, double anchor, double delta) {
    const PriceRange unchanged{min, max};
    if (!std::isfinite(min) || !std::isfinite(max) || !std::isfinite(anchor) || min >= max) return unchanged;
    const double k = std::clamp(std::exp(std::clamp(delta, -600.0, 600.0) * 0.006), 0.01, 100.0);
    PriceRange zoomed;
    if (mode == PriceScaleMode::Log && min > 0.0 && max > 0.0 && anchor > 0.0) {
        const double la = std::log(anchor);
        zoomed = {std::exp(la - (la - std::log(min)) * k), std::exp(la + (std::log(max) - la) * k)};
    } else {
        // The anchor keeps its relative place in the range. For 0 to 100 with anchor 25 and k = 2,
        // the result is -25 to 175.
        zoomed = {anchor - (anchor - min) * k, anchor + (max - anchor) * k};
    }
    // Overflow or a collapsed range gives back the old bounds.
    if (!std::isfinite(zoomed.min) || !std::isfinite(zoomed.max) || zoomed.max <= zoomed.min) return unchanged;
    return zoomed;
}

std::pair<double, double> zoom_bar_spacing(double spacing, double delta, double min_spacing, double max_spacing) {
    if (!std::isfinite(spacing) || spacing <= 0.0) return {spacing, delta};
    const double low = std::max(min_spacing, 1.0);
    // Keeps the limits ordered, as std::clamp requires.
    const double high = std::max(max_spacing, low);
    const double k = std::clamp(std::exp(std::clamp(delta, -1200.0, 1200.0) * 0.008), 0.01, 100.0);
    return {std::clamp(spacing * k, low, high), k};
}

}  // namespace quenril
