#include "quenril/src/chart/chart_crosshair.hpp"

#include <cmath>

namespace quenril {

std::optional<double> magnet_price(const ChartBar& bar, double price) {
    std::optional<double> nearest;
    for (const double candidate : {bar.open, bar.high, bar.low, bar.close}) {
        if (!std::isfinite(candidate)) continue;
        // Strictly nearer only, so the earlier candidate keeps a tie (and a NaN price keeps the first).
        if (!nearest || std::abs(candidate - price) < std::abs(*nearest - price)) nearest = candidate;
    }
    return nearest;
}

}  // namespace quenril
