// The JSON layer against two packaged readers, on the same inputs:
//   - a captured-style market stream: 100 000 push frames (ticker, trades, order book, kline);
//   - a 5 MB dashboard layout (a pane tree with module settings).
// Ours reads straight into records (the frame's data read by the record readers); nlohmann/json
// and Boost.JSON parse each input into their own trees, which is less work than records.
// Goal: at least 2x nlohmann/json and no slower than Boost.JSON.

#include "platform/json/json.hpp"
#include "src/data/bridge/gateway_frames.hpp"
#include "src/data/market_records.hpp"
#include "src/data/pane_layout/pane_node.hpp"

#include <benchmark/benchmark.h>
#include <boost/json/src.hpp>
#include <nlohmann/json.hpp>

#include <random>
#include <string>
#include <vector>

namespace json = platform::json;
using namespace orvane::data;

namespace {

// A frame of the stream, described for reading straight from its text.
template <typename Data>
struct Frame {
    std::string type;
    std::string channel;
    std::string exchange;
    std::string symbol;
    std::optional<std::string> timeframe;
    Data data;
};

struct TickerData {
    double last = 0;
    double bid = 0;
    double ask = 0;
    double volume = 0;
    std::int64_t timestamp = 0;
    std::uint64_t seq = 0;
};

}  // namespace

namespace {
inline auto json_schema(json::tag<TickerData>) {
    return json::record<TickerData>("TickerData",
        json::defaulted("last", &TickerData::last), json::defaulted("bid", &TickerData::bid),
        json::defaulted("ask", &TickerData::ask), json::defaulted("volume", &TickerData::volume),
        json::defaulted("timestamp", &TickerData::timestamp), json::defaulted("seq", &TickerData::seq));
}
template <typename Data>
auto json_schema(json::tag<Frame<Data>>) {
    using F = Frame<Data>;
    return json::record<F>("Frame",
        json::defaulted("type", &F::type), json::defaulted("channel", &F::channel),
        json::defaulted("exchange", &F::exchange), json::defaulted("symbol", &F::symbol),
        json::optional("timeframe", &F::timeframe), json::required("data", &F::data));
}

std::vector<std::string> make_stream() {
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> price(60000, 70000);
    std::uniform_real_distribution<double> amount(0.0001, 3);
    std::vector<std::string> frames;
    frames.reserve(100000);
    std::int64_t ts = 1700000000000;
    char buf[256];
    for (int i = 0; i < 100000; ++i) {
        ts += 37;
        std::string f = R"({"type":"data","channel":")";
        switch (i % 4) {
        case 0:
            std::snprintf(buf, sizeof buf,
                          R"(ticker","exchange":"binance","symbol":"BTC/USDT","data":{"last":%.2f,"bid":%.2f,"ask":%.2f,"volume":%.4f,"timestamp":%lld,"seq":%d}})",
                          price(rng), price(rng), price(rng), amount(rng) * 1000, static_cast<long long>(ts), i);
            f += buf;
            break;
        case 1: {
            f += R"(trades","exchange":"binance","symbol":"BTC/USDT","data":[)";
            for (int k = 0; k < 3; ++k) {
                std::snprintf(buf, sizeof buf, R"(%s{"id":"%d","T":%lld,"S":"%s","p":%.2f,"q":%.5f})", k ? "," : "",
                              i * 3 + k, static_cast<long long>(ts), k % 2 ? "sell" : "buy", price(rng), amount(rng));
                f += buf;
            }
            f += "]}";
            break;
        }
        case 2: {
            f += R"(orderbook","exchange":"binance","symbol":"BTC/USDT","data":{"bids":[)";
            for (int k = 0; k < 20; ++k) {
                std::snprintf(buf, sizeof buf, "%s[%.2f,%.5f]", k ? "," : "", price(rng), amount(rng));
                f += buf;
            }
            f += R"(],"asks":[)";
            for (int k = 0; k < 20; ++k) {
                std::snprintf(buf, sizeof buf, "%s[%.2f,%.5f]", k ? "," : "", price(rng), amount(rng));
                f += buf;
            }
            std::snprintf(buf, sizeof buf, R"(],"timestamp":%lld,"nonce":%d}})", static_cast<long long>(ts), i);
            f += buf;
            break;
        }
        default:
            std::snprintf(buf, sizeof buf,
                          R"(kline","exchange":"binance","symbol":"BTC/USDT","timeframe":"1m","data":[{"timestamp":%lld,"open":%.2f,"high":%.2f,"low":%.2f,"close":%.2f,"volume":%.4f}]})",
                          static_cast<long long>(ts), price(rng), price(rng), price(rng), price(rng), amount(rng) * 100);
            f += buf;
        }
        frames.push_back(std::move(f));
    }
    return frames;
}

const std::vector<std::string>& stream() {
    static const auto frames = make_stream();
    return frames;
}

std::size_t stream_bytes() {
    std::size_t n = 0;
    for (const auto& f : stream()) n += f.size();
    return n;
}

