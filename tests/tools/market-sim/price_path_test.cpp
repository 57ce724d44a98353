#include "tools/market-sim/price_path.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

using orvane::tools::PricePath;

constexpr std::int64_t kAnchor = 1'800'000'000'500;
constexpr std::int64_t kDay = 86'400'000;

PricePath walk(std::uint64_t key) { return PricePath(key, 100, kAnchor, 3.2e-6, 2.0); }

// A path is a function of its key and time: asked again, in any order, by another copy, it
// answers alike; another key walks elsewhere; it is at its price at its anchor.
TEST(PricePath, IsAFunctionOfKeyAndTime) {
    const PricePath a = walk(1), again = walk(1), other = walk(2);
    EXPECT_DOUBLE_EQ(a.at(kAnchor), 100);
    std::vector<double> forward;
    for (std::int64_t t = kAnchor - 3 * kDay; t < kAnchor + kDay; t += 3'600'123) forward.push_back(a.at(t));
    std::size_t i = forward.size(), differs = 0;
    for (std::int64_t t = kAnchor - 3 * kDay + (forward.size() - 1) * 3'600'123; i-- > 0; t -= 3'600'123) {
        EXPECT_EQ(again.at(t), forward[i]);
        if (other.at(t) != forward[i]) ++differs;
    }
    EXPECT_GT(differs, forward.size() - 2);
}

// Within a second the price is the one it ends at, so a span's extremes sampled every second
// bound every price inside it, and a second's last price is the next one's first.
TEST(PricePath, ASpanHoldsEveryPriceInside) {
    const PricePath p = walk(3);
    const std::int64_t from = kAnchor + 250, to = from + 3 * 60'000 + 400;
    const PricePath::Span s = p.span(from, to, 1'000);
    EXPECT_EQ(s.open, p.at(from));
    EXPECT_EQ(s.close, p.at(to));
    for (std::int64_t t = from; t <= to; t += 37) {
        EXPECT_LE(s.low, p.at(t)) << t;
        EXPECT_GE(s.high, p.at(t)) << t;
    }
    const std::int64_t second = kAnchor - kAnchor % 1000;
    EXPECT_EQ(p.at(second - 999), p.at(second));
    EXPECT_NE(p.at(second - 1000), p.at(second - 999));
    EXPECT_EQ(p.volume(from, to), p.volume(from, from + 100'000) + p.volume(from + 100'000, to));
}

// A span's extremes are exactly those of the prices at its ends and at each multiple of the
// step strictly between them, as `at` gives them, for steps of whole seconds and others, ends
// on and off a multiple, and spans too short to hold one.
TEST(PricePath, ASpanTakesTheExtremesOfItsMoments) {
    const PricePath p = walk(5);
    struct Case {
        std::int64_t from, to, step;
    };
    for (std::int64_t shift = 0; shift < 40; ++shift) {
        const std::int64_t m = kAnchor - kAnchor % 3'600'000 + shift * 60'000;
        for (const Case c : {Case{m, m + 60'000, 1'000}, Case{m + 1, m + 59'999, 1'000}, Case{m + 250, m + 300'400, 5'000},
                             Case{m - 3'600'000, m, 60'000}, Case{m, m + 7'000, 1'500}, Case{m + 10, m + 900, 1'000},
                             Case{m, m, 1'000}, Case{m + 999, m + 1'001, 1'000}, Case{m - 1'000, m + 1'000, 200}}) {
            SCOPED_TRACE(testing::Message() << c.from - m << ".." << c.to - m << " by " << c.step << " at " << shift);
            const PricePath::Span s = p.span(c.from, c.to, c.step);
            double high = std::max(p.at(c.from), p.at(c.to)), low = std::min(p.at(c.from), p.at(c.to));
            const std::int64_t step = std::max<std::int64_t>(c.step, 1'000);
            for (std::int64_t t = (c.from / step + 1) * step; t < c.to; t += step) {
                high = std::max(high, p.at(t));
                low = std::min(low, p.at(t));
            }
            EXPECT_EQ(s.open, p.at(c.from));
            EXPECT_EQ(s.high, high);
            EXPECT_EQ(s.low, low);
        }
    }
}

// The day-to-day moves spread by about 3 % (the volatility the market double is given), also
// years from the anchor.
TEST(PricePath, DailyMovesArePlausible) {
    const PricePath p = walk(4);
    for (std::int64_t around : {kAnchor, kAnchor - 1000 * kDay}) {
        double sum = 0, squares = 0;
        constexpr int kDays = 400;
        for (int d = 0; d < kDays; ++d) {
            const double r = std::log(p.at(around + (d + 1) * kDay) / p.at(around + d * kDay));
            sum += r;
            squares += r * r;
        }
        const double spread = std::sqrt(squares / kDays - (sum / kDays) * (sum / kDays));
        EXPECT_GT(spread, 0.022);
        EXPECT_LT(spread, 0.038);
    }
}

}  // namespace
