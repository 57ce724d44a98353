// One market's price as a function of time: a random walk of the log price, fixed by a key, so
// every question about a moment (the price then, a candle over a span, the volume traded in it)
// has one answer however often and in whatever order it is asked. The history, the live stream
// and the rolling day of a simulated market all read the same path, so they never disagree.
//
// The walk is defined every second and drawn top down: the values at the ends of a span of 2^32
// seconds, then each midpoint from its two ends (a Brownian bridge), down to single seconds; so
// the price of any second costs 32 draws and needs no walk from a start. Within a second the
// price is the one the second ends at, so the price a bucket of whole seconds opens at is the
// last price before it, and a span sampled on whole seconds holds every price seen inside it.
//
// Plain value, cheap to copy; every member is const and safe from any thread.
#pragma once

#include <cstdint>

namespace orvane::tools {

class PricePath {
public:
    struct Span {
        double open = 0, high = 0, low = 0, close = 0;
    };

    PricePath() = default;
    // A path named by `key` that is at `price` at `anchor_ms`; its log price spreads by
    // `volatility_per_root_ms` times the square root of the milliseconds between two moments.
    // It trades `base_volume_per_ms` on average, at a pace that varies from one five-minute
    // stretch to the next.
    PricePath(std::uint64_t key, double price, std::int64_t anchor_ms, double volatility_per_root_ms, double base_volume_per_ms);

    double at(std::int64_t ms) const;
    // Opens at `from`, closes at `to`; its high and low are the extremes of both ends and of the
    // moments between them that are multiples of `step_ms`. A step of whole seconds reads the
    // moments in one walk down the path, about two draws each (`at` costs 32).
    Span span(std::int64_t from, std::int64_t to, std::int64_t step_ms) const;
    // The base volume traded from `from` to `to`.
    double volume(std::int64_t from, std::int64_t to) const;

    static constexpr std::int64_t kPaceMs = 5 * 60 * 1000;

private:
    double log_at_second(std::int64_t second) const;
    void take_seconds(Span& out, std::int64_t first, std::int64_t last, std::int64_t stride, std::int64_t lo, std::int64_t hi,
                      double w_lo, double w_hi) const;
    double pace(std::int64_t stretch) const;

    std::uint64_t key_ = 0;
    double sigma_per_root_second_ = 0;
    double log_offset_ = 0;
    double volume_per_ms_ = 0;
};

}  // namespace orvane::tools
