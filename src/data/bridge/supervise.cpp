// The supervision task of a bridge: history until one fetch succeeds, then WebSocket sessions
// with hello, subscriptions and heartbeats, each followed by a fixed pause before the next.
#include "src/data/bridge/bridge.hpp"

#include "platform/log/log.hpp"
#include "platform/net/websocket.hpp"
#include "platform/runtime/cancellation_await.hpp"
#include "platform/runtime/select.hpp"
#include "platform/runtime/time.hpp"
#include "platform/time/time.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/defer.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/this_coro.hpp>

#include <algorithm>
#include <atomic>
#include <optional>

namespace orvane::data {

namespace {

using platform::net::WebSocket;
using platform::net::WsError;
using platform::net::WsMessage;
using SessionEnd = tl::expected<void, std::string>;

bool blank(std::string_view s) { return s.find_first_not_of(" \t\r\n\f\v") == std::string_view::npos; }

std::vector<std::string> subscription_frames(const BridgeConfig& config) {
    std::vector<std::string> frames;
    if (config.ticker_enabled) {
        frames.push_back(gateway_subscribe("ticker", {StreamRequirement::Ticker{config.exchange, config.symbol}}));
    }
    if (config.kline_enabled) {
        frames.push_back(gateway_subscribe(
            "kline", {StreamRequirement::Ohlcv{config.exchange, config.symbol, config.timeframe, config.lookback}}));
    }
    if (config.orderbook_enabled) {
        frames.push_back(
            gateway_subscribe("orderbook", {StreamRequirement::OrderBook{config.exchange, config.symbol, config.depth}}));
    }
    if (config.trades_enabled) {
        std::optional<std::int64_t> since;
        if (config.trades_since_bar_open) {
            const std::int64_t now = platform::time::unix_now_ms();
            const std::int64_t period = std::max<std::int64_t>(timeframe_millis(config.timeframe), 1000);
            since = now - ((now % period) + period) % period;
        }
        frames.push_back(
            gateway_subscribe("trades", {StreamRequirement::Trades{config.exchange, config.symbol, config.trades_limit, since}}));
    }
    return frames;
}

// Publishes a history page with the order it was asked for in: cached for later subscribers,
// sent to the present ones, whose feeds keep the newest page they were given. This bridge's
// pages come in the order they were asked for (the answer cache gives a request that lands after
// a later one that one's page), so the last page stored is the newest.
void publish_history(HistoryPage page, const BridgeOutlets& outlets) {
    CandleBatch batch = std::make_shared<const CandleList>(std::move(page.candles), page.sent);
    outlets.history_cache->store(batch);
    if (outlets.candles_tx.receiver_count() > 0) (void)outlets.candles_tx.send(std::move(batch));
}

// The newest history page again, past the answer cache: a bucket that closed while updates
// were lost (a gap, a dropped connection) gets its final values from it. Updates missed in
// between are otherwise never replayed.
boost::asio::awaitable<void> refetch_recent_candles(BridgeConfig config, BridgeOutlets outlets, GatewayServices services) {
    auto page = co_await GatewayBridge::fetch_history_page(config, std::nullopt, services, HistoryFreshness::newest);
    if (!page) {
        platform::log::warn(kBridgeLog, "gateway: recent candles fetch failed: {}", page.error());
        co_return;
    }
    platform::log::debug(kBridgeLog, "gateway: {} recent candles fetched again", page->candles.size());
    if (!page->candles.empty()) publish_history(std::move(*page), outlets);
}

bool refetches_candles(const BridgeConfig& config) { return config.history_enabled && config.kline_enabled; }

// While open, sends on the bridge's four channels wake no feed; closing it wakes each waiting
// feed once. Opened for the frames already queued on the socket, closed before any wait.
struct ChannelBurst {
    explicit ChannelBurst(const BridgeOutlets& outlets)
        : ticker(outlets.ticker_tx.open_burst()),
          trades(outlets.trades_tx.open_burst()),
          book(outlets.book_tx.open_burst()),
          candles(outlets.candles_tx.open_burst()) {}

