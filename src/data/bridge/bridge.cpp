/*
 * Builds a bridge's channels and caches, starts its supervision task on a strand, and cancels that
 * task when the owning handle goes. Handle and task hold copies of the same outlets, so what the
 * task publishes reaches receivers taken from the handle. Each subscription takes its receiver
 * first and then re-sends the cached value, if there is one, under that cache's lock.
 */
#include "src/data/bridge/bridge.hpp"

#include "platform/log/log.hpp"
#include "platform/runtime/runtime.hpp"

namespace orvane::data {

BridgeConfig BridgeConfig::make(std::string exchange, std::string symbol, const GatewayServices& services) {
    BridgeConfig config;
    // The callable may be unset; the base address is then empty instead of an empty callable being
    // called.
    config.base_url = services.rest_base_url ? services.rest_base_url() : std::string();
    config.exchange = std::move(exchange);
    config.symbol = std::move(symbol);
    return config;
}

BridgeOutlets BridgeOutlets::create() {
    // The first receivers are dropped at once: a fresh bridge has no receiver.
    auto ticker = broadcast::channel<TickHandle>(1024);
    auto trades = broadcast::channel<TickHandle>(1024);
    auto book = broadcast::channel<BookHandle>(64);
    auto candles = broadcast::channel<CandleBatch>(64);
    // The caches sit behind shared pointers so that each copy of the outlets reaches the same
    // values and the same mutexes.
    return BridgeOutlets{
        .ticker_tx = std::move(ticker.first),
        .trades_tx = std::move(trades.first),
        .book_tx = std::move(book.first),
        .candles_tx = std::move(candles.first),
        .history_cache = std::make_shared<BridgeCache<CandleBatch>>(),
        .last_ticker = std::make_shared<BridgeCache<TickHandle>>(),
        .last_book = std::make_shared<BridgeCache<BookHandle>>(),
    };
}

GatewayBridge GatewayBridge::spawn(BridgeConfig config, GatewayServices services) {
    BridgeOutlets outlets = BridgeOutlets::create();
    platform::runtime::CancellationToken cancel;
    auto& runtime = platform::runtime::http_runtime();
    platform::runtime::SharedStrand strand = runtime.make_shared_strand();
    // The task gets copies of the outlets and the token, since the originals go into the handle
    // below, which needs them to subscribe and to cancel.
    auto task = runtime.spawn_on(
        strand, [config = std::move(config), task_outlets = outlets, cancel, services = std::move(services)]() mutable {
            return supervise(std::move(config), std::move(task_outlets), cancel, std::move(services));
        });
    return GatewayBridge(std::move(outlets), std::move(strand), std::move(cancel), std::move(task));
}

GatewayBridge::GatewayBridge(BridgeOutlets outlets, platform::runtime::SharedStrand strand,
                             platform::runtime::CancellationToken cancel, platform::runtime::JoinHandle<void> task)
    : outlets_(std::move(outlets)), strand_(std::move(strand)), cancel_(std::move(cancel)), task_(std::move(task)) {}

GatewayBridge::GatewayBridge(GatewayBridge&& other) noexcept
    : outlets_(other.outlets_), strand_(other.strand_), cancel_(other.cancel_), task_(std::move(other.task_)), active_(other.active_) {
    // Without this the moved-from handle's destructor would cancel the stream that the new handle
    // now owns, since both keep the token.
    other.active_ = false;
}

GatewayBridge::~GatewayBridge() {
    if (!active_) return;
    cancel_.cancel();
    platform::log::info(kBridgeLog, "gateway: supervision loop cancelled");
    // The token stops the task at its next wait; aborting it here could cut a history fetch or
    // a close message short.
    task_.detach();
}

broadcast::Receiver<TickHandle> GatewayBridge::subscribe_ticker() const {
    // The receiver must exist before the replay, or the re-sent value would not reach it.
    auto rx = outlets_.ticker_tx.subscribe();
    outlets_.last_ticker->with([&](const TickHandle& last) {
        if (last) (void)outlets_.ticker_tx.send(last);
    });
    return rx;
}

broadcast::Receiver<BookHandle> GatewayBridge::subscribe_order_book() const {
    auto rx = outlets_.book_tx.subscribe();
    // This runs under the cache's mutex, which is not recursive, so the callback must not load
    // from or store to the same cache.
    outlets_.last_book->with([&](const BookHandle& last) {
        if (last) (void)outlets_.book_tx.send(last);
    });
    return rx;
}

broadcast::Receiver<CandleBatch> GatewayBridge::subscribe_candles() const {
    auto rx = outlets_.candles_tx.subscribe();
    outlets_.history_cache->with([&](const CandleBatch& history) {
        // No empty handle is sent; the receiver is already subscribed, so a batch sent later still
        // reaches it.
        if (!history) {
            platform::log::info(kBridgeLog, "gateway: no cached history yet — arrives after first REST fetch");
            return;
        }
        platform::log::info(kBridgeLog, "gateway: replaying {} cached candles to new subscriber", history->candles.size());
        // Only the shared handle is passed on, so replaying 500 candles copies none of them.
        if (outlets_.candles_tx.send(history)) {
            platform::log::info(kBridgeLog, "gateway: cache replay successful");
        } else {
            platform::log::warn(kBridgeLog, "gateway: cache replay failed: channel closed");
        }
    });
    return rx;
}

}  // namespace orvane::data
