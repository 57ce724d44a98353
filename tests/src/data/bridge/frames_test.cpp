/*
 * Feeds hand-written JSON text into a bridge and checks what comes out on the other side. Messages
 * enter by two doors: `frame()` takes op-style messages that name a feed and may carry sequence
 * numbers, and answers with a subscription id when that feed has to be sent again; `push()` takes
 * channel-style messages that may name a market. Results are read by draining the fixture's typed
 * receivers, while its tables, last-value outlets, price lookup and a log capture show the side
 * effects. Bridge state builds up from message to message, so table-driven tests make a new
 * fixture for each case, and a capture is made before the messages whose lines it must hold.
 */
#include "platform/time/time.hpp"
#include "tests/support/bridge_fixture.hpp"

using namespace orvane::data;
using orvane::data::testing::BridgeFixture;
using orvane::data::testing::logged;

namespace {

// Valid JSON on its own, because the helpers and tests splice it unquoted after `"data":`. The ask
// of 101 with size 2 is what the snapshot test looks for in the published book.
constexpr const char* kBook = R"({"bids":[[100,1]],"asks":[[101,2]]})";

// `seq_keys` is raw JSON members without outer commas, such as `"first_seq":11,"last_seq":15`. It
// must not be empty: the format puts a comma on both sides of it, and two commas in a row would
// make the frame unparsable. Doubled braces are literal braces to fmt.
std::string delta(std::string_view feed, std::string_view seq_keys) {
    return fmt::format(R"({{"op":"delta","feed":"{}",{},"data":{}}})", feed, seq_keys, kBook);
}

// `market` is raw members too, but may be empty: the comma before it is written only when there is
// something to follow, so a push without a market stays valid JSON. `data` is inserted as it
// stands and has to be a complete JSON value.
std::string push(std::string_view channel, std::string_view data, std::string_view market = "") {
    return fmt::format(R"({{"type":"data","channel":"{}"{}{},"data":{}}})", channel, market.empty() ? "" : ",", market, data);
}

using platform::time::now_ms;

}  // namespace

// Of three acknowledgements only the first leaves an entry. The second pairs a feed with the id
// `candles`, which is not registered, and the third has no feed to file its id under. The size
// check comes first so that a wrongly added feed fails the test even if the trades entry is right.
TEST(GatewayFrames, AcknowledgementsRegisterKnownSubscriptionIds) {
    BridgeFixture bridge;
    bridge.frame(R"({"op":"ack","id":"trades","feed":"trades:binance:BTC/USDT"})");
    bridge.frame(R"({"op":"ack","id":"candles","feed":"candles:binance:BTC/USDT"})");
    bridge.frame(R"({"op":"ack","id":"book"})");
    ASSERT_EQ(bridge.tables.feed_kinds.size(), 1u);
    EXPECT_EQ(bridge.tables.feed_kinds.at("trades:binance:BTC/USDT"), FeedKind::Trades);
    EXPECT_EQ(bridge.tables.feed_subscriptions.at("trades:binance:BTC/USDT"), "trades");
}

// The snapshot carries no id, so both the kind and the subscription must come from the `book:`
// prefix. Note that the subscription filed is `orderbook`, not the prefix itself; that is the name
// a later resync request uses.
TEST(GatewayFrames, SnapshotRegistersByPrefixRecordsSeqAndForwards) {
    BridgeFixture bridge;
    EXPECT_FALSE(bridge.frame(fmt::format(R"({{"op":"snapshot","feed":"book:x","seq":10,"data":{}}})", kBook)));
    EXPECT_EQ(bridge.tables.feed_kinds.at("book:x"), FeedKind::Book);
    EXPECT_EQ(bridge.tables.feed_subscriptions.at("book:x"), "orderbook");
    EXPECT_EQ(bridge.tables.feed_last_seq.at("book:x"), 10u);
    auto books = BridgeFixture::drain(bridge.books);
    ASSERT_EQ(books.size(), 1u);
    EXPECT_EQ(books[0]->exchange, "binance");
    EXPECT_EQ(books[0]->asks[0], (BookLevel{101, 2}));

    // A feed without a known prefix or id: the number is kept, nothing is registered or sent.
    bridge.frame(fmt::format(R"({{"op":"snapshot","feed":"mystery","seq":5,"data":{}}})", kBook));
    EXPECT_EQ(bridge.tables.feed_last_seq.at("mystery"), 5u);
    EXPECT_FALSE(bridge.tables.feed_kinds.contains("mystery"));
    EXPECT_TRUE(BridgeFixture::drain(bridge.books).empty());
}

