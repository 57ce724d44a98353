#include "quenril/src/chart/heikin_ashi.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace quenril {
namespace {

TEST(HeikinAshi, RestartsAtTheFirstDrawnCandle) {
    const std::vector<OhlcValues> candles = {{10, 14, 8, 12}, {12, 16, 11, 15}, {15, 15, 9, 10}};
    std::vector<OhlcValues> values;
    heikin_ashi_values(candles, values);
    ASSERT_EQ(values.size(), 3u);
    EXPECT_EQ(values[0], (OhlcValues{11, 14, 8, 11}));
    EXPECT_EQ(values[1], (OhlcValues{11, 16, 11, 13.5}));
    EXPECT_EQ(values[2], (OhlcValues{12.25, 15, 9, 12.25}));

    // Scrolled by one bar: the first open comes from the raw candle again.
    heikin_ashi_values(std::span(candles).subspan(1), values);
    EXPECT_EQ(values[0].open, 13.5);

    const std::vector<OhlcValues> gap = {{10, std::nan(""), std::nan(""), 12}};
    heikin_ashi_values(gap, values);
    EXPECT_EQ(values[0].high, 11);  // NaN passed over: the larger of the Heikin-Ashi open and close
    EXPECT_TRUE(std::isnan(values[0].close));
}

TEST(HeikinAshi, VisiblePricesNearThePlotOnly) {
    const std::vector<OhlcValues> bars = {{1, 2, 0, 1}, {2, 3, 1, 2}, {3, 4, 2, 3}, {4, 5, 3, 4}};
    std::vector<OhlcValues> ha;
    heikin_ashi_values(bars, ha);
    std::vector<double> values;
    // Spacing 10 over a 15 px plot, shifted half a bar left: centres at 0, 10, 20, 30; the last
    // lies beyond 15 + 10.
    visible_price_values(bars, -0.5, 10, 15, CandleStyle::Solid, ha, values);
    EXPECT_EQ(values, (std::vector<double>{1, 2, 0, 1, 2, 3, 1, 2, 3, 4, 2, 3}));
    visible_price_values(bars, -0.5, 10, 15, CandleStyle::HeikinAshi, ha, values);
    ASSERT_EQ(values.size(), 12u);
    EXPECT_EQ(values[0], ha[0].open);
}

}  // namespace
}  // namespace quenril
