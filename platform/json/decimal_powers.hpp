// The table of powers of five behind the exact conversion of decimal text to double.
#pragma once

#include <cstdint>

namespace platform::json::detail {

inline constexpr int decimal_power_min = -342;
inline constexpr int decimal_power_max = 308;

// Two words per power, the high one first, from 5^decimal_power_min up.
extern const std::uint64_t decimal_powers[2 * (decimal_power_max - decimal_power_min + 1)];

}  // namespace platform::json::detail
