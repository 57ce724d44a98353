// A chart pane's frames on the headless test platform: 10 000 hourly candles in the feed, 300 in
// view, VOL, MA, EMA and RSI, five drawings, the legends, a position, an order and an alert.
// Each is measured as the thread's CPU time of one iteration (`ms_per_frame`) and as a share of
// the 2 ms budget of a whole dashboard frame (`share_of_2ms_goal`). Goals: the steady frame and a
// pan frame at most 0.4 ms (20 %); the frame after a live candle update, which misses the
// indicator cache (at most four a second), at most 0.8 ms.
//   BM_ChartPanelFrame       the pane drawn again with the crosshair over a bar
//   BM_ChartPanelPan         one move of a plot drag and the frame it causes
//   BM_ChartPanelLiveUpdate  the newest candle changes and the pane is drawn again
// Every benchmark runs on the fixed-advance fake text system (font:0) and on the embedded font.
#include <benchmark/benchmark.h>

#include "bench/frame_budget.hpp"
#include "platform/ui/test_platform.hpp"
#include "platform/ui/ui.hpp"
#include "src/components/ui/chart_panel/chart_panel_sample.hpp"

namespace {

using namespace platform::ui;
using frame_budget::Text;
using orvane::klinechart::IndicatorKindId;

Text text_of(const benchmark::State& state) { return state.range(0) == 0 ? Text::fake : Text::font; }

orvane::ui::ChartPanelSample open_pane(TestAppContext& cx) {
    auto pane = orvane::ui::open_chart_panel_sample(
        cx, {px(1200), px(700)},
        {.drawings = 5, .indicators = {IndicatorKindId::Vol, IndicatorKindId::Ma, IndicatorKindId::Ema, IndicatorKindId::Rsi}});
    // Nothing selected: a press on the plot pans the chart rather than moving a drawing.
    pane.panel.update(cx.app(), [](orvane::ui::ChartPanel& p, orvane::ui::ChartPanel::Cx&) { p.selected_drawing.reset(); });
    return pane;
}

void BM_ChartPanelFrame(benchmark::State& state) {
    TestAppContext cx(frame_budget::text_system(text_of(state)));
    const auto pane = open_pane(cx);
    cx.simulate_mouse_move(pane.window, {px(700), px(250)});
    frame_budget::draw_frames(state, cx.window(pane.window));
    frame_budget::report_2ms_goal(state);
}
BENCHMARK(BM_ChartPanelFrame)->ArgName("font")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_ChartPanelPan(benchmark::State& state) {
    TestAppContext cx(frame_budget::text_system(text_of(state)));
    const auto pane = open_pane(cx);
    cx.simulate_mouse_move(pane.window, {px(600), px(250)});
    cx.simulate_mouse_down(pane.window, {px(600), px(250)});
    // Back and forth by 40 px, so the drag never reaches a scroll limit.
    frame_budget::measure_steps(state, cx.window(pane.window), [&](std::size_t i) {
        const float x = 600.0f + static_cast<float>(i % 8 < 4 ? i % 8 : 8 - i % 8) * 10.0f;
        cx.simulate_mouse_move(pane.window, {px(x), px(250)}, MouseButton::Left);
    });
    cx.simulate_mouse_up(pane.window, {px(600), px(250)});
}
BENCHMARK(BM_ChartPanelPan)->ArgName("font")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_ChartPanelLiveUpdate(benchmark::State& state) {
    TestAppContext cx(frame_budget::text_system(text_of(state)));
    const auto pane = open_pane(cx);
    cx.simulate_mouse_move(pane.window, {px(700), px(250)});
    const auto last = pane.feed->candles().back();
    frame_budget::measure_steps(state, cx.window(pane.window), [&](std::size_t i) {
        orvane::ui::tick_chart_panel_sample(pane, last, last.close + static_cast<double>(i % 16) * 0.5);
        pane.panel.update(cx.app(), [](orvane::ui::ChartPanel&, orvane::ui::ChartPanel::Cx& pcx) { pcx.notify(); });
        cx.run_until_parked();
    });
}
BENCHMARK(BM_ChartPanelLiveUpdate)->ArgName("font")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
