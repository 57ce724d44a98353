// The JSON layer against two packaged readers, on the same inputs:
//   - a captured-style market stream: 100 000 push frames (ticker, trades, order book, kline);
//   - a 5 MB dashboard layout (a pane tree with module settings).
// Ours reads straight into records (the frame's data read by the record readers); nlohmann/json,
// Boost.JSON and simdjson (DOM) parse each input into their own trees. Boost.JSON also reads the
// stream into the same records as ours (parse, then take the members), and both report the same
// checksum of every record read.
//
// Boost.JSON is measured as its makers advise, with a `monotonic_resource` (a buffer reused from
// frame to frame on the stream; on the layout, one arena per document released with the tree,
// `arena:1`, and one over a buffer made once and reused, `arena:2`); its default-allocator
// figures stay beside them (`arena:0`). simdjson's DOM is the ceiling.
//
// The heap: every case runs with the allocator limits the terminal runs with (the benchmarks'
// shared `main` fixes them). With them, Boost's `arena:1` blocks past 128 kB are mappings of their
// own, faulted in on every parse (about 6 k faults a parse), unless an earlier case left free room
// in the heap that they are cut from instead (0-2 k): its figure depends on what ran before it in
// the process, so each layout case is measured in a process of its own (one case per
// `--benchmark_filter`). `arena:2` and ours take no faults after the first parse in either state
// (the `faults` counter shows it): our trees' slabs come from mappings of their own, kept for the
// next tree, and no longer from the heap's top (which gave them back and faulted them in again,
// 4.6 k faults a parse after the stream cases). `first_mapped_mb` and `first_resident_mb` give what
// the first tree read in the process took: 39.8 and 39.3 MB for the layout tree (77.6 and 48.8 when
// its slabs were aligned heap blocks).
//
// Measured on the 16-core VM, CPU 15, the minimum of 20 repetitions per case per process, each
// layout case in a process of its own (16 rounds, load 3.1-12.6) and the stream cases in one
// (8 rounds, load 3.1-5.3), medians over rounds (range), ms:
//   ours, layout tree                  14.4 (13.4-20.2), 6 faults a parse
//   ours, pane tree                    17.2 (14.2-28.5)
//   Boost arena:2                      14.4 (13.0-24.9), 0 faults
//   ours, stream tree                  61.4 (57.8-71.5)
//   Boost arena:1, stream              91.8 (84.6-132.7)
//   simdjson, stream                   38.0 (35.5-56.7)
// Boost arena:2 over ours, each round: layout tree 0.995 (0.75-1.80), pane tree 0.87 (0.50-1.43).
// Stream: Boost's arena over ours 1.48 (1.43-1.86), simdjson's DOM share 0.62 (0.58-0.79).
// Stream again once the number reader's first step also took timestamps, numbers at the end of
// a text and a pair's follower (18 rounds, load 1.0-2.6): ours 55.8 (53.3-62.5), simdjson 36.1
// (35.4-43.2), simdjson's DOM share 0.650 (0.634-0.702); ours against the build before, each
// round, 0.947 (0.62-1.04).
// Stream and layout trees again once the tree builder read a run of pairs in one loop, their
// numbers straight into place, an object's members with its place in the text in a register and
// each key without reading its view back, and gave a sealed container's blocks back in one count
// (8 rounds, each case once per process at --benchmark_min_time=0.5, load 3.4-8.8): ours 46.3
// (45.5-47.6) against 61.0 (53.1-67.9) for the build before, each round 0.758 (0.702-0.858);
// simdjson 36.5 (35.7-42.5), its DOM share 0.789 (0.778-0.900); Boost arena:1 over ours 1.90
// (1.83-2.23); layout tree 10.3 (9.9-12.8), Boost arena:2 over it 1.33 (1.13-1.45).
// Earlier figures, with Boost arena:1 in a process of its own (fresh mappings, as in a terminal
// that has not read a layout before): 33-52 ms, 6 039 faults a parse.
// The pane tree once read by a reader of its own (the members in the order the writer gives them
// taken where they stand, others told apart by their keys' length and first bytes, anything else
// read again by the record reader) and torn down from a list that asks for the next nodes ahead
// (CPU 14, `--benchmark_min_time=0.5`, the three layout cases in one process, 10 rounds with the
// build before in turn, load 3.2-4.2): ours 10.4 (8.7-12.7) ms, our layout tree 12.8 (11.0-15.5),
// Boost arena:2 14.0 (12.7-15.6); Boost arena:2 over our pane tree, each round, 1.36 (1.16-1.65)
// (the build before: 0.95, 0.79-1.22); ours against the build before, each round, 0.67
// (0.57-0.83). Instructions (callgrind) per read 189.0 M -> 136.7 M, per teardown 5.4 M -> 6.7 M
// with the same 80 k simulated last-level misses, now overlapped.
// A layout that does not read (the layout with its last byte cut, `PaneTreeCut`), callgrind, one
// read: 785 M instructions when the pane tree's reader, then the record reader straight from the
// text, then its buffered reading each read it to the fault, each error placed by a walk over
// the text before it; 490 M with the buffered reading alone after the pane tree's reader, 292 M
// with errors placed sixteen bytes at a time, 298 M with them placed by the text summary's count
// (the rope's, which counts more per byte: one home for counting lines and characters). CPU 15, 6 rounds against the build before in
// turn, load 15-20: 76.3 (62.7-87.8) ms, now 33.2 (26.3-34.0), each round 0.42 (0.39-0.48).
// Goals, against Boost.JSON with its arena: stream tree >= 1.3x, layout tree >= 1.0x, the pane
// tree read from the layout >= 1.0x its layout tree, the bridge's envelope-then-records road
// >= 1.2x its records; simdjson's DOM taking at least 0.65 of our stream tree's time.

