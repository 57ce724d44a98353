// The push handler reads a push's envelope and its data's records in one pass over the text; it
// must do exactly what reading the push into its value (`GatewayPush::read`) and handling that
// does: the same records on every channel and cache, the same trade-store price, the same log
// lines, on random pushes of every shape, malformed ones and unknown members included.
#include "platform/log/capture.hpp"
#include "platform/time/time.hpp"
#include "src/data/bridge/text_cut.hpp"
#include "src/data/market_records_json.hpp"
#include "tests/support/bridge_fixture.hpp"
#include "tests/support/push_data.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

using namespace orvane::data;
using orvane::data::testing::BridgeFixture;
using orvane::data::testing::kShapes;
using orvane::data::testing::mutate;

namespace {

// The push read into its value, then handled.
void handle_as_value(BridgeFixture& bridge, std::string_view text) {
    auto push = GatewayPush::read(text);
    if (!push) {
        platform::log::warn(kBridgeLog, "gateway: JSON parse error ({}): {}", push.error().to_string(), utf8_prefix(text, 200));
        return;
    }
    GatewayBridge::handle_push(*push, bridge.target());
}

// What one push left behind: every record sent, the caches, the price and the log lines. A time
// taken from the clock (at or after `now`) reads as "now".
struct Outcome {
    std::int64_t now;

    std::string time(std::int64_t ms) const { return ms >= now ? "now" : std::to_string(ms); }
    std::string tick(const UnifiedTick& tick) const {
        UnifiedTick copy = tick;
        copy.timestamp_ms = 0;
        return json::to_text(copy) + "@" + time(tick.timestamp_ms);
    }
    std::string book(const OrderBookSnapshot& book) const {
        std::string out =
            fmt::format("{}/{} {} @{}", book.exchange, book.symbol, book.nonce ? *book.nonce : 0, time(book.timestamp));
        for (const auto& [p, q] : book.bids) out += fmt::format(" b{}:{}", p, q);
        for (const auto& [p, q] : book.asks) out += fmt::format(" a{}:{}", p, q);
        return out;
    }

