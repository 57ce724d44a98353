/*
 * Turns one market's live ticks and its hourly closes into a small price pane. create_ticker_panel
 * starts the two streams, builds the panel around them and then gives it its size. From there
 * poll_updates, run both by a timed loop and by render, moves what the channels hold into history_
 * and current_tick_. render shows a waiting block until there is a tick; after that price_view
 * works out the figures from those two fields and picks a layout for the pane's size.
 * snapshot_json reads the same fields without draining the channels.
 */
#include "src/components/ui/market_panels/ticker_panel.hpp"

#include "platform/text/figure_text.hpp"
#include "platform/text/unicode.hpp"
#include "quenril/src/plot/line_chart.hpp"
#include "quenril/src/theme/theme.hpp"
#include "src/components/ui/market_panels/market_panel_parts.hpp"
#include "src/data/feed_watch.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace orvane::ui {

namespace pui = platform::ui;
namespace rt = platform::runtime;

namespace {

// The change is taken against the close 24 hours back: the 24th-last hourly close.
constexpr std::size_t kDayOfCloses = 24;
// Caps the closes written by snapshot_json; the panel itself keeps and draws its whole history.
constexpr std::size_t kSnapshotCloses = 120;
constexpr float kTickerCompactBelow = 95;
constexpr auto kTickerPollPeriod = std::chrono::milliseconds(100);

// One point of the sparkline; the index is the place in the series, not a time, and the live price
// takes the place after the last close.
struct SparkPoint {
    std::size_t index;
    double value;
};

// JSON has no NaN or infinity, so such a close becomes null and the ones after it keep their
// places.
platform::json::Value finite_or_null(double v) {
    if (std::isfinite(v)) return v;
    return nullptr;
}

// A system clock set before 1970 would give a negative count; it is held at 0.
std::int64_t unix_millis_now() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    return std::max<std::int64_t>(0, std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

}  // namespace

// Works on whatever is there: without closes the change stays 0 and the range is the price alone.
// The closes must run oldest first, since the base and the range are both counted from the end.
TickerFigures ticker_figures(const std::vector<double>& closes, double price) {
    TickerFigures figures;
    const std::size_t n = closes.size();
    if (n > 0) {
        // With 30 closes the base is closes[6], the 24th from the end; with 24 or fewer it is the
        // first one.
        const double base = closes[n > kDayOfCloses ? n - kDayOfCloses : 0];
        // The test keeps out a division by zero and is also false for a NaN base, leaving the
        // change at 0. A base of 200 and a price of 205 give 2.5.
        if (base > 0) figures.change_percent = (price - base) / base * 100.0;
    }
    // By the change as shown: one that reads "+0.00%" is not a fall.
    figures.up = !platform::text::reads_negative(figures.change_percent, 2);
    // Starting from the opposite infinities lets the first real value set both ends. If every
    // value is NaN they stay infinite, which price_view checks for before it shows the range.
    double high = -std::numeric_limits<double>::infinity();
    double low = std::numeric_limits<double>::infinity();
    auto take = [&](double v) {
        if (std::isnan(v)) return;
        high = std::max(high, v);
        low = std::min(low, v);
    };
    // The same first index as the base above, so the change and the range cover the same closes.
    for (std::size_t i = n > kDayOfCloses ? n - kDayOfCloses : 0; i < n; ++i) take(closes[i]);
    take(price);
    figures.high = high;
    figures.low = low;
    return figures;
}

std::string ticker_price_text(double price) { return traded_price_text(price); }

// Under 1, two decimals would write a market priced at 0.1493 as "0.15" high and "0.15" low, a
// range that reads as no move at all: such a market keeps the places of its price.
std::string ticker_range_figure(double value) { return value >= 1 ? platform::text::fixed_figure(value, 2) : ticker_price_text(value); }

// The arrow comes from figures.up, which was judged on the same two decimals as the text, so arrow
// and sign agree: -0.004 is written with the up arrow.
std::string ticker_change_text(const TickerFigures& figures) {
    return fmt::format("{} {}", figures.up ? "▲" : "▼",
                       platform::text::figure_text("{}%", figures.change_percent, 2, {.sign = platform::text::Sign::Plus}));
}

// Only hyphens are dropped; any other separator stays in the text.
std::string ticker_symbol_text(std::string_view symbol) {
    std::string out;
    out.reserve(symbol.size());
    for (char c : symbol)
        if (c != '-') out.push_back(c);
    return platform::text::to_upper(out);
}

namespace {

// One config serves both the bridge and the history task. The hourly timeframe is what makes 24
// closes stand for a day in ticker_figures, so the two must change together.
data::BridgeConfig ticker_bridge_config(const std::string& exchange, const std::string& symbol,
                                        const data::GatewayServices& services) {
    auto config = data::BridgeConfig::make(exchange, symbol, services);
    config.timeframe = "1h";
    config.lookback = 500;
    config.ticker_enabled = true;
    // The bridge carries ticks only; the closes reach the panel through the history task's own
    // channel.
    config.trades_enabled = config.orderbook_enabled = config.kline_enabled = config.history_enabled = false;
    if (services.sessions)
        if (auto session = services.sessions->load()) config.access_token = session->access_token;
    return config;
}

}  // namespace

// Subscribes to the ticker before the bridge is moved into the result, and hands the sending end
// of the closes channel to the history task, so the panel holds only the receiving ends.
TickerStreams start_ticker_streams(const std::string& exchange, const std::string& symbol, const data::GatewayServices& services,
                                   TickerHistoryTiming timing) {
    const auto config = ticker_bridge_config(exchange, symbol, services);
    auto bridge = std::make_shared<data::GatewayBridge>(data::GatewayBridge::spawn(config, services));
    auto ticker_rx = bridge->subscribe_ticker();
    // Each message is a complete list that replaces the one before, so room for a single one is
    // enough.
    auto [tx, rx] = rt::mpsc::channel<std::vector<double>>(1);
    auto task = data::spawn_history_closes(config, services, std::move(tx), timing);
    return {std::move(bridge), std::move(ticker_rx), std::move(rx), std::move(task), config.base_url, services.trade_store};
}

TickerPanel::TickerPanel(std::string exchange, std::string symbol, TickerStreams streams, pui::Context<TickerPanel>& cx)
    : exchange_(std::move(exchange)), symbol_(std::move(symbol)), streams_(std::move(streams)) {
    // The loop holds the panel weakly, so polling alone does not keep it alive.
    poll_task_ = cx.spawn([](pui::WeakEntity<TickerPanel> self, pui::AsyncApp acx) {
        return data::run_feed_watch(std::move(self), std::move(acx), kTickerPollPeriod,
                                    [](TickerPanel& panel) { return panel.poll_updates(); });
    });
    history_.reserve(168);
    if (auto price = streams_.trade_store.lock()->last_price(symbol_)) {
        current_tick_ = std::make_shared<const data::UnifiedTick>(
            data::UnifiedTick::make(exchange_, symbol_, *price, 0, data::TradeSide::Unknown, unix_millis_now()));
        loading_ = false;
    }
}

// Only stores the size; the layout follows at the next render, where price_view reads it.
void TickerPanel::set_size(float width, float height) {
    if (!size_moved(width_, height_, width, height)) return;
    width_ = width;
    height_ = height;
}

bool TickerPanel::poll_updates() {
    bool changed = false;
    // If several lists wait, the last one wins. The comparison has to come before the move, and a
    // fetch that brings the same closes does not count as a change.
    while (auto list = streams_.history_rx.try_recv()) {
        if (!std::equal(list->begin(), list->end(), history_.begin(), history_.end())) changed = true;
        history_ = std::move(*list);
    }
    for (;;) {
        auto tick = streams_.ticker_rx.try_recv();
        if (!tick) {
            // Lagging means that ticks were missed, not that the channel is drained, so reading
            // goes on; any other error ends the loop.
            if (tick.error().kind == rt::broadcast::TryRecvError::Kind::lagged) continue;
            break;
        }
        // Runs for each tick drained, including those a later one replaces within the same call,
        // and before the handle is moved away below.
        streams_.trade_store.lock()->update_price(symbol_, (*tick)->price);
        if (!current_tick_ || *tick != current_tick_) changed = true;
        current_tick_ = std::move(*tick);
        loading_ = false;
    }
    return changed;
}

// Needs current_tick_ to be set once there are closes; render makes sure of that before it calls
// price_view. Without closes the chart is left with no data rather than a single point.
pui::AnyElement TickerPanel::sparkline(pui::Hsla color) const {
    quenril::LineChart<SparkPoint> chart;
    if (!history_.empty()) {
        chart.data.reserve(history_.size() + 1);
        for (std::size_t i = 0; i < history_.size(); ++i) chart.data.push_back({i, history_[i]});
        chart.data.push_back({history_.size(), current_tick_->price});
    }
    chart.label_of = [](const SparkPoint& p) { return std::to_string(p.index); };
    chart.value_of = [](const SparkPoint& p) { return p.value; };
    chart.look.stroke_color = color;
    chart.look.show_dots = false;
    chart.look.show_x_axis = false;
    chart.look.show_grid = false;
    // Scaled from zero, a market near 60000 that moves by 1% would draw as an almost flat line.
    chart.look.include_zero = false;
    return pui::into_any_element(pui::div()
                                     .id("ticker-sparkline")
                                     .flex_grow(1)
                                     .flex_shrink(1)
                                     .flex_basis(pui::px(0))
                                     .w_full()
                                     .min_h(pui::px(0))
                                     .overflow_hidden()
                                     .child(std::move(chart)));
}

// Requires a tick. The symbol, price and badge are built once and then sized by whichever layout
// takes them, so both layouts share ids and colours.
pui::AnyElement TickerPanel::price_view(const quenril::ThemeColor& c, const std::string& mono_family) const {
    const double price = current_tick_->price;
    const auto figures = ticker_figures(history_, price);
    const auto trend = figures.up ? c.bullish : c.bearish;
    auto symbol = pui::div().id("ticker-symbol").font_weight(700).text_color(c.foreground).child(ticker_symbol_text(symbol_));
    auto price_text = pui::div().id("ticker-price").font_weight(700).text_color(c.foreground).child(ticker_price_text(price));
    auto change = pui::div()
                      .id("ticker-change")
                      .bg(trend.opacity(0.14f))
                      .font_weight(700)
                      .text_color(trend)
                      .child(ticker_change_text(figures));

    // The compact layout puts everything on one line above the sparkline and leaves out the
    // exchange and the range. A NaN height fails this test and goes on to the full layout.
    if (height_ < kTickerCompactBelow) {
        return pui::into_any_element(
            pui::div()
                .size_full()
                .flex()
                .flex_col()
                .p(pui::rems(0.5f))
                .bg(c.background)
                .child(pui::div()
                           .w_full()
                           .flex()
                           .items_center()
                           .justify_between()
                           .child(pui::div()
                                      .flex()
                                      .items_center()
                                      .gap(pui::px(6))
                                      .child(std::move(symbol).text_size(pui::rems(0.75f)))
                                      .child(std::move(price_text).text_size(pui::rems(0.875f))))
                           .child(std::move(change).p_x(pui::px(6)).p_y(pui::px(1.5f)).text_size(pui::px(10))))
                .child(sparkline(trend)));
    }

    // The price size follows the tighter side of the pane, or the width alone when the height is
    // NaN. At 300 by 180 that is min(24, 39.6) = 24, which gives a symbol of 10.08 and a badge of
    // 9.12.
    const float by_height = 0.22f * height_;
    float s = std::isnan(by_height) ? 0.08f * width_ : std::min(0.08f * width_, by_height);
    s = std::clamp(s, 18.0f, 36.0f);
    const float symbol_size = std::clamp(0.42f * s, 10.0f, 13.0f);
    const float change_size = std::clamp(0.38f * s, 9.0f, 12.0f);

    auto header =
        pui::div()
            .flex()
            .flex_col()
            .flex_shrink(0)
            .gap(pui::px(4))
            .child(pui::div()
                       .w_full()
                       .flex()
                       .items_center()
                       .justify_between()
                       .child(pui::div()
                                  .flex()
                                  .items_center()
                                  .gap(pui::px(6))
                                  .child(std::move(symbol).text_size(pui::px(symbol_size)))
                                  .child(pui::div()
                                             .id("ticker-exchange")
                                             .p_x(pui::px(5))
                                             .p_y(pui::px(1))
                                             .bg(c.muted)
                                             .text_size(pui::px(symbol_size - 1))
                                             .font_weight(500)
                                             .text_color(c.muted_foreground)
                                             .child(platform::text::to_upper(exchange_))))
                       .child(std::move(change).p_x(pui::px(6)).p_y(pui::px(2)).text_size(pui::px(change_size))))
            .child(pui::div()
                       .flex()
                       .items_baseline()
                       .gap(pui::px(6))
                       .child(std::move(price_text).text_size(pui::px(s)).font_family(mono_family)));
    // Small panes leave the range out to keep room for the sparkline, and an infinite end, as when
    // no value was usable, is not shown.
    if (height_ >= 170 && width_ >= 240 && std::isfinite(figures.high) && std::isfinite(figures.low)) {
        header.child(pui::div()
                         .id("ticker-range")
                         .flex()
                         .items_center()
                         .gap(pui::px(12))
                         .text_size(pui::px(10))
                         .text_color(c.muted_foreground)
                         .child("24h H: " + ticker_range_figure(figures.high))
                         .child("24h L: " + ticker_range_figure(figures.low)));
    }
    return pui::into_any_element(pui::div()
                                     .size_full()
                                     .flex()
                                     .flex_col()
                                     .pt(pui::px(10))
                                     .p_x(pui::px(12))
                                     .pb(pui::rems(0.25f))
                                     .bg(c.background)
                                     .child(std::move(header))
                                     .child(sparkline(trend)));
}

pui::AnyElement TickerPanel::render(pui::Window&, pui::Context<TickerPanel>& cx) {
    // Draining here paints the newest data even between two polls; the result is not needed, as
    // the panel is being drawn anyway.
    poll_updates();
    const auto& theme = quenril::Theme::global(cx);
    const auto& c = theme.colors;
    auto root = pui::div().id("ticker-panel").size_full().whitespace_nowrap().bg(c.background);
    // loading_ is cleared wherever a tick is stored and is not set again, so a stream that falls
    // silent leaves the last price on show.
    if (loading_ || !current_tick_) {
        return pui::into_any_element(
            std::move(root).child(service_waiting_block(streams_.rest_base, "Waiting for connection...",
                                                        "Guest session: configure API URL in Settings", "Streaming ticker", c)));
    }
    return pui::into_any_element(std::move(root).child(price_view(c, theme.mono_font_family)));
}

// Before the first tick "ticker" is null rather than absent, so the object has the same keys in
// either state.
platform::json::Value TickerPanel::snapshot_json() const {
    namespace json = platform::json;
    json::Object out;
    out.insert("exchange", exchange_);
    out.insert("symbol", symbol_);
    if (current_tick_) out.insert("ticker", current_tick_->serialize());
    else out.insert("ticker", nullptr);
    json::Array closes;
    // With 500 closes this starts at 380 and writes the newest 120, oldest first.
    const std::size_t first = history_.size() > kSnapshotCloses ? history_.size() - kSnapshotCloses : 0;
    for (std::size_t i = first; i < history_.size(); ++i) closes.push_back(finite_or_null(history_[i]));
    out.insert("recent_closes", std::move(closes));
    out.insert("loading", loading_);
    return out;
}

pui::Entity<TickerPanel> create_ticker_panel(std::string exchange, std::string symbol, float width, float height,
                                             const data::GatewayServices& services, pui::App& app, TickerHistoryTiming timing) {
    auto panel = app.new_entity<TickerPanel>([&](pui::Context<TickerPanel>& cx) {
        // The streams read both strings by reference, so they must start before the next line
        // moves the strings into the panel.
        auto streams = start_ticker_streams(exchange, symbol, services, timing);
        return TickerPanel(std::move(exchange), std::move(symbol), std::move(streams), cx);
    });
    panel.update(app, [&](TickerPanel& p, pui::Context<TickerPanel>&) { p.set_size(width, height); });
    return panel;
}

}  // namespace orvane::ui