TEST(GatewayFrames, SequenceChecksAcrossDeltas) {
    // `resync` is the subscription id `frame()` must return, or nothing when the feed goes on as
    // it is. `last_after` is the number the feed must hold afterwards, and `books_sent` counts the
    // books the delta alone publishes.
    struct Step {
        const char* name;
        const char* seq_keys;
        std::optional<std::string> resync;
        std::uint64_t last_after;
        std::size_t books_sent;
    };
    // Each step starts again from a snapshot with seq 10.
    const Step steps[] = {
        {"next in order", R"("seq":11)", std::nullopt, 11, 1},
        {"batch in order", R"("first_seq":11,"last_seq":15)", std::nullopt, 15, 1},
        {"gap", R"("seq":13)", "orderbook", 10, 0},
        {"batch with a gap", R"("first_seq":12,"last_seq":15)", "orderbook", 10, 0},
        {"older is ignored", R"("seq":9)", std::nullopt, 10, 0},
        {"replayed first delta is ignored", R"("seq":1)", std::nullopt, 10, 0},
        {"repeat is ignored", R"("seq":10)", std::nullopt, 10, 0},
        {"batch ending at the last applied is ignored", R"("first_seq":8,"last_seq":10)", std::nullopt, 10, 0},
        {"unnumbered", R"("last_seq":40)", std::nullopt, 40, 1},
    };
    // The rule at work is that a delta must begin at the last applied number plus one. After 10, a
    // batch 11 to 15 fits and moves the number to 15; a batch 12 to 15 leaves 11 missing, so it
    // asks for `orderbook` again, stays at 10 and publishes nothing. Anything ending at 10 or
    // below is dropped without a resync. With only `last_seq` 40 there is no first number to
    // compare, so the delta is applied and 40 is kept.
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        BridgeFixture bridge;
        platform::log::Capture capture;
        bridge.frame(fmt::format(R"({{"op":"snapshot","id":"orderbook","feed":"book:x","seq":10,"data":{}}})", kBook));
        // Throws away the book the snapshot published; otherwise each count below would be one too
        // high.
        BridgeFixture::drain(bridge.books);
        EXPECT_EQ(bridge.frame(delta("book:x", step.seq_keys)), step.resync);
        EXPECT_EQ(bridge.tables.feed_last_seq.at("book:x"), step.last_after);
        EXPECT_EQ(BridgeFixture::drain(bridge.books).size(), step.books_sent);
        // The message is checked only up to the arrow, since the incoming number differs between
        // the two gap steps.
        if (step.resync) {
            EXPECT_TRUE(capture.contains("gateway: sequence gap on book:x (10 -> "));
        }
    }
}

// A gap must not move the stored number. After 500, the delta 502 skips 501 and is refused; 503 is
// then still measured against 500 and asks again. Had 502 been stored, 503 would pass as in order
// and the loss of 501 would go unnoticed.
TEST(GatewayFrames, GapKeepsAskingUntilASnapshotAndFirstDeltaIsNeverAGap) {
    BridgeFixture bridge;
    EXPECT_FALSE(bridge.frame(delta("trades:x", R"("seq":500)")));  // first of the feed: accepted
    EXPECT_EQ(bridge.frame(delta("trades:x", R"("seq":502)")), "trades");
    EXPECT_EQ(bridge.frame(delta("trades:x", R"("seq":503)")), "trades");
    // This snapshot has no data at all, yet its number still restarts the count at 503, which is
    // why 504 is in order on the next line.
    bridge.frame(R"({"op":"snapshot","feed":"trades:x","seq":503})");
    EXPECT_FALSE(bridge.frame(delta("trades:x", R"("seq":504)")));
}

