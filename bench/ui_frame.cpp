// The CPU side of a frame on the headless test platform, against the 8.3 ms frame of a 120 Hz
// display. The goal for a full dashboard frame is under 2 ms. `ms_per_frame` is the thread's CPU
// time per iteration.
//   BM_Layout5000Nodes    request and compute the layout of 5 000 nodes (50 flex rows of 100)
//   BM_Frame10000Elements render, lay out, prepaint and paint 10 000 elements into a scene
//   BM_DashboardFrame     a dashboard-sized frame (~1 500 elements): a grid of panes, each with a
//                         header of buttons and rows of text, two of them charts drawn on canvases
//   BM_DashboardFrameLive the same dashboard at its worst: every frame each row's price and size
//                         and each axis label change to numbers rarely seen before, so about 260
//                         texts are measured anew; once on the fixed-advance fake text system,
//                         once shaped with the embedded font (its shaped-line cache on, as in the
//                         program, but seldom hit), where shaping itself takes most of the frame
//   BM_DashboardFrameLiveGrid the live dashboard on the font as 1 to 36 panes (6 × 6 the largest);
//                         `us_per_element` the frame's CPU per element
// The dashboard cases also give `arena_kb`, what one frame's elements take of the frame arena.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

#include "bench/frame_budget.hpp"
#include "platform/ui/test_platform.hpp"
#include "platform/ui/ui.hpp"

namespace {

using namespace platform::ui;
using frame_budget::Text;
using frame_budget::text_system;

using frame_budget::draw_frames;
using frame_budget::report_budget;
using frame_budget::thread_cpu_ms;

void BM_Layout5000Nodes(benchmark::State& state) {
    LayoutEngine engine;
    Style cell;
    cell.flex_grow = 1;
    cell.size.height = px(20);
    cell.extents.edit().min_size.width = px(0);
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
    const double start = thread_cpu_ms();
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
    draw_frames(state, w);
}
BENCHMARK(BM_Frame10000Elements)->Unit(benchmark::kMillisecond);

// A trading dashboard: 4 x 3 panes. Every pane has a title bar (a title and two buttons with
// hover styles and click listeners) and a body; ten panes list 24 rows of four cells of text
// over a depth bar, two draw a chart on a canvas with a price axis of text.
struct Dashboard {
    int elements = 0;
    // Live numbers move with every frame; otherwise every frame draws the same text.
    bool live = false;
    int tick = 0;
    int grid_rows = 3;
    int grid_columns = 4;
    std::optional<std::string> font_family;

    AnyElement cell(std::string s, Hsla color) {
        ++elements;
        return into_any_element(div().w(px(70)).text_right().text_color(color).child(std::move(s)));
    }

    AnyElement button(int pane, int n, const char* label) {
        elements += 2;
        return into_any_element(div()
                                    .id(ElementId::named_integer(label, static_cast<std::uint64_t>(pane * 2 + n)))
                                    .p_x(px(6))
                                    .rounded(px(3))
                                    .cursor_pointer()
                                    .hover(StyleRefinement{}.bg(rgb(0x303848)))
                                    .on_click([](const ClickEvent&, Window&, App&) {})
                                    .child(label));
    }

    // A number that moves every frame when live and is rarely the same twice, so a changed text is
    // seldom one that some earlier frame already measured.
    int live_number(int base, int salt) const {
        if (!live) return base;
        return base + static_cast<int>(
                          (static_cast<std::uint32_t>(tick) * 2654435761u + static_cast<std::uint32_t>(salt) * 40503u) % 9973u);
    }

    AnyElement rows(int pane) {
        auto body = div().flex().flex_col().flex_1().overflow_hidden().p(px(4));
        ++elements;
        for (int r = 0; r < 24; ++r) {
            const bool bid = r >= 12;
            const float depth = static_cast<float>((r * 7 + pane * 3) % 24) / 24.0f;
            auto row = div().relative().flex().flex_row().h(px(18)).items_center().gap(px(4));
            row.child(div()
                          .absolute()
                          .top(px(0))
                          .bottom(px(0))
                          .right(px(0))
                          .w(relative(depth))
                          .bg(bid ? rgba(0x26a69a33) : rgba(0xef535033)));
            elements += 2;
            row.child(cell(std::to_string(live_number(64000 + pane * 10 + r, pane * 64 + r)) + ".5",
                           bid ? rgb(0x26a69a) : rgb(0xef5350)));
            row.child(cell(std::to_string(live_number(r + 1, pane * 64 + r + 32)) + ".25", rgb(0xd0d0d0)));
            row.child(cell(std::to_string((r + 1) * 3) + ".75", rgb(0xa0a0a0)));
            row.child(cell(std::to_string(r % 5), rgb(0x808080)));
            body.child(std::move(row));
        }
        return into_any_element(std::move(body));
    }

