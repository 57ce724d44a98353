// A bridge and a chart against the market double under a seeded run of faults of every kind: once
// the faults stop, the ticker, the book and the newest closed and live candles are what the double
// sent. A failure prints the seed; ORVANE_SOAK_SEED runs another.
#include "platform/json/json.hpp"
#include "platform/time/time.hpp"
#include "platform/ui/testing/eventually.hpp"
#include "src/data/bridge/bridge.hpp"
#include "src/data/candle_feed.hpp"
#include "tests/support/gateway_fixture.hpp"
#include "tools/market-sim/market_sim.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <thread>

using namespace orvane::data;
using orvane::tools::MarketSim;

namespace {

constexpr const char* kExchange = "binance";
constexpr const char* kSymbol = "BTC/USDT";
constexpr const char* kTimeframe = "1s";

// Text that is not a number parses as 0, which is still a usable seed. With the variable unset,
// the fixed default gives repeated runs the same draws.
std::uint64_t soak_seed() {
    if (const char* text = std::getenv("ORVANE_SOAK_SEED")) return std::strtoull(text, nullptr, 10);
    return 20261218;
}

using platform::time::now_ms;

// The data of the last frame of the newest connection that carries `feed`.
std::optional<json::Value> last_sent_data(const MarketSim& sim, std::string_view feed) {
    const auto connections = sim.sent_frames();
    if (connections.empty()) return std::nullopt;
    // Older connections are left out: a feed missing from the newest one gives no value, not a
    // stale one from before a reconnect.
    const auto& frames = connections.back();
    for (auto it = frames.rbegin(); it != frames.rend(); ++it) {
        // The plain text search avoids parsing frames of other feeds. A matching frame that does
        // not parse or has no data is passed over for an older one.
        if (it->find(feed) == std::string::npos) continue;
        auto parsed = json::parse(*it);
        if (!parsed || !parsed->find("data")) continue;
        return *parsed->find("data");
    }
    return std::nullopt;
}

// Expects an array of [price, size] number pairs; the accessors are dereferenced unchecked, so
// other shapes must not be passed in.
std::vector<BookLevel> levels(const json::Value& side) {
    std::vector<BookLevel> out;
    for (const auto& level : *side.as_array()) {
        out.push_back({(*level.as_array())[0].as_number()->as_double(), (*level.as_array())[1].as_number()->as_double()});
    }
    return out;
}

std::optional<OhlcvCandle> candle_at(const std::vector<OhlcvCandle>& candles, std::int64_t timestamp) {
    for (const auto& c : candles) {
        if (c.timestamp == timestamp) return c;
    }
    return std::nullopt;
}

// Compares exactly, with no tolerance, and a missing candle never matches. The timestamp is left
// out because callers have already looked the candle up by it.
bool same(const std::optional<OhlcvCandle>& a, const OhlcvCandle& b) {
    return a && a->open == b.open && a->high == b.high && a->low == b.low && a->close == b.close && a->volume == b.volume;
}

std::string describe(const std::optional<OhlcvCandle>& c) {
    if (!c) return "none";
    return fmt::format("{} o={} h={} l={} c={} v={}", c->timestamp, c->open, c->high, c->low, c->close, c->volume);
}

// `Count` must stay last: its value, 8, is the number of kinds, which sets both the length of the
// first round and the upper limit of the draw.
enum class Fault { Drop, Pause, Gap, Malformed, Oversized, HttpFailure, HttpDelay, Replay, Count };

}  // namespace