#include "bench/common/layout_text.hpp"
#include "bench/common/process_usage.hpp"
#include "platform/json/json.hpp"
#include "src/data/bridge/gateway_frames.hpp"
#include "src/data/bridge/push_records.hpp"
#include "src/data/market_records.hpp"
#include "src/data/market_records_json.hpp"
#include "src/data/pane_layout/pane_node.hpp"

#include <benchmark/benchmark.h>
#include <simdjson.h>
#include <unistd.h>
#include <boost/json/src.hpp>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <span>
#include <random>
#include <string>
#include <utility>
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
    return json::record<TickerData>(
        "TickerData", json::defaulted("last", &TickerData::last), json::defaulted("bid", &TickerData::bid),
        json::defaulted("ask", &TickerData::ask), json::defaulted("volume", &TickerData::volume),
        json::defaulted("timestamp", &TickerData::timestamp), json::defaulted("seq", &TickerData::seq));
}
template <typename Data>
auto json_schema(json::tag<Frame<Data>>) {
    using F = Frame<Data>;
    return json::record<F>("Frame", json::defaulted("type", &F::type), json::defaulted("channel", &F::channel),
                           json::defaulted("exchange", &F::exchange), json::defaulted("symbol", &F::symbol),
                           json::optional("timeframe", &F::timeframe), json::required("data", &F::data));
}

