// Where a line plot puts its items: x on a point scale of category texts, y on a linear scale.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quenril {

struct PointScale {
    std::span<const std::string> domain;  // categories in order
    float step = 0.0f;
};

struct LinearScale {
    double domain_start = 0.0;
    double domain_span = 0.0;
    float range_start = 0.0f;
    float range_span = 0.0f;
};

// Index of the first equal category times the step; half a step for a domain of one category,
// whatever the text; none for an unknown text or an empty domain.
std::optional<float> point_scale_position(const PointScale& scale, std::string_view category);

// ((value - start) / span, narrowed to 32 bits) * range span + range start; none for a zero
// domain span.
std::optional<float> linear_scale_position(const LinearScale& scale, double value);

}  // namespace quenril