    broadcast::Sender<TickHandle>::Burst ticker;
    broadcast::Sender<TickHandle>::Burst trades;
    broadcast::Sender<BookHandle>::Burst book;
    broadcast::Sender<CandleBatch>::Burst candles;
};

// A burst ends once a feed held back by it is a quarter of its channel behind (16 books or candle
// lists, 256 ticks or trades), looked at every `kBurstLook` frames: a frame sends at most one book
// or candle list and, at up to 64 trades a frame, a feed is then at most half a channel behind,
// which the wait after the burst (below) takes back before the next. A burst also ends after
// `kMaxBurstFrames` frames, so that at full speed a feed sees data at least that often, and when
// the socket holds no further frame. A feed is woken once per burst, not per frame.
constexpr int kBurstLook = 4;
constexpr int kMaxBurstFrames = 256;
constexpr std::size_t kBurstTickRoom = 256;
constexpr std::size_t kBurstListRoom = 16;

// A feed that falls this far behind on a channel (half its capacity) is given the time to take
// what waits for it before the bridge reads on: the frames wait in the socket, where the stream
// slows to the feed's pace, instead of the channel dropping the feed's oldest values. A receiver
// that takes nothing in `kDrainPatience` is left to lag (it cannot be waited for), and is not
// waited for again until it has caught up; the others are still waited for.
constexpr auto kDrainPatience = std::chrono::milliseconds(50);

class FeedBacklog {
public:
    // Whether some receiver not left to lag is a quarter of a channel behind: the burst holding
    // the feeds back ends.
    bool burst_full(const BridgeOutlets& outlets) const {
        const std::size_t behind[4] = {
            outlets.ticker_tx.receivers_behind(kBurstTickRoom), outlets.trades_tx.receivers_behind(kBurstTickRoom),
            outlets.book_tx.receivers_behind(kBurstListRoom), outlets.candles_tx.receivers_behind(kBurstListRoom)};
        for (std::size_t c = 0; c < 4; ++c) {
            if (behind[c] > left_to_lag_[c]) return true;
        }
        return false;
    }

    // Whether some receiver not left to lag is half a channel behind. Receivers left to lag that
    // have caught up (or are gone) are waited for again from here on.
    bool someone_to_wait_for(const BridgeOutlets& outlets) {
        const std::size_t behind[4] = {
            outlets.ticker_tx.receivers_behind(2 * kBurstTickRoom), outlets.trades_tx.receivers_behind(2 * kBurstTickRoom),
            outlets.book_tx.receivers_behind(2 * kBurstListRoom), outlets.candles_tx.receivers_behind(2 * kBurstListRoom)};
        bool wait = false;
        for (std::size_t c = 0; c < 4; ++c) {
            left_to_lag_[c] = std::min(left_to_lag_[c], behind[c]);
            last_behind_[c] = behind[c];
            wait = wait || behind[c] > left_to_lag_[c];
        }
        return wait;
    }

