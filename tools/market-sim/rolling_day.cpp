/*
 * Splits the day into a partial stretch at each end and whole five-minute buckets between, then
 * merges their extremes and volumes. Whole buckets are cached by start time alone, so one object
 * must always be given the same path.
 */
#include "tools/market-sim/rolling_day.hpp"

#include <algorithm>

namespace orvane::tools {

namespace {

std::int64_t bucket_of(std::int64_t ms) {
    const std::int64_t b = RollingDay::kBucketMs;
    return (ms / b - (ms % b < 0 ? 1 : 0)) * b;
}

}  // namespace

RollingDay::Stretch RollingDay::measure(const PricePath& path, std::int64_t from, std::int64_t to) {
    const PricePath::Span s = path.span(from, to, kSampleMs);
    // Base volume becomes quote volume at the mean of the stretch's two end prices.
    return {s.high, s.low, path.volume(from, to) * (s.open + s.close) / 2};
}

RollingDay::Figures RollingDay::figures(const PricePath& path, std::int64_t now_ms) {
    const std::int64_t from = now_ms - kDayMs;
    // A day from 10:02 has its first full bucket at 10:05 and its last ending at 10:00, which
    // makes 287 buckets, a 3-minute head and a 2-minute tail.
    const std::int64_t first_full = bucket_of(from) == from ? from : bucket_of(from) + kBucketMs;
    const std::int64_t last_full_end = bucket_of(now_ms);
    closed_.erase(closed_.begin(), closed_.lower_bound(first_full));

    Figures f;
    f.open = path.at(from);
    f.high = f.low = f.open;
    auto take = [&](const Stretch& s) {
        f.high = std::max(f.high, s.high);
        f.low = std::min(f.low, s.low);
        f.quote_volume += s.quote_volume;
    };
    take(measure(path, from, std::min(first_full, now_ms)));
    for (std::int64_t start = first_full; start + kBucketMs <= last_full_end; start += kBucketMs) {
        auto it = closed_.find(start);
        if (it == closed_.end()) it = closed_.emplace(start, measure(path, start, start + kBucketMs)).first;
        take(it->second);
    }
    if (last_full_end >= first_full) take(measure(path, last_full_end, now_ms));
    return f;
}

}  // namespace orvane::tools
