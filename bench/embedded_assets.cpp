// Asset lookups by path, compared with a hash map over the same table: the sorted table's
// binary search should stay in the same range while costing no start-up work and no memory.
#include "src/embedded_assets.hpp"
#include "asset_table.hpp"

#include <benchmark/benchmark.h>

#include <string_view>
#include <unordered_map>

namespace {

constexpr std::string_view kPaths[] = {"JetBrainsMono/JetBrainsMonoNerdFont-Regular.ttf", "icons/bell.svg",
                                       "icons/window-close.svg", "app-icon-256.png", "icons/missing.svg"};

void BM_EmbeddedAssetsGet(benchmark::State& state) {
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(orvane::EmbeddedAssets::get(kPaths[i++ % std::size(kPaths)]));
    }
}
BENCHMARK(BM_EmbeddedAssetsGet);

void BM_EmbeddedAssetsGetWithBackslashes(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(orvane::EmbeddedAssets::get("icons\\chevron-down.svg"));
}
BENCHMARK(BM_EmbeddedAssetsGetWithBackslashes);

void BM_HashMapGet(benchmark::State& state) {
    std::unordered_map<std::string_view, const orvane::assets::RawAsset*> map;
    for (const auto& entry : orvane::assets::raw_asset_table()) map.emplace(entry.path_view(), &entry);
    std::size_t i = 0;
    for (auto _ : state) {
        auto it = map.find(kPaths[i++ % std::size(kPaths)]);
        benchmark::DoNotOptimize(it);
    }
}
BENCHMARK(BM_HashMapGet);

void BM_EmbeddedAssetsListIcons(benchmark::State& state) {
    orvane::EmbeddedAssets assets;
    for (auto _ : state) benchmark::DoNotOptimize(assets.list("icons/"));
}
BENCHMARK(BM_EmbeddedAssetsListIcons);

}  // namespace