    std::string of(BridgeFixture& bridge, const platform::log::Capture& capture) const {
        std::string out;
        for (const auto& t : BridgeFixture::drain(bridge.ticker)) out += "ticker " + tick(*t) + "\n";
        for (const auto& t : BridgeFixture::drain(bridge.trades)) out += "trade " + tick(*t) + "\n";
        for (const auto& b : BridgeFixture::drain(bridge.books)) out += "book " + book(*b) + "\n";
        for (const auto& batch : BridgeFixture::drain(bridge.candles)) {
            out += "candles";
            for (const auto& c : batch->candles) out += " " + json::to_text(c);
            out += "\n";
        }
        if (auto t = bridge.outlets.last_ticker->load()) out += "last ticker " + tick(*t) + "\n";
        if (auto b = bridge.outlets.last_book->load()) out += "last book " + book(*b) + "\n";
        if (auto p = bridge.price("BTC/USDT")) out += fmt::format("price {}\n", *p);
        for (const auto& record : capture.records()) {
            if (record.target == kBridgeLog) out += fmt::format("log {} {}\n", static_cast<int>(record.level), record.message);
        }
        return out;
    }
};

// A push envelope around one of the data shapes, possibly changed: its members in the order the
// bridge writes them or shuffled, now and then given twice, under another key, of another kind,
// or beside members nobody reads; one in ten broken by a byte cut out or put in.
std::string random_push(std::mt19937& rng) {
    auto pick = [&rng](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng); };
    auto one_of = [&](std::initializer_list<const char*> list) { return std::string(list.begin()[pick(list.size())]); };
    auto data = [&] {
        json::Value value = json::parse(kShapes[pick(kShapes.size())]).value();
        if (pick(2) == 0) mutate(value, rng);
        return pick(10) == 0 ? std::string("null") : json::to_text(value);
    };
    std::vector<std::pair<std::string, std::string>> members;
    auto add = [&](std::string key, std::string value) { members.emplace_back(std::move(key), std::move(value)); };
    if (pick(10) != 0) add("type", pick(8) != 0 ? R"("data")" : one_of({R"("error")", R"("info")", "5", "null"}));
    auto channel = [&] {
        return one_of({R"("ticker")", R"("trades")", R"("orderbook")", R"("kline")", R"("ohlcv")", R"("news")", "5"});
    };
    if (pick(10) != 0) add(pick(6) != 0 ? "channel" : one_of({"topic", "stream"}), channel());
    if (pick(5) != 0) add("exchange", one_of({R"("binance")", R"("binance")", R"(" Binance ")", R"("kraken")", "7"}));
    if (pick(5) != 0) add("symbol", one_of({R"("BTC/USDT")", R"("BTC/USDT")", R"("btc-usdt")", R"("ETH/USDT")", "null"}));
    if (pick(3) == 0) add("timeframe", R"("1m")");
    if (pick(5) == 0) add("message", one_of({R"("boom")", R"("caf\u00e9")", "1"}));
    if (pick(10) != 0) add("data", data());
    if (pick(6) == 0) add("payload", data());
    if (pick(4) == 0) {
        add(one_of({"seq", "extra", "Data", "channels"}),
            one_of({"5", R"({"data":{"last":1},"channel":"ticker"})", R"([1,"a",null])"}));
    }
    if (!members.empty() && pick(8) == 0) {
        auto again = members[pick(members.size())];
        if (again.first == "data" || again.first == "payload") again.second = data();
        else if (pick(2) == 0) again.second = again.first == "type" ? R"("data")" : channel();
        members.push_back(std::move(again));
    }
    if (pick(4) == 0) std::shuffle(members.begin(), members.end(), rng);
    if (pick(10) == 0) add(one_of({"topic", "stream", "channel"}), channel());
    const std::string gap = pick(5) == 0 ? " " : "";
    std::string text = "{" + gap;
    for (std::size_t i = 0; i < members.size(); ++i) {
        text += fmt::format("{}\"{}\"{}:{}{}", i ? "," + gap : "", members[i].first, gap, gap, members[i].second);
    }
    text += gap + "}";
    if (pick(10) == 0) {
        const std::size_t at = pick(text.size());
        if (pick(2) == 0) text.erase(at, 1);
        else text.insert(at, 1, "x,]}\"\\"[pick(6)]);
    }
    return text;
}

// Pushes whose data is read before the envelope is known for sure: a channel, market or data
// given (again) after it, a payload standing in for a data that turns out null.
const char* const kLateEnvelopes[] = {
    R"({"channel":"ticker","data":{"last":1},"data":null,"payload":{"last":2}})",
    R"({"channel":"ticker","data":null,"payload":{"last":3},"data":{"last":4}})",
    R"({"channel":"ticker","data":{"last":1},"data":{"close":2}})",
    R"({"channel":"ticker","data":{"last":1},"data":{"bids":[[1,2]],"asks":[]}})",
    R"({"channel":"ticker","data":{"last":1},"channel":"orderbook"})",
    R"({"topic":"trades","data":[{"p":1,"q":2}],"channel":"ticker"})",
    R"({"stream":"ticker","data":{"last":1},"topic":5})",
    R"({"data":{"last":1},"channel":"ticker"})",
    R"({"channel":"ticker","data":{"last":1},"exchange":" Binance ","symbol":"btc-usdt"})",
    R"({"channel":"ticker","data":{"last":1},"symbol":"ETH/USDT"})",
    R"({"channel":"ticker","data":{"last":1},"type":"error","message":"late"})",
    R"({"channel":"orderbook","data":{"bids":[["1",1]],"asks":[]}})",
    R"({"channel":"ohlcv","data":{"ohlcv":[]}})",
    R"({"channel":"ticker","data":{"last":1},"x":[1,]})",
};

