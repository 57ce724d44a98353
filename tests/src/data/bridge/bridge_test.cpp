#include "src/data/bridge/bridge.hpp"
#include "platform/log/capture.hpp"
#include "platform/runtime/broadcast_await.hpp"
#include "platform/runtime/runtime.hpp"
#include "src/data/candle_feed.hpp"
#include "src/data/feed.hpp"
#include "src/data/orderbook_feed.hpp"
#include "tests/support/gateway_fixture.hpp"
#include "tools/market-sim/market_sim.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

using namespace orvane::data;
using orvane::tools::MarketSim;

namespace {

using orvane::data::testing::gateway::eventually;

std::size_t count_containing(const std::vector<std::string>& frames, std::string_view text) {
    std::size_t n = 0;
    for (const auto& f : frames) n += f.find(text) != std::string::npos ? 1 : 0;
    return n;
}

class BridgeAgainstSim : public ::testing::Test {
protected:
    void SetUp() override {
        clear_history_cache();
        auto started = MarketSim::start({.tick_interval = std::chrono::milliseconds(20)});
        ASSERT_TRUE(started) << started.error();
        sim = std::move(*started);
        services = orvane::data::testing::services_for(sim->base_url());
        services.trade_store = store;
        services.reconnect_delay = std::chrono::milliseconds(300);
        services.heartbeat_period = std::chrono::milliseconds(100);
    }

    // A dropped bridge's task ends on its own time, and what it logs on the way out (its
    // session's end) would reach the capture of a test run after it in this process: each test
    // waits until its bridges have ended. The task holds the bridge's outlets to its end.
    void TearDown() override {
        for (const auto& outlets : spawned_) {
            EXPECT_TRUE(eventually([&] { return outlets.expired(); }, services.connect_timeout + std::chrono::seconds(5)));
        }
    }

    GatewayBridge spawn(BridgeConfig c) {
        auto bridge = GatewayBridge::spawn(std::move(c), services);
        spawned_.push_back(bridge.outlets().history_cache);
        return bridge;
    }

    BridgeConfig config(std::string symbol = "BTC/USDT") {
        auto c = BridgeConfig::make("binance", std::move(symbol), services);
        c.lookback = 30;
        return c;
    }

    std::size_t history_requests() const {
        std::size_t n = 0;
        for (const auto& r : sim->requests()) n += r.target.starts_with("/api/v1/ohlcv") ? 1 : 0;
        return n;
    }

    // A dropped bridge's task ends on its own time and may still record a price after the test:
    // its copy of the services keeps the store.
    SharedTradeStore store;
    GatewayServices services;
    std::unique_ptr<MarketSim> sim;

private:
    std::vector<std::weak_ptr<const void>> spawned_;
};

}  // namespace

TEST_F(BridgeAgainstSim, HistoryThenSubscriptionsThenLiveFeeds) {
    auto bridge = spawn(config());
    TickFeed tape(bridge.trades_tx().subscribe());
    OrderBookFeed books(bridge.subscribe_order_book());
    ASSERT_TRUE(eventually([&] { return bridge.outlets().history_cache->load() != nullptr; }));
    EXPECT_EQ(bridge.outlets().history_cache->load()->candles.size(), 30u);

    // A late candle subscriber gets the cached history first.
    CandleFeed chart(bridge.subscribe_candles(), bridge.subscribe_ticker(), "1m");
    ASSERT_TRUE(eventually([&] { return chart.candle_count() >= 30; }));
    ASSERT_TRUE(eventually([&] { return tape.tick_count() > 3 && books.latest() != nullptr; }));
    EXPECT_EQ(books.latest()->bids.size(), 20u);
    EXPECT_TRUE(eventually([&] { return store.lock()->last_price("BTC/USDT").has_value(); }));

    ASSERT_TRUE(eventually([&] { return count_containing(sim->client_frames(), R"("op":"hb")") >= 1; }));
    const auto frames = sim->client_frames();
    ASSERT_GE(frames.size(), 6u);
    EXPECT_EQ(frames[0], R"({"op":"hello","protocol":2,"caps":["trade_batch","seq","status","strict_side"]})");
    EXPECT_EQ(frames[1],
              R"({"op":"sub","id":"ticker","requirement":{"kind":"ticker","exchange":"binance","symbol":"BTC/USDT"}})");
    EXPECT_EQ(
        frames[2],
        R"({"op":"sub","id":"kline","requirement":{"kind":"ohlcv","exchange":"binance","symbol":"BTC/USDT","timeframe":"1m","lookback":30}})");
    EXPECT_EQ(
        frames[3],
        R"({"op":"sub","id":"orderbook","requirement":{"kind":"orderbook","exchange":"binance","symbol":"BTC/USDT","depth":20}})");
    EXPECT_EQ(
        frames[4],
        R"({"op":"sub","id":"trades","requirement":{"kind":"trades","exchange":"binance","symbol":"BTC/USDT","limit":100}})");
    EXPECT_EQ(history_requests(), 1u);
}

