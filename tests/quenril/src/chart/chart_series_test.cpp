/*
 * Checks the series a chart draws from and the time arithmetic around it. Bars and timestamps are
 * joined into one series of equal length with a typical interval; positions along the axis, also
 * outside the list, are turned into times; and bars narrower than a pixel are merged into columns.
 * Expected calendar times come from the date library, so month steps are compared with real dates.
 */
#include "quenril/src/chart/chart_series.hpp"

#include <date/date.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace quenril {
namespace {

std::int64_t utc_ms(date::year_month_day day, int hour = 0) {
    // The day count is multiplied by a 64-bit constant, so the seconds do not overflow. Noon on 2
    // January 1970 gives (86400 + 43200) * 1000 = 129600000.
    return (date::sys_days{day}.time_since_epoch().count() * 86400LL + hour * 3600LL) * 1000;
}

SharedTimestamps times(std::vector<std::int64_t> values) {
    return std::make_shared<const std::vector<std::int64_t>>(std::move(values));
}

// The bars hold default values; the tests that use them look at counts, identity and intervals,
// not at prices.
SharedBars bar_list(std::size_t n) { return std::make_shared<const std::vector<ChartBar>>(n); }

TEST(ChartSeries, CutsToTheShorterListAndSharesEqualOnes) {
    const auto series = ChartSeries::make(bar_list(5), times({0, 1, 2, 3, 4, 5}), 9);
    EXPECT_EQ(series.bars->size(), 5u);
    EXPECT_EQ(series.timestamps->size(), 5u);
    EXPECT_EQ(series.version, 9u);

    const auto bars = bar_list(2);
    const auto stamps = times({0, 60000});
    const auto shared = ChartSeries::make(bars, stamps, 1);
    // Comparing the raw pointers shows that lists of equal length are shared as they are, without
    // a copy.
    EXPECT_EQ(shared.bars.get(), bars.get());
    EXPECT_EQ(shared.timestamps.get(), stamps.get());
}

TEST(ChartSeries, IntervalIsTheMedianPositiveStep) {
    struct Case {
        std::vector<std::int64_t> stamps;
        std::int64_t interval;
    };
    // Only steps above zero count. The second list has steps 60000, 0 and 240000, so the median is
    // taken from 60000 and 240000. A single stamp, or steps of -100 and 0, leave nothing to choose
    // from and give 60000.
    const Case cases[] = {
        {{0, 60000, 120000, 180000}, 60000},
        {{0, 60000, 60000, 300000}, 240000},  // upper middle of an even count
        {{5000}, 60000},
        {{300, 200, 200}, 60000},
        {{std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max()},
         std::numeric_limits<std::int64_t>::max()},
    };
    for (const Case& c : cases) {
        const auto series = ChartSeries::make(bar_list(c.stamps.size()), times(c.stamps), 0);
        EXPECT_EQ(series.interval_ms, c.interval);
    }
}

TEST(ChartTimeAxis, TimeframeIntervals) {
    EXPECT_EQ(timeframe_interval_ms("1s"), 1000);
    EXPECT_EQ(timeframe_interval_ms("4h"), 14400000);
    EXPECT_EQ(timeframe_interval_ms("1w"), 604800000);
    // A month has no fixed length, so it has no interval. Case matters as well: 1M is not 1m, and
    // 1H is not accepted for 1h.
    EXPECT_EQ(timeframe_interval_ms("1M"), std::nullopt);
    EXPECT_EQ(timeframe_interval_ms("1H"), std::nullopt);
    EXPECT_EQ(timeframe_interval_ms("7m"), std::nullopt);
}

TEST(ChartTimeAxis, BarPositionToTimestamp) {
    using namespace date;
    const std::int64_t t = 1'700'000'000'000;
    // The bars are 15 minutes apart and the last index is 2. Position 4 is therefore two steps
    // past the end, and the step comes from the timeframe or, if that is unknown, from the
    // fallback.
    const std::vector<std::int64_t> list{t, t + 900000, t + 1800000};
    // The 31st forces the day to be cut to the length of the target month, and the hour of 12
    // shows that the time of day is kept.
    const auto jan31 = utc_ms(2023_y / January / 31, 12);
    const auto leap_jan31 = utc_ms(2024_y / January / 31, 12);
    const auto mar31 = utc_ms(2023_y / March / 31, 12);
    constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
    struct Case {
        const char* name;
        std::vector<std::int64_t> stamps;
        double position;
        const char* timeframe;
        std::int64_t fallback;
        std::optional<std::int64_t> expected;
    };
    const Case cases[] = {
        {"empty", {}, 0, "1m", 0, std::nullopt},
        {"not finite", list, std::nan(""), "1m", 0, std::nullopt},
        {"inside, rounded", list, 1.4, "15m", 0, t + 900000},
        {"half rounds away from zero", list, 1.5, "15m", 0, t + 1800000},
        {"before the first", list, -2, "15m", 0, t - 1800000},
        {"after the last", list, 4, "15m", 0, t + 1800000 + 1800000},
        {"unknown timeframe, fallback raised to 1", list, 4, "2d", 0, t + 1800000 + 2},
        {"unknown timeframe with fallback", list, 3, "7m", 60000, t + 1800000 + 60000},
        {"month past the end", {jan31}, 1, "1M", 0, utc_ms(2023_y / February / 28, 12)},
        {"month past the end, leap year", {leap_jan31}, 1, "1M", 0, utc_ms(2024_y / February / 29, 12)},
        {"months before the first", {mar31}, -1, "1M", 0, utc_ms(2023_y / February / 28, 12)},
        {"twelve months across the year", {mar31}, -12, "1M", 0, utc_ms(2022_y / March / 31, 12)},
        {"month count beyond 32 bits", {mar31}, 1e12, "1M", 0, std::nullopt},
        {"months off the calendar", {mar31}, 1e6, "1M", 0, std::nullopt},
        {"saturates", list, 1e30, "1m", 0, kMax},
        {"most negative index", list, -1e30, "1m", 0, std::nullopt},
    };
    for (const Case& c : cases) {
        // Far positions end in different ways. With a fixed interval, 1e30 stops at the largest
        // 64-bit value while -1e30 gives no time. A million months is over 83000 years, more than
        // the date library's year can hold, and gives none either.
        EXPECT_EQ(bar_index_to_timestamp(c.stamps, c.position, c.timeframe, c.fallback), c.expected) << c.name;
    }
}

}  // namespace
}  // namespace quenril

