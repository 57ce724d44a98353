// The push readers that read straight from text against the value readers on the parsed text:
// the same records or the same error, on the frame data the gateway sends and on random
// mutations of it.
#include "src/data/bridge/push_records.hpp"
#include "tests/support/push_data.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>


namespace json = platform::json;
using namespace orvane::data;
using orvane::data::testing::kShapes;
using orvane::data::testing::mutate;

namespace {

const std::string kExchange = "binance";
const std::string kSymbol = "BTC/USDT";
constexpr std::int64_t kNow = 1'750'000'000'000;

template <typename T>
std::string opt(const std::optional<T>& v) {
    return v ? fmt::format("{}", *v) : "-";
}

// Every field, doubles in their shortest exact form, so that two accounts are equal exactly
// when the records are (NaN included).
std::string account(const std::vector<OhlcvCandle>& candles) {
    std::string out;
    for (const auto& c : candles)
        out += fmt::format("[{} {} {} {} {} {}]", c.timestamp, c.open, c.high, c.low, c.close, c.volume);
    return out;
}

std::string account(const json::Result<GatewayOrderBook>& book) {
    if (!book) return "error: " + book.error().to_string();
    std::string out;
    for (const auto& [p, q] : book->bids) out += fmt::format("b{}:{} ", p, q);
    for (const auto& [p, q] : book->asks) out += fmt::format("a{}:{} ", p, q);
    return out + fmt::format("{} {} {}", opt(book->timestamp), opt(book->exchange_ts), opt(book->nonce));
}

std::string account(const std::vector<GatewayTrade>& trades) {
    std::string out;
    for (const auto& t : trades) {
        out += fmt::format("[{} {} {} {} {} {}]", opt(t.id), t.exchange_ts, opt(t.side), t.price, t.amount, opt(t.cost));
    }
    return out;
}

std::string account(const std::optional<UnifiedTick>& tick) {
    if (!tick) return "none";
    return fmt::format("{} {} {} {} {} {} {} {}", tick->price, tick->timestamp_ms, opt(tick->open_24h), opt(tick->high_24h),
                       opt(tick->low_24h), opt(tick->change_24h_percent), opt(tick->quote_volume_24h),
                       tick->exchange + tick->symbol);
}

// The four readers both ways on one text; a text that is no JSON gives the value readers'
// outcome on nothing (no candles, the parse error, no trades, no tick).
void expect_same_records(const std::string& text) {
    SCOPED_TRACE(text);
    const Market market{kExchange, kSymbol};
    auto parsed = json::parse(text);
    if (!parsed) {
        EXPECT_EQ(account(candles_from_push_text(text)), "");
        EXPECT_EQ(account(book_from_push_text(text)), "error: " + parsed.error().to_string());
        EXPECT_EQ(account(trades_from_push_text(text)), "");
        EXPECT_EQ(account(ticker_from_push_text(text, market, kNow)), "none");
        return;
    }
    EXPECT_EQ(account(candles_from_push_text(text)), account(candles_from_push_data(*parsed)));
    EXPECT_EQ(account(book_from_push_text(text)), account(book_from_push_data(*parsed)));
    EXPECT_EQ(account(trades_from_push_text(text)), account(trades_from_push_data(*parsed)));
    EXPECT_EQ(account(ticker_from_push_text(text, market, kNow)), account(ticker_from_push_data(*parsed, market, kNow)));
}

TEST(PushRecords, TextReadersGiveTheRecordsOfTheValueReaders) {
    for (const auto& text : kShapes) expect_same_records(text);
    // Books broken inside a level: the same error, at the same place.
    for (const char* text : {R"({"bids":[[1,2],[1e999,1]],"asks":[]})", R"({"bids":[[1,2],[01,1]],"asks":[]})",
                             R"({"bids":[[1,2,],[3,4]],"asks":[]})", R"({"bids":[[1 2]],"asks":[]})",
                             R"({"bids":[[1,2]x],"asks":[]})", R"({"bids":[[1,2],[3,4)", R"({"bids":[[1,2],],"asks":[]})",
                             R"({"bids":[[1,2][3,4]],"asks":[]})", R"({"bids":[[1,2],[3,4e]],"asks":[]})"}) {
        expect_same_records(text);
    }
}

TEST(PushRecords, MutatedDataGivesTheSameRecordsOrTheSameError) {
    std::mt19937 rng(20261218);
    for (const auto& base : kShapes) {
        const json::Value original = json::parse(base).value();
        for (int round = 0; round < 300; ++round) {
            json::Value changed = original;
            const int edits = 1 + static_cast<int>(rng() % 3);
            for (int e = 0; e < edits; ++e) mutate(changed, rng);
            std::string text = json::to_text(changed);
            if (round % 10 == 0 && !text.empty()) {
                // Now and then a broken text: one byte cut out.
                text.erase(rng() % text.size(), 1);
            }
            expect_same_records(text);
            if (::testing::Test::HasFailure()) return;
        }
    }
}

}  // namespace
