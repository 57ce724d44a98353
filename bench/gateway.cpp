// The market-data road under load.
//
// - Socket to feed: a loopback server streams numbered ticker or trade deltas over a real
//   WebSocket into one bridge, whose frame and push handlers turn them into ticks, give the
//   trade store each price and publish them to a tick feed; timed until the feed holds the last.
//   Goal: 200 000 frames per second or more on one core.
// - Frame to feed: the same frames handed to the frame handler directly (no socket), which
//   shows what the socket and the session loop add.
// - Candle merge: 1 000 000 kline updates merged into a full list of 10 000 candles with a live
//   price, rolling into a new bucket every 60 updates.
//
// Compared with: the session's own budget. A frame costs one JSON parse of the frame, the
// push's data is moved (not re-rendered and parsed again as text), and the feed gets the same
// shared record the channel carries; the merge finds its candle by bisection and trims with
// one move.
#include "platform/net/loopback_server.hpp"
#include "platform/runtime/runtime.hpp"
#include "src/data/bridge/bridge.hpp"
#include "src/data/candle_feed.hpp"
#include "src/data/feed.hpp"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <atomic>
#include <thread>

namespace {

using namespace orvane::data;

constexpr int kFrames = 100'000;

std::vector<std::string> delta_frames(bool trades, int count) {
    std::vector<std::string> frames;
    frames.reserve(static_cast<std::size_t>(count) + 1);
    const char* feed = trades ? "trades:binance:BTC/USDT" : "ticker:binance:BTC/USDT";
    for (int i = 0; i <= count; ++i) {
        const double price = 65000.0 + (i % 200) * 0.5;
        const std::string id = i == count ? "last" : fmt::format("t{}", i);
        std::string data = trades
            ? fmt::format(R"([{{"id":"{}","timestamp":{},"side":"{}","price":{},"amount":0.0125}}])", id,
                          1700000000000 + i, i % 2 ? "buy" : "sell", price)
            : fmt::format(R"({{"last":{},"open":64000,"high":66000,"low":63500,"changePercent":1.56,"quoteVolume":1.2e9,"timestamp":{}}})",
                          i == count ? 1.0 : price, 1700000000000 + i);
        frames.push_back(i == 0 ? fmt::format(R"({{"op":"snapshot","id":"{}","feed":"{}","seq":1,"data":{}}})",
                                              trades ? "trades" : "ticker", feed, data)
                                : fmt::format(R"({{"op":"delta","feed":"{}","seq":{},"data":{}}})", feed, i + 1, data));
    }
    return frames;
}

// Every frame as unmasked server text frames, back to back: the server writes them in large
// chunks so that its own cost does not limit what the client is measured at.
std::string wire_bytes(const std::vector<std::string>& frames) {
    std::string out;
    for (const auto& frame : frames) {
        out.push_back(static_cast<char>(0x81));
        if (frame.size() < 126) {
            out.push_back(static_cast<char>(frame.size()));
        } else {
            out.push_back(static_cast<char>(126));
            out.push_back(static_cast<char>((frame.size() >> 8) & 0xFF));
            out.push_back(static_cast<char>(frame.size() & 0xFF));
        }
        out += frame;
    }
    return out;
}

// A server that, on each connection, waits for the subscription and then streams the frames.
std::unique_ptr<platform::net::LoopbackServer> streaming_server(const std::string& wire) {
    platform::net::LoopbackServerOptions options;
    options.websocket = [&wire](platform::net::ServerWebSocket& ws) {
        for (;;) {
            auto message = ws.read();
            if (!message) return;
            if (message->data.find(R"("op":"sub")") != std::string::npos) break;
        }
        constexpr std::size_t kChunk = 256 * 1024;
        for (std::size_t at = 0; at < wire.size(); at += kChunk) {
            if (!ws.write_raw(std::string_view(wire).substr(at, kChunk))) return;
        }
        while (ws.read()) {
        }
    };
    auto server = platform::net::LoopbackServer::start(
        [](const platform::net::ServerRequest&) { return platform::net::ServerResponse{.status = 404}; }, std::move(options));
    if (!server) std::abort();
    return std::move(*server);
}

void BM_SocketToTickFeed(benchmark::State& state) {
    const bool trades = state.range(0) == 1;
    const std::string wire = wire_bytes(delta_frames(trades, kFrames));
    auto server = streaming_server(wire);
    SharedTradeStore store;
    GatewayServices services = GatewayServices::system();
    const std::string base = server->base_url();
    services.rest_base_url = [base] { return base; };
    services.ws_url_variable = [] { return std::optional<std::string>(); };
    services.trade_store = &store;

    for (auto _ : state) {
        auto config = BridgeConfig::make("binance", "BTC/USDT", services);
        config.history_enabled = config.kline_enabled = config.orderbook_enabled = false;
        config.ticker_enabled = !trades;
        config.trades_enabled = trades;
        auto bridge = GatewayBridge::spawn(std::move(config), services);
        TickFeed feed(trades ? bridge.trades_tx().subscribe() : bridge.subscribe_ticker());
        for (;;) {
            auto last = feed.latest();
            if (last && (trades ? last->trade_id == "last" : last->price == 1.0)) break;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        state.counters["received"] = static_cast<double>(feed.tick_count());
    }
    state.SetItemsProcessed(state.iterations() * (kFrames + 1));
    state.SetLabel(trades ? "trade frames" : "ticker frames");
}
BENCHMARK(BM_SocketToTickFeed)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FrameToTickFeed(benchmark::State& state) {
    const bool trades = state.range(0) == 1;
    const auto frames = delta_frames(trades, kFrames);
    SharedTradeStore store;
    auto config = BridgeConfig::make("binance", "BTC/USDT");
    for (auto _ : state) {
        auto outlets = BridgeOutlets::create();
        TickFeed feed(trades ? outlets.trades_tx.subscribe() : outlets.ticker_tx.subscribe());
        FeedTables tables;
        const BridgeTarget target{config, outlets, store};
        for (const auto& frame : frames) benchmark::DoNotOptimize(GatewayBridge::handle_frame(frame, target, tables));
        for (;;) {
            auto last = feed.latest();
            if (last && (trades ? last->trade_id == "last" : last->price == 1.0)) break;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }
    state.SetItemsProcessed(state.iterations() * (kFrames + 1));
    state.SetLabel(trades ? "trade frames" : "ticker frames");
}
BENCHMARK(BM_FrameToTickFeed)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CandleFeedMerge(benchmark::State& state) {
    constexpr std::int64_t kMinute = 60'000;
    constexpr int kUpdates = 1'000'000;
    for (auto _ : state) {
        state.PauseTiming();
        CandleFeedState feed;
        feed.candles.reserve(kCandleFeedLimit + 64);
        std::int64_t t = 1'700'000'040'000;
        for (std::size_t i = 0; i < kCandleFeedLimit; ++i, t += kMinute) feed.candles.push_back({t, 10, 11, 9, 10.5, 1});
        t -= kMinute;
        feed.live_bucket = t;
        feed.live_price = 10.5;
        state.ResumeTiming();
        OhlcvCandle update{t, 10.5, 10.6, 10.4, 10.5, 1};
        for (int i = 0; i < kUpdates; ++i) {
            if (i % 60 == 59) {
                update.timestamp += kMinute;
                feed.live_bucket = update.timestamp;
            }
            update.high = 10.6 + (i % 7) * 0.01;
            update.volume = i % 100;
            if (merge_candles(feed.candles, std::span(&update, 1), feed.live_bucket, feed.live_price)) feed.bump();
        }
        benchmark::DoNotOptimize(feed.revision);
    }
    state.SetItemsProcessed(state.iterations() * kUpdates);
}
BENCHMARK(BM_CandleFeedMerge)->Unit(benchmark::kMillisecond);

}  // namespace