namespace quenril {
namespace {

TEST(ChartSeries, AggregatesNarrowBarsIntoPixelColumns) {
    std::vector<ChartBar> bars;
    for (int i = 0; i < 5000; ++i) {
        const double base = 100.0 + (i % 97);
        // The periods 97, 13 and 7 keep the extremes moving about, so a column's high and low
        // often come from a bar in its middle and cannot be taken from its first or last bar
        // alone.
        bars.push_back({base, base + 2.0 + (i % 13), base - 1.0 - (i % 7), base + 0.5, 1.0});
    }
    // 5000 bars on 600 px put eight or nine bars on each pixel.
    const auto columns = ChartSeries::aggregate_columns(bars, 0, bars.size(), {0.0, 5000.0}, {10, 0, 600, 300});
    ASSERT_LE(columns.size(), 600u);
    ASSERT_FALSE(columns.empty());
    std::size_t next = 0;
    for (const BarColumn& c : columns) {
        EXPECT_EQ(c.first_index, next);  // every bar lands in exactly one column, in order
        double high = -1e300, low = 1e300, volume = 0.0;
        for (std::size_t i = c.first_index; i <= c.last_index; ++i) {
            high = std::max(high, bars[i].high);
            low = std::min(low, bars[i].low);
            volume += bars[i].volume;
        }
        // Exact comparison is fine here: high and low are copied from a bar, and the volumes are
        // sums of 1.0, which a double holds exactly.
        EXPECT_EQ(c.high, high);
        EXPECT_EQ(c.low, low);
        EXPECT_EQ(c.open, bars[c.first_index].open);
        EXPECT_EQ(c.close, bars[c.last_index].close);
        EXPECT_EQ(c.volume, volume);
        next = c.last_index + 1;
    }
    // Together with the check on first_index this shows that no bar is lost at the end.
    EXPECT_EQ(next, bars.size());
    // The first column is centred on the plot's first pixel, 10 + 0.5.
    EXPECT_FLOAT_EQ(columns.front().x, 10.5f);
}

TEST(ChartSeries, AggregationSkipsBadBarsAndEmptyInput) {
    // A bar with a NaN price is left out whole, while a negative or NaN volume only counts as 0
    // and the bar stays. On 3 px each bar has its own column, so two columns remain.
    const std::vector<ChartBar> bars{{1, 2, 0, 1, -5}, {std::nan(""), 2, 0, 1, 1}, {1, 3, 0, 2, std::nan("")}};
    // The end index of 10 lies past the three bars and is cut to the list.
    const auto columns = ChartSeries::aggregate_columns(bars, 0, 10, {0.0, 3.0}, {0, 0, 3, 10});
    ASSERT_EQ(columns.size(), 2u);
    EXPECT_EQ(columns[0].volume, 0.0);
    EXPECT_EQ(columns[1].first_index, 2u);
    EXPECT_EQ(columns[1].volume, 0.0);
    // Nothing can be drawn from an empty index range, a visible range without width or a plot
    // without height, and each gives an empty list.
    EXPECT_TRUE(ChartSeries::aggregate_columns(bars, 2, 2, {0.0, 3.0}, {0, 0, 3, 10}).empty());
    EXPECT_TRUE(ChartSeries::aggregate_columns(bars, 0, 3, {0.0, 0.0}, {0, 0, 3, 10}).empty());
    EXPECT_TRUE(ChartSeries::aggregate_columns(bars, 0, 3, {0.0, 3.0}, {0, 0, 3, 0}).empty());
}

}  // namespace
}  // namespace quenril
