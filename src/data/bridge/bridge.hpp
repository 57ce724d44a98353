// The gateway bridge: one live market-data stream for one exchange, symbol and timeframe.
//
//   auto cfg = BridgeConfig::make("binance", "BTC/USDT");
//   cfg.orderbook_enabled = cfg.trades_enabled = false;
//   GatewayBridge bridge = GatewayBridge::spawn(std::move(cfg));
//   CandleFeed feed(bridge.subscribe_candles(), bridge.subscribe_ticker(), "1m");
//   ...                                  // dropping `bridge` ends its stream
//
// A bridge owns four broadcast channels (ticker, trades, order book, candle batches), three
// caches of the last values (history, ticker, book) that new subscribers are served from, and
// its supervision task on the process-wide runtime: history over REST once, then a WebSocket
// session with hello, subscriptions and heartbeats, reopened 3 s after it ends.
//
// Files: bridge.cpp (handle, caches, subscriptions), frames.cpp (server frames, sequencing),
// push.cpp (records published), push_records.cpp (payloads into records), history.cpp (REST
// history, its cache and shared requests, addresses), supervise.cpp (the session loop).
//
// Threads: spawn, subscribe and drop on any thread; the task and the frame and push handlers run
// on the runtime's workers, on the bridge's strand (`strand()`), where its feeds' tasks belong too. Each cache has its own mutex, held only to store, clone or replay.
// Log target: orvane::data::bridge.
#pragma once

#include "platform/json/json.hpp"
#include "platform/net/http_transport.hpp"
#include "platform/runtime/broadcast.hpp"
#include "platform/runtime/cancellation.hpp"
#include "platform/runtime/fwd.hpp"
#include "platform/runtime/join_handle.hpp"
#include "platform/runtime/shared_strand.hpp"
#include "src/data/bridge/gateway_frames.hpp"
#include "src/data/bridge/gateway_services.hpp"
#include "src/data/bridge/push_records.hpp"
#include "src/data/market_records.hpp"

