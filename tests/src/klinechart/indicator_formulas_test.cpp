/*
 * Checks the indicator formulas against small hand-worked candle lists and, for BBI, BIAS and
 * MACD, against the same result put together from simpler lines. Most cases build candles, call
 * one formula and hand its points to a helper that compares count, time and value. Expected times
 * are written as candle indices, so a wrong warm-up length shows as a wrong time. Hand-worked
 * values may differ by a tiny tolerance, while the composed ones must match exactly, which makes
 * the order of floating-point operations part of what is tested.
 */
#include "src/klinechart/indicator_formulas.hpp"

#include "candle_fixture.hpp"

#include <gtest/gtest.h>

#include <random>

#include <cmath>
#include <limits>

namespace orvane::klinechart {
namespace {

using namespace testing;

// Values of a line, with the candle index each point belongs to.
struct Expected {
    std::size_t candle;
    double value;
};

// The size check ends this helper early, so the loop cannot index past the end of points; the
// calling test still goes on to its next line.
void expect_line(const IndicatorPoints& points, std::vector<Expected> expected, const char* what) {
    ASSERT_EQ(points.size(), expected.size()) << what;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(points[i].timestamp, minute(expected[i].candle)) << what << " point " << i;
        EXPECT_NEAR(points[i].value, expected[i].value, 1e-9) << what << " point " << i;
    }
}

// The meaning of a, b and c follows the formula: middle, upper and lower band for BOLL, K, D and J
// for KDJ, and DIF, DEA and histogram for MACD.
void expect_row(const IndicatorRow& row, std::size_t candle, double a, double b, double c) {
    EXPECT_EQ(row.timestamp, minute(candle));
    EXPECT_NEAR(row.first, a, 1e-9);
    EXPECT_NEAR(row.second, b, 1e-9);
    EXPECT_NEAR(row.third, c, 1e-9);
}

TEST(IndicatorFormulas, MovingAveragesAndMomentum) {
    const auto c1234 = closes({1, 2, 3, 4});
    expect_line(close_moving_average(c1234, 3), {{2, 2}, {3, 3}}, "MA 3");
    expect_line(close_moving_average(c1234, 1), {{0, 1}, {1, 2}, {2, 3}, {3, 4}}, "MA 1");
    EXPECT_TRUE(close_moving_average(c1234, 5).empty());
    EXPECT_TRUE(close_moving_average(c1234, 0).empty());
    // The EMA starts from the plain mean of the first three closes, 2, and then moves by 2 / (3 +
    // 1) of the distance to the next close: 2 + 0.5 * (4 - 2) = 3.
    expect_line(ema_points(c1234, 3), {{2, 2}, {3, 3}}, "EMA 3");
    EXPECT_TRUE(ema_points(c1234, 5).empty());

    const auto c10 = closes({10, 12, 15});
    expect_line(close_momentum(c10, 1), {{1, 2}, {2, 3}}, "MTM 1");
    EXPECT_TRUE(close_momentum(c10, 3).empty());
    // (3 - 2) / 2 * 100 = 50. Where the earlier close is zero the rate is given as 0 rather than
    // an infinity.
    expect_line(roc_points(closes({2, 3}), 1), {{1, 50}}, "ROC");
    expect_line(roc_points(closes({0, 5}), 1), {{1, 0}}, "ROC over zero");
    expect_line(bias_points(closes({1, 3}), 2), {{1, 50}}, "BIAS");
    expect_line(bias_points(closes({-1, 1}), 2), {{1, 0}}, "BIAS over zero average");
}

TEST(IndicatorFormulas, BiasWithRepeatedTimestampsUsesFirstCandle) {
    auto candles = closes({1, 3, 5});
    candles[2].timestamp = candles[1].timestamp;
    // Averages (2 at candle 1, 4 at candle 2) both carry candle 1's time, whose close is 3.
    const auto points = bias_points(candles, 2);
    ASSERT_EQ(points.size(), 2u);
    EXPECT_NEAR(points[0].value, 50.0, 1e-12);
    // (3 - 4) / 4 * 100 = -25; the last candle's own close of 5 would have given +25.
    EXPECT_NEAR(points[1].value, -25.0, 1e-12);
}

TEST(IndicatorFormulas, Rsi) {
    // A period of 3 needs three changes, hence four closes, so the first point is at candle 3.
    // Without losses the result is 100, even for constant closes that have no gains either.
    expect_line(rsi_points(closes({1, 2, 3, 4, 5}), 3), {{3, 100}, {4, 100}}, "rising");
    expect_line(rsi_points(closes({7, 7, 7}), 1), {{1, 100}, {2, 100}}, "constant");
    // The changes are +1, -1, +1. At candle 2 the average gain and loss are both 0.5, giving 50;
    // the next change is smoothed in, (0.5 + 1) / 2 = 0.75 against (0.5 + 0) / 2 = 0.25, giving
    // 75.
    expect_line(rsi_points(closes({1, 2, 1, 2}), 2), {{2, 50}, {3, 75}}, "mixed");
    EXPECT_TRUE(rsi_points(closes({1, 2, 3, 4}), 4).empty());
    EXPECT_TRUE(rsi_points(closes({1, 2}), 0).empty());
}

TEST(IndicatorFormulas, WindowRoutines) {
    const auto hlc = bars({{10, 5, 8}, {12, 6, 9}, {11, 7, 10}});
    // Each bar is high, low, close. At candle 1 the window's high is 12 and its low 5, so a close
    // of 9 gives (12 - 9) / (12 - 5) * -100.
    expect_line(wr_points(hlc, 2), {{1, 3.0 / 7.0 * -100.0}, {2, 2.0 / 6.0 * -100.0}}, "WR");
    expect_line(wr_points(closes({4, 4}), 2), {{1, 0}}, "WR flat");
    // Values that are not a number are left out of the window's extremes.
    expect_line(wr_points(bars({{std::nan(""), 5, 8}, {12, std::nan(""), 9}}), 2), {{1, 3.0 / 7.0 * -100.0}}, "WR with gaps");
    EXPECT_TRUE(wr_points(hlc, 4).empty());

    // The typical prices are 2 and 4, their mean is 3 and their mean deviation 1, so the last one
    // gives (4 - 3) / (0.015 * 1). With no deviation at all the result is 0.
    expect_line(cci_points(bars({{3, 1, 2}, {6, 2, 4}}), 2), {{1, 1.0 / 0.015}}, "CCI");
    expect_line(cci_points(closes({4, 4}), 2), {{1, 0}}, "CCI flat");

    const auto boll = boll_rows(closes({1, 3}), 2, 2.0);
    ASSERT_EQ(boll.size(), 1u);
    // The deviation divides by the count, not by the count less one: closes 1 and 3 have mean 2
    // and deviation 1, so two deviations put the bands at 4 and 0.
    expect_row(boll[0], 1, 2, 4, 0);
    const auto flat = boll_rows(closes({5, 5, 5}), 2, 2.0);
    ASSERT_EQ(flat.size(), 2u);
    expect_row(flat[1], 2, 5, 5, 5);

    // The changes are up, equal, down, up. Only a real rise counts, so the equal close at candle 2
    // scores 0 for period 1 and halves the share for period 2.
    expect_line(psy_points(closes({1, 2, 2, 1, 3}), 1), {{1, 100}, {2, 0}, {3, 0}, {4, 100}}, "PSY 1");
    expect_line(psy_points(closes({1, 2, 2, 1, 3}), 2), {{2, 50}, {3, 0}, {4, 50}}, "PSY 2");
    EXPECT_TRUE(psy_points(closes({1, 2}), 2).empty());
}

TEST(IndicatorFormulas, Kdj) {
    const auto flat = kdj_rows(closes({10, 10, 10, 10}), 3, 3, 3);
    ASSERT_EQ(flat.size(), 2u);
    // K and D start from 50 and a window without range counts as 0, so the first K is (2 * 50 + 0)
    // / 3 and the first D is (2 * 50 + K) / 3.
    const double k1 = 100.0 / 3.0, d1 = (100.0 + k1) / 3.0;
    expect_row(flat[0], 2, k1, d1, 3 * k1 - 2 * d1);
    const double k2 = k1 * 2.0 / 3.0, d2 = (d1 * 2.0 + k2) / 3.0;
    expect_row(flat[1], 3, k2, d2, 3 * k2 - 2 * d2);

    // The window runs from 0 to 20, so a close of 15 stands at 75. A smoothing of 1 drops the
    // starting 50 entirely, and J = 3 * 75 - 2 * 75 is 75 too.
    const auto rows = kdj_rows(bars({{10, 0, 5}, {20, 10, 15}}), 2, 1, 1);
    ASSERT_EQ(rows.size(), 1u);
    expect_row(rows[0], 1, 75, 75, 75);
    EXPECT_TRUE(kdj_rows(closes({1, 2}), 3, 3, 3).empty());
    EXPECT_TRUE(kdj_rows(closes({1, 2}), 1, 0, 3).empty());
}

TEST(IndicatorFormulas, Sar) {
    // At candle 3 the stop would be 8 + 0.06 * (12 - 8) = 8.24, and the low of 7 breaks it. At
    // candle 4 the falling stop would be 12 - 0.02 * (12 - 7) = 11.9, but it may not go below the
    // two previous highs, so it stays at 12.
    const auto candles = bars({{10, 8, 9}, {11, 9, 10}, {12, 10, 11}, {9, 7, 8}, {8, 6, 7}});
    // Rising: stays at or below the two previous lows; the drop at candle 3 turns it down to the
    // extreme high of the up trend.
    expect_line(sar_points(candles, 0.02, 0.2), {{0, 8}, {1, 8}, {2, 8}, {3, 12}, {4, 12}}, "SAR");
    EXPECT_TRUE(sar_points(candles, 0.0, 0.2).empty());
    EXPECT_TRUE(sar_points(candles, 0.3, 0.2).empty());

    // A low that is not a number is skipped by the stop, as the previous candle's and as the one
    // before that, and ends no trend.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const auto gap = bars({{10, 8, 9}, {11, nan, 10}, {12, 9, 11}, {13, 10, 12}});
    // The new highs 11 and 12 each add a step to the starting 0.02. The stop reaches 8.24, still
    // below candle 2's low of 9, so no limit applies.
    const double af = (0.02 + 0.02) + 0.02;
    expect_line(sar_points(gap, 0.02, 0.2), {{0, 8}, {1, 8}, {2, 8}, {3, 8 + af * (12 - 8)}}, "SAR over a gap");
}

// BBI and BIAS over rising times run their averages side by side in one pass; over times that
// stop rising they join the stored lines by time. Both ways must give the lines' own values,
// to the bit.
TEST(IndicatorFormulas, BbiAndBiasEqualTheirAveragesLines) {
    std::mt19937_64 rng(11);
    std::uniform_real_distribution<double> close(-50.0, 150.0);
    std::vector<OhlcvCandle> candles;
    for (std::size_t i = 0; i < 300; ++i) {
        const double c = close(rng);
        candles.push_back({minute(i), c, c, c, c, 1});
    }
    // Captures the candles by reference, so the second pass averages them with the changed last
    // time.
    const auto average = [&](std::size_t n) { return close_moving_average(candles, n); };
    for (const bool repeat_at_end : {false, true}) {
        SCOPED_TRACE(repeat_at_end ? "times repeat at the end" : "rising times");
        if (repeat_at_end) candles.back().timestamp = candles[candles.size() - 2].timestamp;
        const auto sma3 = average(3), sma6 = average(6), sma12 = average(12), sma24 = average(24);
        const auto bbi = bbi_points(candles);
        // With a repeated time the last candle's short averages stand for both candles of that
        // time: the two last points are left out of the comparison.
        ASSERT_EQ(bbi.size(), candles.size() - 23);
        for (std::size_t j = 0; j + (repeat_at_end ? 2 : 0) < bbi.size(); ++j) {
            const std::size_t i = j + 23;
            // A line of period n starts at candle n - 1, so candle i is its point i - (n - 1). For
            // j = 0 that is candle 23, read from sma3[21], sma6[18], sma12[12] and sma24[0]. The
            // grouping of the sum matters because the comparison is exact.
            EXPECT_EQ(bbi[j].value, (((sma3[i - 2].value + sma6[i - 5].value) + sma12[i - 11].value) + sma24[j].value) * 0.25)
                << j;
        }
        const auto sma5 = average(5);
        const auto bias = bias_points(candles, 5);
        ASSERT_EQ(bias.size(), sma5.size());
        // The last point is left out in both passes, since with a repeated time it is measured
        // against the close of the candle before it.
        for (std::size_t j = 0; j + 1 < bias.size(); ++j) {
            const double c = candles[j + 4].close;
            EXPECT_EQ(bias[j].value, (c - sma5[j].value) / sma5[j].value * 100.0) << j;
        }
    }
}

TEST(IndicatorFormulas, BbiAvpAndVolume) {
    std::vector<OhlcvCandle> candles;
    for (int i = 1; i <= 24; ++i) candles.push_back({minute(candles.size()), 0, double(i), double(i), double(i), 1});
    // The closes are 1 to 24, so the last 3, 6, 12 and 24 of them average 23, 21.5, 18.5 and 12.5.
    // One candle fewer leaves the longest average without a value, and so no BBI point.
    expect_line(bbi_points(candles), {{23, (23 + 21.5 + 18.5 + 12.5) / 4}}, "BBI");
    candles.pop_back();
    EXPECT_TRUE(bbi_points(candles).empty());

    auto avp = closes({10, 20, 30});
    avp[0].volume = 1;
    avp[1].volume = 3;
    avp[2].volume = 0;
    // The average runs from the first candle: (10 * 1 + 20 * 3) / 4 = 17.5, which a candle without
    // volume leaves as it is. While the total volume is zero, each candle gives its own price.
    expect_line(avp_points(avp), {{0, 10}, {1, 17.5}, {2, 17.5}}, "AVP");
    expect_line(avp_points(closes({4, 6}, 0.0)), {{0, 4}, {1, 6}}, "AVP without volume");

    auto obv = closes({1, 2, 2, 1});
    for (std::size_t i = 0; i < obv.size(); ++i) obv[i].volume = 10.0 * double(i + 1);
    expect_line(vol_points(obv), {{0, 10}, {1, 20}, {2, 30}, {3, 40}}, "VOL");
    // A rise adds the candle's volume, a fall subtracts it and an equal close leaves the sum
    // alone: 0, +20, 20, then 20 - 40 = -20.
    expect_line(obv_points(obv), {{0, 0}, {1, 20}, {2, 20}, {3, -20}}, "OBV");
    // Each step adds volume times the relative change: +1, then (0 - 2) / 2 = -1. The step from a
    // close of 0 adds nothing.
    expect_line(pvt_points(closes({1, 2, 0, 5})), {{0, 0}, {1, 1}, {2, 0}, {3, 0}}, "PVT");
}

TEST(IndicatorFormulas, MacdRowsAndWarmUp) {
    const auto rows = macd_rows(closes({1, 2, 4}), 1, 2, 2);
    // DIF: 0.5 at candle 1, 4 - 19/6 at candle 2; DEA(2) = their mean at candle 2.
    const double dif = 4.0 - 19.0 / 6.0, dea = (0.5 + dif) / 2.0;
    ASSERT_EQ(rows.size(), 1u);
    expect_row(rows[0], 2, dif, dea, (dif - dea) * 2.0);

    // The slow average first exists at candle 25 and its signal eight candles later, at candle 33,
    // so 34 candles give exactly one row.
    EXPECT_TRUE(macd_rows(rising(33), 12, 26, 9).empty());
    const auto one = macd_rows(rising(34), 12, 26, 9);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].timestamp, minute(33));
    EXPECT_TRUE(macd_rows(rising(40), 26, 12, 9).empty());
    EXPECT_TRUE(macd_rows(rising(40), 12, 26, 0).empty());
}