// One number from every field of every record read, to show two readers read the same.
double checksum(const TickerData& d) {
    return d.last + d.bid + d.ask + d.volume + static_cast<double>(d.timestamp) + static_cast<double>(d.seq);
}
double checksum(const std::vector<GatewayTrade>& trades) {
    double sum = 0;
    for (const auto& t : trades)
        sum += t.price + t.amount + static_cast<double>(t.exchange_ts) + static_cast<double>(t.id->size());
    return sum;
}
double checksum(const GatewayOrderBook& book) {
    double sum = static_cast<double>(book.timestamp.value_or(0)) + static_cast<double>(book.nonce.value_or(0));
    for (const auto& [p, q] : book.bids) sum += p + q;
    for (const auto& [p, q] : book.asks) sum -= p + q;
    return sum;
}
double checksum(const std::vector<OhlcvCandle>& candles) {
    double sum = 0;
    for (const auto& c : candles) sum += static_cast<double>(c.timestamp) + c.open + c.high + c.low + c.close + c.volume;
    return sum;
}
template <typename Data>
double checksum(const Frame<Data>& f) {
    return checksum(f.data) + static_cast<double>(f.type.size() + f.channel.size() + f.exchange.size() + f.symbol.size());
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
                std::snprintf(
                    buf, sizeof buf,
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
                std::snprintf(
                    buf, sizeof buf,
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

const std::string& layout() {
    static const auto text = bench_layout::make_layout();
    return text;
}

// Inputs are built before the clock runs.
void prepare() {
    (void)stream_bytes();
    (void)layout();
}

// The page faults a case takes per iteration, as a counter: a case whose memory comes back from
// the system on every parse shows it here.
class FaultCount {
public:
    explicit FaultCount(benchmark::State& state) : state_(state), start_(faults()) {}
    ~FaultCount() {
        state_.counters["faults"] = benchmark::Counter(static_cast<double>(faults() - start_), benchmark::Counter::kAvgIterations);
    }
    FaultCount(const FaultCount&) = delete;
    FaultCount& operator=(const FaultCount&) = delete;

private:
    static long faults() { return bench_usage::page_faults().total(); }
    benchmark::State& state_;
    long start_;
};

// What the process's memory grew by for the first tree a case reads in the process, the tree
// held: its address space (heap, mappings) and what of it is resident, in MB. Taken once, before
// the case's first timed parse, and reported with every run of the case.
struct FirstTreeGrowth {
    double mapped_mb = 0;
    double resident_mb = 0;

    template <typename Read>
    static FirstTreeGrowth of(Read read) {
        const auto [mapped, resident] = pages();
        auto tree = read();
        const auto [mapped_after, resident_after] = pages();
        benchmark::DoNotOptimize(tree);
        const double page_mb = static_cast<double>(sysconf(_SC_PAGESIZE)) / 1e6;
        return {static_cast<double>(mapped_after - mapped) * page_mb, static_cast<double>(resident_after - resident) * page_mb};
    }
    void report(benchmark::State& state) const {
        state.counters["first_mapped_mb"] = mapped_mb;
        state.counters["first_resident_mb"] = resident_mb;
    }

private:
    static std::pair<long, long> pages() {
        long mapped = 0;
        long resident = 0;
        if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(statm, "%ld %ld", &mapped, &resident) != 2) mapped = resident = 0;
            std::fclose(statm);
        }
        return {mapped, resident};
    }
};

// ---------------------------------------------------------------------------------------------

void BM_Stream_Ours_RecordsFromText(benchmark::State& state) {
    prepare();
    std::size_t read = 0;
    double sum = 0;
    auto take = [&](const auto& record) {
        if (!record) return;
        ++read;
        sum += checksum(*record);
    };
    for (auto _ : state) {
        sum = 0;
        for (std::size_t i = 0; i < stream().size(); ++i) {
            const std::string& f = stream()[i];
            switch (i % 4) {
                case 0: take(json::from_text<Frame<TickerData>>(f)); break;
                case 1: take(json::from_text<Frame<std::vector<GatewayTrade>>>(f)); break;
                case 2: take(json::from_text<Frame<GatewayOrderBook>>(f)); break;
                default: take(json::from_text<Frame<std::vector<OhlcvCandle>>>(f)); break;
            }
        }
    }
    if (read != state.iterations() * stream().size()) state.SkipWithError("a frame failed to read");
    state.counters["checksum_low_digits"] = std::fmod(sum, 1e6);  // equal sums show equal digits
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * stream_bytes()));
}

// The bridge's push road, as `GatewayBridge::handle_push` reads a push message's text: the
// envelope in one pass, its data read straight into the records of the channel named before it,
// the records kept from frame to frame with their room (publishing them is not measured). The
// socket's own frames take `handle_frame`, which reads a frame and its records in one pass too
// and is measured with the whole stream by bench_gateway.
void BM_Stream_Ours_PushEnvelopeThenRecords(benchmark::State& state) {
    prepare();
    PushText push;
    std::size_t read = 0;
    for (auto _ : state) {
        for (const auto& f : stream()) {
            if (!push.read(f, [] { return std::int64_t{0}; })) continue;
            const PushEnvelope& envelope = push.envelope();
            const std::string* channel = envelope.channel();
            const auto kind = channel ? feed_kind_from_channel(*channel) : std::nullopt;
            if (!kind || envelope.data.empty() || !envelope.exchange.present || !envelope.symbol.present) continue;
            if (!push.take_records(*kind, {envelope.exchange.text, envelope.symbol.text})) continue;
            ++read;
            benchmark::DoNotOptimize(push.records());
        }
    }
    if (read != state.iterations() * stream().size()) state.SkipWithError("a frame failed to read");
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
    const bool arena = state.range(0) == 1;
    alignas(16) static unsigned char buffer[16384];
    for (auto _ : state) {
        for (const auto& f : stream()) {
            if (arena) {
                boost::json::monotonic_resource memory(buffer, sizeof buffer);
                benchmark::DoNotOptimize(boost::json::parse(f, &memory));
            } else {
                benchmark::DoNotOptimize(boost::json::parse(f));
            }
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * stream_bytes()));
}

void BM_Stream_Simdjson_Tree(benchmark::State& state) {
    prepare();
    simdjson::dom::parser parser;
    std::vector<simdjson::padded_string> padded;
    for (const auto& f : stream()) padded.emplace_back(f);
    for (auto _ : state) {
        for (const auto& f : padded) {
            simdjson::dom::element doc;
            if (parser.parse(f).get(doc)) state.SkipWithError("simdjson refused a frame");
            benchmark::DoNotOptimize(doc);
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * stream_bytes()));
}