TEST(GatewaySoak, FeedsEndEqualToTheSourceAfterFaultsOfEveryKind) {
    const std::uint64_t seed = soak_seed();
    SCOPED_TRACE(fmt::format("soak seed {} (ORVANE_SOAK_SEED={} repeats it)", seed, seed));
    clear_history_cache();
    auto started = MarketSim::start(
        {.seed = seed, .tick_interval = std::chrono::milliseconds(5), .quiet_before_bucket_end = std::chrono::milliseconds(80)});
    ASSERT_TRUE(started) << started.error();
    MarketSim& sim = **started;

    SharedTradeStore store;
    GatewayServices services = orvane::data::testing::services_for(sim.base_url());
    // The test keeps its own handle on the store so that it can read the price the bridge put
    // there at the end.
    services.trade_store = store;
    // Short waits let many reconnects and history retries fit into a run of a few seconds.
    services.reconnect_delay = std::chrono::milliseconds(20);
    services.heartbeat_period = std::chrono::milliseconds(50);
    services.history_retry_initial = std::chrono::milliseconds(20);
    services.history_retry_max = std::chrono::milliseconds(80);

    auto config = BridgeConfig::make(kExchange, kSymbol, services);
    config.timeframe = kTimeframe;
    config.lookback = 40;
    auto bridge = GatewayBridge::spawn(config, services);
    CandleFeed chart(bridge.subscribe_candles(), bridge.subscribe_ticker(), kTimeframe);
    // The first fault is a drop, which needs an open connection to break.
    ASSERT_TRUE(platform::ui::eventually([&] { return sim.open_connections() == 1; }));

    std::mt19937_64 rng(seed);
    // Both ends are inclusive. The faults and the pauses draw from one generator, so adding or
    // reordering a draw changes the whole run that a seed stands for.
    auto between = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    const std::string ticker_feed = fmt::format("ticker:{}:{}", kExchange, kSymbol);
    const std::string kline_feed = fmt::format("ohlcv:{}:{}:{}", kExchange, kSymbol, kTimeframe);
    for (int i = 0; i < 200; ++i) {
        // The first round has one of each kind; the rest are drawn.
        const int kind = i < static_cast<int>(Fault::Count) ? i : between(0, static_cast<int>(Fault::Count) - 1);
        switch (static_cast<Fault>(kind)) {
            case Fault::Drop: sim.drop_connections(); break;
            case Fault::Pause:
                sim.set_paused(true);
                std::this_thread::sleep_for(std::chrono::milliseconds(between(5, 40)));
                sim.set_paused(false);
                break;
            case Fault::Gap: sim.inject_gap(static_cast<std::uint64_t>(between(2, 5))); break;
            case Fault::Malformed: sim.send_malformed(); break;
            // Mostly within the client's message limit; one in four past it, which ends the session.
            case Fault::Oversized: sim.send_oversized(between(0, 3) == 0 ? 17u << 20 : 256u << 10); break;
            case Fault::HttpFailure: sim.fail_http(500, R"({"message":"down"})", between(1, 3)); break;
            // The delay stays in force over later rounds until another draw replaces it, so it
            // overlaps with other faults.
            case Fault::HttpDelay: sim.set_http_delay(std::chrono::milliseconds(between(0, 40))); break;
            case Fault::Replay:
                // Repeats sequence number 1 with made-up values. If the kline below were merged,
                // its 1.5 would stay behind as the low of a candle and fail the final comparison.
                sim.send_to_all(fmt::format(R"({{"op":"delta","feed":"{}","seq":1,"data":{{"last":1.5}}}})", ticker_feed));
                sim.send_to_all(fmt::format(R"({{"op":"delta","feed":"{}","seq":1,"data":{{"ohlcv":[[{},1.5,1.5,1.5,1.5,1]]}}}})",
                                            kline_feed, now_ms()));
                break;
            // Never drawn, since the draw ends at `Count` - 1; the case keeps the switch complete
            // over the enum.
            case Fault::Count: break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(between(2, 20)));
    }
    // Delays and prepared failures outlast the loop, so they are cleared before the settling time
    // starts; a count of 0 leaves no failure pending.
    sim.set_http_delay(std::chrono::milliseconds(0));
    sim.fail_http(200, "", 0);
    sim.set_paused(false);

    // Two bucket starts with no fault: the newest closed bucket and the live one are whole.
    const std::int64_t settled = (now_ms() / 1000 + 2) * 1000;
    while (now_ms() < settled + 150) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Stops the source so that it holds still while it is compared. For example, if the faults end
    // at 10,400 ms, `settled` is (10 + 2) * 1000 = 12,000 and the wait ends at 12,150: the bucket
    // from 11,000 to 12,000 passed without a fault, and the one from 12,000 is live.
    sim.set_paused(true);

    auto truth = sim.candles(kExchange, kSymbol, kTimeframe);
    // The closed candle is read at `size() - 2`, which needs at least two entries.
    ASSERT_GE(truth.size(), 2u);
    const OhlcvCandle live = truth.back();
    const OhlcvCandle closed = truth[truth.size() - 2];
    // Searching with the key and its opening quote ties the match to the feed field, not to the
    // same text elsewhere in a frame.
    const auto ticker = last_sent_data(sim, R"("feed":")" + ticker_feed);
    const auto book = last_sent_data(sim, fmt::format(R"("feed":"book:{}:{}")", kExchange, kSymbol));
    ASSERT_TRUE(ticker && book);
    const double last = ticker->find("last")->as_number()->as_double();
    const auto bids = levels(*book->find("bids"));
    const auto asks = levels(*book->find("asks"));

    // The last frames may still be on their way when the source pauses, so the outlets are polled.
    // A null value means nothing has been published yet and counts as not equal.
    EXPECT_TRUE(platform::ui::eventually([&] {
        auto tick = bridge.outlets().last_ticker->load();
        return tick && tick->price == last;
    })) << "ticker "
        << last;
    EXPECT_EQ(store.lock()->last_price(kSymbol), last);
    EXPECT_TRUE(platform::ui::eventually([&] {
        auto shown = bridge.outlets().last_book->load();
        return shown && shown->bids == bids && shown->asks == asks;
    }));
    // Looked up by timestamp, not by position: the chart goes on adding flat candles for new
    // seconds while the source is paused, so its last entry may be newer than the source's.
    EXPECT_TRUE(platform::ui::eventually([&] { return same(candle_at(chart.candles(), closed.timestamp), closed); }))
        << "closed: chart " << describe(candle_at(chart.candles(), closed.timestamp)) << ", source " << describe(closed);
    EXPECT_TRUE(platform::ui::eventually([&] { return same(candle_at(chart.candles(), live.timestamp), live); }))
        << "live: chart " << describe(candle_at(chart.candles(), live.timestamp)) << ", source " << describe(live);
    // Guards against a run that passes because its faults did nothing: drops and messages past the
    // limit must have forced repeated reconnects.
    EXPECT_GT(sim.connections_opened(), 10u);
}