// The one-pass MACD equals the lines composed: DIF = EMA(fast) - EMA(slow) per candle, DEA = the
// EMA of DIF (smoothed here as candles whose close is the DIF), bit for bit.
TEST(IndicatorFormulas, MacdEqualsItsComposedLines) {
    std::mt19937_64 rng(11);
    for (int round = 0; round < 200; ++round) {
        std::vector<OhlcvCandle> candles;
        double price = 100.0;
        const std::size_t length = rng() % 80 + 1;
        for (std::size_t i = 0; i < length; ++i) {
            price += std::normal_distribution<double>(0.0, 2.0)(rng);
            candles.push_back({minute(i), price, price + 1.0, price - 1.0, price, 1.0});
        }
        // Slow is never below fast, and may equal it. Short series can end before the warm-up, in
        // which case both sides must be empty.
        const std::size_t fast = rng() % 15 + 1, slow = fast + rng() % 20, signal = rng() % 12 + 1;
        const auto fast_line = ema_points(candles, fast);
        const auto slow_line = ema_points(candles, slow);
        std::vector<OhlcvCandle> dif;
        for (std::size_t j = 0; j < slow_line.size(); ++j) {
            // Point j of the slow line is candle j + slow - 1, which is point j + slow - fast of
            // the fast line.
            const double d = fast_line[j + slow - fast].value - slow_line[j].value;
            dif.push_back({slow_line[j].timestamp, d, d, d, d, 0.0});
        }
        IndicatorRows expected;
        const auto dea = ema_points(dif, signal);
        for (std::size_t j = 0; j < dea.size(); ++j) {
            const MacdRow row = macd_row_of(dea[j].timestamp, dif[j + signal - 1].close, dea[j].value);
            expected.push_back({row.time, row.macd, row.signal, row.histogram});
        }
        EXPECT_EQ(macd_rows(candles, fast, slow, signal), expected) << fast << " " << slow << " " << signal << " over " << length;
    }
}

