#include "tools/market-sim/price_path.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace orvane::tools {

namespace {

constexpr int kLevels = 32;
constexpr std::int64_t kTopSpan = std::int64_t{1} << kLevels;  // seconds from the Unix epoch on

std::uint64_t mix(std::uint64_t x) {
    x += 0x9e3779b97f4a7c15ULL;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
    return x ^ (x >> 31);
}

double unit_open(std::uint64_t bits) { return (static_cast<double>(bits >> 11) + 0.5) * 0x1.0p-53; }

// A standard normal draw named by `a` and `b`.
double normal(std::uint64_t key, std::uint64_t a, std::uint64_t b) {
    const std::uint64_t h = mix(key ^ mix(a ^ mix(b)));
    const double u1 = unit_open(h), u2 = unit_open(mix(h));
    return std::sqrt(-2 * std::log(u1)) * std::cos(2 * std::numbers::pi * u2);
}

std::int64_t floor_div(std::int64_t a, std::int64_t b) { return a / b - (a % b != 0 && (a < 0) != (b < 0) ? 1 : 0); }

}  // namespace

PricePath::PricePath(std::uint64_t key, double price, std::int64_t anchor_ms, double volatility_per_root_ms,
                     double base_volume_per_ms)
    : key_(key), sigma_per_root_second_(volatility_per_root_ms * std::sqrt(1000.0)), volume_per_ms_(base_volume_per_ms) {
    log_offset_ = std::log(price) - std::log(at(anchor_ms));
}

double PricePath::log_at_second(std::int64_t second) const {
    const std::int64_t s = std::clamp<std::int64_t>(second, 0, kTopSpan);
    std::int64_t lo = 0, hi = kTopSpan;
    double w_lo = 0;
    double w_hi = sigma_per_root_second_ * std::sqrt(static_cast<double>(kTopSpan)) * normal(key_, 0, 0);
    while (hi - lo > 1) {
        if (s == lo) return w_lo;
        if (s == hi) return w_hi;
        const std::int64_t mid = lo + (hi - lo) / 2;
        const double spread = sigma_per_root_second_ * std::sqrt(static_cast<double>(hi - lo)) / 2;
        const double w_mid = (w_lo + w_hi) / 2 + spread * normal(key_, static_cast<std::uint64_t>(lo), static_cast<std::uint64_t>(hi));
        if (s < mid) {
            hi = mid;
            w_hi = w_mid;
        } else {
            lo = mid;
            w_lo = w_mid;
        }
    }
    return s == lo ? w_lo : w_hi;
}

double PricePath::at(std::int64_t ms) const { return std::exp(log_offset_ + log_at_second(-floor_div(-ms, 1000))); }

PricePath::Span PricePath::span(std::int64_t from, std::int64_t to, std::int64_t step_ms) const {
    Span out;
    out.open = at(from);
    out.close = to > from ? at(to) : out.open;
    out.high = std::max(out.open, out.close);
    out.low = std::min(out.open, out.close);
    const std::int64_t step = std::max<std::int64_t>(step_ms, 1000);
    for (std::int64_t t = (floor_div(from, step) + 1) * step; t < to; t += step) {
        const double p = at(t);
        out.high = std::max(out.high, p);
        out.low = std::min(out.low, p);
    }
    return out;
}

double PricePath::pace(std::int64_t stretch) const {
    return 0.6 + 0.8 * unit_open(mix(key_ ^ mix(static_cast<std::uint64_t>(stretch) ^ 0x5eedULL)));
}

double PricePath::volume(std::int64_t from, std::int64_t to) const {
    double total = 0;
    for (std::int64_t t = from; t < to;) {
        const std::int64_t stretch = floor_div(t, kPaceMs);
        const std::int64_t end = std::min(to, (stretch + 1) * kPaceMs);
        total += pace(stretch) * static_cast<double>(end - t);
        t = end;
    }
    return total * volume_per_ms_;
}

}  // namespace orvane::tools
