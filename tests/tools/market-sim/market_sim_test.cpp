#include "tools/market-sim/market_sim.hpp"

#include "platform/json/json.hpp"
#include "platform/net/http_transport.hpp"
#include "platform/net/websocket.hpp"
#include "platform/runtime/runtime.hpp"
#include "tools/common/markets.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <array>
#include <atomic>
#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace {

namespace json = platform::json;
namespace net = platform::net;

// Sends `frames` on one connection to the double's stream and returns the text frames it answers
// with, deltas left out, until `reads` of them came.
std::vector<std::string> converse(const std::string& url, const std::vector<std::string>& frames, std::size_t reads) {
    auto result = platform::runtime::http_runtime().block_on([&]() -> boost::asio::awaitable<std::vector<std::string>> {
        std::vector<std::string> seen;
        auto ws = co_await net::WebSocket::connect(url);
        if (!ws) co_return seen;
        for (const auto& frame : frames) (void)co_await ws->send_text(frame);
        while (seen.size() < reads) {
            auto next = co_await ws->read();
            if (!next || next->kind != net::WsMessage::Kind::text) break;
            if (!next->data.starts_with(R"({"op":"delta")")) seen.push_back(next->data);
        }
        co_return seen;
    });
    return result ? *result : std::vector<std::string>{};
}

std::string member(const json::Value& frame, std::string_view key) {
    const json::Value* value = frame.find(key);
    return value && value->as_string() ? *value->as_string() : std::string("<absent>");
}

// The data of each snapshot among `frames`, by the id of its subscription.
std::map<std::string, json::Value> snapshots_by_id(const std::vector<std::string>& frames) {
    std::map<std::string, json::Value> out;
    for (const auto& text : frames) {
        auto frame = json::parse(text);
        EXPECT_TRUE(frame) << text;
        if (frame && member(*frame, "op") == "snapshot") out.emplace(member(*frame, "id"), *frame->find("data"));
    }
    return out;
}

// What a client sent comes back in an answer that still parses and carries the text unchanged.
TEST(MarketSimAnswers, EchoedClientTextIsEscaped) {
    auto sim = orvane::tools::MarketSim::start({.tick_interval = std::chrono::hours(1)});
    ASSERT_TRUE(sim) << sim.error();
    const std::string id = R"(sub "1" \ end)";
    const std::string symbol = R"(BTC"\USDT)";
    const std::string op = R"(no"such\op)";
    json::Object requirement;
    requirement.insert("kind", json::Value("ticker"));
    requirement.insert("exchange", json::Value("binance"));
    requirement.insert("symbol", json::Value(symbol));
    json::Object sub;
    sub.insert("op", json::Value("sub"));
    sub.insert("id", json::Value(id));
    sub.insert("requirement", json::Value(std::move(requirement)));
    json::Object unknown;
    unknown.insert("op", json::Value(op));

    const auto frames = converse((*sim)->ws_url(),
                                 {json::to_text(json::Value(std::move(sub))), json::to_text(json::Value(std::move(unknown)))}, 3);
    ASSERT_EQ(frames.size(), 3u);
    std::vector<json::Value> parsed;
    for (const auto& text : frames) {
        auto value = json::parse(text);
        ASSERT_TRUE(value) << text;
        parsed.push_back(std::move(*value));
    }
    EXPECT_EQ(member(parsed[0], "op"), "ack");
    EXPECT_EQ(member(parsed[0], "id"), id);
    EXPECT_EQ(member(parsed[0], "feed"), "ticker:binance:" + symbol);
    EXPECT_EQ(member(parsed[1], "op"), "snapshot");
    EXPECT_EQ(member(parsed[1], "id"), id);
    EXPECT_EQ(member(parsed[2], "message"), "unknown op " + op);
}

