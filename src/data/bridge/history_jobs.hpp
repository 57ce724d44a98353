// Candle history fetched over REST by tasks on the process-wide runtime, for the panes that show
// it: a ticker's hourly closes on a period, and a chart's pages merged into its feed.
//
// Threads: every function may be called from any thread; the tasks own copies of what they are
// given and outlive the caller.
#pragma once

#include "platform/runtime/fwd.hpp"
#include "platform/runtime/join_handle.hpp"
#include "platform/runtime/mpsc.hpp"
#include "src/data/bridge/bridge.hpp"
#include "src/data/candle_feed.hpp"

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

namespace orvane::data {

// The closes task's pauses: the next fetch after a success, and the back-off after failures.
struct HistoryRefreshTiming {
    std::chrono::milliseconds refresh{std::chrono::hours(24)};
    std::chrono::milliseconds retry_initial{5'000};
    std::chrono::milliseconds retry_max{300'000};
};

// Fetches the closes of `config`'s candles and sends each successful list into `closes`; ends
// once the receiving end is gone, checked before every fetch.
platform::runtime::Awaitable<void> refresh_history_closes(BridgeConfig config, GatewayServices services,
                                                          platform::runtime::mpsc::Sender<std::vector<double>> closes,
                                                          HistoryRefreshTiming timing);
// The same as a task on the process-wide runtime; a dropped handle cancels it.
platform::runtime::JoinHandle<void> spawn_history_closes(BridgeConfig config, GatewayServices services,
                                                         platform::runtime::mpsc::Sender<std::vector<double>> closes,
                                                         HistoryRefreshTiming timing);

// The message a history page sends once it has been applied.
struct HistoryDone {};

// Starts a task that fetches the history up to `until` (Unix ms) and merges it into `feed`; a
// failure becomes the feed's error. `done` gets one message afterwards in every case.
void start_history_through(BridgeConfig config, std::shared_ptr<CandleFeed> feed, GatewayServices services, std::int64_t until,
                           platform::runtime::mpsc::Sender<HistoryDone> done);
// Starts a task that fetches the latest history, past the answer cache, once the bar that closed
// has settled (the charts of one market that reload in the same bar share one request), and
// prepends it to `feed`; failures are ignored. Called the settle delay after a bar opens.
void start_latest_history(BridgeConfig config, std::shared_ptr<CandleFeed> feed, GatewayServices services);

}  // namespace orvane::data
