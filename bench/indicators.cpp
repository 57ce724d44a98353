// Indicator computation cost. Compared with itself across sizes: the cost per candle of every
// kind should stay flat from 10 000 to 100 000 candles (items per second roughly equal); a cache
// miss after an older candle changed costs one full computation of every indicator, one after
// the last candle changed or candles were appended costs each indicator's tail (and, when the
// caller gives no candle history, a pass over the candles: their fingerprint), while a hit costs
// a hash and a lookup.
#include "src/klinechart/indicator_series.hpp"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <span>
#include <string>
#include <vector>

namespace {

using namespace orvane::klinechart;

std::vector<OhlcvCandle> random_walk(std::size_t count) {
    std::mt19937_64 rng(42);
    std::normal_distribution<double> step(0.0, 1.0);
    std::uniform_real_distribution<double> volume(1.0, 100.0);
    std::vector<OhlcvCandle> candles;
    candles.reserve(count);
    double price = 20000.0;
    for (std::size_t i = 0; i < count; ++i) {
        const double open = price;
        price = std::max(1.0, price + step(rng) * 20.0);
        const double high = std::max(open, price) + std::abs(step(rng)) * 5.0;
        const double low = std::min(open, price) - std::abs(step(rng)) * 5.0;
        candles.push_back({static_cast<std::int64_t>(i + 1) * 60000, open, high, low, price, volume(rng)});
    }
    return candles;
}

std::vector<IndicatorInstance> every_indicator() {
    std::vector<IndicatorInstance> out;
    for (std::size_t id = 0; id < kFixedIndicatorKindCount; ++id) {
        out.push_back(IndicatorInstance::make("x", static_cast<IndicatorKindId>(id)));
    }
    return out;
}

void BM_ComputeKind(benchmark::State& state) {
    const auto candles = random_walk(static_cast<std::size_t>(state.range(1)));
    const auto indicator = IndicatorInstance::make("x", static_cast<IndicatorKindId>(state.range(0)));
    state.SetLabel(indicator.kind.code());
    for (auto _ : state) benchmark::DoNotOptimize(compute_indicator(indicator, candles));
    state.SetItemsProcessed(state.iterations() * state.range(1));
}

void kinds_and_sizes(benchmark::internal::Benchmark* b) {
    for (std::int64_t kind = 0; kind < static_cast<std::int64_t>(kFixedIndicatorKindCount); ++kind) {
        b->Args({kind, 10000});
        b->Args({kind, 100000});
    }
}
BENCHMARK(BM_ComputeKind)->Apply(kinds_and_sizes)->Unit(benchmark::kMicrosecond);

// As BM_ComputeKind at 10 000 candles, but each call over another tenth of a 100 000-candle walk,
// so that no list comes again before nine others: a branch predictor that learns the one list
// BM_ComputeKind repeats (the SAR's reversals) makes its 10 000 figure cheaper than any real
// list's, and this one is what the 100 000 figure compares with.
void BM_ComputeKindUnseen(benchmark::State& state) {
    constexpr std::size_t kLists = 10;
    const auto count = static_cast<std::size_t>(state.range(1));
    const auto walk = random_walk(count * kLists);
    const auto indicator = IndicatorInstance::make("x", static_cast<IndicatorKindId>(state.range(0)));
    state.SetLabel(indicator.kind.code());
    std::size_t next = 0;
    for (auto _ : state) {
        const auto candles = std::span(walk).subspan(next * count, count);
        next = (next + 1) % kLists;
        benchmark::DoNotOptimize(compute_indicator(indicator, candles));
    }
    state.SetItemsProcessed(state.iterations() * state.range(1));
}

void kinds_at_ten_thousand(benchmark::internal::Benchmark* b) {
    for (std::int64_t kind = 0; kind < static_cast<std::int64_t>(kFixedIndicatorKindCount); ++kind) {
        b->Args({kind, 10000});
    }
}
BENCHMARK(BM_ComputeKindUnseen)->Apply(kinds_at_ten_thousand)->Unit(benchmark::kMicrosecond);

// The yardstick for the kinds that do little a candle (VOL, EMA, ROC, PVT, ...): one point a
// candle copied out, nothing computed. Past the core's own cache (10 000 candles fit in it,
// 100 000 do not) its cost per candle grows with the memory's, and theirs can grow no less.
void BM_CopyPointPerCandle(benchmark::State& state) {
    const auto candles = random_walk(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        IndicatorPoints out;
        out.reserve(candles.size());
        for (const OhlcvCandle& c : candles) out.push_back({c.timestamp, c.volume});
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_CopyPointPerCandle)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

void BM_ComputeEveryIndicator(benchmark::State& state) {
    const auto candles = random_walk(static_cast<std::size_t>(state.range(0)));
    const auto indicators = every_indicator();
    for (auto _ : state) {
        for (const auto& indicator : indicators) benchmark::DoNotOptimize(compute_indicator(indicator, candles));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ComputeEveryIndicator)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// An older candle changed: the feed's revision moves, and every indicator is computed in full.
void BM_CacheMissAfterOlderCandle(benchmark::State& state) {
    auto candles = random_walk(static_cast<std::size_t>(state.range(0)));
    const auto indicators = every_indicator();
    IndicatorCache cache;
    std::uint64_t version = 0;
    for (auto _ : state) {
        candles.front().close += 0.5;
        ++version;
        for (const auto& indicator : indicators) {
            benchmark::DoNotOptimize(cache.get_or_compute(version, indicator, candles));
        }
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_CacheMissAfterOlderCandle)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// Computes `indicators` over `count` candles, then each iteration changes the last candle (or
// appends `appended` candles) and brings every indicator's lines up to date through the cache,
// under one candle history as the chart gives it, or with none (the cache reads the candles).
void tails_after_one_candle(benchmark::State& state, std::size_t count, std::size_t appended, bool history,
                            const std::vector<IndicatorInstance>& indicators) {
    auto candles = random_walk(count);
    IndicatorCache cache;
    CandleVersion version{1, history ? 1u : 0u};
    for (const auto& indicator : indicators) cache.get_or_compute(version, indicator, candles);
    for (auto _ : state) {
        if (appended > 0) {
            state.PauseTiming();
            for (std::size_t k = 0; k < appended; ++k) {
                OhlcvCandle next = candles.back();
                next.timestamp += 60000;
                candles.push_back(next);
            }
            state.ResumeTiming();
        } else {
            candles.back().close += 0.5;
        }
        ++version.data;
        for (const auto& indicator : indicators) {
            benchmark::DoNotOptimize(cache.get_or_compute(version, indicator, candles));
        }
    }
}

std::string tail_label(std::size_t appended, bool history) {
    const std::string edit = appended == 0 ? "last changed" : std::to_string(appended) + " appended";
    return edit + (history ? "" : ", no history");
}

// The live chart's case: the last candle changed (or candles were appended) and the cache brings
// every indicator's lines up to date by their tail. Arguments: candles, candles appended (0: the
// last changed), whether a candle history is given.
void BM_TailAfterOneCandle(benchmark::State& state) {
    const auto appended = static_cast<std::size_t>(state.range(1));
    const bool history = state.range(2) != 0;
    state.SetLabel(tail_label(appended, history));
    tails_after_one_candle(state, static_cast<std::size_t>(state.range(0)), appended, history, every_indicator());
}
BENCHMARK(BM_TailAfterOneCandle)
    ->Args({10000, 0, 1})
    ->Args({10000, 1, 1})
    ->Args({10000, 2, 1})
    ->Args({100000, 0, 1})
    ->Args({100000, 1, 1})
    ->Args({10000, 0, 0})
    ->Args({10000, 1, 0})
    ->Args({10000, 2, 0})
    ->Args({100000, 0, 0})
    ->Unit(benchmark::kMicrosecond);

// One kind at a time after the last candle changed or one was appended, under a candle history:
// what each tail rule costs.
void BM_TailKind(benchmark::State& state) {
    const auto indicator = IndicatorInstance::make("x", static_cast<IndicatorKindId>(state.range(0)));
    const auto appended = static_cast<std::size_t>(state.range(1));
    state.SetLabel(std::string(indicator.kind.code()) + " " + tail_label(appended, true));
    tails_after_one_candle(state, static_cast<std::size_t>(state.range(2)), appended, true, {indicator});
}

void kinds_and_edits(benchmark::internal::Benchmark* b) {
    for (std::int64_t kind = 0; kind < static_cast<std::int64_t>(kFixedIndicatorKindCount); ++kind) {
        b->Args({kind, 0, 10000});
        b->Args({kind, 1, 10000});
    }
}
BENCHMARK(BM_TailKind)->Apply(kinds_and_edits)->Unit(benchmark::kMicrosecond);

// The first tail update after a full computation (an older candle corrected, which starts a new
// history): it goes on from the running values the full computation left, so it should cost no
// more than any later update. Only the update is timed.
void BM_FirstTailAfterFullComputation(benchmark::State& state) {
    auto candles = random_walk(static_cast<std::size_t>(state.range(0)));
    const auto indicators = every_indicator();
    IndicatorCache cache;
    CandleVersion version{0, 0};
    for (auto _ : state) {
        state.PauseTiming();
        // Emptied each time, so that the entries of the versions before never fill it.
        cache = IndicatorCache{};
        candles.front().close += 0.5;
        ++version.data;
        ++version.history;
        for (const auto& indicator : indicators) cache.get_or_compute(version, indicator, candles);
        candles.back().close += 0.5;
        ++version.data;
        state.ResumeTiming();
        for (const auto& indicator : indicators) {
            benchmark::DoNotOptimize(cache.get_or_compute(version, indicator, candles));
        }
    }
}
BENCHMARK(BM_FirstTailAfterFullComputation)->Arg(10000)->Unit(benchmark::kMicrosecond);

// An unchanged frame: every indicator hits.
void BM_CacheHit(benchmark::State& state) {
    const auto candles = random_walk(100000);
    const auto indicators = every_indicator();
    IndicatorCache cache;
    for (const auto& indicator : indicators) cache.get_or_compute(1, indicator, candles);
    for (auto _ : state) {
        for (const auto& indicator : indicators) {
            benchmark::DoNotOptimize(cache.get_or_compute(1, indicator, candles));
        }
    }
}
BENCHMARK(BM_CacheHit);

}  // namespace