    // Gives the receivers behind the worker until they have caught up, or leaves those still
    // behind when the patience runs out to lag.
    boost::asio::awaitable<void> let_drain(const BridgeOutlets& outlets) {
        const auto start = std::chrono::steady_clock::now();
        for (int turn = 0; someone_to_wait_for(outlets); ++turn) {
            if (std::chrono::steady_clock::now() - start > kDrainPatience) {
                std::copy(std::begin(last_behind_), std::end(last_behind_), std::begin(left_to_lag_));
                co_return;
            }
            // First the feeds' wake-ups queued behind this task on its worker, then, for a feed
            // whose worker has lost its core, a short pause.
            if (turn < 4) co_await boost::asio::defer(co_await boost::asio::this_coro::executor, boost::asio::use_awaitable);
            else co_await platform::runtime::sleep(std::chrono::microseconds(100));
        }
    }

private:
    std::size_t left_to_lag_[4] = {};
    std::size_t last_behind_[4] = {};
};

struct SessionSignals {
    platform::runtime::CancellationToken reader_done;
    platform::runtime::CancellationToken side_done;
    // Set by the side task when it ends the session (cancellation, failed heartbeat); both tasks
    // run on one strand.
    bool ending = false;
};

boost::asio::awaitable<void> watch_session(WebSocket* ws, std::shared_ptr<SessionSignals> session,
                                           platform::runtime::CancellationToken cancel, std::chrono::milliseconds period,
                                           bool any_channel) {
    auto heartbeat = co_await platform::runtime::interval(period);
    co_await heartbeat.tick();  // the first heartbeat goes out one period after the subscriptions
    for (;;) {
        auto event = co_await platform::runtime::select(heartbeat.tick(), cancel.cancelled(), session->reader_done.cancelled());
        if (event.index() == 2) break;
        if (event.index() == 1) {
            platform::log::info(kBridgeLog, "gateway: cancellation received, closing WebSocket");
            session->ending = true;
            (void)co_await ws->close();
            break;
        }
        if (!any_channel) continue;
        if (auto sent = co_await ws->send_text(gateway_heartbeat(platform::time::unix_now_ms())); !sent) {
            // Closed under the heartbeat: the read side is ending the session (a read error, the
            // peer's close) and says why, which a clean end claimed here would hide.
            if (sent.error().kind == WsError::Kind::closed) break;
            platform::log::warn(kBridgeLog, "gateway: failed to send heartbeat: {}", sent.error().message);
            session->ending = true;
            (void)co_await ws->close();
            break;
        }
    }
    session->side_done.cancel();
}

// Reads until the stream ends. A read error ends the session with that error, reported once by
// the outer loop; every other ending is a normal end.
boost::asio::awaitable<SessionEnd> read_session(WebSocket& ws, const SessionSignals& session, const BridgeTarget& target,
                                                const platform::runtime::CancellationToken& cancel,
                                                const GatewayServices& services) {
    FeedTables tables;
    // At most one refetch after resyncs at a time; a burst of gaps needs one page.
    auto refetching = std::make_shared<std::atomic<bool>>(false);
    std::optional<ChannelBurst> burst;
    int burst_frames = 0;
    FeedBacklog backlog;
    for (;;) {
        // A burst already queued is taken without a wait per message, and what its frames send
        // wakes each feed once.
        auto next = ws.try_read();
        const bool burst_done = burst_frames == kMaxBurstFrames ||
                                (burst_frames > 0 && burst_frames % kBurstLook == 0 && backlog.burst_full(target.outlets));
        if (!next || burst_done) {
            const bool closed = burst.has_value();
            burst.reset();
            burst_frames = 0;
            if (closed && backlog.someone_to_wait_for(target.outlets)) co_await backlog.let_drain(target.outlets);
        }
        if (!next) next = co_await ws.read();
        if (!burst) burst.emplace(target.outlets);
        ++burst_frames;
        auto& message = *next;
        if (session.ending) co_return SessionEnd{};
        if (!message) {
            if (message.error().kind == WsError::Kind::end_of_stream) {
                platform::log::info(kBridgeLog, "gateway: WebSocket stream ended");
                co_return SessionEnd{};
            }
            co_return tl::unexpected(message.error().message);
        }
        if (message->kind == WsMessage::Kind::close) {
            platform::log::info(kBridgeLog, "gateway: received close frame");
            co_return SessionEnd{};
        }
        if (message->kind != WsMessage::Kind::text) continue;
        if (auto resync = GatewayBridge::handle_frame(message->data, target, tables)) {
            burst.reset();  // before the wait to send
            burst_frames = 0;
            if (auto sent = co_await ws.send_text(gateway_resync(*resync)); !sent) {
                platform::log::warn(kBridgeLog, "gateway: failed to send resync: {}", sent.error().message);
                co_return SessionEnd{};
            }
            platform::log::info(kBridgeLog, "gateway: requested resync for {}", *resync);
            if (feed_kind_from_sub_id(*resync) == FeedKind::Candles && refetches_candles(target.config) &&
                !refetching->exchange(true)) {
                auto refetch = [](BridgeConfig config, BridgeOutlets outlets, GatewayServices services,
                                  platform::runtime::CancellationToken cancel,
                                  std::shared_ptr<std::atomic<bool>> busy) -> boost::asio::awaitable<void> {
                    (void)co_await cancel.run_until_cancelled(refetch_recent_candles(config, outlets, services));
                    busy->store(false);
                };
                boost::asio::co_spawn(co_await boost::asio::this_coro::executor,
                                      refetch(target.config, target.outlets, services, cancel, refetching),
                                      boost::asio::detached);
            }
        }
    }
}

boost::asio::awaitable<SessionEnd> run_session(const BridgeConfig& config, const BridgeTarget& target,
                                               const platform::runtime::CancellationToken& cancel,
                                               const GatewayServices& services) {
    const std::string url = gateway_ws_url(config, services);
    if (blank(url)) co_return tl::unexpected(std::string("No API service URL configured"));

    platform::net::WsOptions options;
    options.connect_timeout = services.connect_timeout;
    options.read_timeout = services.read_timeout;
    options.ca_file = services.ca_file;
    // A dropped bridge must not wait for a connection that may never come.
    auto connected = co_await cancel.run_until_cancelled(WebSocket::connect(url, options));
    if (!connected) co_return SessionEnd{};
    if (!*connected) co_return tl::unexpected(connected->error().message);
    WebSocket ws = std::move(**connected);
    platform::log::info(kBridgeLog, "gateway: WebSocket connected to {}", url);

    if (auto sent = co_await ws.send_text(gateway_hello()); !sent) co_return tl::unexpected(sent.error().message);
    for (std::string& frame : subscription_frames(config)) {
        if (auto sent = co_await ws.send_text(std::move(frame)); !sent) co_return tl::unexpected(sent.error().message);
    }
    platform::log::debug(kBridgeLog, "gateway: subscriptions sent (ticker={}, kline={}, orderbook={}, trades={})",
                         config.ticker_enabled, config.kline_enabled, config.orderbook_enabled, config.trades_enabled);

    const bool any_channel = config.ticker_enabled || config.kline_enabled || config.orderbook_enabled || config.trades_enabled;
    // Heartbeats and the cancellation are watched by a side task on this task's strand, so the
    // reader awaits the socket alone: racing every frame against a timer and the token would
    // re-arm and cancel two waits per frame.
    auto session = std::make_shared<SessionSignals>();
    boost::asio::co_spawn(co_await boost::asio::this_coro::executor,
                          watch_session(&ws, session, cancel, services.heartbeat_period, any_channel), boost::asio::detached);
    SessionEnd ended = co_await read_session(ws, *session, target, cancel, services);
    session->reader_done.cancel();
    co_await session->side_done.cancelled();
    co_return ended;
}

}  // namespace

boost::asio::awaitable<void> GatewayBridge::supervise(BridgeConfig config, BridgeOutlets outlets,
                                                      platform::runtime::CancellationToken cancel, GatewayServices services) {
    const BridgeTarget target{config, outlets, services.trade_store};
    const auto pause = [&]() { return cancel.sleep(services.reconnect_delay); };
    // Set once a history fetch has answered; until then each session tries again, after the
    // back-off has passed, so one failed fetch does not leave a chart without history.
    bool history_done = false;
    RetryBackoff history_backoff;
    bool first_session = true;

    for (;;) {
        if (cancel.is_cancelled()) {
            platform::log::info(kBridgeLog, "gateway: supervision loop cancelled");
            co_return;
        }
        const std::string url = gateway_ws_url(config, services);
        if (blank(url)) {
            platform::log::warn(kBridgeLog, "gateway: no API service URL configured — streaming disabled");
            if (!co_await pause()) co_return;
            continue;
        }
        platform::log::info(kBridgeLog, "gateway: connecting to {} ({} {})", url, config.exchange, config.symbol);

        if (config.history_enabled && !history_done && history_backoff.due()) {
            platform::log::info(kBridgeLog, "gateway: fetching {} historical candles for {} {} {}", config.lookback,
                                config.exchange, config.symbol, config.timeframe);
            auto history = co_await fetch_history_page(config, std::nullopt, services);
            if (!history) {
                platform::log::error(kBridgeLog, "gateway: OHLCV history fetch failed: {}", history.error());
                history_backoff.failed(services.history_retry_initial, services.history_retry_max);
                if (services.on_history_failed) services.on_history_failed(history.error());
            } else {
                history_done = true;
                if (history->candles.empty()) {
                    platform::log::warn(kBridgeLog, "gateway: OHLCV history returned empty");
                } else {
                    platform::log::info(kBridgeLog, "gateway: {} candles fetched", history->candles.size());
                    publish_history(std::move(*history), outlets);
                }
            }
        } else if (history_done && !first_session && refetches_candles(config)) {
            co_await refetch_recent_candles(config, outlets, services);
        }
        first_session = false;

        auto ended = co_await run_session(config, target, cancel, services);
        if (!ended) platform::log::error(kBridgeLog, "gateway: WebSocket error: {}", ended.error());
        else platform::log::info(kBridgeLog, "gateway: WebSocket closed cleanly");
        if (cancel.is_cancelled()) co_return;

        platform::log::warn(kBridgeLog, "gateway: reconnecting in {}ms …", services.reconnect_delay.count());
        if (!co_await pause()) co_return;
    }
}

}  // namespace orvane::data