std::string make_layout() {
    // A balanced tree of splits whose panes carry chart settings, grown to about 5 MB.
    int next = 0;
    std::function<std::string(int)> node = [&](int depth) -> std::string {
        const int id = next++;
        if (depth == 0) {
            return R"({"kind":"pane","id":"pane-)" + std::to_string(id) +
                   R"(","data":{"type":"chart","config":{"exchange":"binance","symbol":"BTC/USDT","timeframe":"15m",)"
                   R"("type":"candles","indicators":[{"kind":"ma","params":{"period":20},"color":"#C4E855"},)"
                   R"({"kind":"rsi","params":{"period":14,"overbought":70,"oversold":30}}],"show_grid":true,)"
                   R"("timezone":"Europe/London","ratio":0.6180339887}}})";
        }
        return R"({"kind":"split","id":"split-)" + std::to_string(id) + R"(","axis":")" +
               (depth % 2 ? "horizontal" : "vertical") + R"(","ratio":0.5,"a":)" + node(depth - 1) +
               R"(,"b":)" + node(depth - 1) + "}";
    };
    return node(14);  // 16 384 panes
}

const std::string& layout() {
    static const auto text = make_layout();
    return text;
}

// Inputs are built before the clock runs.
void prepare() {
    (void)stream_bytes();
    (void)layout();
}

// ---------------------------------------------------------------------------------------------

void BM_Stream_Ours_RecordsFromText(benchmark::State& state) {
    prepare();
    std::size_t read = 0;
    for (auto _ : state) {
        for (std::size_t i = 0; i < stream().size(); ++i) {
            const std::string& f = stream()[i];
            bool ok = false;
            switch (i % 4) {
            case 0: ok = json::from_text<Frame<TickerData>>(f).has_value(); break;
            case 1: ok = json::from_text<Frame<std::vector<GatewayTrade>>>(f).has_value(); break;
            case 2: ok = json::from_text<Frame<GatewayOrderBook>>(f).has_value(); break;
            default: ok = json::from_text<Frame<std::vector<OhlcvCandle>>>(f).has_value(); break;
            }
            read += ok;
        }
    }
    if (read != state.iterations() * stream().size()) state.SkipWithError("a frame failed to read");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * stream_bytes()));
}

void BM_Stream_Ours_PushEnvelopeThenRecords(benchmark::State& state) {
    prepare();
    for (auto _ : state) {
        for (std::size_t i = 0; i < stream().size(); ++i) {
            auto push = GatewayPush::read(stream()[i]);
            if (!push || !push->data) continue;
            switch (i % 4) {
            case 0: benchmark::DoNotOptimize(push->data->find("last")); break;
            case 1: benchmark::DoNotOptimize(read_trades(*push->data)); break;
            case 2: benchmark::DoNotOptimize(json::from_value<GatewayOrderBook>(*push->data)); break;
            default: benchmark::DoNotOptimize(read_candles(*push->data)); break;
            }
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * stream_bytes()));
}

void BM_Stream_Ours_Tree(benchmark::State& state) {
    prepare();
    for (auto _ : state) {
        for (const auto& f : stream()) benchmark::DoNotOptimize(json::parse(f));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * stream_bytes()));
}

void BM_Stream_Nlohmann_Tree(benchmark::State& state) {
    prepare();
    for (auto _ : state) {
        for (const auto& f : stream()) benchmark::DoNotOptimize(nlohmann::json::parse(f));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * stream_bytes()));
}

void BM_Stream_BoostJson_Tree(benchmark::State& state) {
    prepare();
    for (auto _ : state) {
        for (const auto& f : stream()) benchmark::DoNotOptimize(boost::json::parse(f));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * stream_bytes()));
}

void BM_Layout_Ours_PaneTree(benchmark::State& state) {
    prepare();
    for (auto _ : state) {
        auto tree = PaneNode::from_text(layout());
        if (!tree) state.SkipWithError("layout failed to read");
        benchmark::DoNotOptimize(tree);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * layout().size()));
}

void BM_Layout_Ours_Tree(benchmark::State& state) {
    prepare();
    for (auto _ : state) benchmark::DoNotOptimize(json::parse(layout()));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * layout().size()));
}

void BM_Layout_Nlohmann_Tree(benchmark::State& state) {
    prepare();
    for (auto _ : state) benchmark::DoNotOptimize(nlohmann::json::parse(layout()));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * layout().size()));
}

void BM_Layout_BoostJson_Tree(benchmark::State& state) {
    prepare();
    for (auto _ : state) benchmark::DoNotOptimize(boost::json::parse(layout()));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * layout().size()));
}

void BM_Write_Ours_PaneTreePretty(benchmark::State& state) {
    prepare();
    const auto tree = PaneNode::from_text(layout());
    for (auto _ : state) benchmark::DoNotOptimize(tree->to_pretty());
}

}  // namespace

BENCHMARK(BM_Stream_Ours_RecordsFromText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Stream_Ours_PushEnvelopeThenRecords)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Stream_Ours_Tree)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Stream_Nlohmann_Tree)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Stream_BoostJson_Tree)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Layout_Ours_PaneTree)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Layout_Ours_Tree)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Layout_Nlohmann_Tree)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Layout_BoostJson_Tree)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Write_Ours_PaneTreePretty)->Unit(benchmark::kMillisecond);
