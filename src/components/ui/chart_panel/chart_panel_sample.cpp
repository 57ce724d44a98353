/*
 * Opens a test window with a chart panel over sample candles and hands back the window, the panel
 * and the feed behind it. Candles are scaled, re-timed or cut first and then merged into the feed,
 * because the trades, alerts and drawings take their prices and times from the finished series.
 * Trades and alerts go into program-wide stores, so a sample that places none leaves there what an
 * earlier one put in. Later changes, a reload or a live tick, go in through the same feed.
 */
#include "src/components/ui/chart_panel/chart_panel_sample.hpp"

#include "platform/runtime/broadcast.hpp"
#include "quenril/src/testing/view_registry.hpp"
#include "src/data/alerts/shared_alerts.hpp"
#include "src/data/trade_store.hpp"
#include "src/samples/chart_samples.hpp"

#include <algorithm>
#include <chrono>
#include <memory>

namespace orvane::ui {

using namespace platform::ui;
using orvane::data::OhlcvCandle;
using orvane::samples::init_chart_sample;
using orvane::samples::sample_candles;
using orvane::ui::ChartPanel;

namespace {

// Root view of the test window. It keeps the panel's handle so that open_chart_panel_sample can
// read it back once the window is built.
struct Host {
    Entity<ChartPanel> panel;
    AnyElement render(Window&, Context<Host>&) { return into_any_element(div().size_full().child(panel)); }
};

// Copies the sample series with its four prices scaled and its volume as it was.
std::vector<OhlcvCandle> feed_candles(std::size_t bars, double price_scale) {
    std::vector<OhlcvCandle> out;
    const auto sample = sample_candles(bars);
    for (const auto& c : *sample)
        out.push_back({c.time, c.open * price_scale, c.high * price_scale, c.low * price_scale, c.close * price_scale, c.volume});
    return out;
}

// The visible bars' lowest low and highest high.
std::pair<double, double> visible_range(const std::vector<OhlcvCandle>& candles, std::uint64_t visible) {
    // With no candle in view these start values come back unchanged, low above high, so callers
    // need at least one visible candle.
    double lo = 1e300, hi = -1e300;
    // The clamp keeps the unsigned subtraction from wrapping when fewer candles exist than are
    // visible. With 10000 candles and 300 visible the loop starts at 9700.
    for (std::size_t i = candles.size() - std::min<std::size_t>(candles.size(), visible); i < candles.size(); ++i) {
        lo = std::min(lo, candles[i].low);
        hi = std::max(hi, candles[i].high);
    }
    return {lo, hi};
}

// The market is fixed here, whatever symbol the sample's options name.
orvane::data::Alert sample_alert(std::string id, std::string condition, double price) {
    orvane::data::Alert alert;
    alert.id = std::move(id);
    alert.exchange = "binance";
    alert.symbol = "BTC/USDT";
    alert.condition = std::move(condition);
    alert.price = price;
    alert.enabled = true;
    return alert;
}

// A fresh book each time, whatever an earlier sample left in the program's store.
void place_trades(const std::vector<OhlcvCandle>& candles, std::uint64_t visible, std::int64_t now_ms) {
    // Levels are shares of the visible range, so they stay on screen at any price scale: from 100
    // to 200 the position enters at 135, the buy limit waits at 120 and the alert stands at 188.
    const auto [lo, hi] = visible_range(candles, visible);
    using namespace orvane::data;
    {
        auto store = TradeStore::global().lock();
        *store = TradeStore(std::make_shared<StillClock>(static_cast<std::uint64_t>(now_ms / 1000)));
        // The price is set before the orders: the market order goes in at that same price, and the
        // buy limit lies below it, where it waits.
        store->update_price("BTC/USDT", lo + (hi - lo) * 0.35);
        (void)store->place_order(TradeMode::PAPER, MarketKind::FUTURES, "BTC/USDT", OrderSide::BUY, OrderType::MARKET,
                                 lo + (hi - lo) * 0.35, 500.0, 10);
        (void)store->place_order(TradeMode::PAPER, MarketKind::FUTURES, "BTC/USDT", OrderSide::BUY, OrderType::LIMIT,
                                 lo + (hi - lo) * 0.2, 250.0, 5);
    }
    SharedAlerts::global().publish(std::vector{sample_alert("al-1", "above", lo + (hi - lo) * 0.88)});
}

// The position entered above the visible prices and marked at the last close.
void place_trades_beyond(const std::vector<OhlcvCandle>& candles, std::uint64_t visible, std::int64_t now_ms) {
    const auto [lo, hi] = visible_range(candles, visible);
    // With visible prices from 100 to 200 the entry is at 220, the sell limit at 260, the buy
    // limit at 70 and the alert at 300.
    const double span = hi - lo;
    using namespace orvane::data;
    {
        auto store = TradeStore::global().lock();
        *store = TradeStore(std::make_shared<StillClock>(static_cast<std::uint64_t>(now_ms / 1000)));
        store->update_price("BTC/USDT", hi + span * 0.2);
        (void)store->place_order(TradeMode::PAPER, MarketKind::FUTURES, "BTC/USDT", OrderSide::BUY, OrderType::MARKET,
                                 hi + span * 0.2, 500.0, 2);
        // The price falls back to the last close once the market order is in, which leaves the
        // sell limit above the market and the buy limit below it.
        store->update_price("BTC/USDT", candles.back().close);
        (void)store->place_order(TradeMode::PAPER, MarketKind::FUTURES, "BTC/USDT", OrderSide::SELL, OrderType::LIMIT,
                                 hi + span * 0.6, 250.0, 2);
        (void)store->place_order(TradeMode::PAPER, MarketKind::FUTURES, "BTC/USDT", OrderSide::BUY, OrderType::LIMIT,
                                 lo - span * 0.3, 250.0, 2);
    }
    SharedAlerts::global().publish(std::vector{sample_alert("al-up", "above", hi + span)});
}

// Needs at least one candle and a visible count of at least 1, or n - 1 - first wraps below zero.
// A count of up to 10 keeps the later anchor, at share 0.55 + 0.05 * i, within the series.
std::vector<orvane::klinechart::DrawingInstance> sample_drawings(const std::vector<OhlcvCandle>& c, std::size_t count,
                                                                 std::uint64_t visible) {
    using orvane::klinechart::DrawingInstance;
    using orvane::klinechart::DrawingTool;
    const std::size_t n = c.size();
    const std::size_t first = n - std::min<std::size_t>(n, visible);
    // Share 0 is the oldest visible candle and 1 the newest. With 10000 candles and 300 visible,
    // 0.1 gives 29.9, cut to 29, so candle 9729.
    auto at = [&](double share) { return c[first + static_cast<std::size_t>(share * static_cast<double>(n - 1 - first))]; };
    std::vector<DrawingInstance> out;
    const DrawingTool tools[] = {DrawingTool::Trendline, DrawingTool::Fibonacci, DrawingTool::HorizontalLine, DrawingTool::Ray,
                                 DrawingTool::LongPosition};
    const char* colors[] = {"#C4E855", "#00B8D9", "#FF8A65", "#C4E855", "#FFD600"};
    for (std::size_t i = 0; i < count; ++i) {
        auto d = DrawingInstance::make("draw-" + std::to_string(i + 1), tools[i % 5]);
        // Each drawing starts and ends 5 % of the view further right than the one before, so a
        // tool that comes round again lands elsewhere.
        const auto a = at(0.1 + 0.05 * static_cast<double>(i)), b = at(0.55 + 0.05 * static_cast<double>(i));
        d.points = {{a.timestamp, a.low}, {b.timestamp, b.high}};
        // A horizontal line takes one point, so the pair set above is replaced by a price midway
        // between the two candles.
        if (d.tool == DrawingTool::HorizontalLine) d.points = {{a.timestamp, (a.high + b.low) / 2.0}};
        d.style.color = colors[i % 5];
        out.push_back(std::move(d));
    }
    return out;
}

// On the candles either side of a hole whose first candle after it is c[h]: a trend line from a
// low three bars before it to a high three bars after it, a segment from the last high before it
// to the first low after it, and an upright on that first candle.
std::vector<orvane::klinechart::DrawingInstance> drawings_across_hole(const std::vector<OhlcvCandle>& c, std::size_t h) {
    using orvane::klinechart::DrawingInstance;
    using orvane::klinechart::DrawingTool;
    auto trend = DrawingInstance::make("draw-1", DrawingTool::Trendline);
    // Needs three candles before c[h] and three after it.
    trend.points = {{c[h - 3].timestamp, c[h - 3].low}, {c[h + 3].timestamp, c[h + 3].high}};
    auto segment = DrawingInstance::make("draw-2", DrawingTool::Segment);
    // Neighbours by index but not in time: with 12 hourly bars cut out, these two stand 13 hours
    // apart.
    segment.points = {{c[h - 1].timestamp, c[h - 1].high}, {c[h].timestamp, c[h].low}};
    segment.style.color = "#00B8D9";
    auto upright = DrawingInstance::make("draw-3", DrawingTool::VerticalLine);
    upright.points = {{c[h].timestamp, c[h].close}};
    upright.style.color = "#FF8A65";
    return {trend, segment, upright};
}

}  // namespace

ChartPanelSample open_chart_panel_sample(TestAppContext& cx, Size<Pixels> size, const ChartPanelSampleOptions& options) {
    init_chart_sample(cx, options.bars);
    // Nothing is sent on this channel here; it gives the feed its receiver, while the candles come
    // in through merge_history.
    auto [tx, rx] = platform::runtime::broadcast::channel<orvane::data::CandleBatch>(4);
    // The sample's own time, so that no new candle appears however late it is drawn.
    const std::int64_t now = cx.app().wall_clock_ms();
    // The clock captures the time by value, as the feed outlives this function.
    auto feed = std::make_shared<orvane::data::CandleFeed>(std::move(rx), std::nullopt, options.timeframe, [now] { return now; });
    std::vector<OhlcvCandle> candles;
    std::optional<std::size_t> after_hole;  // the first candle after the hole
    // An error leaves the candles empty, which also skips the trades, alerts, drawings and reload
    // below.
    if (options.error) {
        feed->set_error(*options.error);
    } else {
        candles = feed_candles(options.bars, options.price_scale);
        // The newest bar falls on the current whole second: at 5700 ms it gets 5000 and the one
        // before it 4000.
        if (options.timeframe == "1s") {
            for (std::size_t i = 0; i < candles.size(); ++i)
                candles[i].timestamp = now / 1000 * 1000 - static_cast<std::int64_t>(candles.size() - 1 - i) * 1000;
        }
        if (options.hole > 0 && candles.size() > options.hole + options.visible) {
            // With 10000 bars, 60 visible and a hole of 12, bars 9970 to 9981 go and index 9970
            // then holds the first bar after the hole. The hole must stay at least 4 below half
            // the visible count, so that c[h + 3] exists for the drawings.
            const std::size_t h = candles.size() - options.visible / 2;
            const auto first = candles.begin() + static_cast<std::ptrdiff_t>(h);
            candles.erase(first, first + static_cast<std::ptrdiff_t>(options.hole));
            after_hole = h;
        }
        // Passed as a copy, since the series is still needed for the levels, the drawings and the
        // reload.
        feed->merge_history(candles);
        // The trades beyond the view win when both options are set, and trades is on by default.
        if (options.trades_beyond) place_trades_beyond(candles, options.visible, cx.app().wall_clock_ms());
        else if (options.trades) place_trades(candles, options.visible, cx.app().wall_clock_ms());
        if (options.alerts_beyond) {
            const auto [lo, hi] = visible_range(candles, options.visible);
            orvane::data::SharedAlerts::global().publish(std::vector{sample_alert("al-up", "above", hi + (hi - lo)),
                                                                     sample_alert("al-down", "below", lo - (hi - lo) / 2)});
        }
    }
    orvane::ui::ChartPanelOptions panel_options;
    panel_options.feed = feed;
    panel_options.requested_symbol = options.symbol;
    panel_options.timeframe = options.timeframe;
    panel_options.layout_base = std::nullopt;
    panel_options.full_chart_view = false;
    // A loopback address, so requests to it stay on this machine.
    panel_options.rest_base_url = "http://127.0.0.1:9";
    auto [window, host] = quenril::open_in_root<Host>(cx, size, [&](Context<Host>& hcx) {
        return Host{hcx.new_entity<ChartPanel>([&](ChartPanel::Cx& pcx) {
            ChartPanel panel(panel_options, pcx);
            for (auto kind : options.indicators) panel.add_indicator(kind, pcx);
            if (after_hole) panel.drawings = drawings_across_hole(candles, *after_hole);
            else if (!candles.empty()) panel.drawings = sample_drawings(candles, options.drawings, options.visible);
            // Selects the second drawing; with fewer than two, none is selected here.
            if (panel.drawings.size() > 1) panel.selected_drawing = panel.drawings[1].id;
            panel.chart_state.visible_bars = options.visible;
            panel.set_pane_size(size.width.value, size.height.value);
            panel.layout_dirty = false;
            if (options.settings_popup) {
                panel.settings_popup.target = orvane::ui::SettingsPopup::Target::Main;
                panel.settings_popup.x = size.width.value - 300.0f;
                panel.settings_popup.y = 60.0f;
            }
            return panel;
        })};
    });
    const auto panel = host.read(cx.app()).panel;
    // Lets the pending work settle, so the first frames are done before a reload or the caller's
    // next step.
    cx.run_until_parked();
    if (options.reload_shift != 0.0 && !candles.empty()) {
        // One more frame takes the painted range over; then the new series comes in.
        panel.update(cx.app(), [](ChartPanel&, ChartPanel::Cx& pcx) { pcx.notify(); });
        cx.run_until_parked();
        // Prices move by the share, 100 becoming 110 at 0.1, while times and volumes stay.
        // Drawings and trades keep the prices they took from the first series.
        for (auto& c : candles) {
            for (double* v : {&c.open, &c.high, &c.low, &c.close}) *v *= 1.0 + options.reload_shift;
        }
        feed->merge_history(std::move(candles));
        panel.update(cx.app(), [](ChartPanel&, ChartPanel::Cx& pcx) { pcx.notify(); });
        cx.run_until_parked();
    }
    return {window, panel, feed};
}

// Widens the bar to hold the new close: a high of 105 becomes 107 at a close of 107, and the low
// stays. The timestamp is kept, so it is the same bar again. It asks the panel for no frame
// itself.
void tick_chart_panel_sample(const ChartPanelSample& sample, OhlcvCandle last, double close) {
    last.close = close;
    last.high = std::max(last.high, close);
    last.low = std::min(last.low, close);
    sample.feed->merge_history({last});
}

}  // namespace orvane::ui