TEST_F(BridgeAgainstSim, ASequenceGapIsAnsweredByAResync) {
    auto c = config();
    c.kline_enabled = c.orderbook_enabled = c.trades_enabled = false;
    platform::log::Capture capture;
    auto bridge = spawn(std::move(c));
    auto ticker = bridge.subscribe_ticker();
    ASSERT_TRUE(eventually([&] { return capture.contains("gateway: WebSocket connected to"); }));
    ASSERT_TRUE(eventually([&] { return ticker.try_recv().has_value(); }));
    sim->inject_gap(3);
    // Every delta that does not fit asks again until the snapshot comes: a delta read before the
    // snapshot's answer (frames queued on a busy machine) sends a second resync.
    ASSERT_TRUE(eventually([&] { return count_containing(sim->client_frames(), R"({"op":"resync","id":"ticker"})") >= 1; }));
    // Logged once the frame is sent, which the simulator may see first.
    EXPECT_TRUE(eventually([&] { return capture.contains("gateway: requested resync for ticker"); }));
    // The snapshot puts the feed back in order: prices flow again.
    while (ticker.try_recv()) {
    }
    EXPECT_TRUE(eventually([&] { return ticker.try_recv().has_value(); }));
    EXPECT_EQ(sim->connections_opened(), 1u);  // the connection stays open
}

TEST_F(BridgeAgainstSim, ADroppedConnectionIsReopenedAfterThePauseWithTheNewestPageFetchedAgain) {
    platform::log::Capture capture;
    auto bridge = spawn(config());
    // Dropped once the first connection's hello has arrived, so that each connection says it.
    ASSERT_TRUE(eventually([&] { return count_containing(sim->client_frames(), R"("op":"hello")") == 1; }));
    const auto dropped_at = std::chrono::steady_clock::now();
    sim->drop_connections();
    ASSERT_TRUE(eventually([&] { return sim->connections_opened() == 2; }));
    EXPECT_GE(std::chrono::steady_clock::now() - dropped_at, services.reconnect_delay);
    EXPECT_TRUE(capture.contains("gateway: reconnecting in 300ms …"));
    EXPECT_TRUE(eventually([&] { return history_requests() == 2; }));
    // The new connection says hello and subscribes again.
    EXPECT_TRUE(eventually([&] { return count_containing(sim->client_frames(), R"("op":"hello")") == 2; }));
}

TEST_F(BridgeAgainstSim, MalformedFramesAndServerReportsKeepTheConnection) {
    platform::log::Capture capture;
    auto bridge = spawn(config());
    ASSERT_TRUE(eventually([&] { return sim->open_connections() == 1; }));
    sim->send_malformed();
    sim->send_to_all(R"({"op":"status","feed":"ticker:binance:BTC/USDT","stale":true,"message":"no updates"})");
    ASSERT_TRUE(eventually([&] { return capture.contains("gateway: feed ticker:binance:BTC/USDT is stale: no updates"); }));
    EXPECT_TRUE(capture.contains("gateway: could not parse frame: "));
    EXPECT_EQ(sim->connections_opened(), 1u);
}