#include <tl/expected.hpp>

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace orvane::data {

namespace broadcast = platform::runtime::broadcast;

inline constexpr std::string_view kBridgeLog = "orvane::data::bridge";

// What a bridge sends on its candle channel: kline updates, or a page of its market's newest
// history with the order that page was asked for in.
struct CandleList {
    std::vector<OhlcvCandle> candles;
    // For a page, `HistoryPage::sent` of the request that got it; 0 for kline updates.
    std::uint64_t page = 0;
};

// Records leave a bridge as immutable values behind shared handles.
using CandleBatch = std::shared_ptr<const CandleList>;
using TickHandle = std::shared_ptr<const UnifiedTick>;
using BookHandle = std::shared_ptr<const OrderBookSnapshot>;

struct BridgeConfig {
    std::string base_url;
    std::string exchange;
    std::string symbol;
    std::string timeframe = "1m";
    std::optional<std::string> access_token;
    std::uint32_t lookback = 500;
    std::uint32_t trades_limit = 100;
    std::uint32_t depth = 20;
    bool ticker_enabled = true;
    bool trades_enabled = true;
    bool orderbook_enabled = true;
    bool kline_enabled = true;
    bool history_enabled = true;
    bool trades_since_bar_open = false;

    // The defaults, with the configured REST base address.
    static BridgeConfig make(std::string exchange, std::string symbol,
                             const GatewayServices& services = GatewayServices::system());

    // "{base}/api/v1/ohlcv?exchange=...&source=native[&until=...]".
    std::string history_url(std::optional<std::int64_t> until = std::nullopt) const;
};

// One cached value (an empty handle while there is none) behind its own mutex.
template <typename Handle>
class BridgeCache {
public:
    Handle load() const {
        std::lock_guard lock(mutex_);
        return value_;
    }
    void store(Handle value) {
        std::lock_guard lock(mutex_);
        value_ = std::move(value);
    }
    // Runs `f(value)` under the lock, so a replay cannot overtake a newer live value.
    template <typename F>
    auto with(F&& f) const {
        std::lock_guard lock(mutex_);
        return f(value_);
    }

private:
    mutable std::mutex mutex_;
    Handle value_;
};

// The channels and caches of one bridge; the handle and the task hold one copy each.
struct BridgeOutlets {
    broadcast::Sender<TickHandle> ticker_tx;
    broadcast::Sender<TickHandle> trades_tx;
    broadcast::Sender<BookHandle> book_tx;
    broadcast::Sender<CandleBatch> candles_tx;
    std::shared_ptr<BridgeCache<CandleBatch>> history_cache;
    std::shared_ptr<BridgeCache<TickHandle>> last_ticker;
    std::shared_ptr<BridgeCache<BookHandle>> last_book;

    // Capacities 1024, 1024, 64 and 64, without receivers; empty caches.
    static BridgeOutlets create();
};

// "ticker", "trades", "orderbook", "kline": push channels and the client's subscription ids.
std::string_view channel_name(FeedKind kind);
// "ticker"; "tape"/"trades"; "book"/"orderbook"; "kline"/"ohlcv"/"chart"; else none.
std::optional<FeedKind> feed_kind_from_sub_id(std::string_view id);
// The hint when given, else the feed id's prefix: "ticker:", "trades:", "book:", "ohlcv:"/"candles:".
std::optional<FeedKind> feed_kind_from_id(std::optional<FeedKind> hint, std::string_view feed);

// What one connection knows of the server's feeds; made empty for every connection.
struct FeedTables {
    std::unordered_map<std::string, FeedKind> feed_kinds;
    std::unordered_map<std::string, std::string> feed_subscriptions;
    std::unordered_map<std::string, std::uint64_t> feed_last_seq;
};

// The market a handler works for and where its records go.
struct BridgeTarget {
    const BridgeConfig& config;
    const BridgeOutlets& outlets;
    const SharedTradeStore& trade_store;
};

// The length of a timeframe text ("15m", "4h", "1M"); 60 000 for what it cannot read.
std::int64_t timeframe_millis(std::string_view timeframe);

// ORVANE_WS_URL as set, else the REST base turned into its "/ws" address; possibly empty.
std::string gateway_ws_url(const BridgeConfig& config, const GatewayServices& services = GatewayServices::system());

// One GET with the gateway's fixed headers, on a client of its own.
platform::runtime::Awaitable<tl::expected<platform::net::HttpResponse, platform::net::HttpError>> gateway_get(
    std::string url, std::optional<std::string> token, std::string base_url, GatewayServices services);

// The candles of a successful history answer ("klines", kline rows, or candle records).
std::vector<OhlcvCandle> read_history_candles(const json::Value& answer);

// The process-wide cache of history answers.
struct HistoryCacheEntry {
    std::vector<OhlcvCandle> candles;
    std::chrono::steady_clock::time_point expires_at;
    // The order in which the request that got it was sent, among every request of the process:
    // an answer of a request sent earlier never replaces it.
    std::uint64_t sent = 0;
};
using HistoryCache = std::unordered_map<std::string, HistoryCacheEntry>;
// Drops every entry whose expiry is not later than `now`; the caller holds the cache's lock.
void prune_expired_history_cache(HistoryCache& cache, std::chrono::steady_clock::time_point now);
// Empties the process-wide cache (tests).
void clear_history_cache();
// The calls waiting for history requests under way, over every key, each counted until its
// request has answered (tests wait on it before they let a double answer).
std::size_t history_waiters();

// A history answer with the order its request was sent in, among every request of the process
// (from 1): of two pages of one market, the one sent later is the newer view of it.
struct HistoryPage {
    std::vector<OhlcvCandle> candles;
    std::uint64_t sent = 0;
};

// How long after a bar opens the service has settled the bar that closed: a page asked for this
// far into its bar holds that bar's final values, one asked for earlier may not. A chart asks
// for its page again this long after its list rolls into a new bar.
inline constexpr std::chrono::milliseconds kBarSettleDelay{1500};

// Which answers a history call may take.
enum class HistoryFreshness {
    // A cached answer, or that of any request of its key under way.
    cached,
    // The service's newest page, past the cache (a bridge's page after a gap or a reconnection):
    // a request of its key sent in the same bar, and once the bar had settled if the call comes
    // after that.
    newest,
    // The newest page once the bar that closed has settled (a chart's reload when a bar opens):
    // a request sent in the same bar once it had settled, or by another such call.
    settled,
};

class GatewayBridge {
public:
    static GatewayBridge spawn(BridgeConfig config, GatewayServices services = GatewayServices::system());

    GatewayBridge(GatewayBridge&& other) noexcept;
    GatewayBridge& operator=(GatewayBridge&&) = delete;
    GatewayBridge(const GatewayBridge&) = delete;
    // Cancels the stream; the task ends at its next waiting point.
    ~GatewayBridge();

    // New receivers; the last ticker, book or history is then re-sent on the channel (to every
    // receiver, not only the new one).
    broadcast::Receiver<TickHandle> subscribe_ticker() const;
    broadcast::Receiver<BookHandle> subscribe_order_book() const;
    broadcast::Receiver<CandleBatch> subscribe_candles() const;
    // Trades are not replayed: take a receiver from here.
    const broadcast::Sender<TickHandle>& trades_tx() const { return outlets_.trades_tx; }
    const BridgeOutlets& outlets() const { return outlets_; }
    // The strand of the bridge's task, where it reads its socket and sends on its channels. A
    // feed task spawned there is woken by those sends on the same thread, after the bridge's
    // step, without another worker being woken for it.
    const platform::runtime::SharedStrand& strand() const { return strand_; }

    // The supervision task: history, then sessions until `cancel` is cancelled.
    static platform::runtime::Awaitable<void> supervise(BridgeConfig config, BridgeOutlets outlets,
                                                        platform::runtime::CancellationToken cancel, GatewayServices services);

    // One server frame; gives the subscription to resynchronise after a sequence gap.
    static std::optional<std::string> handle_frame(std::string_view text, const BridgeTarget& bridge, FeedTables& tables);
    // Hands the data of a snapshot or delta on as a push of this bridge's market.
    static void forward_feed_data(FeedKind kind, json::Value data, const BridgeTarget& bridge);
    // The same for data given as its JSON text (already checked as part of its frame); the
    // outcome is that of `forward_feed_data` on the parsed text.
    static void forward_feed_text(FeedKind kind, std::string_view data, const BridgeTarget& bridge);
    // Reads the data of a snapshot or delta for a feed of `kind` where a frame's reader stands
    // (see FrameDataReader); then `forward_feed_records` hands the records on with the outcome
    // `forward_feed_text` has on their text.
    static bool read_feed_data(FeedKind kind, json::Reader& reader, PushRecords& records, const BridgeTarget& bridge);
    static void forward_feed_records(FeedKind kind, PushRecords& records, const BridgeTarget& bridge);
    // One push message as text, or already read. The text's envelope and records are read in
    // one pass (see `PushText`), with the outcome of reading it as a `GatewayPush` first.
    static void handle_push(std::string_view text, const BridgeTarget& bridge);
    static void handle_push(const GatewayPush& push, const BridgeTarget& bridge);

    // History over REST, through the process-wide answer cache; one session refresh on a 401.
    // A call that is not `cached` skips a cached answer (a page fetched again after a gap or when
    // a bar opens must be the service's newest) and caches the new one. Calls of one key while
    // its request is under way wait for that request's answer (candles or error) instead of
    // sending their own, when it is one that their freshness takes; bars and the settle point
    // are read on `services.wall_clock_ms`. Candles that come after those of a request of their
    // key sent later are not cached, and their callers get the later ones (an error is passed on). The request is a task of
    // its own: a caller that goes away leaves it answering the others.
    static platform::runtime::Awaitable<tl::expected<std::vector<OhlcvCandle>, std::string>> fetch_history(
        BridgeConfig config, std::optional<std::int64_t> until, GatewayServices services,
        HistoryFreshness freshness = HistoryFreshness::cached);
    // The same, with the order of the request whose candles the call got (the cached entry's for a
    // cached answer, the later request's when a later one answered first).
    static platform::runtime::Awaitable<tl::expected<HistoryPage, std::string>> fetch_history_page(
        BridgeConfig config, std::optional<std::int64_t> until, GatewayServices services,
        HistoryFreshness freshness = HistoryFreshness::cached);

private:
    GatewayBridge(BridgeOutlets outlets, platform::runtime::SharedStrand strand, platform::runtime::CancellationToken cancel,
                  platform::runtime::JoinHandle<void> task);

    BridgeOutlets outlets_;
    platform::runtime::SharedStrand strand_;
    platform::runtime::CancellationToken cancel_;
    platform::runtime::JoinHandle<void> task_;
    bool active_ = true;
};

}  // namespace orvane::data
