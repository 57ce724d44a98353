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

// Each candle of a history answer as [time, open, close], oldest first.
std::vector<std::array<double, 3>> history(const std::string& base, const std::string& query) {
    auto answer = net::HttpTransport().send_blocking({.url = base + "/api/v1/ohlcv?exchange=binance&symbol=BTC/USDT&" + query});
    std::vector<std::array<double, 3>> out;
    EXPECT_TRUE(answer && answer->status == 200) << query;
    if (!answer) return out;
    auto body = json::parse(answer->body);
    const json::Value* data = body ? body->find("data") : nullptr;
    EXPECT_TRUE(data && data->as_array()) << answer->body;
    if (!data || !data->as_array()) return out;
    for (const json::Value& row : *data->as_array()) {
        const auto& cells = *row.as_array();
        out.push_back({cells[0].as_number()->as_double(), cells[1].as_number()->as_double(), cells[4].as_number()->as_double()});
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
        EXPECT_NEAR(page.back()[2], shown->front()[1], 1e-6 * shown->front()[1]) << "the page's last close is the shown answer's first open";
    }
}

}  // namespace