// Boost.JSON into the same records: each frame parsed into its tree (in a buffer reused from frame
// to frame), then the members taken as ours takes them.
template <typename Data>
Frame<Data> envelope_of(const boost::json::object& o) {
    Frame<Data> f;
    f.type = o.at("type").as_string();
    f.channel = o.at("channel").as_string();
    f.exchange = o.at("exchange").as_string();
    f.symbol = o.at("symbol").as_string();
    if (auto* tf = o.if_contains("timeframe")) f.timeframe = std::string(tf->as_string());
    return f;
}

double boost_records(const boost::json::value& root, std::size_t kind) {
    const auto& o = root.as_object();
    const auto& data = o.at("data");
    auto num = [](const boost::json::value& v) { return v.to_number<double>(); };
    switch (kind) {
        case 0: {
            auto f = envelope_of<TickerData>(o);
            const auto& d = data.as_object();
            f.data = TickerData{num(d.at("last")),
                                num(d.at("bid")),
                                num(d.at("ask")),
                                num(d.at("volume")),
                                d.at("timestamp").to_number<std::int64_t>(),
                                d.at("seq").to_number<std::uint64_t>()};
            return checksum(f);
        }
        case 1: {
            auto f = envelope_of<std::vector<GatewayTrade>>(o);
            for (const auto& e : data.as_array()) {
                const auto& t = e.as_object();
                GatewayTrade trade;
                trade.id = std::string(t.at("id").as_string());
                trade.exchange_ts = t.at("T").to_number<std::int64_t>();
                trade.side = std::string(t.at("S").as_string());
                trade.price = num(t.at("p"));
                trade.amount = num(t.at("q"));
                f.data.push_back(std::move(trade));
            }
            return checksum(f);
        }
        case 2: {
            auto f = envelope_of<GatewayOrderBook>(o);
            const auto& d = data.as_object();
            auto levels = [&](const boost::json::value& list, std::vector<BookLevel>& out) {
                for (const auto& level : list.as_array()) out.emplace_back(num(level.as_array()[0]), num(level.as_array()[1]));
            };
            levels(d.at("bids"), f.data.bids);
            levels(d.at("asks"), f.data.asks);
            f.data.timestamp = d.at("timestamp").to_number<std::int64_t>();
            f.data.nonce = d.at("nonce").to_number<std::uint64_t>();
            return checksum(f);
        }
        default: {
            auto f = envelope_of<std::vector<OhlcvCandle>>(o);
            for (const auto& e : data.as_array()) {
                const auto& c = e.as_object();
                f.data.push_back({c.at("timestamp").to_number<std::int64_t>(), num(c.at("open")), num(c.at("high")),
                                  num(c.at("low")), num(c.at("close")), num(c.at("volume"))});
            }
            return checksum(f);
        }
    }
}

void BM_Stream_BoostJson_Records(benchmark::State& state) {
    prepare();
    alignas(16) static unsigned char buffer[16384];
    double sum = 0;
    for (auto _ : state) {
        sum = 0;
        for (std::size_t i = 0; i < stream().size(); ++i) {
            boost::json::monotonic_resource memory(buffer, sizeof buffer);
            boost::system::error_code ec;
            const boost::json::value root = boost::json::parse(stream()[i], ec, &memory);
            if (ec) state.SkipWithError("Boost.JSON refused a frame");
            else sum += boost_records(root, i % 4);
        }
    }
    state.counters["checksum_low_digits"] = std::fmod(sum, 1e6);  // equal sums show equal digits
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * stream_bytes()));
}

void BM_Layout_Ours_PaneTree(benchmark::State& state) {
    prepare();
    static const FirstTreeGrowth growth = FirstTreeGrowth::of([] { return PaneNode::from_text(layout()); });
    growth.report(state);
    const FaultCount faults(state);
    for (auto _ : state) {
        auto tree = PaneNode::from_text(layout());
        if (!tree) state.SkipWithError("layout failed to read");
        benchmark::DoNotOptimize(tree);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * layout().size()));
}

// A layout that does not read: its last byte cut, so that every reading meets the fault at the
// end of the text. The time is that of the error the terminal reports for it.
void BM_Layout_Ours_PaneTreeCut(benchmark::State& state) {
    prepare();
    static const std::string cut = layout().substr(0, layout().size() - 1);
    for (auto _ : state) {
        auto tree = PaneNode::from_text(cut);
        if (tree) state.SkipWithError("a cut layout was read");
        benchmark::DoNotOptimize(tree);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * cut.size()));
}

