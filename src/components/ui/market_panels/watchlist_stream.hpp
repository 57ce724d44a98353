// The watchlist's market data task: one bridge (ticker channel only) per favourite market that the
// panel's rows list, read in cycles 100 ms apart; the ticks' price and 24-hour values go into the
// rows and every price to the trade store. The task never notifies the panel, which repaints on
// its own timer.
//
// Threads: runs on the process-wide runtime. Locks: the favourites before the rows, the rows
// before the trade store; no lock is held while waiting.
#pragma once

#include "platform/runtime/cancellation.hpp"
#include "platform/runtime/fwd.hpp"
#include "platform/runtime/join_handle.hpp"
#include "src/components/ui/market_panels/watchlist_favorites.hpp"
#include "src/data/bridge/bridge.hpp"

#include <chrono>
#include <memory>
#include <mutex>
#include <vector>

namespace orvane::ui {

// The panel's row list, shared with its stream task.
struct SharedWatchlistRows {
    std::mutex mutex;
    std::vector<WatchlistRow> rows;
    std::uint64_t version = 0;  // bumped by every write to `rows`: the panel repaints when it moved
};

inline constexpr auto kWatchlistStreamCycle = std::chrono::milliseconds(100);

// Applies one tick to a row: a price above 0 (also to the trade store, under its lock), then each
// 24-hour value the tick carries.
void apply_watchlist_tick(WatchlistRow& row, const data::UnifiedTick& tick, const data::SharedTradeStore& store);

// Starts the stream task on the process-wide runtime: each cycle, a ticker bridge for every
// favourite market the rows list (those no longer wanted closed), and their ticks written into
// the rows. Ends when `cancel` is cancelled, at the start of a cycle or during its wait, or when
// the handle is dropped; its bridges go with it.
platform::runtime::JoinHandle<void> spawn_watchlist_stream(std::shared_ptr<SharedWatchlistRows> rows,
                                                           std::shared_ptr<StreamFavorites> favorites,
                                                           platform::runtime::CancellationToken cancel,
                                                           data::GatewayServices services);

}  // namespace orvane::ui