// An unknown feed name is logged and leaves no registration behind, even though its data would
// make a valid tick. `ticker:y` needs neither an acknowledgement nor a snapshot first: its prefix
// is enough for the first delta to register the feed and publish.
TEST(GatewayFrames, DeltaForUnknownFeedIsIgnoredButKnownPrefixIsAccepted) {
    BridgeFixture bridge;
    platform::log::Capture capture;
    bridge.frame(R"({"op":"delta","feed":"foo","seq":1,"data":{"last":1}})");
    EXPECT_TRUE(logged(capture, "gateway: delta for unknown feed foo"));
    EXPECT_TRUE(bridge.tables.feed_kinds.empty());
    bridge.frame(R"({"op":"delta","feed":"ticker:y","seq":1,"data":{"last":42}})");
    EXPECT_EQ(bridge.tables.feed_kinds.at("ticker:y"), FeedKind::Ticker);
    auto ticks = BridgeFixture::drain(bridge.ticker);
    ASSERT_EQ(ticks.size(), 1u);
    EXPECT_EQ(ticks[0]->price, 42);
}

TEST(GatewayFrames, ReportsAndIgnoredFramesLogTheirLines) {
    struct Case {
        const char* frame;
        const char* line;
    };
    const Case cases[] = {
        {R"({"op":"status","feed":"ticker:x","stale":true,"message":"no updates"})",
         "gateway: feed ticker:x is stale: no updates"},
        {R"({"op":"status","stale":true})", "gateway: feed ? is stale"},
        {R"({"op":"error","code":"E1","message":"bad"})", "gateway: server error (E1): bad"},
        {R"({"op":"error"})", "gateway: server error: gateway error"},
        {R"({"op":"Snapshot","feed":"book:x"})", R"(gateway: ignoring frame op Some("Snapshot"))"},
        {R"({"feed":"book:x"})", "gateway: ignoring frame op None"},
        {"[1,2]", "gateway: could not parse frame: [1,2]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frame);
        BridgeFixture bridge;
        platform::log::Capture capture;
        // None of these may ask for a resync, and below none may register a feed, although several
        // of them name one with a known prefix.
        EXPECT_FALSE(bridge.frame(c.frame));
        EXPECT_TRUE(logged(capture, c.line));
        EXPECT_TRUE(bridge.tables.feed_kinds.empty());
    }
}

TEST(GatewayFrames, UnparsableFrameIsLoggedUpToACharacterBoundary) {
    BridgeFixture bridge;
    platform::log::Capture capture;
    // 199 single bytes put the two-byte character on bytes 200 and 201. A plain cut at 200 bytes
    // would keep half of it, so the quoted text has to stop at 199. The 50 bytes added after it
    // make sure the text is well over the limit.
    std::string text(199, 'x');
    text += "\xC3\xA9";  // "é" across byte 200
    text.append(50, 'y');
    bridge.frame(text);
    EXPECT_TRUE(logged(capture, "gateway: could not parse frame: " + std::string(199, 'x')));
}

TEST(GatewayFrames, FrameMembersReadLikeAParsedObject) {
    struct Case {
        const char* name;
        std::string frame;
        std::size_t ticks;  // ticker ticks published
        bool refused;       // logged as a frame that could not be parsed
        // Left empty when a case has no particular line to check; the loop tests the first
        // character to tell.
        const char* line = "";
    };
    // Two rules run through these cases. The last of a repeated member counts, so `ack` followed
    // by `delta` is a delta, and data that came while the feed was `book:x` is read as a ticker
    // once the feed is named again as `ticker:x`. And a fault anywhere refuses the whole frame:
    // `"x":[1,]` after good data still means zero ticks, so nothing may be published before the
    // text has been read to its end.
    const Case cases[] = {
        {"last of a repeated op counts", R"({"op":"ack","op":"delta","feed":"ticker:x","data":{"last":1}})", 1, false},
        {"a repeated op ending in a number", R"({"op":"delta","op":5,"feed":"ticker:x","data":{"last":1}})", 0, false,
         "gateway: ignoring frame op None"},
        {"last of a repeated data counts", R"({"op":"delta","feed":"ticker:x","data":{"last":1},"data":{"open":1}})", 0, false},
        {"escaped keys and spacing", "{ \"o\\u0070\" : \"delta\" ,\"feed\":\"ticker:x\", \"data\" : {\"last\":2} }", 1, false},
        {"null data", R"({"op":"delta","feed":"ticker:x","data":null})", 0, false},
        {"data before its feed", R"({"data":{"last":1},"op":"delta","feed":"ticker:x"})", 1, false},
        {"feed named again after data",
         R"({"op":"delta","feed":"book:x","data":{"bids":[],"asks":[],"last":1},"feed":"ticker:x"})", 1, false},
        {"fault after data", R"({"op":"delta","feed":"ticker:x","data":{"last":1},"x":[1,]})", 0, true},
        {"fault inside an unread member", R"({"op":"delta","feed":"ticker:x","extra":[1,],"data":{"last":1}})", 0, true,
         R"(gateway: could not parse frame: {"op":"delta","feed":"ticker:x","extra":[1,],"data":{"last":1}})"},
        {"fault inside data", R"({"op":"delta","feed":"ticker:x","data":{"last":01}})", 0, true},
        {"invalid text in an unread string", "{\"op\":\"delta\",\"feed\":\"ticker:x\",\"note\":\"\xFF\",\"data\":{\"last\":1}}",
         0, true},
        {"trailing characters", R"({"op":"delta","feed":"ticker:x","data":{"last":1}} x)", 0, true},
        {"seq given last as a text", R"({"op":"delta","feed":"ticker:x","seq":5,"seq":"9","data":{"last":1}})", 1, false},
        {"too deep",
         R"({"op":"delta","feed":"ticker:x","data":{"last":1},"deep":)" + std::string(200, '[') + std::string(200, ']') + "}", 0,
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BridgeFixture bridge;
        platform::log::Capture capture;
        EXPECT_FALSE(bridge.frame(c.frame));
        EXPECT_EQ(BridgeFixture::drain(bridge.ticker).size(), c.ticks);
        // Compared in both directions, so a case that merely yields no tick, such as null data,
        // must not be logged as a parse failure.
        EXPECT_EQ(capture.contains("gateway: could not parse frame: "), c.refused);
        if (*c.line) {
            EXPECT_TRUE(logged(capture, c.line));
        }
    }
}

// One bridge takes all the frames on purpose. Each later frame leaves out a member that an earlier
// one supplied, so a value left over from before would show up as an extra tick, a moved number or
// a wrong log line.
TEST(GatewayFrames, MembersOfOneFrameNeverCarryIntoTheNext) {
    BridgeFixture bridge;
    platform::log::Capture capture;
    // Fills op, id, feed, seq and data in one go, giving the following frames something to inherit
    // by mistake. It is also the only frame here that publishes.
    EXPECT_FALSE(bridge.frame(R"({"op":"snapshot","id":"ticker","feed":"ticker:x","seq":7,"data":{"last":1}})"));
    EXPECT_FALSE(bridge.frame(R"({"op":"delta","data":{"last":2}})"));                // no feed
    EXPECT_FALSE(bridge.frame(R"({"feed":"ticker:x","seq":30,"data":{"last":3}})"));  // no op
    // Nine after seven is a gap, as 8 is missing. It also proves that the 30 from the frame
    // without an op was not stored: against 30, a 9 would be old and would be ignored without a
    // resync.
    EXPECT_EQ(bridge.frame(R"({"op":"delta","feed":"ticker:x","seq":9,"data":{"last":4}})"), "ticker");
    // The last `stale` is a text, not true, so the feed is not reported stale. The next frame has
    // no `stale` at all and must not pick up the earlier true.
    EXPECT_FALSE(bridge.frame(R"({"op":"status","stale":true,"stale":"yes"})"));
    EXPECT_FALSE(bridge.frame(R"({"op":"status","message":"late"})"));
    // The code belongs to this error only; the one after it must be logged without `(E1)`.
    EXPECT_FALSE(bridge.frame(R"({"op":"error","code":"E1"})"));
    EXPECT_FALSE(bridge.frame(R"({"op":"error"})"));
    auto ticks = BridgeFixture::drain(bridge.ticker);
    ASSERT_EQ(ticks.size(), 1u);
    EXPECT_EQ(ticks[0]->price, 1);
    EXPECT_EQ(bridge.tables.feed_last_seq.at("ticker:x"), 7u);
    EXPECT_FALSE(capture.contains("is stale"));
    EXPECT_TRUE(logged(capture, "gateway: server error (E1): gateway error"));
    EXPECT_TRUE(logged(capture, "gateway: server error: gateway error"));
}

// Ticker and trade data inside a frame is read straight from the text; every shape must come
// out as the same ticks as the same data given as a push.
TEST(GatewayFrames, FrameDataGivesTheTicksOfTheSamePush) {
    struct Case {
        const char* channel;
        const char* data;
    };
    // The list mixes good payloads with ones that are dropped, in whole or in part. A payload both
    // paths drop passes with zero ticks on each side, so this test shows only that the paths
    // agree; the expected values themselves are set in the ticker and trade tests further down.
    const Case cases[] = {
        {"ticker",
         R"({"last":65000.5,"open":64000,"high":66000,"low":63500,"changePercent":1.56,"quoteVolume":1.2e9,"timestamp":1700000000000})"},
        {"ticker", R"({"c":"7.5","o":"5","h":9,"l":1,"v":3,"t":1700000000})"},
        {"ticker", R"({"close":1,"last":null})"},
        {"ticker", R"({"last":2,"last":3,"open":0,"P":"2.5","volume":4,"quote_volume":"inf"})"},
        {"ticker", R"({"price":"+5","time":"+1700000000001","percentage":1,"extra":{"last":9}})"},
        {"ticker", R"({"data":{"c":7,"E":1}})"},
        {"ticker", R"({"data":5,"ticker":{"last":1},"last":2})"},
        {"ticker", R"({"ticker":{"last":4}})"},
        {"ticker", R"({"last":"inf"})"},
        {"ticker", R"([1,2])"},
        {"ticker", R"("last")"},
        {"trades", R"([{"id":"t1","timestamp":1700000000000,"side":"buy","price":65000.5,"amount":0.0125}])"},
        {"trades", R"([{"a":"x","T":1700000000,"S":"SELL","p":1,"q":2},{"p":0,"q":1},{"px":3,"sz":1,"s":"b"}])"},
        {"trades", R"([{"p":1,"q":2,"p":3}])"},
        {"trades", R"([{"p":1,"price":2,"q":1}])"},
        {"trades", R"([{"p":1,"q":2},{"p":"x"}])"},
        {"trades", R"({"trades":[{"p":1,"q":2},{"p":"x"}]})"},
        {"trades", R"({"price":3,"amount":1,"side":"sellbuy"})"},
        {"trades", R"([{"price":1e400,"amount":1}])"},
        {"trades", R"([{"price":1,"amount":1,"timestamp":1.5}])"},
        {"trades", R"([])"},
        {"trades", "null"},
    };
    // Read before any message goes in, so a tick stamped with the clock cannot be earlier than
    // this, while the times written in the payloads lie in the past.
    const auto now = now_ms();
    // A tick without a time of its own is stamped with the clock: compare those as equal.
    auto same = [now](const UnifiedTick& a, const UnifiedTick& b) {
        UnifiedTick x = a, y = b;
        // Times are blanked only when both ticks are at or after the start. A payload time such as
        // 1700000000000 is still compared exactly, and a tick stamped by one path but not by the
        // other still differs.
        if (x.timestamp_ms >= now && y.timestamp_ms >= now) x.timestamp_ms = y.timestamp_ms = 0;
        return x == y;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.channel) + " " + c.data);
        // Two bridges, so that the price and last ticker left by one path cannot hide a failure of
        // the other.
        BridgeFixture as_push, as_frame;
        as_push.push(push(c.channel, c.data));
        const std::string feed = std::string(c.channel) + ":binance:BTC/USDT";
        as_frame.frame(fmt::format(R"({{"op":"snapshot","id":"{}","feed":"{}","seq":1,"data":{}}})", c.channel, feed, c.data));
        auto& push_rx = std::string_view(c.channel) == "ticker" ? as_push.ticker : as_push.trades;
        auto& frame_rx = std::string_view(c.channel) == "ticker" ? as_frame.ticker : as_frame.trades;
        const auto expected = BridgeFixture::drain(push_rx);
        const auto got = BridgeFixture::drain(frame_rx);
        // Has to stop the test on a mismatch, because the loop below indexes both lists by the
        // length of one.
        ASSERT_EQ(got.size(), expected.size());
        for (std::size_t i = 0; i < got.size(); ++i) EXPECT_TRUE(same(*got[i], *expected[i])) << "tick " << i;
        EXPECT_EQ(as_frame.price("BTC/USDT"), as_push.price("BTC/USDT"));
        // Only whether a last ticker is set can be compared: each bridge holds its own object,
        // with its own clock time.
        EXPECT_EQ(static_cast<bool>(as_frame.outlets.last_ticker->load()),
                  static_cast<bool>(as_push.outlets.last_ticker->load()));
    }
}

