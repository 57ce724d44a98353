// The cost of a log record the filter drops, compared with a bare atomic load (what a record
// could cost at the very least): a disabled debug line must stay a cheap lookup.
#include "platform/log/log.hpp"

#include <benchmark/benchmark.h>

#include <atomic>

namespace {

void BM_DisabledDebugRecord(benchmark::State& state) {
    int value = 42;
    for (auto _ : state) {
        platform::log::debug("orvane::components::chart::canvas", "canvas: frame {}", value);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_DisabledDebugRecord);

void BM_AtomicLoadBaseline(benchmark::State& state) {
    std::atomic<int> flag{0};
    for (auto _ : state) benchmark::DoNotOptimize(flag.load(std::memory_order_acquire));
}
BENCHMARK(BM_AtomicLoadBaseline);

void BM_FilterWithManyDirectives(benchmark::State& state) {
    auto filter = platform::log::Filter::parse(
                      "orvane=info,orvane::data=debug,orvane::components=warn,quenril=error,"
                      "orvane::data::update_checker=trace")
                      .value();
    for (auto _ : state) {
        benchmark::DoNotOptimize(filter.enabled("orvane::components::chart::canvas", platform::log::Level::debug));
    }
}
BENCHMARK(BM_FilterWithManyDirectives);

}  // namespace
