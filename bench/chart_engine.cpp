// The chart engine's frames on the headless test platform. Each is measured as the thread's CPU
// time of one iteration (`ms_per_frame`) and as a share of the 2 ms CPU budget of a whole
// dashboard frame (`share_of_2ms_goal`); the goal for each is at most 0.25 ms, an eighth of it.
// Every benchmark runs on the fixed-advance fake text system (font:0) and on the embedded font.
//   BM_CandlestickFrame  the candlestick element over 10 000 hourly candles, 300 in view, with
//                        volume, MA, Bollinger bands and MACD, a position, an order, two alerts
//                        and the crosshair
//   BM_ChartViewFrame    the full chart view at the live edge with 150 or 5 000 bars in view
//                        (the latter drawn as pixel columns)
//   BM_ChartViewPan      one move of a plot drag and the frame it causes, 150 bars in view
//   BM_ChartViewWheel    one wheel notch over the plot and its frame, 150 bars in view
#include <benchmark/benchmark.h>

#include "bench/frame_budget.hpp"
#include "platform/ui/test_platform.hpp"
#include "platform/ui/ui.hpp"
#include "src/samples/chart_samples.hpp"

namespace {

using namespace platform::ui;
using frame_budget::Text;

Text text_of(const benchmark::State& state) { return state.range(0) == 0 ? Text::fake : Text::font; }

// Draws the window again each iteration, as a notified view is.
void redraw_frames(benchmark::State& state, Window& window) {
    frame_budget::draw_frames(state, window);
    frame_budget::report_2ms_goal(state);
}

void BM_CandlestickFrame(benchmark::State& state) {
    TestAppContext cx(frame_budget::text_system(text_of(state)));
    orvane::samples::init_chart_sample(cx, 10000);
    const WindowId window = orvane::samples::open_candlestick_sample(cx, {px(1200), px(700)});
    redraw_frames(state, cx.window(window));
}
BENCHMARK(BM_CandlestickFrame)->ArgName("font")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

orvane::samples::ChartViewWindow open_chart_view(TestAppContext& cx, double visible) {
    orvane::samples::init_chart_sample(cx, 5000);
    auto opened = orvane::samples::open_chart_view_sample(cx, {px(1200), px(640)}, 5000, quenril::PriceScaleMode::Linear);
    orvane::samples::widen_chart_view(cx, opened.window, visible);
    return opened;
}

void BM_ChartViewFrame(benchmark::State& state) {
    TestAppContext cx(frame_budget::text_system(text_of(state)));
    const WindowId window = open_chart_view(cx, static_cast<double>(state.range(1))).window;
    cx.simulate_mouse_move(window, {px(700), px(250)});  // the crosshair and the legend of a bar
    redraw_frames(state, cx.window(window));
}
BENCHMARK(BM_ChartViewFrame)
    ->ArgNames({"font", "bars"})
    ->Args({0, 150})
    ->Args({1, 150})
    ->Args({0, 5000})
    ->Args({1, 5000})
    ->Unit(benchmark::kMillisecond);

void BM_ChartViewPan(benchmark::State& state) {
    TestAppContext cx(frame_budget::text_system(text_of(state)));
    const WindowId window = open_chart_view(cx, 150.0).window;
    cx.simulate_mouse_move(window, {px(600), px(250)});
    cx.simulate_mouse_down(window, {px(600), px(250)});
    // Back and forth by 40 px, so the drag never reaches a scroll limit.
    frame_budget::measure_steps(state, cx.window(window), [&](std::size_t i) {
        const float x = 600.0f + static_cast<float>(i % 8 < 4 ? i % 8 : 8 - i % 8) * 10.0f;
        cx.simulate_mouse_move(window, {px(x), px(250)}, MouseButton::Left);
    });
    cx.simulate_mouse_up(window, {px(600), px(250)});
}
BENCHMARK(BM_ChartViewPan)->ArgName("font")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_ChartViewWheel(benchmark::State& state) {
    TestAppContext cx(frame_budget::text_system(text_of(state)));
    const auto [window, chart] = open_chart_view(cx, 150.0);
    cx.simulate_mouse_move(window, {px(600), px(250)});
    // In above 150 bars and out below, so the count stays near 150.
    frame_budget::measure_steps(state, cx.window(window), [&](std::size_t) {
        const float notch = chart.read(cx.app()).viewport().visible_bars > 150.0 ? 1.0f : -1.0f;
        cx.simulate_scroll_wheel(window, {px(600), px(250)}, {ScrollDelta::Unit::Pixels, {0.0f, notch}});
    });
}
BENCHMARK(BM_ChartViewWheel)->ArgName("font")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