// ---------------------------------------------------------------------------------------------


TEST(GatewayPushes, MarketFilterComparesLooseForms) {
    BridgeFixture bridge;
    platform::log::Capture capture;
    // Case, outer spaces and the separator do not count when the market is compared: ` Binance `
    // with `btc-usdt` matches a bridge on binance and BTC/USDT. The second push names another
    // symbol and is dropped with a log line.
    bridge.push(push("ticker", R"({"last":5})", R"("exchange":" Binance ","symbol":"btc-usdt")"));
    bridge.push(push("ticker", R"({"last":6})", R"("exchange":"binance","symbol":"ETH/USDT")"));
    auto ticks = BridgeFixture::drain(bridge.ticker);
    ASSERT_EQ(ticks.size(), 1u);
    EXPECT_EQ(ticks[0]->exchange, " Binance ");  // the push's own spelling
    EXPECT_EQ(ticks[0]->symbol, "btc-usdt");
    EXPECT_TRUE(logged(capture, R"(gateway: ignoring Some("ticker") push for binance/ETH/USDT (bridge is binance/BTC/USDT))"));
}

TEST(GatewayPushes, TickerFields) {
    struct Case {
        const char* name;
        const char* data;
        // An empty price means no tick at all, whereas an empty change or volume means that the
        // tick is published without that value.
        std::optional<double> price;  // none: dropped
        std::optional<double> change;
        std::optional<double> volume;
        std::optional<std::int64_t> timestamp;  // none: about now
    };
    // The change is worked out from the open when none is given: 110 against 100 is 10 percent,
    // and an open of zero gives none instead of a division by zero. A `last` that is present but
    // null still wins over `close`, so the tick is dropped and does not fall back to 1. A whole
    // timestamp in seconds is multiplied by 1000, while one with a fraction is not used and the
    // clock stands in.
    const Case cases[] = {
        {"text price wins over close", R"({"last":"110.5","close":1})", 110.5, {}, {}, {}},
        {"present but null price drops", R"({"last":null,"close":1})", {}, {}, {}, {}},
        {"no price drops", R"({"open":1})", {}, {}, {}, {}},
        {"change from open", R"({"last":110,"open":100})", 110, 10.0, {}, {}},
        {"open zero gives no change", R"({"last":110,"open":0})", 110, {}, {}, {}},
        {"given change wins", R"({"last":110,"open":100,"P":"2.5"})", 110, 2.5, {}, {}},
        {"base volume stands in", R"({"last":1,"volume":5})", 1, {}, 5.0, {}},
        {"seconds scaled", R"({"last":1,"timestamp":1700000000})", 1, {}, {}, 1700000000000},
        {"float timestamp is now", R"({"last":1,"t":1700000000.5})", 1, {}, {}, {}},
        {"nested under data", R"({"data":{"c":7,"E":1}})", 7, {}, {}, {}},
        {"non-finite text refused", R"({"last":"inf"})", {}, {}, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BridgeFixture bridge;
        const auto before = now_ms();
        bridge.push(push("ticker", c.data));
        auto ticks = BridgeFixture::drain(bridge.ticker);
        if (!c.price) {
            EXPECT_TRUE(ticks.empty());
            // A dropped tick must leave the last-value outlet untouched as well as the channel.
            EXPECT_FALSE(bridge.outlets.last_ticker->load());
            continue;
        }
        ASSERT_EQ(ticks.size(), 1u);
        const UnifiedTick& tick = *ticks[0];
        EXPECT_EQ(tick.price, *c.price);
        EXPECT_EQ(tick.change_24h_percent, c.change);
        EXPECT_EQ(tick.quote_volume_24h, c.volume);
        // Without an expected time this compares the tick with itself and passes; the next line
        // then requires a time no earlier than the push.
        EXPECT_EQ(c.timestamp.value_or(tick.timestamp_ms), tick.timestamp_ms);
        EXPECT_TRUE(c.timestamp || tick.timestamp_ms >= before);
        EXPECT_EQ(bridge.outlets.last_ticker->load(), ticks[0]);
        EXPECT_EQ(bridge.price("BTC/USDT"), *c.price);
    }
}

TEST(GatewayPushes, TradesShapesSidesAndPrices) {
    struct Case {
        const char* name;
        const char* data;
        // Also gives the expected number of ticks, so an empty list means that the whole push
        // yields nothing.
        std::vector<TradeSide> sides;
    };
    // A zero price costs only its own trade, but an unreadable price such as `"x"` empties a bare
    // list. Under a `trades` member the same bad element is skipped and the good one stays. Sides
    // ignore case, `sellbuy` comes out as a buy, and `bidding` must not be taken for a bid.
    const Case cases[] = {
        {"list with a zero price",
         R"([{"p":1,"q":2,"side":"BUY"},{"p":0,"q":1},{"p":1,"q":1,"s":"Ask"}])",
         {TradeSide::Buy, TradeSide::Sell}},
        {"one bad element fails the bare list", R"([{"p":1,"q":2},{"p":"x"}])", {}},
        {"under trades the good ones stay", R"({"trades":[{"p":1,"q":2},{"p":"x"}]})", {TradeSide::Unknown}},
        {"one trade", R"({"price":3,"amount":1,"side":"sellbuy"})", {TradeSide::Buy}},
        {"bidding is no side", R"({"price":3,"amount":1,"side":"bidding"})", {TradeSide::Unknown}},
        {"negative amount", R"({"price":3,"amount":-1})", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BridgeFixture bridge;
        bridge.push(push("trades", c.data));
        auto ticks = BridgeFixture::drain(bridge.trades);
        ASSERT_EQ(ticks.size(), c.sides.size());
        for (std::size_t i = 0; i < ticks.size(); ++i) {
            EXPECT_EQ(ticks[i]->side, c.sides[i]);
            // A trade without a time keeps zero, unlike a ticker, which is stamped with the clock.
            EXPECT_EQ(ticks[i]->timestamp_ms, 0);
            EXPECT_FALSE(ticks[i]->change_24h_percent);
        }
        EXPECT_EQ(bridge.price("BTC/USDT").has_value(), !ticks.empty());
    }
}

TEST(GatewayPushes, TradeIdsAndSecondsCarryOver) {
    BridgeFixture bridge;
    bridge.push(push("trades", R"([{"id":"t9","timestamp":1700000000,"price":2,"amount":1}])"));
    auto ticks = BridgeFixture::drain(bridge.trades);
    ASSERT_EQ(ticks.size(), 1u);
    EXPECT_EQ(ticks[0]->trade_id, "t9");
    EXPECT_EQ(ticks[0]->timestamp_ms, 1700000000000);
}

TEST(GatewayPushes, OrderBookSeedsOnlyAMissingPriceFromTheBestLevels) {
    BridgeFixture bridge;
    // With no asks there is nothing to pair the bid with, so the book is published and remembered
    // but no price is set.
    bridge.push(push("orderbook", R"({"bids":[[100,1]],"asks":[],"timestamp":1700000000})"));
    auto books = BridgeFixture::drain(bridge.books);
    ASSERT_EQ(books.size(), 1u);
    EXPECT_EQ(books[0]->timestamp, 1700000000);  // books keep their timestamp as sent
    EXPECT_EQ(bridge.outlets.last_book->load(), books[0]);
    EXPECT_FALSE(bridge.price("BTC/USDT"));

    // Levels out of order: the best bid and ask are searched for.
    bridge.push(push("orderbook", R"({"bids":[[99,1],[100,1]],"asks":[[103,1],[102,1]]})"));
    EXPECT_EQ(bridge.price("BTC/USDT"), 101);
    // The middle of these levels would be 201. The price stays at 101 because a book only fills in
    // a price that is missing.
    bridge.push(push("orderbook", R"({"bids":[[200,1]],"asks":[[202,1]]})"));
    EXPECT_EQ(bridge.price("BTC/USDT"), 101);  // a price is there already

    // Needs a bridge that has no price yet. The bid of 105 lies above the ask of 100, and such a
    // crossed book must not supply a price.
    BridgeFixture crossed;
    crossed.push(push("orderbook", R"({"bids":[[105,1]],"asks":[[100,1]]})"));
    EXPECT_FALSE(crossed.price("BTC/USDT"));
}

// Book levels must be numbers, unlike ticker prices and kline values, where number texts are
// accepted. One text level loses the whole book, and the reason is logged.
TEST(GatewayPushes, OrderBookRefusesTextLevels) {
    BridgeFixture bridge;
    platform::log::Capture capture;
    bridge.push(push("orderbook", R"({"bids":[["100",1]],"asks":[]})"));
    EXPECT_TRUE(BridgeFixture::drain(bridge.books).empty());
    EXPECT_TRUE(capture.contains("gateway: orderbook data parse error: "));
}

TEST(GatewayPushes, KlineShapes) {
    struct Case {
        const char* data;
        std::size_t candles;
        std::int64_t last_ts;
    };
    // Candles may be lists or objects, even mixed in one push, and a list of five without a volume
    // is accepted. Times in seconds come out in milliseconds: 1700000120 becomes 1700000120000. A
    // bare list of numbers is a single candle.
    const Case cases[] = {
        {R"({"klines":[[1700000000000,"1","2","0.5","1.5","10"]]})", 1, 1700000000000},
        {R"({"k":{"t":1700000000000,"o":1,"h":2,"l":0.5,"c":1.5,"v":10}})", 1, 1700000000000},
        {R"({"ohlcv":[{"timestamp":1700000060,"open":1,"high":2,"low":0.5,"close":1.5,"volume":3},[1700000120,1,2,0.5,1.5]]})", 2,
         1700000120000},
        {R"([1700000000,1,2,0.5,1.5,10])", 1, 1700000000000},
        {R"({"ohlcv":[]})", 0, 0},
        // Non-finite prices and times outside the calendar are no candle.
        {R"({"k":{"t":1700000000000,"o":1,"h":2,"l":0.5,"close":"NaN","v":10}})", 0, 0},
        {R"({"klines":[[1700000000000,"1","Infinity","0.5","1.5","10"]]})", 0, 0},
        {R"({"k":{"t":"-inf","o":1,"h":2,"l":0.5,"c":1.5,"v":10}})", 0, 0},
        {R"({"k":{"t":300000000000000,"o":1,"h":2,"l":0.5,"c":1.5,"v":10}})", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.data);
        BridgeFixture bridge;
        platform::log::Capture capture;
        bridge.push(push("kline", c.data));
        auto batches = BridgeFixture::drain(bridge.candles);
        // With no usable candle nothing is sent, not even an empty batch, and the warning quotes
        // the data member alone rather than the whole push.
        if (c.candles == 0) {
            EXPECT_TRUE(batches.empty());
            EXPECT_TRUE(logged(capture, fmt::format("gateway: kline data parse produced 0 candles from: {}", c.data)));
            continue;
        }
        ASSERT_EQ(batches.size(), 1u);
        ASSERT_EQ(batches[0]->candles.size(), c.candles);
        EXPECT_EQ(batches[0]->candles.back().timestamp, c.last_ts);
    }
}

TEST(GatewayPushes, AWarningQuotesAtMost200BytesOfTheFrame) {
    BridgeFixture bridge;
    platform::log::Capture capture;
    // A megabyte of text in a member that gives no candle, so the data is far longer than what may
    // be quoted.
    bridge.push(push("kline", R"({"note":")" + std::string(1 << 20, 'x') + R"("})"));
    const std::string_view prefix = "gateway: kline data parse produced 0 candles from: {\"note\":\"xxx";
    std::size_t longest = 0;
    for (const auto& record : capture.records()) {
        if (record.message.starts_with(prefix)) longest = std::max(longest, record.message.size());
    }
    // Starting `longest` at zero makes a missing warning fail here too. The equality asks for
    // exactly 200 quoted bytes after the fixed words, neither more nor fewer.
    EXPECT_EQ(longest, std::string_view("gateway: kline data parse produced 0 candles from: ").size() + 200);
}

TEST(GatewayPushes, ErrorInfoAndBrokenPushesChangeNothing) {
    BridgeFixture bridge;
    platform::log::Capture capture;
    // The error and info pushes carry a valid channel and ticker data, so a tick would appear if
    // the type were not looked at first. The others fail one by one: an unknown channel, no data,
    // a list in place of an object, and broken JSON.
    bridge.push(R"({"type":"error","channel":"ticker","message":"boom","data":{"last":1}})");
    bridge.push(R"({"type":"info","message":"hi","channel":"ticker","data":{"last":1}})");
    bridge.push(R"({"type":"data","channel":"news","data":{"last":1}})");
    bridge.push(R"({"type":"data","channel":"ticker"})");
    bridge.push("[1]");
    bridge.push("{not json");
    EXPECT_TRUE(BridgeFixture::drain(bridge.ticker).empty());
    EXPECT_FALSE(bridge.price("BTC/USDT"));
    EXPECT_TRUE(logged(capture, "gateway: server error: boom"));
    EXPECT_TRUE(logged(capture, "gateway: info message: hi"));
    EXPECT_TRUE(logged(capture, R"(gateway: unknown channel Some("news"))"));
    EXPECT_TRUE(capture.contains("gateway: JSON parse error ("));
}
