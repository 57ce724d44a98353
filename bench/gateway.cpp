// The market-data road under load.
//
// - Socket to feed: a loopback server streams numbered ticker or trade deltas over a real
//   WebSocket into one bridge, whose frame and push handlers turn them into ticks, give the
//   trade store each price and publish them to a tick feed; timed until the feed holds the last.
//   Goal: 200 000 frames per second or more on one core.
// - Socket to messages: the same stream read by the WebSocket client alone, no bridge.
// - Frame to feed: the same frames handed to the frame handler directly (no socket), which
//   shows what the socket and the session loop add.
// - Mixed stream: a dashboard's four kinds of frames at once (40 % tickers, 30 % batches of three
//   trades, 20 % books of 20 + 20 levels, 10 % candles), socket -> bridge -> all four feeds.
//   Goal: 300 000 frames per second or more on one core, at full speed; paced at 50 000 frames
//   per second, no tick or trade lost. Beside the rate: the books the book feed skipped by
//   design (a newer one arrived with them: only the latest is shown) and the ticks and trades
//   lost to lag (a fault: the feed fell more than a channel behind), reported at both speeds.
//   Per frame, four cores cost no more CPU than one (`frames_per_cpu_s`).
//   The feeds' tasks run on the bridge's strand, as the pane grid starts them: a burst's sends
//   wake them on the thread that read the frames.
// - Candle merge: 1 000 000 kline updates merged into a full list of 10 000 candles with a live
//   price, rolling into a new bucket every 60 updates.
//
// Each road also reports `frames_per_cpu_s`: the frames over the CPU time of the whole process
// (the server's thread, the runtime's workers, this harness's waiting thread, and the kernel's
// time in each). "On one core" means the whole process pinned to one otherwise idle core
// (`taskset -c N`): the runtime then runs a single worker, and the wall-clock rate
// (`items_per_second`) is the one-core rate, which `frames_per_cpu_s` then matches. On a busy
// machine, where the core is shared, `frames_per_cpu_s` is the figure that still tells what one
// core can do. The mixed stream also gives `frames_per_terminal_cpu_s`, over the process without
// the server's threads (the terminal's own threads and this harness's waiting one; the peer's
// threads also carry the kernel's loopback delivery into the terminal's socket, which a network
// card's interrupt would take on some core); `frames_per_worker_cpu_s`, over the runtime's workers alone;
// and the shares of the process's CPU that the server's threads (`server_cpu_share`) and the
// rest (`rest_cpu_share`: this harness's thread, blocking jobs) took, and the process's minor page
// faults per 100 000 frames (`minor_faults_per_100k_frames`): storage that the stream maps and gives
// back over and over, rather than keeps, shows there first.
// ORVANE_BENCH_PEER_CPU=N puts the server's streaming thread on core N, outside the cores the
// process was given: the frames then reach the terminal from another core's cache in the one-core
// run too, as a network card's would, instead of from the core that reads them.
//
// Frame to feed runs the handler twice: on a task of the runtime, as a connection does, with the
// feed on its strand (a tick's wake-up of the feed task then costs no signal to another thread),
// and from a thread of its own, where every wake-up of a waiting feed task is a signal to a worker.
//
// Compared with: the session's own budget, and socket to messages against socket to feed (what
// the bridge adds to the WebSocket client). A frame costs one JSON parse of the frame, the
// push's data is moved (not re-rendered and parsed again as text), and the feed gets the same
// shared record the channel carries; the merge finds its candle by bisection and trims with
// one move.
//
// Log records are quiet unless ORVANE_LOG asks for them: they go to standard output, where they
// would break a machine-read report (`--benchmark_format=json`).
#include "bench/common/process_usage.hpp"
#include "platform/log/log.hpp"
#include "platform/net/loopback_server.hpp"
#include "platform/net/websocket.hpp"
#include "platform/os/allocator.hpp"
#include "platform/runtime/runtime.hpp"
#include "src/data/bridge/bridge.hpp"
#include "src/data/candle_feed.hpp"
#include "src/data/feed.hpp"
#include "src/data/orderbook_feed.hpp"

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string_view>
#include <thread>

#include <pthread.h>
#include <sched.h>

