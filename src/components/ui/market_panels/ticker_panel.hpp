// The ticker pane: the live last price of one market, its change against the 24th-last hourly
// close, a trend badge, on large panes the high and low of those closes, and a sparkline of the
// closes ending in the live price.
//
// Unlike the book and tape panes it owns its market data: a bridge streaming only the ticker
// channel, and a history task on the process-wide runtime that fetches the hourly closes once a
// day (a failure is tried again after 5 s, doubling to 5 min). A poll task on the UI thread drains
// both every 100 ms and repaints only when the shown price or closes changed. Every price also
// goes to the trade store.
//
// Threads: the panel lives on the UI thread; the history task meets it only through a bounded
// channel and ends when the panel is dropped (its handle is the panel's).
#pragma once

#include "platform/json/json.hpp"
#include "platform/runtime/broadcast.hpp"
#include "platform/runtime/fwd.hpp"
#include "platform/runtime/join_handle.hpp"
#include "platform/runtime/mpsc.hpp"
#include "platform/ui/ui.hpp"
#include "quenril/src/theme/theme_color.hpp"
#include "src/data/bridge/bridge.hpp"
#include "src/data/bridge/history_jobs.hpp"

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace orvane::ui {

// The change, trend and range a ticker shows for `price` over its stored closes.
struct TickerFigures {
    double change_percent = 0;  // against the 24th-last close (the oldest when fewer); 0 without a base above 0
    bool up = true;             // change >= 0
    double high = 0, low = 0;   // of the last 24 closes and the price, NaN ignored
};
TickerFigures ticker_figures(const std::vector<double>& closes, double price);

// 2 decimals from 1000, 4 from 1, 6 from 0.0001, else 8.
std::string ticker_price_text(double price);
// A 24-hour high or low: 2 decimals from 1, below 1 the places of ticker_price_text.
std::string ticker_range_figure(double value);
// "▲ +1.25%" / "▼ -0.40%".
std::string ticker_change_text(const TickerFigures& figures);
// "btc-usdt" -> "BTCUSDT".
std::string ticker_symbol_text(std::string_view symbol);

// The history task's pauses: the next fetch after a success, and the back-off after failures.
using TickerHistoryTiming = data::HistoryRefreshTiming;

// Where a ticker's data comes from: its bridge's ticker channel and the history task's closes.
struct TickerStreams {
    std::shared_ptr<data::GatewayBridge> bridge;  // none for streams fed by hand (samples)
    platform::runtime::broadcast::Receiver<data::TickHandle> ticker_rx;
    platform::runtime::mpsc::Receiver<std::vector<double>> history_rx;
    platform::runtime::JoinHandle<void> history_task;
    std::string rest_base;  // decides the waiting texts
    data::SharedTradeStore trade_store = data::TradeStore::global();
};
// The bridge (ticker channel only, "1h", 500 candles, the stored session's token) and the
// history task of a market.
TickerStreams start_ticker_streams(const std::string& exchange, const std::string& symbol, const data::GatewayServices& services,
                                   TickerHistoryTiming timing = {});

class TickerPanel {
public:
    TickerPanel(std::string exchange, std::string symbol, TickerStreams streams, platform::ui::Context<TickerPanel>& cx);

    void set_size(float width, float height);
    // Drains both channels without waiting; true when what is shown changed.
    bool poll_updates();
    platform::ui::AnyElement render(platform::ui::Window& window, platform::ui::Context<TickerPanel>& cx);
    platform::json::Value snapshot_json() const;

    const std::string& exchange() const { return exchange_; }
    const std::string& symbol() const { return symbol_; }
    const std::vector<double>& history() const { return history_; }
    const data::TickHandle& current_tick() const { return current_tick_; }
    bool loading() const { return loading_; }
    float width() const { return width_; }
    float height() const { return height_; }

private:
    platform::ui::AnyElement price_view(const quenril::ThemeColor& colors, const std::string& mono_family) const;
    platform::ui::AnyElement sparkline(platform::ui::Hsla color) const;

    std::string exchange_;
    std::string symbol_;
    // Dropping the streams ends the bridge and the history task (at its next wait).
    TickerStreams streams_;
    std::vector<double> history_;
    data::TickHandle current_tick_;
    platform::ui::Task<void> poll_task_;
    float width_ = 300, height_ = 180;
    bool loading_ = true;
};

// The pane grid's constructor: the panel, then the pane's size.
platform::ui::Entity<TickerPanel> create_ticker_panel(std::string exchange, std::string symbol, float width, float height,
                                                      const data::GatewayServices& services, platform::ui::App& app,
                                                      TickerHistoryTiming timing = {});

}  // namespace orvane::ui
