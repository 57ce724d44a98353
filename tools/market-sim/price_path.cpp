/*
 * Turns a key into a price by halving one huge span of seconds, drawing a normally distributed
 * midpoint at each halving. The constructor shifts the whole walk so that it meets the asked price
 * at the anchor. A single lookup (`log_at_second`) and a range walk (`take_seconds`) name their
 * draws by the same span ends, so both find the same price for a second. Volume comes from
 * separate draws, one per five-minute stretch.
 */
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

// The half keeps zero out: bits of 0 give 2^-54, so the logarithm in `normal` stays finite.
double unit_open(std::uint64_t bits) { return (static_cast<double>(bits >> 11) + 0.5) * 0x1.0p-53; }

// A standard normal draw named by `a` and `b`.
double normal(std::uint64_t key, std::uint64_t a, std::uint64_t b) {
    // Nesting the mixes makes the order of `a` and `b` count, so the two ends of a span are not
    // interchangeable.
    const std::uint64_t h = mix(key ^ mix(a ^ mix(b)));
    const double u1 = unit_open(h), u2 = unit_open(mix(h));
    return std::sqrt(-2 * std::log(u1)) * std::cos(2 * std::numbers::pi * u2);
}

// Rounds down where `/` rounds towards zero: -1500 by 1000 gives -2, not -1.
std::int64_t floor_div(std::int64_t a, std::int64_t b) { return a / b - (a % b != 0 && (a < 0) != (b < 0) ? 1 : 0); }

}  // namespace

PricePath::PricePath(std::uint64_t key, double price, std::int64_t anchor_ms, double volatility_per_root_ms,
                     double base_volume_per_ms)
    : key_(key), sigma_per_root_second_(volatility_per_root_ms * std::sqrt(1000.0)), volume_per_ms_(base_volume_per_ms) {
    // `at` runs here while `log_offset_` is still 0, so it gives the unshifted walk. The price
    // must be positive.
    log_offset_ = std::log(price) - std::log(at(anchor_ms));
}

double PricePath::log_at_second(std::int64_t second) const {
    // Moments outside the span take the value at its nearer end, so the price is flat there.
    const std::int64_t s = std::clamp<std::int64_t>(second, 0, kTopSpan);
    std::int64_t lo = 0, hi = kTopSpan;
    double w_lo = 0;
    double w_hi = sigma_per_root_second_ * std::sqrt(static_cast<double>(kTopSpan)) * normal(key_, 0, 0);
    while (hi - lo > 1) {
        if (s == lo) return w_lo;
        if (s == hi) return w_hi;
        const std::int64_t mid = lo + (hi - lo) / 2;
        // A bridge's midpoint deviates by half the root of its span: over 4 seconds, exactly one
        // sigma.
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

// The double negation rounds up to the second's end: 1500 ms reads second 2, and 2000 ms does too.
double PricePath::at(std::int64_t ms) const { return std::exp(log_offset_ + log_at_second(-floor_div(-ms, 1000))); }

// Takes the price of every `stride`th second from `first` to `last` into `out`, walking down the
// halves of [lo, hi) that hold one, so neighbouring seconds share the draws above them: n seconds
// in a row cost about 2n draws rather than 32n, and each price is the one `at` gives.
void PricePath::take_seconds(Span& out, std::int64_t first, std::int64_t last, std::int64_t stride, std::int64_t lo,
                             std::int64_t hi, double w_lo, double w_hi) const {
    // The first wanted second at or after `lo`: with first 10, stride 5 and lo 12 it is 15. A half
    // without one returns before drawing.
    const std::int64_t next = lo <= first ? first : first + (lo - first + stride - 1) / stride * stride;
    if (next >= hi || next > last) return;
    if (hi - lo == 1) {
        const double p = std::exp(log_offset_ + w_lo);
        out.high = std::max(out.high, p);
        out.low = std::min(out.low, p);
        return;
    }
    const std::int64_t mid = lo + (hi - lo) / 2;
    // Must stay the same formula as in `log_at_second`, or a candle's extremes would part from the
    // prices `at` gives.
    const double spread = sigma_per_root_second_ * std::sqrt(static_cast<double>(hi - lo)) / 2;
    const double w_mid =
        (w_lo + w_hi) / 2 + spread * normal(key_, static_cast<std::uint64_t>(lo), static_cast<std::uint64_t>(hi));
    take_seconds(out, first, last, stride, lo, mid, w_lo, w_mid);
    take_seconds(out, first, last, stride, mid, hi, w_mid, w_hi);
}

PricePath::Span PricePath::span(std::int64_t from, std::int64_t to, std::int64_t step_ms) const {
    Span out;
    out.open = at(from);
    out.close = to > from ? at(to) : out.open;
    out.high = std::max(out.open, out.close);
    out.low = std::min(out.open, out.close);
    const std::int64_t step = std::max<std::int64_t>(step_ms, 1000);
    // First multiple strictly after `from`, last strictly before `to`: 1000 to 5000 by 1000
    // samples 2000, 3000 and 4000, the ends being taken already.
    const std::int64_t first = (floor_div(from, step) + 1) * step;
    if (first >= to) return out;
    const std::int64_t last = first + (to - 1 - first) / step * step;
    // The shared walk knows only whole seconds inside the top span; other steps and moments go
    // through `at`, which clamps.
    if (step % 1000 == 0 && first >= 0 && last / 1000 < kTopSpan) {
        const double w_top = sigma_per_root_second_ * std::sqrt(static_cast<double>(kTopSpan)) * normal(key_, 0, 0);
        take_seconds(out, first / 1000, last / 1000, step / 1000, 0, kTopSpan, 0, w_top);
        return out;
    }
    for (std::int64_t t = first; t <= last; t += step) {
        const double p = at(t);
        out.high = std::max(out.high, p);
        out.low = std::min(out.low, p);
    }
    return out;
}

// Lies between 0.6 and 1.4, averaging 1, which keeps `volume_per_ms_` the mean rate.
double PricePath::pace(std::int64_t stretch) const {
    return 0.6 + 0.8 * unit_open(mix(key_ ^ mix(static_cast<std::uint64_t>(stretch) ^ 0x5eedULL)));
}

double PricePath::volume(std::int64_t from, std::int64_t to) const {
    double total = 0;
    for (std::int64_t t = from; t < to;) {
        // Cuts at stretch borders: minutes 4 to 7 count one minute at the first stretch's pace and
        // two at the next one's.
        const std::int64_t stretch = floor_div(t, kPaceMs);
        const std::int64_t end = std::min(to, (stretch + 1) * kPaceMs);
        total += pace(stretch) * static_cast<double>(end - t);
        t = end;
    }
    return total * volume_per_ms_;
}

}  // namespace orvane::tools