namespace {

using namespace orvane::data;

constexpr int kFrames = 100'000;

using bench_usage::process_cpu_seconds;

std::vector<std::string> delta_frames(bool trades, int count) {
    std::vector<std::string> frames;
    frames.reserve(static_cast<std::size_t>(count) + 1);
    const char* feed = trades ? "trades:binance:BTC/USDT" : "ticker:binance:BTC/USDT";
    for (int i = 0; i <= count; ++i) {
        const double price = 65000.0 + (i % 200) * 0.5;
        const std::string id = i == count ? "last" : fmt::format("t{}", i);
        std::string data =
            trades
                ? fmt::format(R"([{{"id":"{}","timestamp":{},"side":"{}","price":{},"amount":0.0125}}])", id, 1700000000000 + i,
                              i % 2 ? "buy" : "sell", price)
                : fmt::format(
                      R"({{"last":{},"open":64000,"high":66000,"low":63500,"changePercent":1.56,"quoteVolume":1.2e9,"timestamp":{}}})",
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

// Where each frame of `wire_bytes` ends.
std::vector<std::size_t> frame_ends(const std::vector<std::string>& frames) {
    std::vector<std::size_t> ends;
    ends.reserve(frames.size());
    std::size_t at = 0;
    for (const auto& frame : frames) {
        at += frame.size() + (frame.size() < 126 ? 2 : 4);
        ends.push_back(at);
    }
    return ends;
}

// A server that, on each connection, waits for the subscription (and for `ready`, when given:
// the feeds subscribed, which on one core may take the client a time slice) and then streams
// the frames: as fast as it can, or, given `frames_per_s` and the frames' ends, paced to that
// rate (the frames of each millisecond written at its start).
std::unique_ptr<platform::net::LoopbackServer> streaming_server(const std::string& wire, int frames_per_s = 0,
                                                                const std::vector<std::size_t>* ends = nullptr,
                                                                const std::atomic<bool>* ready = nullptr) {
    platform::net::LoopbackServerOptions options;
    options.websocket = [&wire, frames_per_s, ends, ready](platform::net::ServerWebSocket& ws) {
        if (const char* peer_cpu = std::getenv("ORVANE_BENCH_PEER_CPU")) {
            // The thread's own mask may reach beyond the process's (`taskset`), within its cgroup.
            cpu_set_t set;
            CPU_ZERO(&set);
            CPU_SET(std::atoi(peer_cpu), &set);
            if (pthread_setaffinity_np(pthread_self(), sizeof set, &set) != 0) {
                std::fprintf(stderr, "ORVANE_BENCH_PEER_CPU=%s: the server's thread cannot run there\n", peer_cpu);
                std::abort();
            }
        }
        for (;;) {
            auto message = ws.read();
            if (!message) return;
            if (message->data.find(R"("op":"sub")") != std::string::npos) break;
        }
        while (ready && !ready->load()) std::this_thread::sleep_for(std::chrono::microseconds(100));
        if (frames_per_s > 0 && ends) {
            const std::size_t per_ms = std::max<std::size_t>(1, static_cast<std::size_t>(frames_per_s) / 1000);
            auto due = std::chrono::steady_clock::now();
            std::size_t from = 0;
            for (std::size_t next = 0; next < ends->size(); next += per_ms) {
                const std::size_t to = (*ends)[std::min(next + per_ms, ends->size()) - 1];
                if (!ws.write_raw(std::string_view(wire).substr(from, to - from))) return;
                from = to;
                due += std::chrono::milliseconds(1);
                std::this_thread::sleep_until(due);
            }
        } else {
            constexpr std::size_t kChunk = 256 * 1024;
            for (std::size_t at = 0; at < wire.size(); at += kChunk) {
                if (!ws.write_raw(std::string_view(wire).substr(at, kChunk))) return;
            }
        }
        while (ws.read()) {
        }
    };
    auto server = platform::net::LoopbackServer::start(
        [](const platform::net::ServerRequest&) { return platform::net::ServerResponse{.status = 404}; }, std::move(options));
    if (!server) std::abort();
    return std::move(*server);
}

// Waits until the feed holds the run's last frame (a trade "last", or a ticker at price 1). It
// looks once a millisecond from `from` on: on one core each look takes the core from the road
// measured, and on four it wakes an idle core, and a run lasts hundreds of milliseconds.
void wait_for_last_frame(const TickFeed& feed, bool trades, std::chrono::steady_clock::time_point from = {}) {
    std::this_thread::sleep_until(from);
    for (;;) {
        auto last = feed.latest();
        if (last && (trades ? last->trade_id == "last" : last->price == 1.0)) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// When to start looking for a run's end: three quarters of the shortest run so far after its
// start (at once in the first), so that the looks (CPU of this process counted beside the
// stream's) cover the end of a run, where the millisecond of the wall-clock figure is decided.
class RunLength {
public:
    using Clock = std::chrono::steady_clock;

    Clock::time_point looks_from(Clock::time_point start) const { return shortest_ ? start + *shortest_ * 3 / 4 : start; }
    void ran(Clock::duration length) { shortest_ = std::min(shortest_.value_or(length), length); }

private:
    std::optional<Clock::duration> shortest_;
};

// Minor page faults of the whole process so far: a block of the allocator's own mapping, or a
// trimmed heap top, that comes and goes with the frames is faulted in again each time.
long process_minor_faults() { return bench_usage::page_faults().minor; }

// CPU time by thread, from the scheduler's count (user and kernel): the runtime's workers, where
// the bridge, its connection and the feeds run (the terminal's own share of
// `process_cpu_seconds`), the loopback server's threads (the peer's), and the rest (this
// harness's waiting thread, any blocking job).
class ThreadCpu {
public:
    struct Split {
        double workers = 0, server = 0, rest = 0;
    };

    static ThreadCpu now() {
        ThreadCpu out;
        for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
            std::ifstream comm(task.path() / "comm");
            std::string name;
            std::getline(comm, name);
            std::ifstream schedstat(task.path() / "schedstat");
            std::uint64_t on_cpu_ns = 0;
            if (!(schedstat >> on_cpu_ns)) continue;
            out.threads_.push_back({std::stoi(task.path().filename().string()), kind_of(name), static_cast<double>(on_cpu_ns) * 1e-9});
        }
        return out;
    }

    // What each kind of thread ran since `earlier`: a thread that began since counts from its
    // start, and one that has ended meanwhile is not counted.
    Split since(const ThreadCpu& earlier) const {
        Split split;
        for (const auto& thread : threads_) {
            double from = 0;
            for (const auto& before : earlier.threads_) {
                if (before.id == thread.id) from = before.seconds;
            }
            double& into = thread.kind == Kind::worker ? split.workers : thread.kind == Kind::server ? split.server : split.rest;
            into += thread.seconds - from;
        }
        return split;
    }

private:
    enum class Kind { worker, server, rest };
    struct Thread {
        int id;
        Kind kind;
        double seconds;
    };

    static Kind kind_of(std::string_view name) {
        if (name.starts_with("loopback-")) return Kind::server;
        if (name.starts_with("orvane-rt-") && name.size() > 10 &&
            std::all_of(name.begin() + 10, name.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            return Kind::worker;
        }
        return Kind::rest;
    }

    std::vector<Thread> threads_;
};

// Every iteration carries kFrames frames and the last one; `cpu` is the process CPU time they took.
void report_frames(benchmark::State& state, double cpu) {
    state.counters["frames_per_cpu_s"] = static_cast<double>(state.iterations() * (kFrames + 1)) / cpu;
    state.SetItemsProcessed(state.iterations() * (kFrames + 1));
}

// The system's services pointed at a local streaming server, with no address from the
// environment, booking into `store`.
GatewayServices services_for(const std::string& base, const SharedTradeStore& store) {
    GatewayServices services = GatewayServices::system();
    services.rest_base_url = [base] { return base; };
    services.ws_url_variable = [] { return std::optional<std::string>(); };
    services.trade_store = store;
    return services;
}

void BM_SocketToTickFeed(benchmark::State& state) {
    const bool trades = state.range(0) == 1;
    const std::string wire = wire_bytes(delta_frames(trades, kFrames));
    auto server = streaming_server(wire);
    SharedTradeStore store;
    const GatewayServices services = services_for(server->base_url(), store);

    double cpu = 0;
    RunLength run_length;
    for (auto _ : state) {
        const double cpu_start = process_cpu_seconds();
        const auto start = RunLength::Clock::now();
        auto config = BridgeConfig::make("binance", "BTC/USDT", services);
        config.history_enabled = config.kline_enabled = config.orderbook_enabled = false;
        config.ticker_enabled = !trades;
        config.trades_enabled = trades;
        auto bridge = GatewayBridge::spawn(std::move(config), services);
        // On the bridge's strand, as the pane grid makes it.
        TickFeed feed(trades ? bridge.trades_tx().subscribe() : bridge.subscribe_ticker(), bridge.strand());
        wait_for_last_frame(feed, trades, run_length.looks_from(start));
        run_length.ran(RunLength::Clock::now() - start);
        cpu += process_cpu_seconds() - cpu_start;
        // Every frame went through the bridge; a tick the feed did not take was dropped by the
        // channel's lag rule (reported in the log).
        state.counters["received"] = static_cast<double>(feed.tick_count());
        state.counters["missed_by_feed"] = static_cast<double>(kFrames + 1) - static_cast<double>(feed.tick_count());
    }
    report_frames(state, cpu);
    state.SetLabel(trades ? "trade frames" : "ticker frames");
}
BENCHMARK(BM_SocketToTickFeed)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The WebSocket client alone: the same stream read to its last frame, no bridge.
void BM_SocketToMessages(benchmark::State& state) {
    const bool trades = state.range(0) == 1;
    const std::string wire = wire_bytes(delta_frames(trades, kFrames));
    auto server = streaming_server(wire);
    const std::string url = server->ws_url() + "/ws";
    double cpu = 0;
    std::atomic<int> read{0};
    for (auto _ : state) {
        const double cpu_start = process_cpu_seconds();
        auto task = platform::runtime::http_runtime().spawn([&]() -> boost::asio::awaitable<void> {
            auto ws = co_await platform::net::WebSocket::connect(url);
            if (!ws) std::abort();
            auto subscribed = co_await ws->send_text(R"({"op":"sub"})");
            if (!subscribed) std::abort();
            int count = 0;
            for (;;) {
                auto message = co_await ws->read();
                if (!message) break;
                ++count;
                if (message->data.find(trades ? R"("id":"last")" : R"("last":1,)") != std::string::npos) break;
            }
            read = count;
        });
        while (!task.is_finished()) std::this_thread::sleep_for(std::chrono::microseconds(200));
        cpu += process_cpu_seconds() - cpu_start;
        state.counters["received"] = read.load();
    }
    report_frames(state, cpu);
    state.SetLabel(trades ? "trade frames" : "ticker frames");
}
BENCHMARK(BM_SocketToMessages)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FrameToTickFeed(benchmark::State& state) {
    const bool trades = state.range(0) == 1;
    const bool on_runtime = state.range(1) == 1;
    const auto frames = delta_frames(trades, kFrames);
    SharedTradeStore store;
    auto config = BridgeConfig::make("binance", "BTC/USDT");
    double cpu = 0;
    for (auto _ : state) {
        const double cpu_start = process_cpu_seconds();
        auto outlets = BridgeOutlets::create();
        // On the runtime, the feed shares the handler's strand, as a pane's feeds share their
        // bridge's: each worker runs strands of its own, and a feed on a strand of its own could
        // be on the other one.
        auto& runtime = platform::runtime::http_runtime();
        const auto strand = on_runtime ? runtime.make_shared_strand() : platform::runtime::SharedStrand();
        TickFeed feed(trades ? outlets.trades_tx.subscribe() : outlets.ticker_tx.subscribe(), strand);
        const BridgeTarget target{config, outlets, store};
        if (on_runtime) {
            // In bursts of 64 frames, about what one read from a socket brings.
            auto task = runtime.spawn_on(strand, [&frames, &target]() -> boost::asio::awaitable<void> {
                FeedTables tables;
                for (std::size_t i = 0; i < frames.size(); ++i) {
                    benchmark::DoNotOptimize(GatewayBridge::handle_frame(frames[i], target, tables));
                    if (i % 64 == 63) co_await boost::asio::post(boost::asio::use_awaitable);
                }
            });
            while (!task.is_finished()) std::this_thread::sleep_for(std::chrono::microseconds(200));
        } else {
            FeedTables tables;
            for (const auto& frame : frames) benchmark::DoNotOptimize(GatewayBridge::handle_frame(frame, target, tables));
        }
        wait_for_last_frame(feed, trades);
        cpu += process_cpu_seconds() - cpu_start;
        state.counters["received"] = static_cast<double>(feed.tick_count());
    }
    report_frames(state, cpu);
    state.SetLabel(std::string(trades ? "trade frames" : "ticker frames") + (on_runtime ? ", on the runtime" : ", own thread"));
}
BENCHMARK(BM_FrameToTickFeed)
    ->ArgsProduct({{0, 1}, {1, 0}})
    ->ArgNames({"trades", "on_runtime"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The mixed stream: each feed's snapshot, then deltas in the mix's proportions, numbered per
// feed; the last frame is a trade batch whose last trade has the id "last".
struct MixedStream {
    std::vector<std::string> frames;
    int tickers = 0, trades = 0, books = 0, candle_frames = 0;
};

MixedStream mixed_frames(int count) {
    MixedStream out;
    out.frames.reserve(static_cast<std::size_t>(count) + 4);
    std::uint64_t seq[4] = {1, 1, 1, 1};
    const char* feeds[4] = {"ticker:binance:BTC/USDT", "trades:binance:BTC/USDT", "book:binance:BTC/USDT",
                            "ohlcv:binance:BTC/USDT:1m"};
    auto frame = [&](int kind, const std::string& data, bool snapshot) {
        const std::uint64_t n = seq[kind]++;
        return snapshot ? fmt::format(R"({{"op":"snapshot","feed":"{}","seq":{},"data":{}}})", feeds[kind], n, data)
                        : fmt::format(R"({{"op":"delta","feed":"{}","seq":{},"data":{}}})", feeds[kind], n, data);
    };
    for (int i = 0; i < count; ++i) {
        const std::int64_t ts = 1700000000000 + i * 37;
        const double price = 65000.0 + (i % 200) * 0.5;
        const int slot = i % 10;  // 0-3 ticker, 4-6 trades, 7-8 book, 9 candles
        const bool last = i == count - 1;
        const int kind = last ? 1 : slot < 4 ? 0 : slot < 7 ? 1 : slot < 9 ? 2 : 3;
        std::string data;
        switch (kind) {
            case 0:
                data = fmt::format(
                    R"({{"last":{},"open":64000,"high":66000,"low":63500,"changePercent":1.56,"quoteVolume":1.2e9,"timestamp":{}}})",
                    price, ts);
                ++out.tickers;
                break;
            case 1:
                data = "[";
                for (int k = 0; k < 3; ++k) {
                    const std::string id = last && k == 2 ? "last" : fmt::format("t{}", i * 3 + k);
                    data += fmt::format(R"({}{{"id":"{}","timestamp":{},"side":"{}","price":{},"amount":0.0125}})", k ? "," : "",
                                        id, ts, k % 2 ? "sell" : "buy", price + k);
                }
                data += "]";
                out.trades += 3;
                break;
            case 2: {
                data = R"({"bids":[)";
                for (int k = 0; k < 20; ++k) data += fmt::format("{}[{},{}]", k ? "," : "", price - k * 0.5, 0.125 + k);
                data += R"(],"asks":[)";
                for (int k = 0; k < 20; ++k) data += fmt::format("{}[{},{}]", k ? "," : "", price + 0.5 + k * 0.5, 0.25 + k);
                data += fmt::format(R"(],"timestamp":{},"nonce":{}}})", ts, i);
                ++out.books;
                break;
            }
            default:
                data = fmt::format(R"([{{"timestamp":{},"open":{},"high":{},"low":{},"close":{},"volume":12.5}}])",
                                   ts - ts % 60000, price, price + 10, price - 10, price + 1);
                ++out.candle_frames;
        }
        out.frames.push_back(frame(kind, data, seq[kind] == 1));
    }
    return out;
}

// `frames_per_s`: 0 streams as fast as the server can write; otherwise the server paces the
// stream to that rate (50 000: ten times a busy exchange), where no tick or trade may be lost.
void BM_SocketToAllFeedsMixed(benchmark::State& state) {
    const int frames_per_s = static_cast<int>(state.range(0));
    const MixedStream stream = mixed_frames(kFrames);
    const std::string wire = wire_bytes(stream.frames);
    const std::vector<std::size_t> ends = frame_ends(stream.frames);
    std::atomic<bool> feeds_ready{false};
    auto server = streaming_server(wire, frames_per_s, &ends, &feeds_ready);
    SharedTradeStore store;
    const GatewayServices services = services_for(server->base_url(), store);

    double cpu = 0;
    ThreadCpu::Split by_thread;
    double lost = 0;
    long faults = 0;
    RunLength run_length;
    for (auto _ : state) {
        // The threads' count is read first, so that its own reading is not counted in `cpu`.
        const ThreadCpu threads_start = ThreadCpu::now();
        const long faults_start = process_minor_faults();
        const double cpu_start = process_cpu_seconds();
        const auto start = RunLength::Clock::now();
        auto config = BridgeConfig::make("binance", "BTC/USDT", services);
        config.history_enabled = false;
        auto bridge = GatewayBridge::spawn(std::move(config), services);
        // The feeds on the bridge's strand, as the pane grid makes them.
        TickFeed tickers(bridge.subscribe_ticker(), bridge.strand());
        TickFeed trades(bridge.trades_tx().subscribe(), bridge.strand());
        OrderBookFeed books(bridge.subscribe_order_book(), bridge.strand());
        CandleFeed candles(bridge.subscribe_candles(), bridge.subscribe_ticker(), "1m", {}, bridge.strand());
        feeds_ready = true;
        // A paced stream cannot end before its frames' time has passed since the server began
        // (after `feeds_ready`): the harness sleeps that long at once.
        auto looks_from = run_length.looks_from(start);
        if (frames_per_s > 0) {
            looks_from = std::max(looks_from, RunLength::Clock::now() +
                                                  std::chrono::microseconds(1'000'000LL * kFrames / frames_per_s) -
                                                  std::chrono::milliseconds(20));
        }
        wait_for_last_frame(trades, true, looks_from);
        run_length.ran(RunLength::Clock::now() - start);
        feeds_ready = false;
        cpu += process_cpu_seconds() - cpu_start;
        faults += process_minor_faults() - faults_start;
        const ThreadCpu::Split split = ThreadCpu::now().since(threads_start);
        by_thread.workers += split.workers;
        by_thread.server += split.server;
        by_thread.rest += split.rest;
        // The ticker feed's task may still be taking its last burst: a tick counts as lost only
        // once it has had the time to arrive.
        const auto settle = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
        while (tickers.tick_count() < static_cast<std::uint64_t>(stream.tickers) && std::chrono::steady_clock::now() < settle) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        state.counters["books_skipped_latest"] = static_cast<double>(books.superseded());
        state.counters["ticks_lost_to_lag"] = static_cast<double>(stream.tickers) - static_cast<double>(tickers.tick_count());
        state.counters["trades_lost_to_lag"] = static_cast<double>(stream.trades) - static_cast<double>(trades.tick_count());
        lost += state.counters["ticks_lost_to_lag"] + state.counters["trades_lost_to_lag"];
    }
    // Over every iteration, where the counters above tell the last one.
    state.counters["lost_in_all_runs"] = lost;
    state.counters["frames_per_cpu_s"] = static_cast<double>(state.iterations() * kFrames) / cpu;
    // The same over the runtime's workers alone, and the shares of the process's CPU that the
    // server's threads and the rest took (from the scheduler's count, user and kernel).
    if (by_thread.workers > 0) {
        state.counters["frames_per_worker_cpu_s"] = static_cast<double>(state.iterations() * kFrames) / by_thread.workers;
    }
    if (cpu > by_thread.server) {
        state.counters["frames_per_terminal_cpu_s"] = static_cast<double>(state.iterations() * kFrames) / (cpu - by_thread.server);
    }
    state.counters["server_cpu_share"] = by_thread.server / cpu;
    state.counters["minor_faults_per_100k_frames"] = static_cast<double>(faults) * 1e5 / static_cast<double>(state.iterations() * kFrames);
    state.counters["rest_cpu_share"] = by_thread.rest / cpu;
    state.SetItemsProcessed(state.iterations() * kFrames);
    state.SetLabel(std::string("40% ticker, 30% trades x3, 20% book 20+20, 10% candles") +
                   (frames_per_s > 0 ? fmt::format(", paced at {} frames/s", frames_per_s) : ", full speed"));
}
BENCHMARK(BM_SocketToAllFeedsMixed)->ArgName("frames_per_s")->Arg(0)->Arg(50'000)->Unit(benchmark::kMillisecond)->UseRealTime();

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

int main(int argc, char** argv) {
    platform::os::fix_allocator_limits();
    const char* filter = std::getenv("ORVANE_LOG");
    (void)platform::log::install(platform::log::config_from_env(
        filter ? std::optional<std::string_view>(filter) : std::optional<std::string_view>("off"), "1"));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
