/*
 * Keeps the open ticker streams in step with the favourite markets and copies their ticks into the
 * shared rows. Each cycle first reconciles the stream map with the rows and favourites, then
 * drains the receivers and applies what arrived. The row list's version links the two steps:
 * matching compares it to skip work, and applying ticks raises it. Bridges are opened after the
 * row and favourite locks are released.
 */
#include "src/components/ui/market_panels/watchlist_stream.hpp"

#include "platform/runtime/jobs.hpp"
#include "src/components/ui/pane_grid/pane_modules.hpp"

#include <cmath>
#include <map>
#include <optional>
#include <set>
#include <utility>

namespace orvane::ui {

namespace broadcast = platform::runtime::broadcast;

namespace {

// Bridge and receiver sit together so that erasing the map entry drops both; the receiver,
// declared last, is destroyed first.
struct OpenStream {
    std::shared_ptr<data::GatewayBridge> bridge;
    broadcast::Receiver<data::TickHandle> ticker;
};

data::BridgeConfig watchlist_bridge_config(const FavoriteMarket& market, const data::GatewayServices& services) {
    auto config = data::BridgeConfig::make(market.exchange, market.symbol, services);
    config.trades_enabled = config.orderbook_enabled = config.kline_enabled = config.history_enabled = false;
    if (services.sessions)
        if (auto session = services.sessions->load()) config.access_token = session->access_token;
    return config;
}

}  // namespace

void apply_watchlist_tick(WatchlistRow& row, const data::UnifiedTick& tick, const data::SharedTradeStore& store) {
    // NaN, infinite, zero and negative prices leave both the row and the store as they were.
    if (std::isfinite(tick.price) && tick.price > 0) {
        row.price = tick.price;
        store.lock()->update_price(row.symbol, tick.price);
    }
    // A tick may carry only some of these values; a missing one must not erase what an earlier
    // tick set.
    if (tick.change_24h_percent) row.change_24h_percent = tick.change_24h_percent;
    if (tick.quote_volume_24h) row.quote_volume_24h = tick.quote_volume_24h;
    if (tick.open_24h) row.open_24h = tick.open_24h;
}

namespace {

// What one stream task keeps from cycle to cycle.
class WatchlistStream {
public:
    WatchlistStream(std::shared_ptr<SharedWatchlistRows> rows, std::shared_ptr<StreamFavorites> favorites,
                    data::GatewayServices services)
        : rows_(std::move(rows)), favorites_(std::move(favorites)), services_(std::move(services)) {}

    void cycle() {
        // Matching runs first, so a market just starred has its stream before ticks are read.
        match_favorites();
        take_ticks();
    }

private:
    // The streams follow the favourite markets; they change only when the rows or the favourites
    // did, so an idle cycle does not work the favourite markets out again.
    void match_favorites() {
        std::vector<FavoriteMarket> wanted;
        {
            std::lock_guard keys_lock(favorites_->mutex);
            std::lock_guard rows_lock(rows_->mutex);
            // The stored version starts empty, so the first cycle matches even at version 0.
            // Applied ticks raise the version too, so the cycle after them matches again.
            if (matched_version_ == rows_->version && matched_keys_ == favorites_->keys) return;
            wanted = favorite_stream_markets(rows_->rows, favorites_->keys);
            // Recorded under the same locks as the read, so a later change differs from these
            // values and is caught in the next cycle.
            matched_version_ = rows_->version;
            matched_keys_ = favorites_->keys;
        }
        std::set<std::string, std::less<>> wanted_keys;
        for (const auto& market : wanted) wanted_keys.insert(market.key);
        prune_watchlist_streams(streams_, wanted_keys);
        for (const auto& market : wanted) {
            // A stream already open keeps its bridge and receiver. Two rows that share a key also
            // get one stream between them.
            if (streams_.contains(market.key)) continue;
            auto bridge = std::make_shared<data::GatewayBridge>(
                data::GatewayBridge::spawn(watchlist_bridge_config(market, services_), services_));
            auto ticker = bridge->subscribe_ticker();
            streams_.emplace(market.key, OpenStream{std::move(bridge), std::move(ticker)});
        }
    }

    void take_ticks() {
        received_.clear();
        for (auto& [key, stream] : streams_) {
            while (auto tick = stream.ticker.try_recv()) received_[key].push_back(std::move(*tick));
        }
        // Nothing arrived, so the row lock is not taken and the version stays as it is.
        if (received_.empty()) return;
        std::lock_guard rows_lock(rows_->mutex);
        for (auto& row : rows_->rows) {
            // Built by the same function as the stream map's keys, so a row finds its ticks
            // whatever its casing.
            const auto ticks = received_.find(favorite_key(row.exchange, row.symbol));
            if (ticks == received_.end()) continue;
            for (const auto& tick : ticks->second) apply_watchlist_tick(row, *tick, services_.trade_store);
            // Raised once per updated row, after its ticks were applied in arrival order, so the
            // newest values stand.
            ++rows_->version;
        }
    }

    std::shared_ptr<SharedWatchlistRows> rows_;
    std::shared_ptr<StreamFavorites> favorites_;
    data::GatewayServices services_;
    std::map<std::string, OpenStream, std::less<>> streams_;
    std::map<std::string, std::vector<data::TickHandle>, std::less<>> received_;
    std::optional<std::uint64_t> matched_version_;
    FavoriteKeys matched_keys_;
};

}  // namespace

platform::runtime::JoinHandle<void> spawn_watchlist_stream(std::shared_ptr<SharedWatchlistRows> rows,
                                                           std::shared_ptr<StreamFavorites> favorites,
                                                           platform::runtime::CancellationToken cancel,
                                                           data::GatewayServices services) {
    // Shared ownership lets the closure be copied while its runs keep working on one set of
    // streams.
    auto stream = std::make_shared<WatchlistStream>(std::move(rows), std::move(favorites), std::move(services));
    return platform::runtime::spawn_every(platform::runtime::http_runtime(), kWatchlistStreamCycle, std::move(cancel),
                                          [stream = std::move(stream)] { stream->cycle(); });
}

}  // namespace orvane::ui
