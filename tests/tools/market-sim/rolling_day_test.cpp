#include "tools/market-sim/rolling_day.hpp"

#include "tools/market-sim/price_path.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using orvane::tools::PricePath;
using orvane::tools::RollingDay;

constexpr std::int64_t kStart = 1'900'000'123'456;  // inside a five-minute bucket
constexpr double kDaily = 1e9;                         // quote volume of a day at the price of 100

PricePath day_path(std::uint64_t key) { return PricePath(key, 100, kStart, 3.2e-6, kDaily / 100 / RollingDay::kDayMs); }

bool near(double value, double expected, double share) { return std::fabs(value - expected) <= expected * share; }

// The figures are the path's: the open is its price a day back, the extremes hold every price of
// the day, and the volume is about the market's daily one from the first moment on.
TEST(RollingDay, IsTheDayOfThePath) {
    for (std::uint64_t key : {1u, 2u, 3u, 4u, 5u}) {
        SCOPED_TRACE(key);
        const PricePath p = day_path(key);
        const RollingDay::Figures f = RollingDay().figures(p, kStart);
        EXPECT_EQ(f.open, p.at(kStart - RollingDay::kDayMs));
        EXPECT_TRUE(near(f.quote_volume, kDaily, 0.35)) << f.quote_volume;
        for (std::int64_t t = kStart - RollingDay::kDayMs; t <= kStart; t += 61'000) {
            EXPECT_LE(f.low, p.at(t));
            EXPECT_GE(f.high, p.at(t));
        }
        EXPECT_GT(f.high, f.low);
    }
}

// A day asked every few seconds for two days (keeping its closed stretches) gives what a day
// asked once gives, at every moment, also across stretch ends and after a clock that went back.
TEST(RollingDay, RollingGivesWhatAskingAfreshGives) {
    const PricePath p = day_path(9);
    RollingDay rolling;
    std::int64_t t = kStart;
    for (; t <= kStart + 2 * RollingDay::kDayMs; t += 29'300) (void)rolling.figures(p, t);
    for (std::int64_t at : {t, t + 1, t - 3 * RollingDay::kBucketMs, t + 2 * RollingDay::kBucketMs, t + 5 * RollingDay::kDayMs}) {
        SCOPED_TRACE(at);
        const RollingDay::Figures a = rolling.figures(p, at), b = RollingDay().figures(p, at);
        EXPECT_EQ(a.open, b.open);
        EXPECT_EQ(a.high, b.high);
        EXPECT_EQ(a.low, b.low);
        EXPECT_NEAR(a.quote_volume, b.quote_volume, b.quote_volume * 1e-12);
    }
}

}  // namespace
