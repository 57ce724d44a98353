// The chart panel's views for tools/render-view, on the fixed sample market.
#include "platform/ui/ui.hpp"
#include "quenril/src/testing/view_registry.hpp"
#include "src/components/ui/chart_panel/chart_drawing_layer.hpp"
#include "src/components/ui/chart_panel/chart_panel_sample.hpp"
#include "src/klinechart/drawing.hpp"

namespace {

using namespace platform::ui;

orvane::ui::ChartPanelSampleOptions oscillators() {
    orvane::ui::ChartPanelSampleOptions options;
    options.visible = 120;
    options.indicators = {orvane::klinechart::IndicatorKindId::Vol, orvane::klinechart::IndicatorKindId::Macd,
                          orvane::klinechart::IndicatorKindId::Rsi};
    return options;
}

// A dashboard cell's chart: 40 bars, no drawings, volume and a moving average.
orvane::ui::ChartPanelSampleOptions cell() {
    orvane::ui::ChartPanelSampleOptions options;
    options.visible = 40;
    options.drawings = 0;
    options.indicators = {orvane::klinechart::IndicatorKindId::Vol, orvane::klinechart::IndicatorKindId::Ma};
    return options;
}

// The same with its position, orders and alert beyond the visible prices.
orvane::ui::ChartPanelSampleOptions trades_beyond() {
    auto options = cell();
    options.trades_beyond = true;
    return options;
}

const bool chart_panel_views = quenril::register_views({
    // VOL, MA, EMA, MACD and RSI over 10 000 hourly bars, 300 in view, three drawings (the second
    // selected), a long position, a buy limit order, an alert and the main series' settings.
    {"chart-panel",
     {px(1200), px(720)},
     [](TestAppContext& cx, Size<Pixels> size) {
         return orvane::ui::open_chart_panel_sample(cx, size, {.settings_popup = true}).window;
     },
     [](TestAppContext& cx, WindowId window) {
         const auto area = cx.bounds_of(window, "chart_interactive_area");
         cx.simulate_mouse_move(window, {px(area.origin.x.value + area.size.width.value * 0.6f), px(300)});
     }},
    // The crosshair on the newest bar at the plot's right end: its time tag, moved in from the end,
    // stands over the last time label, and the label before it stays.
    {"chart-panel-right-edge",
     {px(1000), px(600)},
     [](TestAppContext& cx, Size<Pixels> size) {
         orvane::ui::ChartPanelSampleOptions options;
         options.visible = 60;
         options.drawings = 0;
         return orvane::ui::open_chart_panel_sample(cx, size, options).window;
     },
     [](TestAppContext& cx, WindowId window) {
         const auto area = cx.bounds_of(window, "chart_interactive_area");
         cx.simulate_mouse_move(window, {px(area.origin.x.value + area.size.width.value - 124.0f), px(200)});
     }},
    // A trend line whose upper end was dragged by its handle to the top of the price pane, into
    // the band above the highest candle, and a note dragged down to where its box rests on the
    // pane's bottom edge: both kept whole inside the pane.
    {"chart-panel-reshaped",
     {px(900), px(560)},
     [](TestAppContext& cx, Size<Pixels> size) {
         const auto sample = orvane::ui::open_chart_panel_sample(cx, size, cell());
         const auto candles = sample.feed->candles();
         const auto drag_handle = [&](orvane::klinechart::DrawingInstance drawing, std::size_t handle, float to_y) {
             sample.panel.update(cx.app(), [&](orvane::ui::ChartPanel& p, orvane::ui::ChartPanel::Cx& pcx) {
                 p.drawings.push_back(drawing);
                 p.selected_drawing = drawing.id;
                 p.pending_drawing = orvane::ui::DrawingSelected{drawing.id};
                 pcx.notify();
             });
             cx.run_until_parked();
             const auto g = *orvane::ui::paint_geometry_of(sample.panel.read(cx.app()).chart_state).plot_geometry();
             const auto from = orvane::klinechart::drawing_point_to_pixel(drawing.points[handle], g);
             cx.simulate_mouse_move(sample.window, {px(from.x), px(from.y)});
             cx.simulate_mouse_down(sample.window, {px(from.x), px(from.y)});
             cx.simulate_mouse_move(sample.window, {px(from.x), px(g.y + to_y * g.height)}, MouseButton::Left);
             cx.simulate_mouse_up(sample.window, {px(from.x), px(g.y + to_y * g.height)});
         };
         const std::size_t n = candles.size();
         auto line = orvane::klinechart::DrawingInstance::make("draw-1", orvane::klinechart::DrawingTool::Trendline);
         line.points = {{candles[n - 30].timestamp, candles[n - 30].low}, {candles[n - 12].timestamp, candles[n - 12].close}};
         line.style.color = "#2979FF";
         drag_handle(line, 1, 0.0f);
         auto note = orvane::klinechart::DrawingInstance::make("draw-2", orvane::klinechart::DrawingTool::Text);
         note.points = {{candles[n - 8].timestamp, candles[n - 8].close}};
         drag_handle(note, 0, 1.0f);
         return sample.window;
     }},
    // Twelve hours missing from the hourly bars in view, volume and a moving average: a trend
    // line, a segment and an upright on the candles either side of the hole stand on their wicks.
    {"chart-panel-hole",
     {px(1000), px(600)},
     [](TestAppContext& cx, Size<Pixels> size) {
         auto options = cell();
         options.visible = 60;
         options.hole = 12;
         return orvane::ui::open_chart_panel_sample(cx, size, options).window;
     }},
    // Volume, MACD and RSI at a small and a large window, and after the series was replaced by
    // one 10 % above the first (the axis follows it).
    {"chart-panel-small",
     {px(900), px(600)},
     [](TestAppContext& cx, Size<Pixels> size) { return orvane::ui::open_chart_panel_sample(cx, size, oscillators()).window; }},
    {"chart-panel-large",
     {px(1920), px(1080)},
     [](TestAppContext& cx, Size<Pixels> size) { return orvane::ui::open_chart_panel_sample(cx, size, oscillators()).window; }},
    {"chart-panel-reloaded",
     {px(1280), px(800)},
     [](TestAppContext& cx, Size<Pixels> size) {
         auto options = oscillators();
         options.reload_shift = 0.1;
         return orvane::ui::open_chart_panel_sample(cx, size, options).window;
     }},
    // A pane as small as a dashboard cell gets, its highest bar at the left under the legend:
    // the high's price stands clear of the legend.
    {"chart-panel-tiny",
     {px(320), px(200)},
     [](TestAppContext& cx, Size<Pixels> size) {
         auto options = cell();
         options.trades = false;
         return orvane::ui::open_chart_panel_sample(cx, size, options).window;
     }},
    // Narrower than one of its legend's figures: each figure wraps whole, or ends in "…".
    {"chart-panel-narrow",
     {px(110), px(220)},
     [](TestAppContext& cx, Size<Pixels> size) {
         orvane::ui::ChartPanelSampleOptions options;
         options.visible = 20;
         options.drawings = 0;
         options.trades = false;
         options.symbol = "ETH/USDT";  // clear of the alerts the other samples set on theirs
         options.indicators = {orvane::klinechart::IndicatorKindId::Vol};
         return orvane::ui::open_chart_panel_sample(cx, size, options).window;
     }},
    // As narrow and taller, with an alert above the visible prices and one below: each tag keeps
    // to the plot, its text ending in "…", the top's below the legend's wrapped rows and the
    // high's price (at 220 px high no row is left clear for either tag, and they give way).
    {"chart-panel-narrow-alerts",
     {px(110), px(320)},
     [](TestAppContext& cx, Size<Pixels> size) {
         orvane::ui::ChartPanelSampleOptions options;
         options.visible = 20;
         options.drawings = 0;
         options.trades = false;
         options.alerts_beyond = true;
         options.indicators = {orvane::klinechart::IndicatorKindId::Vol};
         return orvane::ui::open_chart_panel_sample(cx, size, options).window;
     }},
    // A chart pane in a split dashboard, its position, orders and alert beyond the visible prices:
    // the edge tags stack below the legend and the high's price, a "+N" counting those left
    // without a row, the position's giving up its side whole rather than cut its P&L; the
    // extremes' prices stand on their grounds clear of the legend and of each other, or give way.
    {"chart-panel-narrow-trades",
     {px(320), px(240)},
     [](TestAppContext& cx, Size<Pixels> size) { return orvane::ui::open_chart_panel_sample(cx, size, trades_beyond()).window; }},
    {"chart-panel-narrow-trades-wide",
     {px(480), px(300)},
     [](TestAppContext& cx, Size<Pixels> size) { return orvane::ui::open_chart_panel_sample(cx, size, trades_beyond()).window; }},
    // As narrow, the position, an order and the alert on screen: the extremes' prices keep off the
    // levels' labels.
    {"chart-panel-narrow-levels",
     {px(320), px(240)},
     [](TestAppContext& cx, Size<Pixels> size) { return orvane::ui::open_chart_panel_sample(cx, size, cell()).window; }},
    // Wide candles of a dashboard cell's chart at the window a trader's laptop gives: their wicks
    // and bodies run under the legend's rows, each of which stands on its own ground.
    {"chart-panel-legend-ground",
     {px(1000), px(640)},
     [](TestAppContext& cx, Size<Pixels> size) {
         auto options = cell();
         options.trades = false;
         options.indicators.push_back(orvane::klinechart::IndicatorKindId::Rsi);
         return orvane::ui::open_chart_panel_sample(cx, size, options).window;
     }},
    // A chart beside the desk in a small window: the position's label gives up its entry and its
    // quantity whole rather than cut its P&L, the order's label its kind rather than cut its price.
    {"chart-panel-position-narrow",
     {px(300), px(240)},
     [](TestAppContext& cx, Size<Pixels> size) { return orvane::ui::open_chart_panel_sample(cx, size, cell()).window; }},
    {"chart-panel-subcent",
     {px(640), px(400)},
     [](TestAppContext& cx, Size<Pixels> size) {
         orvane::ui::ChartPanelSampleOptions options;
         options.visible = 80;
         options.drawings = 0;
         options.trades = false;
         options.symbol = "PEPE/USDT";
         options.price_scale = 3e-10;
         options.indicators = {orvane::klinechart::IndicatorKindId::Vol, orvane::klinechart::IndicatorKindId::Ma,
                               orvane::klinechart::IndicatorKindId::Macd};
         return orvane::ui::open_chart_panel_sample(cx, size, options).window;
     }},
    // A chart of seconds with the crosshair on a bar: its axis labels and the crosshair's time
    // tag carry the seconds, so no two labels read alike.
    {"chart-panel-seconds",
     {px(800), px(420)},
     [](TestAppContext& cx, Size<Pixels> size) {
         orvane::ui::ChartPanelSampleOptions options;
         options.bars = 600;
         options.visible = 100;
         options.drawings = 0;
         options.trades = false;
         options.timeframe = "1s";
         options.indicators = {orvane::klinechart::IndicatorKindId::Vol};
         return orvane::ui::open_chart_panel_sample(cx, size, options).window;
     },
     [](TestAppContext& cx, WindowId window) {
         const auto area = cx.bounds_of(window, "chart_interactive_area");
         cx.simulate_mouse_move(window, {px(area.origin.x.value + area.size.width.value * 0.4f), px(200)});
     }},
    {"chart-panel-error",
     {px(800), px(500)},
     [](TestAppContext& cx, Size<Pixels> size) {
         return orvane::ui::open_chart_panel_sample(cx, size, {.error = "HTTP 500 Internal Server Error: upstream unavailable"})
             .window;
     }},
});

}  // namespace
