/*
 * Covers two steps that feed the chart: turning raw candles into a drawable series, and editing
 * the list of indicators shown with it. The candle tests follow repair and dropping of bad rows,
 * then the split of a snapshot into parallel timestamps and bars under a version number. The
 * indicator tests edit a plain vector in place, where ids come from the list length and later
 * calls find an entry by its kind or its id.
 */
#include "src/chart/chart_candles.hpp"
#include "src/klinechart/indicator_list.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace orvane::chart {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(ChartCandles, SanitizeRepairsAndDrops) {
    const std::vector<OhlcvCandle> candles{
        {1000, 10, 9, 11, 12, 5},            // high below close, low above open
        {2000, 10, 12, 9, 11, std::nan("")},  // volume not finite
        {0, 10, 12, 9, 11, 1},               // no timestamp
        {3000, 10, 12, 9, kInf, 1},          // close not finite
        {4000, 10, 12, 9, 11, -kInf},
    };
    // Rows 1000, 2000 and 4000 survive. Timestamp 0 and a close that is not finite cannot be
    // repaired, so those rows are dropped.
    const auto out = sanitize_chart_candles(candles);
    ASSERT_EQ(out.size(), 3u);
    // High 9 rises to 12, the larger of open 10 and close 12, and low 11 falls to 10, the smaller
    // of the two.
    EXPECT_EQ(out[0], (OhlcvCandle{1000, 10, 12, 10, 12, 5}));
    // A volume that is not finite costs only the volume, which becomes 0; the prices are still
    // worth drawing.
    EXPECT_EQ(out[1].volume, 0.0);
    EXPECT_EQ(out[2].timestamp, 4000);
    EXPECT_EQ(out[2].volume, 0.0);
}

TEST(ChartCandles, SeriesFromSnapshot) {
    const std::vector<OhlcvCandle> candles{{60000, 1, 2, 0.5, 1.5, 10}, {120000, 1.5, 3, 1, 2, 20}};
    const auto series = build_chart_series(candles, 42);
    EXPECT_EQ(series.version, 42u);
    EXPECT_EQ(*series.timestamps, (std::vector<std::int64_t>{60000, 120000}));
    EXPECT_EQ((*series.bars)[1], (quenril::ChartBar{1.5, 3, 1, 2, 20}));

    const auto empty = build_chart_series({}, 7);
    EXPECT_EQ(empty.bar_count(), 0u);
    // With no candles the timestamps pointer must still point to an empty vector, since it is
    // dereferenced without a check.
    EXPECT_EQ(empty.timestamps->size(), 0u);
    EXPECT_EQ(empty.version, 7u);
}

}  // namespace
}  // namespace orvane::chart

namespace orvane::klinechart {
namespace {

std::vector<std::string> ids(const std::vector<IndicatorInstance>& list) {
    std::vector<std::string> out;
    for (const auto& i : list) out.push_back(i.id);
    return out;
}

using Ids = std::vector<std::string>;

TEST(IndicatorList, AddNumbersFromTheListLength) {
    std::vector<IndicatorInstance> list;
    EXPECT_EQ(add_indicator(list, IndicatorKindId::Ma), "ma-1");
    EXPECT_EQ(add_indicator(list, IndicatorKindId::Ema), "ema-2");
    EXPECT_EQ(add_indicator(list, IndicatorKindId::Ma), "ma-3");
    // The id prefix is its own text, not the enumerator's name, and a custom name is put in lower
    // case for it.
    EXPECT_EQ(add_indicator(list, IndicatorKindId::Trx), "trix-4");
    EXPECT_EQ(add_indicator(list, IndicatorKind::other("VWAP")), "vwap-5");

    std::vector<IndicatorInstance> gaps{IndicatorInstance::make("ma-2", IndicatorKindId::Ma),
                                        IndicatorInstance::make("ema-1", IndicatorKindId::Ema)};
    // Two entries give the number 3, although ma-1 is free: holes are not filled.
    EXPECT_EQ(add_indicator(gaps, IndicatorKindId::Ma), "ma-3");
    std::vector<IndicatorInstance> taken{IndicatorInstance::make("ma-1", IndicatorKindId::Ma),
                                         IndicatorInstance::make("ma-3", IndicatorKindId::Ma)};
    // Length plus one is 3, but ma-3 exists, so the number moves on to 4.
    EXPECT_EQ(add_indicator(taken, IndicatorKindId::Ma), "ma-4");
}

TEST(IndicatorList, ToggleFlipsOrAdds) {
    std::vector<IndicatorInstance> list;
    add_indicator(list, IndicatorKindId::Ma);
    toggle_indicator(list, IndicatorKindId::Ma);
    EXPECT_FALSE(list[0].visible);
    toggle_indicator(list, IndicatorKindId::Ma);
    EXPECT_TRUE(list[0].visible);
    toggle_indicator(list, IndicatorKindId::Rsi);
    EXPECT_EQ(ids(list), (Ids{"ma-1", "rsi-2"}));
    toggle_indicator(list, IndicatorKind::other("a"));
    toggle_indicator(list, IndicatorKind::other("b"));
    // Custom kinds are told apart by name, so this second "a" hides a-3 instead of adding an entry
    // or touching b-4.
    toggle_indicator(list, IndicatorKind::other("a"));
    EXPECT_EQ(ids(list), (Ids{"ma-1", "rsi-2", "a-3", "b-4"}));
    EXPECT_FALSE(list[2].visible);
}

TEST(IndicatorList, SetParamsReplacesTheWholeMap) {
    std::vector<IndicatorInstance> list;
    add_indicator(list, IndicatorKindId::Boll);
    const auto before = list[0].params;
    auto rejected = set_indicator_params(list, "boll-1", {{"period", 1}});
    ASSERT_FALSE(rejected);
    EXPECT_EQ(rejected.error(), "Period must be at least 2 for Bollinger Bands");
    // Validation comes before the change, so a refused map leaves the old one in place.
    EXPECT_EQ(list[0].params, before);

    EXPECT_TRUE(set_indicator_params(list, "boll-1", {{"period", 30}}));
    EXPECT_EQ(list[0].params, (IndicatorParams{{"period", 30}}));

    auto missing = set_indicator_params(list, "ma-9", {});
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "Indicator not found");
}

}  // namespace
}  // namespace orvane::klinechart
