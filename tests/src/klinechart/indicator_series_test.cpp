/*
 * Checks which named lines an indicator instance yields, what goes into its cache key, and how the
 * cache shares, replaces and drops computed lists. The direct computation serves as the reference:
 * a cached list must equal what it gives for the same indicator and candles. Comparing pointers
 * shows whether two callers share a list, while comparing values shows whether its lines are
 * right. The number passed first to the cache is the version of the candles, and the tests raise
 * it whenever they change one, since a known version may be answered without a new computation.
 */
#include "src/klinechart/indicator_series.hpp"

#include "candle_fixture.hpp"

#include <gtest/gtest.h>

namespace orvane::klinechart {
namespace {

using namespace testing;
using K = IndicatorKindId;

std::vector<std::string> names(const IndicatorSeriesList& list) {
    std::vector<std::string> out;
    for (const auto& s : list) out.push_back(s.name);
    return out;
}

using Names = std::vector<std::string>;

TEST(ComputeIndicator, LinesPerKind) {
    const auto candles = rising(60);
    struct Case {
        IndicatorKind kind;
        Names names;
        bool on_price_pane;
    };
    // The periods in the names are the defaults that make sets. The order of the names matters,
    // since the position also decides the colour slot and which MACD line is the histogram.
    const Case cases[] = {
        {K::Vol, {"VOL"}, false},
        {K::Ma, {"MA 20"}, true},
        {K::Sma, {"MA 20"}, true},
        {K::Ema, {"EMA 20"}, true},
        {K::Boll, {"BOLL", "UB", "LB"}, true},
        {K::Sar, {"SAR"}, true},
        {K::Bbi, {"BBI"}, true},
        {K::Avp, {"AVP"}, true},
        {K::Macd, {"DIF", "DEA", "MACD"}, false},
        {K::Kdj, {"K", "D", "J"}, false},
        {K::Rsi, {"RSI 14"}, false},
        {K::Wr, {"WR 14"}, false},
        {K::Cci, {"CCI 20"}, false},
        {K::Roc, {"ROC 12"}, false},
        {K::Mtm, {"MTM 12"}, false},
        {K::Trx, {"TRIX 12"}, false},
        {K::Bias, {"BIAS 6"}, false},
        {K::Obv, {"OBV"}, false},
        {K::Pvt, {"PVT"}, false},
        {K::Psy, {"PSY 12"}, false},
    };
    for (const Case& c : cases) {
        const auto indicator = IndicatorInstance::make("x", c.kind);
        const auto lines = compute_indicator(indicator, candles);
        EXPECT_EQ(names(lines), c.names) << c.kind.code();
        for (std::size_t i = 0; i < lines.size(); ++i) {
            EXPECT_EQ(lines[i].on_price_pane, c.on_price_pane) << c.kind.code();
            EXPECT_FALSE(lines[i].points.empty()) << c.kind.code();
            // The slot is the line's position, except that EMA's only line takes slot 1, which
            // keeps it apart from MA's slot 0.
            EXPECT_EQ(lines[i].color_slot, c.kind.id == K::Ema ? 1u : i) << c.kind.code();
            EXPECT_EQ(lines[i].histogram, c.kind.id == K::Vol || (c.kind.id == K::Macd && i == 2));
        }
        // No candles means no lines at all, unlike too few candles, which still give the named
        // lines without points.
        EXPECT_TRUE(compute_indicator(indicator, {}).empty()) << c.kind.code();
    }
    EXPECT_TRUE(compute_indicator(IndicatorInstance::make("x", IndicatorKind::other("v")), candles).empty());
}

TEST(ComputeIndicator, PeriodNamesAndEmptyLines) {
    auto rsi = IndicatorInstance::make("x", K::Rsi);
    // The fraction is cut off, not rounded: 14.7 counts as 14.
    rsi.params["period"] = 14.7;
    EXPECT_EQ(compute_indicator(rsi, rising(30))[0].name, "RSI 14");

    auto boll = IndicatorInstance::make("x", K::Boll);
    boll.params["period"] = 100;
    const auto lines = compute_indicator(boll, rising(30));
    EXPECT_EQ(names(lines), (Names{"BOLL", "UB", "LB"}));
    for (const auto& line : lines) EXPECT_TRUE(line.points.empty());

    // With one candle only the running kinds have a point.
    const auto single = rising(1);
    for (std::size_t id = 0; id < kFixedIndicatorKindCount; ++id) {
        const auto kind = static_cast<K>(id);
        const auto one = compute_indicator(IndicatorInstance::make("x", kind), single);
        // These kinds need no earlier candles. A new kind that gives a point at its first candle
        // has to be added here, because the loop visits every fixed kind.
        const bool running = kind == K::Vol || kind == K::Obv || kind == K::Pvt || kind == K::Avp || kind == K::Sar;
        EXPECT_EQ(one[0].points.size(), running ? 1u : 0u) << IndicatorKind(kind).code();
    }

    // Counts far beyond the candles (saturated at the largest) leave the counted kinds without
    // points rather than overflowing a warm-up.
    for (std::size_t id = 0; id < kFixedIndicatorKindCount; ++id) {
        auto indicator = IndicatorInstance::make("x", static_cast<K>(id));
        bool counted = false;
        for (auto& [name, value] : indicator.params) {
            // Only parameters that count candles are raised; steps and deviations keep their
            // defaults, and kinds without a count are skipped below.
            if (name == "period" || name == "short" || name == "long" || name == "signal") {
                value = 1e30;
                counted = true;
            }
        }
        if (!counted) continue;
        for (const auto& line : compute_indicator(indicator, rising(30))) {
            EXPECT_TRUE(line.points.empty()) << indicator.kind.code();
        }
    }
}

TEST(IndicatorCacheKey, WhatEntersTheKey) {
    // Two instances that differ only in id, style, pane or visibility share a key, because none of
    // these changes the computed values. The candle version, the kind and the parameters do enter
    // it.
    auto a = IndicatorInstance::make("ma-1", K::Ma);
    auto b = IndicatorInstance::make("ma-2", K::Ma);
    b.style.color = "#FFFFFF";
    b.style.width = 3;
    b.pane = "subpane";
    b.visible = false;
    EXPECT_EQ(indicator_cache_key(7, a), indicator_cache_key(7, b));
    EXPECT_NE(indicator_cache_key(7, a), indicator_cache_key(8, a));

    auto sma = IndicatorInstance::make("sma-1", K::Sma);
    EXPECT_NE(indicator_cache_key(7, a), indicator_cache_key(7, sma));

    auto half = a;
    // The key takes the parameter as stored, so 20.5 and 20 are kept apart even though both
    // compute with a period of 20. A parameter that no formula reads changes the key as well.
    half.params["period"] = 20.5;
    EXPECT_NE(indicator_cache_key(7, a), indicator_cache_key(7, half));
    auto extra = a;
    extra.params["unused"] = 1;
    EXPECT_NE(indicator_cache_key(7, a), indicator_cache_key(7, extra));
    EXPECT_NE(indicator_cache_key(7, IndicatorInstance::make("o", IndicatorKind::other("a"))),
              indicator_cache_key(7, IndicatorInstance::make("o", IndicatorKind::other("b"))));
}

TEST(SipHasher13, MatchesReferenceVectorsAcrossSplitWrites) {
    // Reference values of SipHash-1-3 with zero keys.
    SipHasher13 abc;
    abc.write("abc");
    EXPECT_EQ(abc.finish(), 13851880170939887858ULL);

    std::vector<std::uint8_t> bytes(20);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i);
    SipHasher13 whole;
    whole.write(bytes);
    EXPECT_EQ(whole.finish(), 7178233520606413056ULL);
    // The pieces are 3, 9 and 8 bytes long, so the second crosses the 8-byte word boundary at byte
    // 8 and the third the one at byte 16. The hasher has to carry an unfinished word from one
    // write to the next to reach the same result.
    SipHasher13 pieces;
    pieces.write(std::span(bytes).subspan(0, 3));
    pieces.write(std::span(bytes).subspan(3, 9));
    pieces.write(std::span(bytes).subspan(12));
    EXPECT_EQ(pieces.finish(), whole.finish());
}

TEST(IndicatorCache, SharesHitsAndEmptiesWhenFull) {
    const auto candles = rising(40);
    IndicatorCache cache;
    auto a = IndicatorInstance::make("ma-1", K::Ma);
    auto b = IndicatorInstance::make("ma-2", K::Ma);
    b.style.color = "#000000";
    const auto first = cache.get_or_compute(1, a, candles);
    EXPECT_EQ(cache.get_or_compute(1, b, candles).get(), first.get());
    EXPECT_EQ(cache.size(), 1u);

    auto ma = IndicatorInstance::make("x", K::Ma);
    auto sma = IndicatorInstance::make("y", K::Sma);
    // MA and SMA with the same period give equal lines, name included, yet each kind has its own
    // entry.
    ma.params["period"] = sma.params["period"] = 14;
    const auto ma_lines = cache.get_or_compute(1, ma, candles);
    const auto sma_lines = cache.get_or_compute(1, sma, candles);
    EXPECT_NE(ma_lines.get(), sma_lines.get());
    EXPECT_EQ(*ma_lines, *sma_lines);
    EXPECT_EQ((*ma_lines)[0].name, "MA 14");

    auto fractional = ma;
    fractional.params["period"] = 14.5;
    const auto fractional_lines = cache.get_or_compute(1, fractional, candles);
    EXPECT_NE(fractional_lines.get(), ma_lines.get());
    EXPECT_EQ(*fractional_lines, *ma_lines);

    // Distinct parameters, since a new version of the same indicator takes over its entry.
    IndicatorCache full;
    for (int period = 1; period <= 129; ++period) {
        auto distinct = a;
        distinct.params["period"] = period;
        full.get_or_compute(1, distinct, candles);
    }
    EXPECT_EQ(full.size(), 129u);
    // The cache holds 129 lists. Asking for one more, here period 20 under another version,
    // empties it first, so only the new list is left. Periods above 40 have no points over these
    // candles but take an entry all the same.
    full.get_or_compute(1000, a, candles);
    EXPECT_EQ(full.size(), 1u);
    EXPECT_EQ(first->size(), 1u);  // a held list outlives its entry
}

// An older candle corrected: the lines are computed again in full, into the memory of the lines
// they replace when the cache held those alone, and never into a list someone still holds.
TEST(IndicatorCache, ARecomputationReusesTheMemoryOfTheLinesItReplaces) {
    auto candles = rising(300);
    for (const K kind : {K::Ma, K::Macd, K::Wr}) {
        const auto indicator = IndicatorInstance::make("x", kind);
        IndicatorCache cache;
        // The returned shared pointer is gone at the end of this statement, which leaves the cache
        // as the only owner and so free to write into this memory. Keeping the pointer in a
        // variable would make the address check below fail.
        const IndicatorPoint* old_points = (*cache.get_or_compute(1, indicator, candles))[0].points.data();
        candles[3].close += 1.0;
        const auto second = cache.get_or_compute(2, indicator, candles);
        EXPECT_EQ((*second)[0].points.data(), old_points) << indicator.kind.code();
        EXPECT_EQ(*second, compute_indicator(indicator, candles)) << indicator.kind.code();
        EXPECT_EQ(cache.size(), 1u);

        // Copies the lines themselves, while second goes on holding the shared list. The third
        // computation therefore has to use other memory, and second must still equal this copy
        // afterwards.
        const auto held = *second;  // NOLINT(performance-unnecessary-copy-initialization): a snapshot
        candles[4].close += 1.0;
        const auto third = cache.get_or_compute(3, indicator, candles);
        EXPECT_NE((*third)[0].points.data(), (*second)[0].points.data()) << indicator.kind.code();
        EXPECT_EQ(*second, held) << indicator.kind.code();
        EXPECT_EQ(*third, compute_indicator(indicator, candles)) << indicator.kind.code();
    }
}

}  // namespace
}  // namespace orvane::klinechart
