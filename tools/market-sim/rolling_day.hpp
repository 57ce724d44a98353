// The last 24 hours of a simulated market, from which its ticker's 24-hour open, high, low and
// quote volume come: 288 buckets of five minutes, each with the price it opened at, its high and
// low and the quote volume traded in it.
//
// A market starts with a plausible past day (a random walk back from its price, trading about its
// daily volume) and rolls as time goes: volume accrues at the market's pace whether or not a feed
// asks for it, a new bucket opens at the price it finds, and the oldest drops out. So the figures
// start plausible and stay so however long the double runs.
//
// Plain value; the market double keeps one per market under its lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <random>

namespace orvane::tools {

class RollingDay {
public:
    static constexpr std::int64_t kBucketMs = 5 * 60 * 1000;
    static constexpr std::size_t kBuckets = 288;  // a day of them
    static constexpr std::int64_t kDayMs = kBucketMs * static_cast<std::int64_t>(kBuckets);

    struct Figures {
        double open = 0;  // the price a day ago
        double high = 0;
        double low = 0;
        double quote_volume = 0;
    };

    RollingDay() = default;
    // A past day that ends at `now_ms` at `price`, having traded about `daily_quote_volume`; its
    // prices walk with `sigma_of(milliseconds)` as their spread of the log price.
    RollingDay(double price, double daily_quote_volume, std::int64_t now_ms, double (*sigma_of)(std::int64_t),
               std::mt19937_64& rng);

    // The time is `now_ms` and the price `price`: the volume of the time since the last call
    // accrues, buckets that began meanwhile open (at the price that held then) and the oldest go.
    // A clock that went back moves nothing but the price.
    void advance(std::int64_t now_ms, double price, std::mt19937_64& rng);

    // As of the last advance; zeros for a day never made.
    Figures figures() const;

private:
    struct Bucket {
        std::int64_t start = 0;
        double open = 0, high = 0, low = 0, volume = 0;
        double pace = 1;  // this bucket's volume against the market's mean
    };
    void open_bucket(std::int64_t start, double price, std::mt19937_64& rng);

    std::deque<Bucket> buckets_;
    double volume_per_ms_ = 0;
    double price_ = 0;
    std::int64_t last_ms_ = 0;
};

}  // namespace orvane::tools
