/*
 * Feeds small JSON texts to the market record readers and compares the record or the exact error
 * text that comes back. The helpers parse a text to a tree and turn a refusal into a string, so
 * most tests are tables of input and outcome. Strict record readers refuse a bad field outright,
 * while the candle helpers and the symbol and exchange list parsers forgive quoted numbers, other
 * key names or unusable entries. Further tests check that two ways of reading an order book agree
 * bit for bit, and which keys the writers leave out or write as null.
 */
#include "src/data/market_records.hpp"
#include "src/data/market_records_json.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <random>

namespace json = platform::json;
using namespace orvane::data;

namespace {

// Text that is not JSON marks the test as failed but still returns a default Value, so the caller
// goes on and reports its own mismatch too.
json::Value value_of(std::string_view text) {
    auto v = json::parse(text);
    EXPECT_TRUE(v.has_value()) << text;
    return v ? *v : json::Value();
}

template <typename T>
std::string error_of(std::string_view text) {
    // A successful read gives the marker "<read>", which equals none of the expected messages, so
    // an input that is wrongly accepted shows up as a plain string mismatch.
    auto r = json::from_value<T>(value_of(text));
    return r ? "<read>" : r.error().to_string();
}

TEST(OhlcvCandleRecord, StrictReaderTable) {
    struct Case {
        const char* text;
        std::int64_t timestamp;  // when read
        const char* error;       // when refused
    };
    // An integer time from 1 up to 9999999999 is taken as seconds and multiplied by 1000;
    // 10000000000 is already milliseconds, and 0 and -5 pass unchanged. A text time honours its
    // offset: midnight at +02:00 is 22:00 UTC the day before, 7200000 ms less than midnight UTC.
    // Prices must be JSON numbers, and an array must hold exactly six elements. With both close
    // and volume absent, the error names close, the first in field order.
    const Case cases[] = {
        {R"({"timestamp":1700000000,"open":1,"high":2,"low":0.5,"close":1.5,"volume":10})", 1700000000000, nullptr},
        {R"({"timestamp":1700000000000,"open":1,"high":2,"low":0.5,"close":1.5,"volume":10})", 1700000000000, nullptr},
        {R"({"timestamp":9999999999,"open":1,"high":2,"low":0.5,"close":1.5,"volume":10})", 9999999999000, nullptr},
        {R"({"timestamp":10000000000,"open":1,"high":2,"low":0.5,"close":1.5,"volume":10})", 10000000000, nullptr},
        {R"({"timestamp":0,"open":1,"high":2,"low":0.5,"close":1.5,"volume":10})", 0, nullptr},
        {R"({"timestamp":-5,"open":1,"high":2,"low":0.5,"close":1.5,"volume":10})", -5, nullptr},
        {R"({"timestamp":"2024-01-01T00:00:00Z","open":1,"high":2,"low":0.5,"close":1.5,"volume":10})", 1704067200000, nullptr},
        {R"({"timestamp":"2024-01-02T03:04:05.678Z","open":1,"high":2,"low":0.5,"close":1.5,"volume":10})", 1704164645678,
         nullptr},
        {R"({"timestamp":"2024-01-01 00:00:00+02:00","open":1,"high":2,"low":0.5,"close":1.5,"volume":10})", 1704060000000,
         nullptr},
        {"[1700000000, 1, 2, 0.5, 1.5, 10]", 1700000000000, nullptr},
        {R"({"timestamp":1.5,"open":1,"high":2,"low":0.5,"close":1.5,"volume":10})", 0,
         "invalid type: floating point `1.5`, expected an integer timestamp or an ISO 8601 string"},
        {R"({"timestamp":"soon","open":1,"high":2,"low":0.5,"close":1.5,"volume":10})", 0,
         "Failed to parse timestamp: input contains invalid characters"},
        {R"({"timestamp":1,"open":"1.5","high":2,"low":0.5,"close":1.5,"volume":10})", 0,
         "invalid type: string \"1.5\", expected f64"},
        {R"({"timestamp":1,"open":1,"high":2,"low":0.5})", 0, "missing field `close`"},
        {"[1700000000, 1, 2]", 0, "invalid length 3, expected struct OhlcvCandle with 6 elements"},
        {"[1, 1, 2, 0.5, 1.5, 10, 7]", 0, "invalid length 7, expected fewer elements in array"},
        {"true", 0, "invalid type: boolean `true`, expected struct OhlcvCandle"},
    };
    for (const auto& c : cases) {
        auto r = json::from_value<OhlcvCandle>(value_of(c.text));
        // A non-null error marks a row that must be refused. The assertions return before the
        // wrong side of the result is touched, and gtest evaluates the streamed r.error() only
        // when its check has failed.
        if (c.error) {
            ASSERT_FALSE(r.has_value()) << c.text;
            EXPECT_EQ(r.error().to_string(), c.error) << c.text;
        } else {
            ASSERT_TRUE(r.has_value()) << c.text << ": " << r.error().to_string();
            EXPECT_EQ(r->timestamp, c.timestamp) << c.text;
        }
    }
}

TEST(OhlcvCandleRecord, TolerantReaders) {
    struct Case {
        const char* text;
        std::optional<OhlcvCandle> from_value;
        std::optional<OhlcvCandle> from_row;
    };
    // The two candles differ only in volume: 0 is what the tolerant reader puts in for a volume
    // that is absent or unreadable, such as "lots".
    const OhlcvCandle c1{1700000000000, 1, 2, 0.5, 1.5, 0};
    const OhlcvCandle c10{1700000000000, 1, 2, 0.5, 1.5, 10};
    // candle_from_value takes long or one-letter keys and arrays of five or more, with numbers
    // quoted or not; candle_from_kline_row accepts only the all-text row of seven here. Both turn
    // 1700000000 seconds into milliseconds and ignore the extra element. The time must be a whole
    // number, so 1700000000.0 and "1.5e9" are refused. A short key that is present but unreadable
    // is not rescued by its long form: "o":"x" beside "open":1 yields nothing.
    const Case cases[] = {
        {R"({"timestamp":1700000000,"open":"1","high":"2","low":"0.5","close":"1.5"})", c1, std::nullopt},
        {R"([1700000000000,"1.0","2.0","0.5","1.5"])", c1, std::nullopt},
        {R"(["1700000000","1","2","0.5","1.5","10","ignored"])", c10, c10},
        {R"({"t":1700000000000,"o":"1","h":"2","l":"0.5","c":"1.5"})", c1, std::nullopt},
        {R"({"t":1700000000000,"o":"x","open":1,"h":"2","l":"0.5","c":"1.5"})", std::nullopt, std::nullopt},
        {R"({"timestamp":1700000000.0,"open":1,"high":2,"low":0.5,"close":1.5,"volume":1})", std::nullopt, std::nullopt},
        {R"(["1.5e9","1","2","0.5","1.5","10"])", std::nullopt, std::nullopt},
        {R"(["+-5","1","2","0.5","1.5","10"])", std::nullopt, std::nullopt},
        {R"([1700000000,1,2,0.5,1.5,"lots"])", c1, std::nullopt},
        {"\"candle\"", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(candle_from_value(value_of(c.text)), c.from_value) << c.text;
        EXPECT_EQ(candle_from_kline_row(value_of(c.text)), c.from_row) << c.text;
    }
}

TEST(GatewayTradeRecord, AliasesDefaultsAndDuplicates) {
    auto t = json::from_value<GatewayTrade>(value_of(R"({"p": 1, "q": 2})"));
    ASSERT_TRUE(t.has_value());
    // Absent keys leave the defaults: no id or side, time 0, and no notional. Only the short names
    // for price and size were given.
    EXPECT_EQ(*t, (GatewayTrade{std::nullopt, 0, std::nullopt, 1, 2, std::nullopt}));
    auto full = json::from_value<GatewayTrade>(value_of(R"({"a":"7","T":5,"S":"buy","px":1.5,"sz":3,"notional":4.5})"));
    ASSERT_TRUE(full.has_value());
    EXPECT_EQ(*full, (GatewayTrade{"7", 5, "buy", 1.5, 3, 4.5}));
    // An empty array is a valid trade with every field at its default, unlike the candle, where a
    // short array is an error.
    auto empty = json::from_value<GatewayTrade>(value_of("[]"));
    ASSERT_TRUE(empty.has_value());
    EXPECT_EQ(*empty, GatewayTrade{});
    // By position the null leaves side absent, 2.5 is the price, and the two missing trailing
    // elements become 0 and nothing.
    auto array = json::from_value<GatewayTrade>(value_of(R"(["x",1,null,2.5])"));
    ASSERT_TRUE(array.has_value());
    EXPECT_EQ(*array, (GatewayTrade{"x", 1, std::nullopt, 2.5, 0, std::nullopt}));

    // Short and long spellings fill one field, so giving two of them is a duplicate even when the
    // values agree, as with 1.5 and 1.5. The message uses the long name, whichever spelling came
    // first.
    EXPECT_EQ(error_of<GatewayTrade>(R"({"T":1,"t":2})"), "duplicate field `timestamp`");
    EXPECT_EQ(error_of<GatewayTrade>(R"({"p":1.5,"price":1.5})"), "duplicate field `price`");
    EXPECT_EQ(error_of<GatewayTrade>(R"({"a":123})"), "invalid type: integer `123`, expected a string");
    // Leaving the time out gives 0, but an explicit null is refused, and so is 5.0, because a
    // float is not taken as an integer even when it is whole.
    EXPECT_EQ(error_of<GatewayTrade>(R"({"t":null})"), "invalid type: null, expected i64");
    EXPECT_EQ(error_of<GatewayTrade>(R"({"t":"5"})"), "invalid type: string \"5\", expected i64");
    EXPECT_EQ(error_of<GatewayTrade>(R"({"t":5.0})"), "invalid type: floating point `5.0`, expected i64");
    EXPECT_EQ(error_of<GatewayTrade>(R"({"price":"1"})"), "invalid type: string \"1\", expected f64");
    EXPECT_EQ(error_of<GatewayTrade>("5"), "invalid type: integer `5`, expected struct GatewayTrade");

    // One bad trade refuses the whole list and its first good entry is lost; the symbol list
    // further down skips bad entries instead.
    auto list = read_trades(value_of(R"([{"p":1},{"p":"x"}])"));
    ASSERT_FALSE(list.has_value());
    EXPECT_EQ(list.error().message, "invalid type: string \"x\", expected f64");
    EXPECT_EQ(read_trades(value_of("{}")).error().message, "invalid type: map, expected a sequence");
}

TEST(GatewayOrderBookRecord, LevelsAndOptionalTimes) {
    auto book = json::from_value<GatewayOrderBook>(value_of(R"({"bids":[[100.5,2],[100,1]],"asks":[],"nonce":9})"));
    ASSERT_TRUE(book.has_value());
    EXPECT_EQ(book->bids, (std::vector<BookLevel>{{100.5, 2}, {100, 1}}));
    EXPECT_EQ(book->nonce, 9u);
    auto empty = json::from_value<GatewayOrderBook>(value_of(R"({"bids": [], "asks": []})"));
    ASSERT_TRUE(empty.has_value());
    EXPECT_FALSE(empty->timestamp || empty->exchange_ts || empty->nonce);
    // Only the two sides are required by position. The third element is the timestamp, and the
    // last two may be left off, whereas an array holding just one side is refused below.
    auto array = json::from_value<GatewayOrderBook>(value_of(R"([[[1,2]],[],5])"));
    ASSERT_TRUE(array.has_value());
    EXPECT_EQ(array->timestamp, 5);

    struct Case {
        const char* text;
        const char* error;
    };
    // A level must be an array of exactly two JSON numbers. A nonce of -1 is reported as an
    // invalid value rather than an invalid type, since it is an integer but outside the unsigned
    // range.
    const Case cases[] = {
        {R"({"bids":[["1.0","2.0"]],"asks":[]})", "invalid type: string \"1.0\", expected f64"},
        {R"({"bids":[[100.5,2]]})", "missing field `asks`"},
        {R"({})", "missing field `bids`"},
        {R"({"bids":[[100.5]],"asks":[]})", "invalid length 1, expected an array of length 2"},
        {R"({"bids":[[100.5,2,3]],"asks":[]})", "invalid length 3, expected fewer elements in array"},
        {R"({"bids":[{"p":1}],"asks":[]})", "invalid type: map, expected an array of length 2"},
        {R"({"bids":[],"asks":[],"timestamp":1.5})", "invalid type: floating point `1.5`, expected i64"},
        {R"({"bids":[],"asks":[],"nonce":-1})", "invalid value: integer `-1`, expected u64"},
        {R"([[]])", "invalid length 1, expected struct GatewayOrderBook with 5 elements"},
    };
    for (const auto& c : cases) EXPECT_EQ(error_of<GatewayOrderBook>(c.text), c.error) << c.text;
}

// A tree's book side of plain pairs is read whole; any other side is read level by level. Over
// random sides, both roads give the same levels or the same error.
TEST(GatewayOrderBookRecord, WholeSidesFromATreeReadAsLevelByLevel) {
    // The deleted declarations hide the inherited number_pair and number_pairs, and a call to
    // either on this type would not compile. That leaves read_value only the element-by-element
    // road, with everything else inherited unchanged.
    struct LevelByLevel : json::ValueReader {
        using json::ValueReader::ValueReader;
        bool number_pair(double&, double&) = delete;
        bool number_pairs(std::vector<BookLevel>&) = delete;
    };
    // The plain levels mix integers, fractions and exponents. 18446744073709551615 is the largest
    // unsigned 64-bit integer and has no exact double, so both roads must round it alike, and -0.0
    // must keep its sign.
    const char* plain[] = {"[1,2]", "[65000.5,0.125]", "[-3,1e-3]", "[18446744073709551615,-0.0]"};
    // Each of these breaks the plain pair in its own way: a wrong length, a member that is not a
    // number, or no array at all.
    const char* other[] = {"[1]", "[1,2,3]", R"(["1",2])", "[1,null]", "[]", R"({"p":1})", "7", "[[1,2],3]", "[true,1]"};
    // The mt19937 sequence is fixed by the C++ standard, and plain remainders are used instead of
    // library distributions, so the same 3000 sides are built on every platform and a failure can
    // be repeated.
    std::mt19937 rng(53);
    int whole_sides = 0;
    for (int round = 0; round < 3000; ++round) {
        std::string side = "[";
        bool all_plain = true;
        for (int k = static_cast<int>(rng() % 6); k > 0; --k) {
            // The side starts as a lone bracket, so a size above 1 means a level is already there
            // and a comma is due.
            if (side.size() > 1) side += ",";
            const bool odd = rng() % 5 == 0;
            all_plain &= !odd;
            side += odd ? other[rng() % std::size(other)] : plain[rng() % std::size(plain)];
        }
        side += "]";
        // The bool adds 0 or 1. A side with no levels counts as plain, because nothing in it was
        // odd.
        whole_sides += all_plain;
        const std::string text = R"({"bids":)" + side + R"(,"asks":[[1,1]]})";
        const json::Value tree = value_of(text);
        const auto whole = json::from_value<GatewayOrderBook>(tree);
        LevelByLevel reader(tree);
        GatewayOrderBook stepped{};
        const auto read = json::read_value(reader, stepped);
        ASSERT_EQ(whole.has_value(), read.has_value()) << text;
        // When both roads refuse, only their messages are compared; a book that was half filled
        // before the error has no meaning, so the round ends here.
        if (!whole) {
            EXPECT_EQ(whole.error().to_string(), read.error().to_string()) << text;
            continue;
        }
        ASSERT_EQ(whole->bids.size(), stepped.bids.size()) << text;
        for (std::size_t i = 0; i < whole->bids.size(); ++i) {
            // Bits are compared because == treats 0.0 and -0.0 as equal and would miss a lost
            // sign.
            EXPECT_EQ(std::bit_cast<std::uint64_t>(whole->bids[i].first), std::bit_cast<std::uint64_t>(stepped.bids[i].first));
            EXPECT_EQ(std::bit_cast<std::uint64_t>(whole->bids[i].second), std::bit_cast<std::uint64_t>(stepped.bids[i].second));
        }
        // The asks are the same in each round, and come after the bids, so this also shows that
        // both readers carried on correctly past the first side.
        EXPECT_EQ(whole->asks, stepped.asks);
    }
    // Guards the mix of inputs, so neither road goes untested. With 0 to 5 levels and one in five
    // odd, about 61% of sides are plain, near 1845 of 3000; a change to the tables or odds that
    // starves one kind fails here.
    EXPECT_GT(whole_sides, 1000);
    EXPECT_LT(whole_sides, 2500);
}

TEST(UnifiedTickRecord, WritesEveryKeyButAnAbsentTradeId) {
    UnifiedTick tick = UnifiedTick::make("binance", "BTC/USDT", 65000, 0.5, TradeSide::Sell, 1700000000000);
    EXPECT_FALSE(tick.trade_id || tick.change_24h_percent || tick.quote_volume_24h || tick.open_24h || tick.high_24h ||
                 tick.low_24h);
    // An absent trade_id drops its key, while the absent day figures stay as null. Doubles keep a
    // decimal point even when whole, so 65000 is written as 65000.0, but the integer time has
    // none.
    EXPECT_EQ(json::to_text(tick.serialize()),
              R"({"exchange":"binance","symbol":"BTC/USDT","price":65000.0,"amount":0.5,"side":"sell",)"
              R"("timestamp_ms":1700000000000,"change_24h_percent":null,"quote_volume_24h":null,"open_24h":null,)"
              R"("high_24h":null,"low_24h":null})");
    tick.trade_id = "t1";
    // JSON has no NaN, so a price that is not a number comes out as null and the key stays in
    // place.
    tick.price = std::numeric_limits<double>::quiet_NaN();
    tick.open_24h = 1.25;
    const std::string text = json::to_text(tick);
    EXPECT_NE(text.find(R"("price":null)"), std::string::npos);
    EXPECT_NE(text.find(R"("timestamp_ms":1700000000000,"trade_id":"t1","change_24h_percent":null)"), std::string::npos);
    EXPECT_NE(text.find(R"("open_24h":1.25)"), std::string::npos);

    EXPECT_EQ(json::to_text(OhlcvCandle{1, 2, 3, 1, 2.5, 10}),
              R"({"timestamp":1,"open":2.0,"high":3.0,"low":1.0,"close":2.5,"volume":10.0})");
    EXPECT_EQ(json::to_text(PriceLevel{1.5, 2}), R"({"price":1.5,"quantity":2.0})");
}

TEST(SymbolsAnswer, StrictLenientAndSkipped) {
    // A bare text is split at its slash into base and quote. "ETH" has no slash, so the whole text
    // is the base, and type and active take their defaults.
    auto bare = parse_symbols_response(R"(["BTC/USDT", "ETH"])");
    ASSERT_TRUE(bare.has_value());
    ASSERT_EQ(bare->size(), 2u);
    EXPECT_EQ((*bare)[0].base, "BTC");
    EXPECT_EQ((*bare)[0].quote, "USDT");
    EXPECT_EQ((*bare)[1].base, "ETH");
    EXPECT_EQ((*bare)[1].quote, "");
    EXPECT_EQ((*bare)[1].type, "spot");
    EXPECT_TRUE((*bare)[1].active);

    auto nested = parse_symbols_response(
        R"({"success":true,"data":{"symbols":[{"symbol":"BTC/USDT:USDT","type":"swap","tickSize":0.1}]}})");
    ASSERT_TRUE(nested.has_value());
    ASSERT_EQ(nested->size(), 1u);
    const SymbolInfo& s = (*nested)[0];
    EXPECT_EQ(s.base, "BTC");
    // The split is at the slash only, so the part after the colon stays in the quote. The
    // top-level tickSize also ends up inside precision.
    EXPECT_EQ(s.quote, "USDT:USDT");
    EXPECT_EQ(s.type, "swap");
    ASSERT_TRUE(s.precision);
    EXPECT_EQ(s.precision->tick_size, 0.1);

    // Three of seven entries survive. A real false drops A/B, while the text "yes" is no boolean
    // and leaves its entry in. The numeric symbol is dropped although its pair is readable, as are
    // 3 and null. An explicit quote_currency wins over the quote split from the symbol, giving USD
    // rather than USDT.
    auto mixed =
        parse_symbols_response(R"([{"symbol":"A/B","active":false},{"pair":"SOL/USDT","is_active":"yes","quote_currency":"USD"},)"
                               R"({"symbol":"BTC/USDT","active":"yes"},{"symbol":5,"pair":"X/Y"},3,null,["C/D"]])");
    ASSERT_TRUE(mixed.has_value());
    ASSERT_EQ(mixed->size(), 3u);
    EXPECT_EQ((*mixed)[0].symbol, "SOL/USDT");
    EXPECT_EQ((*mixed)[0].quote, "USD");
    EXPECT_EQ((*mixed)[1].symbol, "BTC/USDT");
    EXPECT_EQ((*mixed)[2].symbol, "C/D");  // the array shape of the record

    struct Case {
        const char* text;
        AppError error;
    };
    // A refusal by the service becomes code 400 and takes its text from error, then message, then
    // a fixed default. An error that is present but not text goes straight to the default, so "m"
    // is not used. A readable answer of unknown shape gets 200 instead.
    const Case failures[] = {
        {R"({"success":false,"error":5,"message":"m"})", AppError::api(400, "API error")},
        {R"({"success":false,"message":"down"})", AppError::api(400, "down")},
        {R"({"success":false,"error":""})", AppError::api(400, "")},
        {R"({"success":false})", AppError::api(400, "API error")},
        {R"({"other":[]})", AppError::api(200, "Unexpected symbols response format")},
    };
    for (const auto& c : failures) {
        auto r = parse_symbols_response(c.text);
        ASSERT_FALSE(r.has_value()) << c.text;
        EXPECT_EQ(r.error(), c.error) << c.text;
    }
    auto not_json = parse_symbols_response("<html>");
    ASSERT_FALSE(not_json.has_value());
    EXPECT_TRUE(not_json.error().is(AppError::Kind::Deserialization));
}

TEST(ExchangesAnswer, EntriesFromTextsObjectsAndLeniency) {
    struct Case {
        const char* text;
        std::vector<ExchangeInfo> expected;
    };
    // One id fills the first two fields, and its upper-case form serves as the name unless one is
    // given. An object whose id is not text is kept as "unknown", in lower case, while entries
    // such as 3 and null are skipped.
    const Case cases[] = {
        {R"(["okx"])", {{"okx", "okx", "OKX"}}},
        {R"([{"id": "okx"}])", {{"okx", "okx", "OKX"}}},
        {R"([{"exchange_id": "bybit", "name": "Bybit"}])", {{"bybit", "bybit", "Bybit"}}},
        {R"([{"id": 5}])", {{"unknown", "unknown", "unknown"}}},
        {R"([3, null])", {}},
        {R"({"exchanges":["kucoin"]})", {{"kucoin", "kucoin", "KUCOIN"}}},
    };
    for (const auto& c : cases) {
        auto r = parse_exchanges_response(c.text);
        ASSERT_TRUE(r.has_value()) << c.text;
        EXPECT_EQ(*r, c.expected) << c.text;
    }
    EXPECT_EQ(parse_exchanges_response("{}").error(), AppError::api(200, "Unexpected exchanges response format"));
    // These go to the strict record readers directly, without the leniency of the list parsers, so
    // an empty array or a null base is an error.
    EXPECT_EQ(error_of<ExchangeInfo>("[]"), "invalid length 0, expected struct ExchangeInfo with 3 elements");
    EXPECT_EQ(error_of<SymbolInfo>("[]"), "invalid length 0, expected struct SymbolInfo with 11 elements");
    EXPECT_EQ(error_of<SymbolInfo>(R"({"symbol":"A","base":null})"), "invalid type: null, expected a string");
}

}  // namespace
