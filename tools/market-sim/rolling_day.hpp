// The last 24 hours of a simulated market, from which its ticker's 24-hour open, high, low and
// quote volume come, read off the market's price path: the open is the price a day before, the
// high and low the extremes of the day (sampled every second), the quote volume what the
// day traded at the prices of its five-minute stretches. So the figures agree with the history
// of the same path, and they roll as time goes whether or not a feed asks.
//
// The closed five-minute stretches of the day are kept, so a figure asked again reads afresh only
// the partial stretches at the two ends of the day: up to 600 one-second prices (one walk down
// the path each end, about two draws a price), where a day asked first reads all 86 400. Plain
// value; the market double keeps one per market under a lock of that market's own.
#pragma once

#include "tools/market-sim/price_path.hpp"

#include <cstdint>
#include <map>

namespace orvane::tools {

class RollingDay {
public:
    static constexpr std::int64_t kBucketMs = PricePath::kPaceMs;
    static constexpr std::int64_t kDayMs = 24 * 60 * 60 * 1000;
    static constexpr std::int64_t kSampleMs = 1'000;

    struct Figures {
        double open = 0;  // the price a day ago
        double high = 0;
        double low = 0;
        double quote_volume = 0;
    };

    // The day that ends at `now_ms` on `path`.
    Figures figures(const PricePath& path, std::int64_t now_ms);

private:
    struct Stretch {
        double high = 0, low = 0, quote_volume = 0;
    };
    static Stretch measure(const PricePath& path, std::int64_t from, std::int64_t to);

    std::map<std::int64_t, Stretch> closed_;  // by start
};

}  // namespace orvane::tools