// A ticker's 24-hour figures are plausible from the first snapshot: each market trades about its
// daily volume (so a sort by volume ranks the markets by size), and the change is against the
// day's open.
TEST(MarketSimTicker, TwentyFourHourFiguresStartPlausible) {
    auto sim = orvane::tools::MarketSim::start({.tick_interval = std::chrono::hours(1)});
    ASSERT_TRUE(sim) << sim.error();
    auto sub = [](const char* id, const char* symbol) {
        return fmt::format(R"({{"op":"sub","id":"{}","requirement":{{"kind":"ticker","exchange":"binance","symbol":"{}"}}}})", id,
                           symbol);
    };
    const auto frames = converse((*sim)->ws_url(), {sub("btc", "BTC/USDT"), sub("ada", "ADA/USDT")}, 4);
    ASSERT_EQ(frames.size(), 4u);
    const auto tickers = snapshots_by_id(frames);
    ASSERT_EQ(tickers.size(), 2u);
    auto number = [](const json::Value& data, std::string_view key) {
        const json::Value* value = data.find(key);
        return value && value->as_number() ? value->as_number()->as_double() : -1.0;
    };
    for (const auto& [id, daily] : {std::pair{"btc", orvane::tools::daily_quote_volume("BTC/USDT")},
                                    std::pair{"ada", orvane::tools::daily_quote_volume("ADA/USDT")}}) {
        SCOPED_TRACE(id);
        const json::Value& t = tickers.at(id);
        const double volume = number(t, "quoteVolume"), open = number(t, "open"), last = number(t, "last");
        EXPECT_GE(volume, daily * 0.4);
        EXPECT_LE(volume, daily * 1.6);
        EXPECT_NEAR(open, last, last * 0.2);
        EXPECT_NEAR(number(t, "changePercent"), (last - open) / open * 100, 1e-6);
        EXPECT_LE(number(t, "low"), std::min(open, last));
        EXPECT_GE(number(t, "high"), std::max(open, last));
    }
    EXPECT_GT(number(tickers.at("btc"), "quoteVolume"), number(tickers.at("ada"), "quoteVolume"));
}

// A clock given to the double stamps what it sends and opens its candle buckets, so a test can
// keep a whole run inside one bucket.
TEST(MarketSimClock, TheGivenClockStampsTheFeedsAndOpensTheBuckets) {
    constexpr std::int64_t kMinute = 1'700'000'040'000, kNow = kMinute + 37'500;
    auto sim = orvane::tools::MarketSim::start({.tick_interval = std::chrono::hours(1), .wall_clock_ms = [] { return kNow; }});
    ASSERT_TRUE(sim) << sim.error();
    const auto frames = converse(
        (*sim)->ws_url(),
        {R"({"op":"sub","id":"t","requirement":{"kind":"ticker","exchange":"binance","symbol":"BTC/USDT"}})",
         R"({"op":"sub","id":"k","requirement":{"kind":"ohlcv","exchange":"binance","symbol":"BTC/USDT","timeframe":"1m"}})"},
        4);
    const auto snapshots = snapshots_by_id(frames);
    ASSERT_EQ(snapshots.size(), 2u);
    const json::Value* stamp = snapshots.at("t").find("timestamp");
    ASSERT_TRUE(stamp && stamp->as_number());
    EXPECT_EQ(stamp->as_number()->as_double(), static_cast<double>(kNow));
    const auto candles = (*sim)->candles("binance", "BTC/USDT", "1m");
    ASSERT_EQ(candles.size(), 1u);
    EXPECT_EQ(candles.back().timestamp, kMinute);
}

