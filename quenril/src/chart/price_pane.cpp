/*
 * Converts prices to pane positions and back along one straight line.
 */
#include "quenril/src/chart/price_pane.hpp"

#include <cmath>
#include <limits>

namespace quenril {

namespace {

constexpr double degenerate_span = 2.220446049250313e-16;  // 2^-52

}  // namespace

float price_pane_y(double price, float height, double lo, double hi) {
    // Written as a negation so that a NaN bound also ends here.
    if (!(std::abs(hi - lo) >= degenerate_span)) return height;
    // At height 110 and range 0 to 100, price 100 gives y 10 and price 0 gives 110.
    return static_cast<float>(height + (price_pane_top_gap - height) * (price - lo) / (hi - lo));
}

double price_pane_price(double y, float height, double lo, double hi) {
    const float room = price_pane_top_gap - height;
    if (std::abs(room) < std::numeric_limits<float>::epsilon()) return lo;
    return lo + (y - height) / static_cast<double>(room) * (hi - lo);
}

}  // namespace quenril
