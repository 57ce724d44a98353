// WebSocket frames per second over loopback.
//
// Compared with: a plain synchronous Beast WebSocket client doing the same exchange against the
// same server in the same run (BM_WsEchoAnchor). Both send 64-byte text frames to an echo server
// on 127.0.0.1 and read the echoes, either one at a time (batch 1: round-trip bound) or 64 in
// flight (batch 64: throughput bound). Items are frames sent and received back.
// BM_WsPush*: the server pushes a burst of 256 frames on request, as a market-data stream does;
// items are frames read.
#include "platform/net/websocket.hpp"
#include "platform/net/loopback_server.hpp"
#include "platform/runtime/runtime.hpp"

#include <benchmark/benchmark.h>
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include <chrono>
#include <memory>

namespace {

namespace net = platform::net;
namespace rt = platform::runtime;
namespace asio = boost::asio;
namespace beast = boost::beast;
using Clock = std::chrono::steady_clock;

// An iteration makes four round trips of a whole batch: 4 frames at batch 1, 4 × 64 = 256 at batch
// 64. Both echo benchmarks use this constant in the loop and in the item count, so their rates
// stay comparable.
constexpr int kRoundsPerIteration = 4;
// The server's handler sends this many frames and the push clients read exactly this many. A
// client that read more would wait for a frame that is not coming; one that read fewer would leave
// frames over for its next iteration.
constexpr int kBurst = 256;
// The payload must never equal "burst", which the handler takes as a request to push instead of a
// message to echo.
const std::string kFrame(64, 'x');

// The static local starts the server on the first call, and every benchmark after that shares it.
// A failed start is kept as null and not tried again, so callers test the pointer before using it.
// They borrow the server and must not move it out.
std::unique_ptr<net::LoopbackServer>& echo_server() {
    static auto server = [] {
        auto started = net::LoopbackServer::start([](const net::ServerRequest&) { return net::ServerResponse{.status = 404}; },
                                                  {.websocket = [](net::ServerWebSocket& ws) {
                                                      // The handler is not told the path, so "/echo" and
                                                      // "/push" reach this same loop and the message text
                                                      // alone picks the behaviour. The loop ends when a
                                                      // read yields nothing.
                                                      while (auto m = ws.read()) {
                                                          if (m->data != "burst") {
                                                              ws.send_text(m->data);
                                                              continue;
                                                          }
                                                          for (int i = 0; i < kBurst; ++i) ws.send_text(kFrame);
                                                      }
                                                  }});
        return started ? std::move(*started) : nullptr;
    }();
    return server;
}

// Our client, connected to `path` on the server; none when it could not connect.
std::shared_ptr<net::WebSocket> connect_ours(const net::LoopbackServer& server, std::string path) {
    // Failure has two layers: block_on may give no result, or the coroutine may give a null
    // pointer because the connect failed. The return below folds both into null.
    auto socket =
        rt::http_runtime().block_on([url = server.ws_url() + path]() -> asio::awaitable<std::shared_ptr<net::WebSocket>> {
            auto ws = co_await net::WebSocket::connect(url);
            // Shared ownership lets each iteration's coroutine capture its own copy of the
            // pointer.
            co_return ws ? std::make_shared<net::WebSocket>(std::move(*ws)) : nullptr;
        });
    return socket ? *socket : nullptr;
}

// The plain synchronous client, connected to `path` without Nagle's delay.
beast::error_code connect_anchor(beast::websocket::stream<asio::ip::tcp::socket>& ws, const net::LoopbackServer& server,
                                 const char* path) {
    beast::error_code ec;
    ws.next_layer().connect({asio::ip::address_v4::loopback(), server.port()}, ec);
    // The option needs the socket that connect has just opened. Without it a small frame may be
    // held back until earlier data is acknowledged, which would distort the round trips. Each step
    // is skipped once one has failed, so the first error is the one returned.
    if (!ec) ws.next_layer().set_option(asio::ip::tcp::no_delay(true), ec);
    if (!ec) ws.handshake("127.0.0.1", path, ec);
    return ec;
}

void BM_WsEchoOurs(benchmark::State& state) {
    const int batch = static_cast<int>(state.range(0));
    auto& server = echo_server();
    if (!server) return state.SkipWithError("echo server did not start");
    auto& runtime = rt::http_runtime();
    auto ws = connect_ours(*server, "/echo");
    if (!ws) return state.SkipWithError("connect failed");
    for (auto _ : state) {
        // The clock is read inside the coroutine, so handing the work to the runtime and waking
        // this thread are not counted. An elapsed time cannot be negative, which leaves -1.0 free
        // to mean a failed exchange.
        auto elapsed = runtime.block_on([ws, batch]() -> asio::awaitable<double> {
            const auto start = Clock::now();
            for (int round = 0; round < kRoundsPerIteration; ++round) {
                // The whole batch is sent before the first echo is read: at batch 64 that is 64 ×
                // 64 = 4 096 bytes of payload in flight.
                for (int i = 0; i < batch; ++i) {
                    auto sent = co_await ws->send_text(kFrame);
                    if (!sent) co_return -1.0;
                }
                for (int i = 0; i < batch; ++i) {
                    auto echoed = co_await ws->read();
                    if (!echoed) co_return -1.0;
                }
            }
            co_return std::chrono::duration<double>(Clock::now() - start).count();
        });
        if (!elapsed || *elapsed < 0) return state.SkipWithError("exchange failed");
        state.SetIterationTime(*elapsed);
    }
    state.SetItemsProcessed(state.iterations() * kRoundsPerIteration * batch);
}
// Manual time makes the library use the value given to SetIterationTime instead of timing the loop
// body itself.
BENCHMARK(BM_WsEchoOurs)->Arg(1)->Arg(64)->UseManualTime();

void BM_WsEchoAnchor(benchmark::State& state) {
    const int batch = static_cast<int>(state.range(0));
    auto& server = echo_server();
    if (!server) return state.SkipWithError("echo server did not start");
    // The context is never run, because the synchronous calls block on this thread. It is declared
    // before the stream so that it outlives it.
    asio::io_context io;
    beast::websocket::stream<asio::ip::tcp::socket> ws(io);
    beast::error_code ec = connect_anchor(ws, *server, "/echo");
    if (ec) return state.SkipWithError("connect failed");
    ws.text(true);
    beast::flat_buffer buffer;
    for (auto _ : state) {
        const auto start = Clock::now();
        for (int round = 0; round < kRoundsPerIteration; ++round) {
            for (int i = 0; i < batch; ++i) ws.write(asio::buffer(kFrame), ec);
            for (int i = 0; i < batch; ++i) {
                ws.read(buffer, ec);
                // A read appends to the buffer, so each echo is dropped before the next one;
                // otherwise the buffer would grow with every frame.
                buffer.consume(buffer.size());
            }
        }
        if (ec) return state.SkipWithError("exchange failed");
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    }
    state.SetItemsProcessed(state.iterations() * kRoundsPerIteration * batch);
    // The closing handshake comes after the timed loop, and its result does not affect the
    // figures.
    ws.close(beast::websocket::close_code::normal, ec);
}
BENCHMARK(BM_WsEchoAnchor)->Arg(1)->Arg(64)->UseManualTime();

void BM_WsPushOurs(benchmark::State& state) {
    auto& server = echo_server();
    if (!server) return state.SkipWithError("echo server did not start");
    auto& runtime = rt::http_runtime();
    auto ws = connect_ours(*server, "/push");
    if (!ws) return state.SkipWithError("connect failed");
    for (auto _ : state) {
        auto elapsed = runtime.block_on([ws]() -> asio::awaitable<double> {
            // The time covers the request as well as the 256 reads, so the wait for the first
            // frame is included.
            const auto start = Clock::now();
            auto asked = co_await ws->send_text("burst");
            if (!asked) co_return -1.0;
            for (int i = 0; i < kBurst; ++i) {
                auto frame = co_await ws->read();
                if (!frame) co_return -1.0;
            }
            co_return std::chrono::duration<double>(Clock::now() - start).count();
        });
        if (!elapsed || *elapsed < 0) return state.SkipWithError("exchange failed");
        state.SetIterationTime(*elapsed);
    }
    // Only the pushed frames count as items, not the request that asked for them.
    state.SetItemsProcessed(state.iterations() * kBurst);
}
BENCHMARK(BM_WsPushOurs)->UseManualTime();

void BM_WsPushAnchor(benchmark::State& state) {
    auto& server = echo_server();
    if (!server) return state.SkipWithError("echo server did not start");
    asio::io_context io;
    beast::websocket::stream<asio::ip::tcp::socket> ws(io);
    beast::error_code ec = connect_anchor(ws, *server, "/push");
    if (ec) return state.SkipWithError("connect failed");
    ws.text(true);
    beast::flat_buffer buffer;
    const std::string ask = "burst";
    for (auto _ : state) {
        const auto start = Clock::now();
        ws.write(asio::buffer(ask), ec);
        // The full burst is read before the next request goes out, so bursts do not overlap.
        for (int i = 0; i < kBurst; ++i) {
            ws.read(buffer, ec);
            buffer.consume(buffer.size());
        }
        if (ec) return state.SkipWithError("exchange failed");
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    }
    state.SetItemsProcessed(state.iterations() * kBurst);
    ws.close(beast::websocket::close_code::normal, ec);
}
BENCHMARK(BM_WsPushAnchor)->UseManualTime();

}  // namespace