// Each candle of a history answer as [time, open, high, low, close, volume], oldest first.
using Row = std::array<double, 6>;
std::vector<Row> history(const std::string& base, const std::string& query) {
    auto answer = net::HttpTransport().send_blocking({.url = base + "/api/v1/ohlcv?exchange=binance&symbol=BTC/USDT&" + query});
    std::vector<Row> out;
    EXPECT_TRUE(answer && answer->status == 200) << query;
    if (!answer) return out;
    auto body = json::parse(answer->body);
    const json::Value* data = body ? body->find("data") : nullptr;
    EXPECT_TRUE(data && data->as_array()) << answer->body;
    if (!data || !data->as_array()) return out;
    for (const json::Value& row : *data->as_array()) {
        const auto& cells = *row.as_array();
        Row r;
        for (std::size_t i = 0; i < r.size(); ++i) r[i] = cells[i].as_number()->as_double();
        out.push_back(r);
    }
    return out;
}

// A client that scrolls back asks for the page before the oldest candle it shows: that page
// ends where the shown answer began, whichever of the answers given so far the client shows.
TEST(MarketSimHistory, AnOlderPageEndsWhereTheAnswerItPrecedesBegan) {
    constexpr std::int64_t kMinute = 60'000, kStart = 1'700'000'040'000;
    auto now = std::make_shared<std::atomic<std::int64_t>>(kStart + 5'000);
    auto sim = orvane::tools::MarketSim::start({.tick_interval = std::chrono::hours(1), .wall_clock_ms = [now] { return now->load(); }});
    ASSERT_TRUE(sim) << sim.error();
    const std::string base = (*sim)->base_url();
    const auto first = history(base, "timeframe=1m&limit=50");
    now->store(kStart + kMinute + 5'000);
    const auto second = history(base, "timeframe=1m&limit=50");
    ASSERT_EQ(first.size(), 50u);
    ASSERT_EQ(second.size(), 50u);
    ASSERT_NE(first.front()[0], second.front()[0]);
    for (const auto* shown : {&second, &first}) {
        const auto page = history(base, fmt::format("timeframe=1m&limit=20&until={}", static_cast<std::int64_t>(shown->front()[0])));
        ASSERT_EQ(page.size(), 20u);
        EXPECT_EQ(page.back()[0], shown->front()[0] - kMinute);
        EXPECT_NEAR(page.back()[4], shown->front()[1], 1e-6 * shown->front()[1]) << "the page's last close is the shown answer's first open";
    }
}

// One market, one price path: asked again after its next bar opened, a history page gives the
// same closed candles, of every timeframe, and each candle opens where the one before closed.
TEST(MarketSimHistory, APageAskedAgainKeepsItsClosedCandles) {
    constexpr std::int64_t kStart = 1'700'006'400'000 + 1'234;  // on a day's start, a little after
    auto now = std::make_shared<std::atomic<std::int64_t>>(kStart);
    auto sim = orvane::tools::MarketSim::start({.tick_interval = std::chrono::hours(1), .wall_clock_ms = [now] { return now->load(); }});
    ASSERT_TRUE(sim) << sim.error();
    const std::string base = (*sim)->base_url();
    for (const auto& [timeframe, ms] : {std::pair{"1m", 60'000LL}, std::pair{"15m", 900'000LL}, std::pair{"1h", 3'600'000LL},
                                        std::pair{"1d", 86'400'000LL}}) {
        SCOPED_TRACE(timeframe);
        now->store(kStart);
        const auto first = history(base, fmt::format("timeframe={}&limit=40", timeframe));
        now->store(kStart + ms);  // the next bar has opened
        const auto second = history(base, fmt::format("timeframe={}&limit=40", timeframe));
        ASSERT_EQ(first.size(), 40u);
        ASSERT_EQ(second.size(), 40u);
        EXPECT_EQ(second[second.size() - 2][0], first.back()[0]);
        for (std::size_t i = 0; i + 1 < first.size(); ++i) {
            if (i + 2 < first.size()) {
                EXPECT_EQ(second[i], first[i + 1]) << "closed candle " << i;
            }
            EXPECT_NEAR(first[i + 1][1], first[i][4], 1e-9 * first[i][4]) << "candle " << i;
            EXPECT_GE(first[i][2], std::max(first[i][1], first[i][4]));
            EXPECT_LE(first[i][3], std::min(first[i][1], first[i][4]));
            EXPECT_GT(first[i][5], 0);
        }
    }
}

double number(const json::Value& data, std::string_view key) {
    const json::Value* value = data.find(key);
    return value && value->as_number() ? value->as_number()->as_double() : -1.0;
}

// The ticker's day opens at the price the history shows a day back, in every timeframe, and its
// last price is where the history's last candle stands.
TEST(MarketSimTicker, TheDayOpensWhereTheHistoryStoodADayBack) {
    constexpr std::int64_t kNow = 1'700'006'400'000 + 5 * 3'600'000;  // on an hour's start
    auto sim = orvane::tools::MarketSim::start({.tick_interval = std::chrono::hours(1), .wall_clock_ms = [] { return kNow; }});
    ASSERT_TRUE(sim) << sim.error();
    const auto frames = converse(
        (*sim)->ws_url(), {R"({"op":"sub","id":"t","requirement":{"kind":"ticker","exchange":"binance","symbol":"BTC/USDT"}})"}, 2);
    const auto snapshots = snapshots_by_id(frames);
    ASSERT_EQ(snapshots.count("t"), 1u);
    const json::Value& ticker = snapshots.at("t");
    for (const auto& [timeframe, per_day] : {std::pair{"1m", 1440}, std::pair{"5m", 288}, std::pair{"1h", 24}}) {
        SCOPED_TRACE(timeframe);
        const auto rows = history((*sim)->base_url(), fmt::format("timeframe={}&limit={}", timeframe, per_day + 1));
        ASSERT_EQ(rows.size(), static_cast<std::size_t>(per_day + 1));
        EXPECT_EQ(rows.front()[0], static_cast<double>(kNow - 86'400'000));
        EXPECT_NEAR(number(ticker, "open"), rows.front()[1], 1e-9 * rows.front()[1]);
        EXPECT_NEAR(number(ticker, "last"), rows.back()[4], 1e-9 * rows.back()[4]);
        double high = 0, low = 1e300;
        for (const Row& r : rows) high = std::max(high, r[2]), low = std::min(low, r[3]);
        if (std::string_view(timeframe) == "1m") {
            EXPECT_NEAR(number(ticker, "high"), high, high * 1e-12) << "both sample the path every second";
            EXPECT_NEAR(number(ticker, "low"), low, low * 1e-12);
        }
        EXPECT_GE(number(ticker, "high") * (1 + 1e-12), high);
        EXPECT_LE(number(ticker, "low") * (1 - 1e-12), low);
    }
}

// The live candle is the history's last one, and once its bucket ends the history gives it as
// the stream left it, closed where the next one opens.
TEST(MarketSimStream, TheLiveCandleGoesOnFromTheHistory) {
    constexpr std::int64_t kMinute = 1'700'000'040'000;
    auto now = std::make_shared<std::atomic<std::int64_t>>(kMinute + 20'000);
    auto sim = orvane::tools::MarketSim::start(
        {.tick_interval = std::chrono::milliseconds(5), .wall_clock_ms = [now] { return now->load(); }});
    ASSERT_TRUE(sim) << sim.error();
    const std::string base = (*sim)->base_url();
    const auto before = history(base, "timeframe=1m&limit=5");
    const auto frames = converse(
        (*sim)->ws_url(),
        {R"({"op":"sub","id":"k","requirement":{"kind":"ohlcv","exchange":"binance","symbol":"BTC/USDT","timeframe":"1m"}})"}, 2);
    const auto snapshots = snapshots_by_id(frames);
    ASSERT_EQ(snapshots.count("k"), 1u);
    const json::Value& kline = (*snapshots.at("k").find("ohlcv")->as_array())[0];
    ASSERT_EQ(before.size(), 5u);
    EXPECT_EQ(number(kline, "timestamp"), before.back()[0]);
    for (const auto& [key, i] : {std::pair{"open", 1}, std::pair{"high", 2}, std::pair{"low", 3}, std::pair{"close", 4}}) {
        EXPECT_NEAR(number(kline, key), before.back()[i], 1e-9 * before.back()[i]) << key;
    }

    // The stream's candles, as it reports them, through the end of the bucket and into the next.
    auto ws = platform::runtime::http_runtime().block_on([&]() -> boost::asio::awaitable<bool> {
        auto conn = co_await net::WebSocket::connect((*sim)->ws_url());
        if (!conn) co_return false;
        (void)co_await conn->send_text(
            R"({"op":"sub","id":"k","requirement":{"kind":"ohlcv","exchange":"binance","symbol":"BTC/USDT","timeframe":"1m"}})");
        for (std::int64_t t = kMinute + 20'000; t <= kMinute + 75'000; t += 2'500) {
            now->store(t);
            for (int reads = 0; reads < 3; ++reads) (void)co_await conn->read();
        }
        co_return true;
    });
    ASSERT_TRUE(ws && *ws);
    const auto streamed = (*sim)->candles("binance", "BTC/USDT", "1m");
    ASSERT_EQ(streamed.size(), 2u);
    const auto after = history(base, "timeframe=1m&limit=5");
    ASSERT_EQ(after.size(), 5u);
    const auto& closed = streamed.front();
    EXPECT_EQ(after[3][0], static_cast<double>(closed.timestamp));
    EXPECT_EQ(after[3][1], before.back()[1]) << "the live candle kept its open";
    for (const auto& [value, i] : {std::pair{closed.open, 1}, std::pair{closed.high, 2}, std::pair{closed.low, 3},
                                   std::pair{closed.close, 4}, std::pair{closed.volume, 5}}) {
        EXPECT_NEAR(value, after[3][i], 1e-9 * after[3][i]) << i;
    }
    EXPECT_NEAR(after[4][1], after[3][4], 1e-9 * after[3][4]);
    EXPECT_GE(after[3][2], before.back()[2]) << "the closed candle only widened";
    EXPECT_LE(after[3][3], before.back()[3]);
}

}  // namespace

namespace {

// Each exchange lists the markets it trades: spot pairs, USD-margined swaps in USDT, and
// coin-margined swaps quoted in USD (priced like the base asset's other markets).
TEST(MarketSimCatalogue, EachExchangeListsItsOwnKindOfMarket) {
    auto sim = orvane::tools::MarketSim::start({.tick_interval = std::chrono::hours(1)});
    ASSERT_TRUE(sim) << sim.error();
    struct Case {
        const char* exchange;
        const char* first;
        const char* quote;
        const char* type;
    };
    for (const Case& c : {Case{"binance", "BTC/USDT", "USDT", "spot"}, Case{"binanceusdm", "BTC/USDT", "USDT", "swap"},
                          Case{"binancecoinm", "BTC/USD", "USD", "swap"}, Case{"kucoinfutures", "BTC/USDT", "USDT", "swap"}}) {
        SCOPED_TRACE(c.exchange);
        auto answer = net::HttpTransport().send_blocking({.url = (*sim)->base_url() + "/api/v1/symbols?exchange=" + c.exchange});
        ASSERT_TRUE(answer && answer->status == 200);
        auto body = json::parse(answer->body);
        const json::Value* data = body ? body->find("data") : nullptr;
        ASSERT_TRUE(data && data->as_array() && !data->as_array()->empty()) << answer->body;
        const json::Value& first = data->as_array()->front();
        EXPECT_EQ(member(first, "symbol"), c.first);
        EXPECT_EQ(member(first, "quote"), c.quote);
        EXPECT_EQ(member(first, "type"), c.type);
        for (const json::Value& entry : *data->as_array()) EXPECT_EQ(member(entry, "quote"), c.quote) << member(entry, "symbol");
    }
    EXPECT_EQ(orvane::tools::base_price("ETH/USD"), orvane::tools::base_price("ETH/USDT"));
}

}  // namespace
