#include "src/klinechart/indicator_series.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace orvane::klinechart {
namespace {

using K = IndicatorKindId;

// Prices on a coarse grid half the time, so equal closes, flat windows and zero ranges occur.
struct RandomCandles {
    std::mt19937_64 rng;
    bool coarse = false;
    double price = 100.0;

    double draw() {
        std::normal_distribution<double> step(0.0, 2.0);
        price = std::max(1.0, price + step(rng));
        return coarse ? std::round(price / 4.0) * 4.0 : price;
    }
    OhlcvCandle candle(std::int64_t timestamp) {
        const double open = draw();
        const double close = draw();
        const double spread = std::uniform_real_distribution<double>(0.0, coarse ? 0.0 : 3.0)(rng);
        const double volume =
            std::uniform_int_distribution<int>(0, 4)(rng) == 0 ? 0.0 : std::uniform_real_distribution<double>(1.0, 50.0)(rng);
        return {timestamp, open, std::max(open, close) + spread, std::min(open, close) - spread, close, volume};
    }
};

void randomise_params(IndicatorInstance& indicator, std::mt19937_64& rng) {
    for (auto& [name, value] : indicator.params) {
        if (name == "deviations") {
            value = std::uniform_real_distribution<double>(0.5, 3.0)(rng);
        } else if (name == "step") {
            value = std::uniform_real_distribution<double>(0.01, 0.1)(rng);
        } else if (name == "max_step") {
            value = std::uniform_real_distribution<double>(0.1, 0.4)(rng);
        } else {
            value = static_cast<double>(std::uniform_int_distribution<int>(1, 30)(rng));
        }
    }
}

// Every kind, random parameters and series; the cache sees a live chart's edits (the last candle
// changed, one to three appended with or without the last changed first, now and then an older
// candle corrected or the same version asked again) and must answer exactly what a full
// computation over the same candles gives: the tail rules keep the full routines' order of
// operations, so equality is bit for bit. Both ways of knowing what changed are run: reading the
// candles, and a history that a corrected older candle starts anew, as the candle feed keeps it.
TEST(IndicatorTail, TailUpdatesEqualTheFullComputation) {
    for (const bool with_history : {false, true}) {
        std::mt19937_64 rng(7);
        for (int round = 0; round < 400; ++round) {
            const auto kind = static_cast<K>(round % kFixedIndicatorKindCount);
            auto indicator = IndicatorInstance::make("x", kind);
            randomise_params(indicator, rng);
            RandomCandles source{std::mt19937_64(rng()), round % 3 == 0};
            std::vector<OhlcvCandle> candles;
            const auto length = std::uniform_int_distribution<std::size_t>(1, 70)(rng);
            for (std::size_t i = 0; i < length; ++i) candles.push_back(source.candle((i + 1) * 60000));

            IndicatorCache cache;
            CandleVersion version{1, with_history ? 1u : 0u};
            SharedIndicatorSeries held;
            IndicatorSeriesList held_copy;
            for (int step = 0; step < 40; ++step) {
                const int edit = std::uniform_int_distribution<int>(0, 9)(rng);
                if (edit < 5) {
                    candles.back() = source.candle(candles.back().timestamp);
                } else if (edit < 8) {
                    if (rng() % 2 == 0) candles.back() = source.candle(candles.back().timestamp);
                    const auto appended = std::uniform_int_distribution<int>(1, 3)(rng);
                    for (int k = 0; k < appended; ++k) {
                        candles.push_back(source.candle(candles.back().timestamp + 60000));
                    }
                } else if (edit == 8) {
                    const auto at = std::uniform_int_distribution<std::size_t>(0, candles.size() - 1)(rng);
                    candles[at].close += 1.0;
                    if (with_history) ++version.history;
                }
                if (edit != 9) ++version.data;
                const auto lines = cache.get_or_compute(version, indicator, candles);
                ASSERT_EQ(*lines, compute_indicator(indicator, candles))
                    << indicator.kind.code() << (with_history ? " with a history" : "") << " round " << round << " step " << step;
                if (held) {
                    EXPECT_EQ(*held, held_copy) << "a list held outside the cache changed";
                }
                if (step % 7 == 0) {
                    held = lines;
                    held_copy = *lines;
                }
            }
        }
    }
}

// An older candle corrected in any field a kind reads, the length unchanged and the last candle
// moving as well, is noticed: the lines are those of a full computation, not an updated tail.
TEST(IndicatorTail, AnOlderCandleCorrectedInAnyFieldIsNoticed) {
    struct Case {
        const char* field;
        K kind;
        void (*edit)(OhlcvCandle&);
    };
    const Case cases[] = {
        {"timestamp", K::Ma, [](OhlcvCandle& c) { c.timestamp += 1; }}, {"high", K::Wr, [](OhlcvCandle& c) { c.high += 50.0; }},
        {"low", K::Sar, [](OhlcvCandle& c) { c.low -= 50.0; }},         {"close", K::Ema, [](OhlcvCandle& c) { c.close += 1.0; }},
        {"volume", K::Obv, [](OhlcvCandle& c) { c.volume += 7.0; }},
    };
    for (const Case& c : cases) {
        RandomCandles source{std::mt19937_64(5)};
        std::vector<OhlcvCandle> candles;
        for (std::int64_t i = 0; i < 40; ++i) candles.push_back(source.candle((i + 1) * 60000));
        const auto indicator = IndicatorInstance::make("x", c.kind);
        IndicatorCache cache;
        cache.get_or_compute(1, indicator, candles);
        c.edit(candles[5]);
        candles.back().close += 2.0;
        EXPECT_EQ(*cache.get_or_compute(2, indicator, candles), compute_indicator(indicator, candles)) << c.field;
    }
}

// Timestamps that repeat keep the full computation's reading of them.
TEST(IndicatorTail, RepeatedTimestampsComputeInFull) {
    RandomCandles source{std::mt19937_64(3)};
    std::vector<OhlcvCandle> candles;
    for (std::size_t i = 0; i < 40; ++i) candles.push_back(source.candle(static_cast<std::int64_t>(i / 2)));
    for (std::size_t id = 0; id < kFixedIndicatorKindCount; ++id) {
        const auto indicator = IndicatorInstance::make("x", static_cast<K>(id));
        IndicatorCache cache;
        cache.get_or_compute(1, indicator, candles);
        auto edited = candles;
        edited.back().close += 3.0;
        EXPECT_EQ(*cache.get_or_compute(2, indicator, edited), compute_indicator(indicator, edited)) << indicator.kind.code();
        edited.push_back(source.candle(edited.back().timestamp));
        EXPECT_EQ(*cache.get_or_compute(3, indicator, edited), compute_indicator(indicator, edited)) << indicator.kind.code();
    }
    // Rising but for the last candle, which shares the time of the one before and then moves on
    // to a time of its own: the list rises again, and no point of the old last candle may stay.
    std::vector<OhlcvCandle> rising;
    for (std::size_t i = 0; i < 40; ++i) rising.push_back(source.candle(static_cast<std::int64_t>(i + 1) * 60000));
    rising.back().timestamp = rising[rising.size() - 2].timestamp;
    for (std::size_t id = 0; id < kFixedIndicatorKindCount; ++id) {
        const auto indicator = IndicatorInstance::make("x", static_cast<K>(id));
        IndicatorCache cache;
        auto edited = rising;
        cache.get_or_compute(1, indicator, edited);
        edited.back().timestamp += 60000;
        EXPECT_EQ(*cache.get_or_compute(2, indicator, edited), compute_indicator(indicator, edited))
            << indicator.kind.code() << " once the last candle moved on";
    }
}

// Under a history the older candles are taken as they were, but the candle before the last one
// computed over, where the kept running values stand, is still compared.
TEST(IndicatorTail, UnderAHistoryTheCandleBeforeTheLastIsChecked) {
    RandomCandles source{std::mt19937_64(9)};
    std::vector<OhlcvCandle> candles;
    for (std::int64_t i = 0; i < 40; ++i) candles.push_back(source.candle((i + 1) * 60000));
    for (const K kind : {K::Ma, K::Sar, K::Ema, K::Trx}) {
        const auto indicator = IndicatorInstance::make("x", kind);
        IndicatorCache cache;
        auto edited = candles;
        cache.get_or_compute(CandleVersion{1, 5}, indicator, edited);
        edited[edited.size() - 2].close += 1.0;
        edited.push_back(source.candle(edited.back().timestamp + 60000));
        EXPECT_EQ(*cache.get_or_compute(CandleVersion{2, 5}, indicator, edited), compute_indicator(indicator, edited))
            << indicator.kind.code();
    }
}

}  // namespace
}  // namespace orvane::klinechart