TEST_F(BridgeAgainstSim, DroppingTheBridgeClosesTheSocketAndEndsTheFeeds) {
    platform::log::Capture capture;
    std::optional<TickFeed> tape;
    auto state = std::make_shared<TickFeed::State>();
    platform::runtime::JoinHandle<void> feed_task;
    {
        auto bridge = spawn(config());
        feed_task = platform::runtime::http_runtime().spawn(TickFeed::run(bridge.trades_tx().subscribe(), state));
        ASSERT_TRUE(eventually([&] { return state->tick_count.load() > 0; }));
    }
    EXPECT_TRUE(capture.contains("gateway: supervision loop cancelled"));
    ASSERT_TRUE(eventually([&] { return capture.contains("gateway: cancellation received, closing WebSocket"); }));
    EXPECT_TRUE(eventually([&] { return feed_task.is_finished(); }));
    EXPECT_TRUE(eventually([&] { return sim->open_connections() == 0; }));
    EXPECT_FALSE(capture.contains("gateway: reconnecting in"));
}

TEST_F(BridgeAgainstSim, WithoutAnAddressTheBridgeWaitsAndSendsNothing) {
    services.rest_base_url = [] { return std::string(); };
    platform::log::Capture capture;
    {
        auto bridge = spawn(config());
        ASSERT_TRUE(eventually([&] { return capture.contains("gateway: no API service URL configured — streaming disabled"); }));
    }
    EXPECT_TRUE(sim->requests().empty());
    EXPECT_EQ(sim->connections_opened(), 0u);
}

TEST_F(BridgeAgainstSim, AFailedHistoryIsFetchedAgainOnALaterSession) {
    services.history_retry_initial = std::chrono::milliseconds(50);
    sim->fail_http(500, R"({"message":"down"})");
    platform::log::Capture capture;
    auto bridge = spawn(config());
    ASSERT_TRUE(eventually([&] { return sim->open_connections() == 1; }));
    EXPECT_TRUE(capture.contains(
        "gateway: OHLCV history fetch failed: OHLCV history fetch failed: HTTP 500 Internal Server Error: down"));
    EXPECT_EQ(bridge.outlets().history_cache->load(), nullptr);
    sim->drop_connections();
    ASSERT_TRUE(eventually([&] { return bridge.outlets().history_cache->load() != nullptr; }));
    EXPECT_EQ(history_requests(), 2u);
}

