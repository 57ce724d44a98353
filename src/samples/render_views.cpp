// The chart engine's sample renders for tools/render-view, on fixed sample data and a fixed clock.
#include "platform/ui/ui.hpp"
#include "quenril/src/testing/view_registry.hpp"
#include "src/samples/chart_samples.hpp"

namespace {

using namespace platform::ui;

const bool samples_views = quenril::register_views({
    {"candlestick-chart",
     {px(1200), px(700)},
     [](TestAppContext& cx, Size<Pixels> size) {
         orvane::samples::init_chart_sample(cx, 10000);
         return orvane::samples::open_candlestick_sample(cx, size);
     }},
    // 150 of 5 000 bars, a log scale and the magnet crosshair over a candle.
    {"chart-view",
     {px(1200), px(640)},
     [](TestAppContext& cx, Size<Pixels> size) {
         orvane::samples::init_chart_sample(cx, 5000);
         return orvane::samples::open_chart_view_sample(cx, size, 5000, quenril::PriceScaleMode::Log).window;
     },
     [](TestAppContext& cx, WindowId window) {
         orvane::samples::widen_chart_view(cx, window, 150.0);
         cx.simulate_click_on(window, "chart_rail_magnet");
         const auto canvas = cx.bounds_of(window, "chart_v2_canvas");
         cx.simulate_mouse_move(window, {px(canvas.origin.x.value + canvas.size.width.value * 0.62f), px(260)});
     }},
});

}  // namespace
