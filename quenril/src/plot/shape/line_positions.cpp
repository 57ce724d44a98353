/*
 * Maps a category or a value to a plot coordinate, and returns none where there is no position to
 * give.
 */
#include "quenril/src/plot/shape/line_positions.hpp"

namespace quenril {

std::optional<float> point_scale_position(const PointScale& scale, std::string_view category) {
    if (scale.domain.size() == 1) return 0.5f * scale.step;
    // A linear search, so placing all n items costs on the order of n² comparisons.
    for (std::size_t i = 0; i < scale.domain.size(); ++i) {
        if (scale.domain[i] == category) return static_cast<float>(i) * scale.step;
    }
    return std::nullopt;
}

std::optional<float> linear_scale_position(const LinearScale& scale, double value) {
    // Avoids dividing by zero.
    if (scale.domain_span == 0.0) return std::nullopt;
    const auto fraction = static_cast<float>((value - scale.domain_start) / scale.domain_span);
    return fraction * scale.range_span + scale.range_start;
}

}  // namespace quenril