// The envelope's rules, read member by member as they are written down, apart from the one-pass
// reader that `GatewayPush::read` and the push handler share: the later of a repeated key counts;
// a member that is no text reads as absent; the channel is the first given of "channel", "topic"
// and "stream" (a later key is not consulted), "ohlcv" read as "kline"; the data is "data" when
// not null, else "payload" when not null, else the null of "data".
json::Result<GatewayPush> envelope_as_written(std::string_view text) {
    json::Reader reader(text);
    GatewayPush push;
    ORVANE_TRY_BIND(const auto kind, reader.peek());
    if (kind != json::Kind::object) {
        ORVANE_TRY(reader.skip());
        ORVANE_TRY(reader.finish());
        return push;
    }
    std::optional<std::string> channels[3];
    bool channel_given[3] = {};
    std::optional<json::Value> data, payload;
    const auto read_text = [&](std::optional<std::string>& slot) -> json::Result<void> {
        ORVANE_TRY_BIND(const auto value_kind, reader.peek());
        if (value_kind == json::Kind::string) {
            ORVANE_TRY_BIND(const auto s, reader.string());
            slot = std::string(s);
            return {};
        }
        slot.reset();
        return reader.skip();
    };
    ORVANE_TRY(reader.begin_object());
    std::string_view key;
    for (;;) {
        ORVANE_TRY_BIND(const bool more, reader.next_key(key));
        if (!more) break;
        const std::string name(key);
        if (name == "type") ORVANE_TRY(read_text(push.type));
        else if (name == "exchange") ORVANE_TRY(read_text(push.exchange));
        else if (name == "symbol") ORVANE_TRY(read_text(push.symbol));
        else if (name == "timeframe") ORVANE_TRY(read_text(push.timeframe));
        else if (name == "message") ORVANE_TRY(read_text(push.message));
        else if (name == "channel" || name == "topic" || name == "stream") {
            const int slot = name == "channel" ? 0 : name == "topic" ? 1 : 2;
            channel_given[slot] = true;
            ORVANE_TRY(read_text(channels[slot]));
        } else if (name == "data" || name == "payload") {
            ORVANE_TRY_BIND(auto value, reader.value());
            (name == "data" ? data : payload) = std::move(value);
        } else {
            ORVANE_TRY(reader.skip());
        }
    }
    ORVANE_TRY(reader.finish());
    for (int slot = 0; slot < 3; ++slot) {
        if (!channel_given[slot]) continue;
        push.channel = channels[slot];
        if (push.channel == "ohlcv") push.channel = "kline";
        break;
    }
    if (data && !data->is_null()) push.data = std::move(data);
    else if (payload && !payload->is_null()) push.data = std::move(payload);
    else if (data) push.data = json::Value();
    return push;
}

std::string describe_push(const json::Result<GatewayPush>& push) {
    if (!push) return "error: " + push.error().to_string();
    const auto text = [](const std::optional<std::string>& s) { return s ? "\"" + *s + "\"" : std::string("-"); };
    return fmt::format("type {} channel {} exchange {} symbol {} timeframe {} message {} data {}", text(push->type),
                       text(push->channel), text(push->exchange), text(push->symbol), text(push->timeframe),
                       text(push->message), push->data ? json::to_text(*push->data) : std::string("-"));
}

TEST(GatewayPushes, AnEnvelopeReadsAsItsRulesAreWritten) {
    std::mt19937 rng(20261221);
    const int fixed = static_cast<int>(std::size(kLateEnvelopes));
    for (int round = 0; round < fixed + 6000; ++round) {
        const std::string text = round < fixed ? kLateEnvelopes[round] : random_push(rng);
        SCOPED_TRACE(text);
        ASSERT_EQ(describe_push(GatewayPush::read(text)), describe_push(envelope_as_written(text)));
    }
}

TEST(GatewayPushes, ReadInOnePassTheyDoWhatTheirValuesDo) {
    std::mt19937 rng(20261220);
    BridgeFixture in_one_pass, as_value;
    const Outcome outcome{platform::time::unix_now_ms()};
    const int fixed = static_cast<int>(std::size(kLateEnvelopes));
    for (int round = 0; round < fixed + 6000; ++round) {
        const std::string text = round < fixed ? kLateEnvelopes[round] : random_push(rng);
        SCOPED_TRACE(text);
        std::string got, expected;
        {
            platform::log::Capture capture;
            in_one_pass.push(text);
            got = outcome.of(in_one_pass, capture);
        }
        {
            platform::log::Capture capture;
            handle_as_value(as_value, text);
            expected = outcome.of(as_value, capture);
        }
        ASSERT_EQ(got, expected);
    }
}

}  // namespace
