/*
 * Turns a price range into a short list of round tick prices. price_ticks picks the space in which
 * the ticks are round: plain prices, natural logarithms or percentages of the anchor. For the last
 * two, mapped_ticks runs nice_ticks in that space, turns each value back into a price and drops
 * those outside the scale, so its list can be empty while that of nice_ticks never is.
 */
#include "quenril/src/chart/price_ticks.hpp"

#include <algorithm>
#include <cmath>

namespace quenril {

std::vector<double> nice_ticks(double low, double high, std::size_t wanted) {
    double a = low;
    double b = high;
    if (!std::isfinite(a) || !std::isfinite(b)) {
        a = 0.0;
        b = 1.0;
    }
    // A flat or reversed range is opened around low, and high is dropped: 200 to 200 becomes 199.8
    // to 200.2.
    if (a >= b) {
        const double pad = std::abs(a) > 1.0 ? 0.001 * std::abs(a) : 0.5;
        b = a + pad;
        a = a - pad;
    }
    const double span = b - a;
    if (!std::isfinite(span) || span <= 0.0) return {a, b};

    const std::size_t n = std::max<std::size_t>(wanted, 2);
    const double raw = span / static_cast<double>(n);
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    const double r = raw / magnitude;
    // Rounds raw up to 1, 2, 5 or 10 times its power of ten: 101.3 to 108.9 with n = 5 gives raw
    // 1.52, step 2 and the ticks 102, 104, 106 and 108.
    const double step = r <= 1.0 ? magnitude : r <= 2.0 ? 2.0 * magnitude : r <= 5.0 ? 5.0 * magnitude : 10.0 * magnitude;
    if (!std::isfinite(step) || step <= 0.0) return {a, b};

    std::vector<double> ticks;
    // Ends the loop where v is so large that adding step no longer changes it.
    const std::size_t cap = 4 * n + 8;
    ticks.reserve(std::min<std::size_t>(cap, 64));
    // Accumulated rather than multiplied, so the values are the ones a reader adding steps gets.
    for (double v = std::ceil(a / step) * step; v <= b + 1e-9 * step && ticks.size() < cap; v += step) {
        ticks.push_back(std::abs(v) < 1e-9 * step ? 0.0 : v);
    }
    // A step can be wider than the range: 5.1 to 9.3 with n = 2 has step 5 and no multiple inside.
    if (ticks.empty()) return {a, b};
    return ticks;
}

namespace {

std::vector<double> mapped_ticks(double low, double high, std::size_t n, const PriceScale& scale,
                                 double (*to_price)(double, double)) {
    std::vector<double> kept;
    for (const double v : nice_ticks(low, high, n)) {
        const double price = to_price(v, scale.anchor);
        if (std::isfinite(price) && price >= scale.min && price <= scale.max) kept.push_back(price);
    }
    return kept;
}

}  // namespace

std::vector<double> price_ticks(const PriceScale& scale, std::size_t wanted) {
    const std::size_t n = std::max<std::size_t>(wanted, 2);
    switch (scale.mode) {
        case PriceScaleMode::Log:
            if (scale.min > 0.0 && scale.max > 0.0) {
                return mapped_ticks(std::log(scale.min), std::log(scale.max), n, scale,
                                    [](double v, double) { return std::exp(v); });
            }
            break;
        case PriceScaleMode::Percent:
            // With anchor 200, prices 190 to 210 span about -5 to 5 percent; n = 6 gives step 2
            // and the prices 192, 196, 200, 204 and 208. A negative anchor swaps top and bottom,
            // hence the min and max below.
            if (std::isfinite(scale.anchor) && scale.anchor != 0.0) {
                const double top = (scale.max / scale.anchor - 1.0) * 100.0;
                const double bottom = (scale.min / scale.anchor - 1.0) * 100.0;
                return mapped_ticks(std::min(top, bottom), std::max(top, bottom), n, scale,
                                    [](double v, double anchor) { return (v / 100.0 + 1.0) * anchor; });
            }
            break;
        case PriceScaleMode::Linear:
        case PriceScaleMode::Inverted: break;
    }
    return nice_ticks(scale.min, scale.max, n);
}

}  // namespace quenril
