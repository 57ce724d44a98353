// Indicator parameter maps: defaults, reading values for the computations, the check a new map
// must pass, and the text form of a value.
#pragma once

#include "src/klinechart/indicator_kind.hpp"

#include <tl/expected.hpp>

#include <cstddef>
#include <map>
#include <string>
#include <string_view>

namespace orvane::klinechart {

// Parameter name to value, ordered by name in byte order. Names a kind does not read stay in the
// map: they are ignored by the computations but still enter the cache key.
using IndicatorParams = std::map<std::string, double, std::less<>>;

// The parameters of a new indicator of `kind`; equal to the defaults the computations use.
IndicatorParams default_indicator_params(const IndicatorKind& kind);

// The value under `name` truncated toward zero as a count: negative or NaN gives 0, too large
// gives the largest count; a missing name gives `fallback`.
std::size_t param_count(const IndicatorParams& params, std::string_view name, std::size_t fallback);

// The value under `name` as stored; a missing name gives `fallback`.
double param_real(const IndicatorParams& params, std::string_view name, double fallback);

// Nothing when `params` is acceptable for `kind`, else the first failing rule's message.
tl::expected<void, std::string> validate_indicator_params(const IndicatorKind& kind, const IndicatorParams& params);

// "20" for a whole value (saturating at the signed 64-bit limits), else the shortest decimal
// that reads back to the same value, without exponent ("0.02"); "NaN" for NaN.
std::string format_param_value(double value);

// The shortest decimal that reads back to `value`, without exponent and without a fractional
// part when whole ("2", "2.5", "100000000000000000000"); "NaN", "inf", "-inf".
std::string format_decimal(double value);

// A value truncated toward zero to a signed 64-bit integer; NaN gives 0; saturating.
std::int64_t truncate_to_i64(double value);

}  // namespace orvane::klinechart
