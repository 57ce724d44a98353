// The market-data stream a market-bound pane body is built on: one gateway bridge with the
// channels its kind needs, the feed it fills, and, for a chart, the two history loaders its
// panel calls. Started on the UI thread; the bridge and feeds run on the process-wide runtime
// and end when the last handle is dropped.
#pragma once

#include "platform/runtime/mpsc.hpp"
#include "src/data/bridge/bridge.hpp"
#include "src/data/bridge/history_jobs.hpp"
#include "src/data/candle_feed.hpp"
#include "src/data/feed.hpp"
#include "src/data/orderbook_feed.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace orvane::ui {

// Which feed a kind of pane reads.
enum class PaneStreamKind : std::uint8_t { Chart, Trades, Book, Ticker };

struct PaneStream {
    data::BridgeConfig config;
    data::GatewayBridge bridge;
    std::shared_ptr<data::CandleFeed> candles;  // Chart
    std::shared_ptr<data::TickFeed> ticks;      // Trades, Ticker
    std::shared_ptr<data::OrderBookFeed> book;  // Book
};

// The message the history loader sends once its request has been applied.
using HistoryDone = data::HistoryDone;

// The loaders a chart panel pages its history with: both start a task on the runtime that
// fetches candles over REST and merges them into the feed.
struct ChartHistoryLoaders {
    // History up to `until` (Unix ms), merged; a failure becomes the feed's error. `done` gets
    // one message afterwards in every case.
    std::function<void(std::int64_t until, platform::runtime::mpsc::Sender<HistoryDone> done)> load_history_through;
    // The latest history, prepended; failures are ignored.
    std::function<void()> reload_latest_history;
};
ChartHistoryLoaders chart_history_loaders(const data::BridgeConfig& config, std::shared_ptr<data::CandleFeed> feed,
                                          data::GatewayServices services);

// The error a chart's feed carries when no service address is configured.
inline constexpr std::string_view kNoServiceUrlError = "No API service URL configured. Configure in Settings to stream data.";

// Starts the bridge of `kind` for a market (a chart at `timeframe`; "1s" takes the ticker
// only), with the stored session's access token.
std::shared_ptr<PaneStream> start_pane_stream(PaneStreamKind kind, const std::string& exchange, const std::string& symbol,
                                              const std::string& timeframe, const data::GatewayServices& services);

}  // namespace orvane::ui
