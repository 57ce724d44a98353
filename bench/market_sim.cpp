// The market double under a dashboard's load.
//
// - History page: one REST answer of 1500 one-minute candles, read off the market's path.
// - Deltas while pages are asked: one connection streams a ticker and a book (a delta each every
//   100 ms) while another thread asks 1500-candle pages of other markets back to back, and new
//   markets' tickers are subscribed on a second connection. Reported: the longest gap between two
//   deltas on the streaming connection (`max_gap_ms`) and the median gap (`median_gap_ms`); a tick
//   is 100 ms, so anything much above that is the stream held up by the other work.
#include "platform/net/http_transport.hpp"
#include "platform/net/websocket.hpp"
#include "platform/runtime/runtime.hpp"
#include "tools/market-sim/market_sim.hpp"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

namespace net = platform::net;
using orvane::tools::MarketSim;
using Clock = std::chrono::steady_clock;

bool ask_page(const std::string& base, const std::string& exchange, const std::string& symbol) {
    auto answer = net::HttpTransport().send_blocking(
        {.url = fmt::format("{}/api/v1/ohlcv?exchange={}&symbol={}&timeframe=1m&limit=1500", base, exchange, symbol)});
    return answer && answer->status == 200;
}

void BM_HistoryPage(benchmark::State& state) {
    auto sim = MarketSim::start({});
    if (!sim) {
        state.SkipWithError("the double did not start");
        return;
    }
    const std::string base = (*sim)->base_url();
    for (auto _ : state) {
        if (!ask_page(base, "binance", "BTC/USDT")) state.SkipWithError("page not answered");
    }
}
BENCHMARK(BM_HistoryPage)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DeltasWhilePagesAreAsked(benchmark::State& state) {
    for (auto _ : state) {
        auto sim = MarketSim::start({});
        if (!sim) {
            state.SkipWithError("the double did not start");
            return;
        }
        const std::string base = (*sim)->base_url();
        std::atomic<bool> done{false};
        std::thread pages([&] {
            const auto& exchanges = MarketSim::exchange_ids();
            for (std::size_t i = 0; !done; ++i) {
                const auto& ex = exchanges[i % exchanges.size()];
                const auto symbols = MarketSim::symbols_of(ex);
                (void)ask_page(base, ex, symbols[(i / exchanges.size()) % symbols.size()]);
            }
        });
        std::thread tickers([&] {
            (void)platform::runtime::http_runtime().block_on([&]() -> boost::asio::awaitable<bool> {
                auto ws = co_await net::WebSocket::connect((*sim)->ws_url());
                if (!ws) co_return false;
                int n = 0;
                for (const auto& ex : MarketSim::exchange_ids()) {
                    for (const auto& symbol : MarketSim::symbols_of(ex)) {
                        if (done) co_return true;
                        constexpr auto kSub = R"({{"op":"sub","id":"t{}","requirement":{{"kind":"ticker","exchange":"{}",)"
                                              R"("symbol":"{}"}}}})";
                        (void)co_await ws->send_text(fmt::format(kSub, n++, ex, symbol));
                        auto ack = co_await ws->read();
                        auto snapshot = co_await ws->read();
                        if (!ack || !snapshot) co_return false;
                    }
                }
                co_return true;
            });
        });
        std::vector<double> gaps;
        (void)platform::runtime::http_runtime().block_on([&]() -> boost::asio::awaitable<bool> {
            auto ws = co_await net::WebSocket::connect((*sim)->ws_url());
            if (!ws) co_return false;
            (void)co_await ws->send_text(
                R"({"op":"sub","id":"t","requirement":{"kind":"ticker","exchange":"binance","symbol":"BTC/USDT"}})");
            (void)co_await ws->send_text(R"({"op":"sub","id":"b","requirement":{"kind":"orderbook","exchange":"binance",)"
                                         R"("symbol":"BTC/USDT","depth":20}})");
            std::optional<Clock::time_point> last;
            const auto until = Clock::now() + std::chrono::seconds(4);
            while (Clock::now() < until) {
                auto next = co_await ws->read();
                if (!next) co_return false;
                if (!next->data.starts_with(R"({"op":"delta","feed":"ticker)")) continue;
                const auto at = Clock::now();
                if (last) gaps.push_back(std::chrono::duration<double, std::milli>(at - *last).count());
                last = at;
            }
            co_return true;
        });
        done = true;
        pages.join();
        tickers.join();
        (*sim)->stop();
        if (gaps.empty()) {
            state.SkipWithError("no deltas");
            return;
        }
        std::sort(gaps.begin(), gaps.end());
        state.counters["max_gap_ms"] = gaps.back();
        state.counters["median_gap_ms"] = gaps[gaps.size() / 2];
        state.counters["deltas"] = static_cast<double>(gaps.size() + 1);
    }
}
BENCHMARK(BM_DeltasWhilePagesAreAsked)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
