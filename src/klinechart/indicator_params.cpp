/*
 * Supplies the numbers an indicator runs on and guards them. A new indicator starts from the
 * per-kind defaults, a replacement map goes through the per-kind rules, and the computations then
 * read single values with a fallback for absent names. Maps may therefore be partial, and the
 * rules that compare two values fill a gap with the same default. The remaining functions turn
 * doubles into integers and text without an out-of-range conversion.
 */
#include "src/klinechart/indicator_params.hpp"

#include <charconv>
#include <cmath>
#include <limits>

namespace orvane::klinechart {

IndicatorParams default_indicator_params(const IndicatorKind& kind) {
    using K = IndicatorKindId;
    // These numbers are repeated as fallbacks in validate_indicator_params and compute_indicator.
    // Change them together, or a map lacking a name will be checked and computed with different
    // values from those a new indicator gets.
    switch (kind.id) {
        case K::Ma:
        case K::Ema:
        case K::Sma: return {{"period", 20.0}};
        case K::Boll: return {{"deviations", 2.0}, {"period", 20.0}};
        case K::Sar: return {{"max_step", 0.2}, {"step", 0.02}};
        case K::Macd: return {{"long", 26.0}, {"short", 12.0}, {"signal", 9.0}};
        case K::Kdj: return {{"d_period", 3.0}, {"k_period", 3.0}, {"period", 9.0}};
        case K::Rsi:
        case K::Wr: return {{"period", 14.0}};
        case K::Cci: return {{"period", 20.0}};
        case K::Roc:
        case K::Mtm: return {{"period", 12.0}};
        case K::Trx: return {{"period", 12.0}, {"signal", 9.0}};
        case K::Bias: return {{"period", 6.0}};
        case K::Psy: return {{"period", 12.0}};
        case K::Vol:
        case K::Bbi:
        case K::Avp:
        case K::Obv:
        case K::Pvt:
        case K::Other: return {};
    }
    return {};
}

std::size_t param_count(const IndicatorParams& params, std::string_view name, std::size_t fallback) {
    const auto it = params.find(name);
    if (it == params.end()) return fallback;
    const double value = std::trunc(it->second);
    // The test runs on the truncated value, so 0.7 also counts as 0. It is written negated because
    // a comparison with NaN is false.
    if (!(value > 0.0)) return 0;  // negative, zero or NaN
    // 2^64 is exactly representable; anything at or above it saturates.
    if (value >= 18446744073709551616.0) return std::numeric_limits<std::size_t>::max();
    return static_cast<std::size_t>(value);
}

double param_real(const IndicatorParams& params, std::string_view name, double fallback) {
    const auto it = params.find(name);
    return it == params.end() ? fallback : it->second;
}

namespace {

// The stored value, the default when absent and a default is named, else none (the test is
// skipped).
std::optional<double> value_or(const IndicatorParams& params, std::string_view name,
                               std::optional<double> fallback = std::nullopt) {
    const auto it = params.find(name);
    if (it != params.end()) return it->second;
    return fallback;
}

// The bound itself is accepted here and in above: a period of exactly 1 passes a minimum of 1.
bool below(std::optional<double> value, double bound) { return value && *value < bound; }
bool above(std::optional<double> value, double bound) { return value && *value > bound; }

tl::unexpected<std::string> fail(std::string_view message) { return tl::unexpected(std::string(message)); }

}  // namespace

tl::expected<void, std::string> validate_indicator_params(const IndicatorKind& kind, const IndicatorParams& params) {
    using K = IndicatorKindId;
    switch (kind.id) {
        case K::Ma:
        case K::Ema:
        case K::Sma: {
            const auto period = value_or(params, "period");
            if (below(period, 1.0)) return fail("Period must be at least 1");
            if (above(period, 5000.0)) return fail("Period cannot exceed 5000");
            break;
        }
        case K::Boll: {
            if (below(value_or(params, "period"), 2.0)) {
                return fail("Period must be at least 2 for Bollinger Bands");
            }
            const auto deviations = value_or(params, "deviations", 2.0);
            if (below(deviations, 0.1) || above(deviations, 10.0)) {
                return fail("Standard deviations must be between 0.1 and 10.0");
            }
            break;
        }
        case K::Sar: {
            const auto step = value_or(params, "step", 0.02);
            if (below(step, 0.001) || above(step, 1.0)) {
                return fail("Acceleration step must be between 0.001 and 1.0");
            }
            // Both sides have a default because the rule compares them: a map holding just step
            // 0.3 is measured against 0.2 and rejected. Equal values pass.
            if (above(step, *value_or(params, "max_step", 0.2))) {
                return fail("Max step must be greater than or equal to step");
            }
            break;
        }
        case K::Macd: {
            // The effective values are compared, not just the stored ones: a map with only "short"
            // set to 30 fails against the default long period of 26.
            const double fast = *value_or(params, "short", 12.0);
            const double slow = *value_or(params, "long", 26.0);
            if (fast < 1.0) return fail("Fast period must be at least 1");
            if (fast >= slow) return fail("Slow period must be greater than fast period");
            if (below(value_or(params, "signal"), 1.0)) return fail("Signal period must be at least 1");
            break;
        }
        case K::Kdj:
            if (below(value_or(params, "period"), 1.0) || below(value_or(params, "k_period"), 1.0) ||
                below(value_or(params, "d_period"), 1.0)) {
                return fail("Periods must be at least 1");
            }
            break;
        case K::Trx:
            if (below(value_or(params, "period"), 1.0) || below(value_or(params, "signal"), 1.0)) {
                return fail("Periods must be at least 1");
            }
            break;
        case K::Rsi:
        case K::Wr:
        case K::Cci:
        case K::Roc:
        case K::Mtm:
        case K::Bias:
        case K::Psy:
            if (below(value_or(params, "period"), 1.0)) return fail("Period must be at least 1");
            break;
        // compute_indicator reads no parameters for these kinds, so whatever the map holds is
        // accepted.
        case K::Vol:
        case K::Bbi:
        case K::Avp:
        case K::Obv:
        case K::Pvt:
        case K::Other: break;
    }
    return {};
}

std::int64_t truncate_to_i64(double value) {
    if (std::isnan(value)) return 0;
    const double whole = std::trunc(value);
    // 2^63 is exactly representable; the range check happens before the conversion.
    if (whole >= 9223372036854775808.0) return std::numeric_limits<std::int64_t>::max();
    // Both limits are tested before the cast, since converting an out-of-range double to an
    // integer is undefined. The lower limit is itself a valid result, while 2^63 is one more than
    // the largest.
    if (whole <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(whole);
}

std::string format_decimal(double value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
    // Fixed notation of a double needs at most ~330 characters (denormals).
    char buffer[400];
    // Without a precision argument, to_chars writes the shortest digits that read back exactly. It
    // adds no terminating zero, so result.ptr marks the end of the text.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    return std::string(buffer, result.ptr);
}

std::string format_param_value(double value) {
    if (std::isnan(value)) return "NaN";
    // Infinity equals its own truncation, so without the isfinite test it would print as the
    // 64-bit limit instead of "inf". Whole values take the integer path: 20.0 gives "20" and -0.0
    // gives "0".
    if (std::isfinite(value) && std::trunc(value) == value) {
        return std::to_string(truncate_to_i64(value));
    }
    return format_decimal(value);
}

}  // namespace orvane::klinechart