TEST(IndicatorFormulas, MacdRowHelper) {
    const IndicatorPoints line{{1000, 2.5}};
    const TimestampLookup lookup(line);
    EXPECT_EQ(macd_row(lookup, {1000, 1.0}), (MacdRow{1000, 2.5, 1.0, 3.0}));
    EXPECT_EQ(macd_row(lookup, {2000, 1.0}), std::nullopt);
}

TEST(IndicatorFormulas, Trix) {
    // With period 1 the threefold smoothing leaves the closes as they are, so the points are plain
    // percentage changes: 100, then 50. A signal of 2 averages these to 75.
    expect_line(trix_points(closes({10, 20, 30}), 1, 1), {{1, 100}, {2, 50}}, "TRIX");
    expect_line(trix_points(closes({10, 20, 30}), 1, 2), {{2, 75}}, "TRIX signal");
    expect_line(trix_points(closes({0, 5}), 1, 1), {{1, 0}}, "TRIX over zero");
    const auto with_signal = trix_points(rising(50), 12, 9);
    ASSERT_FALSE(with_signal.empty());
    // Three smoothings of 12 each take 11 candles to warm up and the change needs one more, so the
    // first value is at 34; a signal of 9 adds eight.
    EXPECT_EQ(with_signal.front().timestamp, minute(42));
    const auto without = trix_points(rising(50), 12, 1);
    ASSERT_FALSE(without.empty());
    EXPECT_EQ(without.front().timestamp, minute(34));
    EXPECT_TRUE(trix_points(rising(34), 12, 1).empty());
}

TEST(TimestampLookup, JoinsByTimestampInAnyOrder) {
    const IndicatorPoints rising_line{{10, 1}, {20, 2}, {30, 3}};
    const TimestampLookup a(rising_line);
    EXPECT_EQ(a.find(30), 3.0);
    EXPECT_EQ(a.find(10), 1.0);  // backwards after a later lookup
    // A time between two points finds nothing, rather than the nearer point.
    EXPECT_EQ(a.find(15), std::nullopt);
    EXPECT_EQ(a.find(40), std::nullopt);
    EXPECT_EQ(a.find(20), 2.0);

    // A later point with the same timestamp replaces the earlier one.
    const IndicatorPoints repeated{{10, 1}, {20, 2}, {10, 5}};
    const TimestampLookup b(repeated);
    EXPECT_EQ(b.find(10), 5.0);
    EXPECT_EQ(b.find(20), 2.0);
}

}  // namespace
}  // namespace orvane::klinechart