    AnyElement chart(int pane) {
        elements += 3;
        auto axis = div().flex().flex_col().justify_between().w(px(60)).p_y(px(4));
        for (int t = 0; t < 10; ++t) {
            elements += 2;
            axis.child(div().text_xs().child(std::to_string(live_number(64000 + pane + t * 25, 1000 + pane * 16 + t))));
        }
        auto plot = canvas([](Bounds<Pixels> b, Window&, App&) { return b; },
                           [](Bounds<Pixels>, Bounds<Pixels>& b, Window& w, App&) {
                               for (int i = 0; i < 60; ++i) {
                                   const float x = b.origin.x.value + static_cast<float>(i) * 6.0f;
                                   const float y = b.origin.y.value + static_cast<float>((i * 37) % 100);
                                   w.paint_quad(Quad{{{px(x), px(y)}, {px(4), px(40)}}, {}, rgb(0x26a69a)});
                               }
                           })
                        .flex_1();
        return into_any_element(div().flex().flex_row().flex_1().child(std::move(plot)).child(std::move(axis)));
    }

    AnyElement pane(int index) {
        elements += 3;
        auto title = div()
                         .flex()
                         .flex_row()
                         .items_center()
                         .gap(px(4))
                         .h(px(24))
                         .p_x(px(8))
                         .border_b()
                         .border_color(rgb(0x2a2a2a))
                         .child(div().flex_1().font_weight(600).child("Pane " + std::to_string(index)))
                         .child(button(index, 0, "pop"))
                         .child(button(index, 1, "close"));
        elements += 2;
        return into_any_element(div()
                                    .flex()
                                    .flex_col()
                                    .flex_1()
                                    .bg(rgb(0x161616))
                                    .border_1()
                                    .border_color(rgb(0x2a2a2a))
                                    .rounded(px(4))
                                    .overflow_hidden()
                                    .child(std::move(title))
                                    .child(index % 6 == 1 ? chart(index) : rows(index)));
    }

    AnyElement render(Window&, Context<Dashboard>&) {
        elements = 1;
        if (live) ++tick;
        auto grid = div().flex().flex_col().size_full().gap(px(2)).p(px(2)).bg(rgb(0x0c0c0c)).text_sm().text_color(rgb(0xe0e0e0));
        if (font_family) grid.font_family(*font_family);
        for (int r = 0; r < grid_rows; ++r) {
            // A line and its cells take their share of the grid whatever their panes hold, as the
            // terminal's splits do: without a zero minimum height a line would keep its panes' whole
            // content (24 rows) and the grid would overflow the window.
            auto line = div().flex().flex_row().flex_1().min_h(px(0)).gap(px(2));
            ++elements;
            // Each pane fills its cell.
            for (int c = 0; c < grid_columns; ++c)
                line.child(div().flex_1().min_w(px(0)).min_h(px(0)).flex().child(pane(r * grid_columns + c)));
            elements += grid_columns;
            grid.child(std::move(line));
        }
        return into_any_element(std::move(grid));
    }
};

void dashboard_frames(benchmark::State& state, bool live, Text text, int rows = 3, int columns = 4) {
    TestAppContext cx(text_system(text));
    auto [window, view] = cx.open_window<Dashboard>({px(1920), px(1080)}, [live, text, rows, columns](Context<Dashboard>&) {
        Dashboard dashboard;
        dashboard.live = live;
        dashboard.grid_rows = rows;
        dashboard.grid_columns = columns;
        if (text == Text::font) dashboard.font_family = "JetBrains Mono";
        return dashboard;
    });
    Window& w = cx.window(window);
    draw_frames(state, w);
    state.counters["elements"] = static_cast<double>(view.read(cx.app()).elements);
    // What one frame's elements take of the frame arena: the working set every pass walks.
    state.counters["arena_kb"] = static_cast<double>(w.frame_arena_bytes()) / 1024.0;
    frame_budget::report_2ms_goal(state);
}

void BM_DashboardFrame(benchmark::State& state) { dashboard_frames(state, false, Text::fake); }
BENCHMARK(BM_DashboardFrame)->Unit(benchmark::kMillisecond);

void BM_DashboardFrameLive(benchmark::State& state) {
    dashboard_frames(state, true, state.range(0) == 0 ? Text::fake : Text::font);
}
BENCHMARK(BM_DashboardFrameLive)->ArgName("font")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The live dashboard on the embedded font as a grid of rows × columns panes, 1 to 36: a frame's cost
// per element (`us_per_element`) should stay flat as the grid grows.
void BM_DashboardFrameLiveGrid(benchmark::State& state) {
    const auto rows = static_cast<int>(state.range(0));
    const auto columns = static_cast<int>(state.range(1));
    dashboard_frames(state, true, Text::font, rows, columns);
    state.counters["panes"] = rows * columns;
    state.counters["us_per_element"] = state.counters["ms_per_frame"] * 1000.0 / state.counters["elements"];
}
BENCHMARK(BM_DashboardFrameLiveGrid)
    ->ArgNames({"rows", "columns"})
    ->Args({1, 1})
    ->Args({2, 2})
    ->Args({3, 4})
    ->Args({4, 4})
    ->Args({6, 6})
    ->Unit(benchmark::kMillisecond);

}  // namespace
