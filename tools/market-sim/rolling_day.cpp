#include "tools/market-sim/rolling_day.hpp"

#include <algorithm>
#include <cmath>

namespace orvane::tools {

namespace {

std::int64_t bucket_of(std::int64_t ms) {
    const std::int64_t b = RollingDay::kBucketMs;
    return (ms / b - (ms % b < 0 ? 1 : 0)) * b;
}

double draw_pace(std::mt19937_64& rng) { return std::uniform_real_distribution<double>(0.6, 1.4)(rng); }

}  // namespace

RollingDay::RollingDay(double price, double daily_quote_volume, std::int64_t now_ms, double (*sigma_of)(std::int64_t),
                       std::mt19937_64& rng)
    : volume_per_ms_(daily_quote_volume / static_cast<double>(kDayMs)), price_(price), last_ms_(now_ms) {
    std::normal_distribution<double> unit(0, 1);
    const std::int64_t current = bucket_of(now_ms);
    // The bucket that holds `now_ms`, from its start until then.
    Bucket open{current, price * std::exp(sigma_of(now_ms - current) * unit(rng)), 0, 0, 0, draw_pace(rng)};
    open.high = std::max(open.open, price);
    open.low = std::min(open.open, price);
    open.volume = volume_per_ms_ * open.pace * static_cast<double>(now_ms - current);
    buckets_.push_front(open);
    // The older ones walk back from it, each closing where the next one opened.
    const double sigma = sigma_of(kBucketMs);
    double close = open.open;
    for (std::size_t i = 1; i < kBuckets; ++i) {
        Bucket b;
        b.start = current - static_cast<std::int64_t>(i) * kBucketMs;
        b.open = close * std::exp(sigma * unit(rng));
        b.high = std::max(b.open, close) * (1 + sigma * std::fabs(unit(rng)) / 2);
        b.low = std::min(b.open, close) * (1 - sigma * std::fabs(unit(rng)) / 2);
        b.pace = draw_pace(rng);
        b.volume = volume_per_ms_ * b.pace * static_cast<double>(kBucketMs);
        buckets_.push_front(b);
        close = b.open;
    }
}

void RollingDay::open_bucket(std::int64_t start, double price, std::mt19937_64& rng) {
    buckets_.push_back({start, price, price, price, 0, draw_pace(rng)});
    while (buckets_.size() > kBuckets) buckets_.pop_front();
}

void RollingDay::advance(std::int64_t now_ms, double price, std::mt19937_64& rng) {
    if (buckets_.empty()) return;
    if (now_ms > last_ms_) {
        // Longer than a day unseen: the whole day is the quiet one since, at the price that held.
        if (now_ms - last_ms_ > kDayMs + kBucketMs) {
            buckets_.clear();
            last_ms_ = bucket_of(now_ms) - static_cast<std::int64_t>(kBuckets - 1) * kBucketMs;
            open_bucket(last_ms_, price_, rng);
        }
        while (last_ms_ < now_ms) {
            Bucket& b = buckets_.back();
            const std::int64_t end = std::min(now_ms, b.start + kBucketMs);
            b.volume += volume_per_ms_ * b.pace * static_cast<double>(end - last_ms_);
            last_ms_ = end;
            if (end == b.start + kBucketMs) open_bucket(end, price_, rng);
        }
    }
    price_ = price;
    Bucket& current = buckets_.back();
    current.high = std::max(current.high, price);
    current.low = std::min(current.low, price);
}

RollingDay::Figures RollingDay::figures() const {
    if (buckets_.empty()) return {};
    Figures f{buckets_.front().open, buckets_.front().high, buckets_.front().low, 0};
    for (const Bucket& b : buckets_) {
        f.high = std::max(f.high, b.high);
        f.low = std::min(f.low, b.low);
        f.quote_volume += b.volume;
    }
    return f;
}

}  // namespace orvane::tools
