#include "src/components/ui/market_panels/watchlist_stream.hpp"

#include "src/components/ui/pane_grid/pane_modules.hpp"

#include <cmath>
#include <map>
#include <optional>
#include <set>
#include <utility>

namespace orvane::ui {

namespace broadcast = platform::runtime::broadcast;

namespace {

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
    if (std::isfinite(tick.price) && tick.price > 0) {
        row.price = tick.price;
        store.lock()->update_price(row.symbol, tick.price);
    }
    if (tick.change_24h_percent) row.change_24h_percent = tick.change_24h_percent;
    if (tick.quote_volume_24h) row.quote_volume_24h = tick.quote_volume_24h;
    if (tick.open_24h) row.open_24h = tick.open_24h;
}

boost::asio::awaitable<void> run_watchlist_stream(std::shared_ptr<SharedWatchlistRows> rows,
                                                  std::shared_ptr<StreamFavorites> favorites,
                                                  platform::runtime::CancellationToken cancel,
                                                  data::GatewayServices services) {
    const data::SharedTradeStore& store = services.trade_store;
    std::map<std::string, OpenStream, std::less<>> streams;
    std::map<std::string, std::vector<data::TickHandle>, std::less<>> received;
    // What the streams were last matched against: they change only when the rows or the
    // favourites did, so an idle cycle does not work the favourite markets out again.
    std::optional<std::uint64_t> matched_version;
    FavoriteKeys matched_keys;
    while (!cancel.is_cancelled()) {
        std::vector<FavoriteMarket> wanted;
        bool changed = false;
        {
            std::lock_guard keys_lock(favorites->mutex);
            std::lock_guard rows_lock(rows->mutex);
            if (matched_version != rows->version || matched_keys != favorites->keys) {
                changed = true;
                wanted = favorite_stream_markets(rows->rows, favorites->keys);
                matched_version = rows->version;
                matched_keys = favorites->keys;
            }
        }
        if (changed) {
            std::set<std::string, std::less<>> wanted_keys;
            for (const auto& market : wanted) wanted_keys.insert(market.key);
            prune_watchlist_streams(streams, wanted_keys);
            for (const auto& market : wanted) {
                if (streams.contains(market.key)) continue;
                auto bridge = std::make_shared<data::GatewayBridge>(
                    data::GatewayBridge::spawn(watchlist_bridge_config(market, services), services));
                auto ticker = bridge->subscribe_ticker();
                streams.emplace(market.key, OpenStream{std::move(bridge), std::move(ticker)});
            }
        }

        received.clear();
        for (auto& [key, stream] : streams) {
            while (auto tick = stream.ticker.try_recv()) received[key].push_back(std::move(*tick));
        }
        if (!received.empty()) {
            std::lock_guard rows_lock(rows->mutex);
            for (auto& row : rows->rows) {
                const auto ticks = received.find(favorite_key(row.exchange, row.symbol));
                if (ticks == received.end()) continue;
                for (const auto& tick : ticks->second) apply_watchlist_tick(row, *tick, store);
                ++rows->version;
            }
        }
        if (!co_await cancel.sleep(kWatchlistStreamCycle)) break;
    }
}

}  // namespace orvane::ui