void BM_Layout_Ours_Tree(benchmark::State& state) {
    prepare();
    static const FirstTreeGrowth growth = FirstTreeGrowth::of([] { return json::parse(layout()); });
    growth.report(state);
    const FaultCount faults(state);
    for (auto _ : state) benchmark::DoNotOptimize(json::parse(layout()));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * layout().size()));
}

// The road a dashboard takes when the terminal opens its file: the text read into a tree, and the
// tree into panes.
void BM_Layout_Ours_TreeThenPanes(benchmark::State& state) {
    prepare();
    const FaultCount faults(state);
    for (auto _ : state) {
        auto value = json::parse(layout());
        if (!value) {
            state.SkipWithError("layout failed to read");
            break;
        }
        auto tree = PaneNode::from_value(*value);
        if (!tree) state.SkipWithError("layout is no pane tree");
        benchmark::DoNotOptimize(tree);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * layout().size()));
}

void BM_Layout_Nlohmann_Tree(benchmark::State& state) {
    prepare();
    const FaultCount faults(state);
    for (auto _ : state) benchmark::DoNotOptimize(nlohmann::json::parse(layout()));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * layout().size()));
}

// What Boost.JSON's tree of the layout takes from its memory resource: every block asked for, none
// given back (as an arena takes them), each at its alignment.
std::size_t boost_layout_bytes() {
    struct Counting : boost::json::memory_resource {
        std::size_t taken = 0;
        void* do_allocate(std::size_t n, std::size_t align) override {
            taken = (taken + align - 1) / align * align + n;
            return ::operator new(n, std::align_val_t(align));
        }
        void do_deallocate(void* p, std::size_t, std::size_t align) override { ::operator delete(p, std::align_val_t(align)); }
        bool do_is_equal(const boost::json::memory_resource& other) const noexcept override { return this == &other; }
    };
    Counting counting;
    {
        const boost::json::value tree = boost::json::parse(layout(), &counting);
        benchmark::DoNotOptimize(tree);
    }
    return counting.taken;
}

// The arena's own buffer for the layout, made and touched once, then reused by every parse.
std::span<unsigned char> boost_layout_buffer() {
    static const std::span<unsigned char> buffer = [] {
        const std::size_t bytes = boost_layout_bytes() + boost_layout_bytes() / 8 + 4096;
        auto* memory = static_cast<unsigned char*>(::operator new(bytes, std::align_val_t(64)));
        std::memset(memory, 0, bytes);
        return std::span<unsigned char>(memory, bytes);
    }();
    return buffer;
}

// Boost.JSON's tree of the layout in three states of its memory:
//   arena:0  its default allocator;
//   arena:1  one `monotonic_resource` per document, taking its blocks from the heap, and released
//            with the tree inside the clock (its larger blocks are the allocator's own mappings,
//            faulted in on every parse, as the terminal's heap would give them);
//   arena:2  one `monotonic_resource` per document over a buffer made once, touched, and reused
//            (its makers' advice for repeated parses); the buffer holds the whole tree, and the
//            arena may take nothing more.
void BM_Layout_BoostJson_Tree(benchmark::State& state) {
    prepare();
    const auto arena = state.range(0);
    const std::span<unsigned char> buffer = arena == 2 ? boost_layout_buffer() : std::span<unsigned char>();
    const FaultCount faults(state);
    for (auto _ : state) {
        if (arena == 1) {
            // The arena lives as long as the tree and is released with it, inside the clock.
            boost::json::monotonic_resource memory;
            benchmark::DoNotOptimize(boost::json::parse(layout(), &memory));
        } else if (arena == 2) {
            boost::json::monotonic_resource memory(buffer.data(), buffer.size(), boost::json::get_null_resource());
            benchmark::DoNotOptimize(boost::json::parse(layout(), &memory));
        } else {
            benchmark::DoNotOptimize(boost::json::parse(layout()));
        }
    }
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
BENCHMARK(BM_Stream_BoostJson_Tree)->ArgName("arena")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Stream_Simdjson_Tree)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Stream_BoostJson_Records)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Layout_Ours_PaneTree)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Layout_Ours_PaneTreeCut)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Layout_Ours_Tree)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Layout_Ours_TreeThenPanes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Layout_Nlohmann_Tree)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Layout_BoostJson_Tree)->ArgName("arena")->Arg(1)->Arg(2)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Write_Ours_PaneTreePretty)->Unit(benchmark::kMillisecond);