TEST_F(BridgeAgainstSim, AClosedBucketGetsItsFinalValuesBackAfterAResyncOrANewSession) {
    const std::string feed = "ohlcv:binance:BTC/USDT:1s";
    struct Case {
        const char* name;
        // Puts a wrong closed candle into the chart.
        std::function<void(MarketSim&, const std::string& wrong)> fault;
        // Then loses the stream's order.
        std::function<void(MarketSim&)> lose_order;
        std::size_t connections;
    };
    const Case cases[] = {
        // A snapshot numbered 1 is taken as it is; the next delta is then a gap.
        {"resync",
         [&](MarketSim& s, const std::string& wrong) {
             s.send_to_all(fmt::format(R"({{"op":"snapshot","id":"kline","feed":"{}","seq":1,"data":{}}})", feed, wrong));
         },
         [](MarketSim&) {}, 1},
        // Unnumbered: taken without a sequence check, so only the new session can mend it.
        {"new session",
         [&](MarketSim& s, const std::string& wrong) {
             s.send_to_all(fmt::format(R"({{"op":"delta","feed":"{}","data":{}}})", feed, wrong));
         },
         [](MarketSim& s) { s.drop_connections(); }, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        auto cfg = config();
        cfg.timeframe = "1s";
        cfg.orderbook_enabled = cfg.trades_enabled = false;
        auto bridge = spawn(cfg);
        CandleFeed chart(bridge.subscribe_candles(), bridge.subscribe_ticker(), "1s");
        ASSERT_TRUE(eventually([&] { return sim->candles("binance", "BTC/USDT", "1s").size() >= 3; }));
        const auto truth = sim->candles("binance", "BTC/USDT", "1s");
        const OhlcvCandle closed = truth[truth.size() - 2];
        auto shown = [&] {
            for (const auto& candle : chart.candles()) {
                if (candle.timestamp == closed.timestamp) return std::optional<OhlcvCandle>(candle);
            }
            return std::optional<OhlcvCandle>();
        };
        // No delta may mend the wrong candle before the chart is seen showing it: the stream
        // waits until then.
        sim->set_paused(true);
        c.fault(*sim, fmt::format(R"({{"ohlcv":[[{},1,1,1,1,1]]}})", closed.timestamp));
        ASSERT_TRUE(eventually([&] { return shown() && shown()->low == 1; }));
        c.lose_order(*sim);
        sim->set_paused(false);
        EXPECT_TRUE(eventually([&] {
            auto candle = shown();
            return candle && candle->open == closed.open && candle->high == closed.high && candle->low == closed.low &&
                   candle->close == closed.close && candle->volume == closed.volume;
        }));
        // The page is fetched before the new session connects.
        EXPECT_TRUE(eventually([&] { return sim->connections_opened() == c.connections; }));
        EXPECT_GE(history_requests(), 2u);
        sim.reset();
    }
}

TEST_F(BridgeAgainstSim, AReadErrorIsReportedOnceAndNotAsACleanClose) {
    platform::log::Capture capture;
    auto bridge = spawn(config());
    ASSERT_TRUE(eventually([&] { return sim->open_connections() == 1; }));
    sim->send_oversized(17u << 20);
    ASSERT_TRUE(eventually([&] { return capture.contains("gateway: reconnecting in"); }));
    std::size_t errors = 0;
    for (const auto& record : capture.records()) {
        errors += record.message.starts_with("gateway: WebSocket error: ") ? 1 : 0;
        EXPECT_NE(record.message, "gateway: WebSocket closed cleanly");
    }
    EXPECT_EQ(errors, 1u);
}

namespace {

// The frames as unmasked server text frames, back to back.
std::string wire_of(const std::vector<std::string>& frames) {
    std::string wire;
    for (const auto& frame : frames) {
        wire.push_back(static_cast<char>(0x81));
        wire.push_back(static_cast<char>(126));
        wire.push_back(static_cast<char>((frame.size() >> 8) & 0xFF));
        wire.push_back(static_cast<char>(frame.size() & 0xFF));
        wire += frame;
    }
    return wire;
}

// A server that, once the subscription for `channel` has come and `subscribed` is set, writes
// the whole `wire` at once.
std::unique_ptr<platform::net::LoopbackServer> burst_server(const std::string& wire, std::string channel,
                                                            const std::atomic<bool>& subscribed) {
    platform::net::LoopbackServerOptions options;
    options.websocket = [&wire, channel = std::move(channel), &subscribed](platform::net::ServerWebSocket& ws) {
        while (auto message = ws.read()) {
            if (message->data.find(channel) != std::string::npos) break;
        }
        while (!subscribed) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (!ws.write_raw(wire)) return;
        while (ws.read()) {
        }
    };
    auto server = platform::net::LoopbackServer::start(
        [](const platform::net::ServerRequest&) { return platform::net::ServerResponse{.status = 404}; }, std::move(options));
    return server ? std::move(*server) : nullptr;
}

// A bridge on `server` with only `channel`'s feed.
GatewayBridge one_channel_bridge(const platform::net::LoopbackServer& server, FeedKind channel) {
    auto services = orvane::data::testing::services_for(server.base_url());
    auto config = BridgeConfig::make("binance", "BTC/USDT", services);
    config.history_enabled = false;
    config.ticker_enabled = channel == FeedKind::Ticker;
    config.trades_enabled = channel == FeedKind::Trades;
    config.orderbook_enabled = channel == FeedKind::Book;
    config.kline_enabled = channel == FeedKind::Candles;
    return GatewayBridge::spawn(std::move(config), services);
}

}  // namespace

// A subscriber that never takes anything cannot hold the stream up: the bridge waits for it a
// while, then leaves it to lag, and a feed beside it still gets every trade, in order.
TEST(BridgeBacklog, ASubscriberThatNeverReadsLeavesTheOtherFeedsWhole) {
    constexpr int kTrades = 4000;  // four channels' worth
    std::vector<std::string> frames;
    for (int i = 0; i < kTrades; ++i) {
        const std::string id = i == kTrades - 1 ? "last" : "t" + std::to_string(i);
        frames.push_back(R"({"op":")" + std::string(i == 0 ? "snapshot" : "delta") +
                         R"(","feed":"trades:binance:BTC/USDT","seq":)" + std::to_string(i + 1) + R"(,"data":[{"id":")" + id +
                         R"(","timestamp":1700000000000,"side":"buy","price":)" + std::to_string(65000 + i % 100) +
                         R"(,"amount":0.5}]})");
    }
    const std::string wire = wire_of(frames);
    std::atomic<bool> subscribed{false};
    auto server = burst_server(wire, "trades", subscribed);
    ASSERT_TRUE(server);
    auto bridge = one_channel_bridge(*server, FeedKind::Trades);
    auto stuck = bridge.trades_tx().subscribe();
    TickFeed tape(bridge.trades_tx().subscribe());
    subscribed = true;

    ASSERT_TRUE(eventually([&] { return tape.tick_count() == kTrades; }, std::chrono::seconds(20))) << tape.tick_count();
    const auto held = tape.snapshot();
    ASSERT_EQ(held.size(), TickFeed::kCapacity);
    EXPECT_EQ(held.back()->trade_id, "last");
    EXPECT_EQ(held.front()->trade_id, "t" + std::to_string(kTrades - TickFeed::kCapacity));
    auto first = stuck.try_recv();
    ASSERT_FALSE(first);
    EXPECT_EQ(first.error().kind, platform::runtime::broadcast::TryRecvError::Kind::lagged);
}

// The frames read from one socket turn hold the feeds' wake-ups back together, never so long
// that a feed of a small channel falls a channel behind: 1000 books written at once reach a reader
// that takes each of them, none lost.
TEST(BridgeBacklog, BooksWrittenAtOnceReachAReaderWhole) {
    constexpr std::uint64_t kBooks = 1000;  // sixteen channels' worth
    std::vector<std::string> frames;
    for (std::uint64_t i = 0; i < kBooks; ++i) {
        frames.push_back(R"({"op":")" + std::string(i == 0 ? "snapshot" : "delta") +
                         R"(","feed":"book:binance:BTC/USDT","seq":)" + std::to_string(i + 1) +
                         R"(,"data":{"bids":[[65000,1]],"asks":[[65001,1]],"timestamp":1700000000000,"nonce":)" +
                         std::to_string(i) + "}}");
    }
    const std::string wire = wire_of(frames);
    std::atomic<bool> subscribed{false};
    auto server = burst_server(wire, "orderbook", subscribed);
    ASSERT_TRUE(server);
    auto bridge = one_channel_bridge(*server, FeedKind::Book);
    struct Counts {
        std::atomic<std::uint64_t> taken{0}, lost{0};
    };
    auto counts = std::make_shared<Counts>();
    // On the bridge's strand, as the pane grid makes its feeds: a reader on another worker that
    // loses its core for the bridge's patience is left to lag, by design.
    auto reader = platform::runtime::http_runtime().spawn_on(
        bridge.strand(), [books = bridge.subscribe_order_book(), counts]() mutable -> boost::asio::awaitable<void> {
            for (;;) {
                auto book = co_await books.recv();
                if (book) ++counts->taken;
                else if (book.error().kind == platform::runtime::broadcast::RecvError::Kind::closed) co_return;
                else counts->lost += book.error().missed;
            }
        });
    subscribed = true;

    ASSERT_TRUE(eventually([&] { return counts->taken + counts->lost >= kBooks; }, std::chrono::seconds(20))) << counts->taken;
    EXPECT_EQ(counts->taken, kBooks);
    EXPECT_EQ(counts->lost, 0u);
}
