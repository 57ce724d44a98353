// The CPU side of a frame on the headless test platform, against the 8.3 ms frame of a 120 Hz
// display. The goal for a full dashboard frame is under 2 ms.
//   BM_Layout5000Nodes    request and compute the layout of 5 000 nodes (50 flex rows of 100)
//   BM_Frame10000Elements render, lay out, prepaint and paint 10 000 elements into a scene
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

#include "platform/ui/test_platform.hpp"
#include "platform/ui/ui.hpp"

namespace {

using namespace platform::ui;

constexpr double kFrameBudgetMs = 1000.0 / 120.0;

// Reports the mean time of one iteration as a share of the 120 Hz frame.
void report_budget(benchmark::State& state, std::chrono::steady_clock::time_point start) {
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() /
                static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["ms_per_frame"] = ms;
    state.counters["share_of_120hz_frame"] = ms / kFrameBudgetMs;
}

void BM_Layout5000Nodes(benchmark::State& state) {
    LayoutEngine engine;
    Style cell;
    cell.flex_grow = 1;
    cell.size.height = px(20);
    cell.min_size.width = px(0);
    cell.padding = Edges<Length>::all(px(2));
    Style row;
    row.display = Display::Flex;
    row.gap = {px(2), px(2)};
    row.padding = Edges<Length>::all(px(4));
    Style column;
    column.display = Display::Flex;
    column.flex_direction = FlexDirection::Column;
    column.size = {full(), full()};
    std::vector<LayoutId> cells(100), rows(50);
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        engine.clear();
        for (auto& r : rows) {
            for (auto& c : cells) c = engine.request_layout(cell, px(16), {});
            r = engine.request_layout(row, px(16), cells);
        }
        LayoutId root = engine.request_layout(column, px(16), rows);
        engine.compute_layout(root, {AvailableSpace::definite(px(1920)), AvailableSpace::definite(px(1080))});
        benchmark::DoNotOptimize(engine.layout_bounds(root));
    }
    state.counters["nodes"] = static_cast<double>(engine.node_count());
    report_budget(state, start);
}
BENCHMARK(BM_Layout5000Nodes)->Unit(benchmark::kMillisecond);

struct Grid {
    AnyElement render(Window&, Context<Grid>&) {
        auto root = div().flex().flex_col().size_full().bg(rgb(0x101010));
        for (int r = 0; r < 100; ++r) {
            auto row = div().flex().flex_row().gap(px(1)).h(px(10));
            for (int c = 0; c < 98; ++c) row.child(div().flex_1().bg(rgb(0x202020)).border_1().border_color(rgb(0x303030)));
            row.child("12.5");
            root.child(std::move(row));
        }
        return into_any_element(std::move(root));
    }
};

void BM_Frame10000Elements(benchmark::State& state) {
    TestAppContext cx;
    auto [window, view] = cx.open_window<Grid>({px(1920), px(1080)}, [](Context<Grid>&) { return Grid{}; });
    Window& w = cx.window(window);
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        w.refresh();
        w.draw();
        benchmark::DoNotOptimize(w.scene().size());
    }
    state.counters["primitives"] = static_cast<double>(w.scene().size());
    report_budget(state, start);
}
BENCHMARK(BM_Frame10000Elements)->Unit(benchmark::kMillisecond);

}  // namespace
