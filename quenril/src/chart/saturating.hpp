// Time arithmetic of the chart that holds at the ends of the 64-bit range instead of wrapping:
// a chart scrolled or stepped far past its candles reaches the first or last millisecond there is.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace quenril {

inline std::int64_t saturating_add(std::int64_t a, std::int64_t b) {
    std::int64_t out = 0;
    if (__builtin_add_overflow(a, b, &out))
        return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
    return out;
}

inline std::int64_t saturating_mul(std::int64_t a, std::int64_t b) {
    std::int64_t out = 0;
    if (__builtin_mul_overflow(a, b, &out))
        return (a < 0) != (b < 0) ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
    return out;
}

// `value` toward zero, held to the range; 0 for NaN.
inline std::int64_t saturating_i64(double value) {
    if (std::isnan(value)) return 0;
    // 2^63 is exactly representable: the range is checked before the conversion.
    if (value >= 9223372036854775808.0) return std::numeric_limits<std::int64_t>::max();
    if (value <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(value);
}

}  // namespace quenril
