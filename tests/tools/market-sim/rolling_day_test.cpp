#include "tools/market-sim/rolling_day.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using orvane::tools::RollingDay;

constexpr std::int64_t kStart = 1'900'000'123'456;  // inside a five-minute bucket
constexpr std::int64_t kMinute = 60'000;
constexpr double kDaily = 1e9;

double sigma(std::int64_t ms) { return 3.2e-6 * std::sqrt(static_cast<double>(std::max<std::int64_t>(ms, 1))); }

bool near(double value, double expected, double share) { return std::fabs(value - expected) <= expected * share; }

TEST(RollingDay, StartsWithAPlausiblePastDay) {
    for (std::uint64_t seed : {1u, 2u, 3u, 4u, 5u}) {
        SCOPED_TRACE(seed);
        std::mt19937_64 rng(seed);
        const RollingDay day(100, kDaily, kStart, sigma, rng);
        const auto f = day.figures();
        EXPECT_TRUE(near(f.quote_volume, kDaily, 0.1)) << f.quote_volume;
        EXPECT_TRUE(near(f.open, 100, 0.2)) << f.open;
        EXPECT_LE(f.low, std::min(f.open, 100.0));
        EXPECT_GE(f.high, std::max(f.open, 100.0));
        EXPECT_TRUE(near(f.low, 100, 0.25) && near(f.high, 100, 0.25)) << f.low << " " << f.high;
    }
    EXPECT_EQ(RollingDay().figures().quote_volume, 0) << "a day never made";
}

// The seeded past rolls out as time goes: a day later only what the double lived through is left.
TEST(RollingDay, RollsAsTimeGoes) {
    std::mt19937_64 rng(7);
    RollingDay day(100, kDaily, kStart, sigma, rng);
    for (std::int64_t t = kStart; t <= kStart + RollingDay::kDayMs + 5 * kMinute; t += 7'000) day.advance(t, 80, rng);
    auto f = day.figures();
    EXPECT_EQ(f.open, 80);
    EXPECT_EQ(f.high, 80);
    EXPECT_EQ(f.low, 80);
    EXPECT_TRUE(near(f.quote_volume, kDaily, 0.1)) << "volume keeps the market's pace: " << f.quote_volume;

    const std::int64_t later = kStart + RollingDay::kDayMs + 10 * kMinute;
    day.advance(later, 90, rng);
    day.advance(later + kMinute, 70, rng);
    f = day.figures();
    EXPECT_EQ(f.high, 90);
    EXPECT_EQ(f.low, 70);
    EXPECT_EQ(f.open, 80) << "the price a day ago";

    const double volume = f.quote_volume;
    day.advance(later, 75, rng);
    EXPECT_EQ(day.figures().quote_volume, volume) << "a clock that went back moves only the price";
    EXPECT_EQ(day.figures().low, 70);

    // Three days unseen: the day is the quiet one at the price that held.
    day.advance(later + 3 * RollingDay::kDayMs, 75, rng);
    f = day.figures();
    EXPECT_EQ(f.open, 75);
    EXPECT_TRUE(near(f.quote_volume, kDaily, 0.1)) << f.quote_volume;
}

// Volume follows the clock, not the number of looks: a market ticked every second and one
// looked at once an hour later traded the same.
TEST(RollingDay, VolumeFollowsTimeNotTicks) {
    std::mt19937_64 often_rng(11), once_rng(11);
    RollingDay often(100, kDaily, kStart, sigma, often_rng);
    RollingDay once(100, kDaily, kStart, sigma, once_rng);
    for (std::int64_t t = kStart; t <= kStart + 60 * kMinute; t += 1000) often.advance(t, 100, often_rng);
    once.advance(kStart + 60 * kMinute, 100, once_rng);
    EXPECT_NEAR(often.figures().quote_volume, once.figures().quote_volume, kDaily * 1e-9);
}

}  // namespace
