/*
 * Runs trade blocks from agent replies against a trade store and checks the receipts and what the
 * store holds afterwards. A readable directive is first checked for things such as side, margin,
 * leverage and live permission, and then reaches the store, which fills, rests, cancels or closes.
 * Blocks run in the order written, so a later one sees the cash and positions an earlier one left.
 * A block that cannot be read is dropped without a receipt.
 */
#include "src/data/agent/trade_directives.hpp"

#include <gtest/gtest.h>

namespace orvane::data::agent {
namespace {

std::string trade_block(std::string_view body) { return "```trade\n" + std::string(body) + "\n```\n"; }

// extra is spliced in as raw JSON after side, so it must be empty or begin with a comma. Without
// it the order has a margin of 1000 and no order_type, mode or leverage.
std::string place(std::string_view extra, std::string_view side = "buy") {
    return trade_block(R"({"action":"place_order","symbol":"BTC/USDT","margin":1000,"side":")" + std::string(side) + "\"" +
                       std::string(extra) + "}");
}

// GoogleTest builds a new fixture for every test, so store starts fresh each time; within one test
// the calls to run share it.
class TradeDirectives : public ::testing::Test {
protected:
    SharedTradeStore store;
    std::vector<TradeActionResult> run(const std::string& reply, TradeDirectiveOptions options = {}) {
        return run_trade_directives(reply, store, options);
    }
};

TEST_F(TradeDirectives, UnreadableBlocksYieldNoReceipt) {
    // Each block fails for its own reason: two objects, a capital in the action name, a number as
    // id, a null symbol, text for confirm, id beside order_id, which name the same field, and a
    // missing closing fence.
    const std::string reply =
        trade_block(R"({"action":"place_order"} {"action":"place_order"})") +
        trade_block(R"({"action":"Place_order","symbol":"X"})") + trade_block(R"({"action":"cancel_order","order_id":7})") +
        trade_block(R"({"action":"place_order","symbol":null})") + trade_block(R"({"action":"place_order","confirm":"true"})") +
        trade_block(R"({"action":"cancel_order","id":"a","order_id":"b"})") +
        "```trade\n{\"action\":\"cancel_order\",\"order_id\":\"z\"}\n";
    EXPECT_TRUE(run(reply).empty());
    // A closing fence on the last line without a line feed closes the block.
    EXPECT_EQ(run("```trade\n{\"action\":\"cancel_order\",\"order_id\":\"z\"}\n```").size(), 1u);
}

TEST_F(TradeDirectives, ChecksBeforeTheStore) {
    struct Case {
        std::string body;
        std::string message;
    };
    // Each row breaks one rule. REAL counts as live and stops at the missing confirm; with confirm
    // given, a live order stops at the permission, which the default options do not grant. The
    // last row is well formed and fails because the store has no quote to fill at.
    const Case cases[] = {
        {R"({"action":"place_order","symbol":"  ","side":"buy","margin":1})", "Trade directive is missing a symbol."},
        {R"({"action":"place_order","symbol":"BTC/USDT","margin":1})", "Invalid side '': use buy, sell, long, or short."},
        {R"({"action":"place_order","symbol":"BTC/USDT","side":"up","margin":1})",
         "Invalid side 'up': use buy, sell, long, or short."},
        {place(R"(,"order_type":" STOP ")"), "Invalid order_type 'stop': use market or limit."},
        {place(R"(,"order_type":"LIMIT")"), "Limit orders require a positive price."},
        {place(R"(,"order_type":"limit","price":"nan")"), "Limit orders require a positive price."},
        {R"({"action":"place_order","symbol":"BTC/USDT","side":"buy","margin":0})",
         "Trade directive requires a positive margin."},
        {R"({"action":"place_order","symbol":"BTC/USDT","side":"buy","margin":-5})",
         "Trade directive requires a positive margin."},
        {R"({"action":"place_order","symbol":"BTC/USDT","side":"buy","margin":"abc"})",
         "Trade directive requires a positive margin."},
        {place(R"(,"leverage":0.5)"), "Leverage must be at least 1."},
        {place(R"(,"mode":"REAL")"), "Live orders require \"confirm\":true and an explicit user request."},
        {place(R"(,"mode":"live","confirm":true)"), std::string(kLiveOrdersNotAllowed)},
        {R"({"action":"cancel_order","order_id":" "})", "Cancel directive is missing an order_id."},
        {R"({"action":"close_position"})", "Close directive is missing a pos_id."},
        {place(""), "No market price available for BTCUSDT; supply a limit price or wait for a live quote."},
    };
    // Bodies built by place already carry their fence, so just the raw ones are wrapped.
    for (const auto& c : cases) {
        const std::string reply = c.body.starts_with("```") ? c.body : trade_block(c.body);
        const auto receipts = run(reply);
        ASSERT_EQ(receipts.size(), 1u) << c.body;
        EXPECT_FALSE(receipts[0].ok);
        EXPECT_EQ(receipts[0].message, c.message) << c.body;
        // A refused receipt spells its symbol out as null in JSON instead of leaving the key out.
        EXPECT_EQ(json::to_text(receipts[0]).find("\"symbol\":null") != std::string::npos, true);
    }
    EXPECT_TRUE(store.lock()->orders().empty());
}

TEST_F(TradeDirectives, PlacesOrdersAsTheDirectiveReads) {
    store.lock()->update_price("BTC/USDT", 50000);
    const auto receipts = run(
        trade_block(R"({"action":"place_order","symbol":"BTC/USDT","margin":"$1,000","leverage":2.5,"side":"Long"})") +
        place(R"(,"leverage":"5x","mode":"demo","order_type":"")") +
        trade_block(
            R"({"action":"place_order","symbol":"ETH/USDT","side":"sell","order_type":"limit","price":3200,"margin":500,"leverage":10})"));
    ASSERT_EQ(receipts.size(), 3u);
    EXPECT_TRUE(receipts[0].ok) << receipts[0].message;
    // 2.5 is rounded to a whole leverage of 3, while the text 5x in the next order does not read
    // as a number and counts as 1.
    EXPECT_EQ(receipts[0].leverage, 3u);
    EXPECT_EQ(receipts[0].margin, 1000.0);
    EXPECT_EQ(receipts[0].market_type, "futures");
    EXPECT_EQ(receipts[0].message, "FILLED BTC/USDT BUY @ 50000");
    EXPECT_EQ(receipts[1].leverage, 1u);
    // demo is read as paper, and an empty order_type means market.
    EXPECT_EQ(receipts[1].mode, "paper");
    EXPECT_EQ(receipts[1].order_type, "market");
    // With no ETH quote to fill against, the limit sell rests. Its margin is still set aside at
    // once, so cash falls by 1000 + 1000 + 500 = 2500.
    EXPECT_EQ(receipts[2].status, "OPEN");
    EXPECT_EQ(receipts[2].message, "OPEN ETH/USDT SELL @ 3200");
    // The second directive ran after the first changed the store.
    EXPECT_DOUBLE_EQ(store.lock()->cash(TradeMode::PAPER), TradeStore::kInitialPaperCash - 2500);
}

// One market, one name in the book: the agent's order takes the spelling the book already uses
// for the market, else the terminal's "BASE/QUOTE".
TEST_F(TradeDirectives, OrdersTakeTheBooksSpellingOfTheMarket) {
    struct Case {
        const char* booked;  // a desk order already in the book, or none
        const char* written;
        const char* stored;
    };
    // With BTC-USDT already booked, BTCUSDT is stored as BTC-USDT; in an empty book it becomes
    // BTC/USDT. XYZ ends in no known quote and stays as written.
    for (const Case& c : {Case{nullptr, "btcusdt", "BTC/USDT"}, Case{nullptr, "ETH-USDT", "ETH/USDT"},
                          Case{"BTC-USDT", "BTCUSDT", "BTC-USDT"}, Case{nullptr, "XYZ", "XYZ"}}) {
        // A separate book per row keeps one row's spelling from deciding the next.
        SharedTradeStore book;
        if (c.booked) {
            ASSERT_TRUE(book.lock()->place_order(TradeMode::PAPER, MarketKind::FUTURES, c.booked, OrderSide::BUY,
                                                 OrderType::LIMIT, 1, 10, 1));
        }
        // The price lets the order through although this book has been given no quote.
        const auto receipts = run_trade_directives(
            trade_block(std::string(R"({"action":"place_order","side":"buy","margin":100,"price":50,"symbol":")") + c.written +
                        "\"}"),
            book, {});
        ASSERT_EQ(receipts.size(), 1u);
        ASSERT_TRUE(receipts[0].ok) << receipts[0].message;
        EXPECT_EQ(book.lock()->orders().front().symbol, c.stored) << c.written;
        EXPECT_EQ(receipts[0].symbol, c.stored) << c.written;
    }
}

TEST_F(TradeDirectives, MarketKindsAndSpotSells) {
    // perp is handled as spot here, so its leverage of 3 is refused.
    const auto receipts = run(
        place(R"(,"market_type":"perp","leverage":3,"price":100)") +
        trade_block(
            R"({"action":"place_order","symbol":"BTC/USDT","side":"sell","market_type":"spot","margin":1000,"price":50000})"));
    ASSERT_EQ(receipts.size(), 2u);
    EXPECT_EQ(receipts[0].message, "Spot orders must use 1x leverage.");
    // The spot sell asks for 1000 / 50000 = 0.02 of holdings that do not exist.
    EXPECT_EQ(receipts[1].message, "Insufficient spot holdings: available 0.00000000, requested 0.02000000");
}

TEST_F(TradeDirectives, CancelAndCloseThroughTheStore) {
    // A quote stored as BTCUSDT serves orders written BTC/USDT. The short fills at 100, giving
    // 1000 / 100 = 10 units at 1x, and the limit buy at 50 rests below the market.
    store.lock()->update_price("BTCUSDT", 100);
    auto opened = run(place("", "short") + place(R"(,"order_type":"limit","price":50)"));
    ASSERT_EQ(opened.size(), 2u);
    ASSERT_TRUE(opened[0].ok && opened[1].ok);
    // A filled order's id also names the position it opened, so the close below can use it.
    const std::string position = *opened[0].order_id;
    const std::string resting = *opened[1].order_id;

    // id and position_id are accepted for order_id and pos_id, and the close price may be text.
    auto closed = run(trade_block(R"({"action":"cancel_order","id":")" + resting + "\"}") +
                      trade_block(R"({"action":"close_position","position_id":")" + position + R"(","current_price":"90"})") +
                      trade_block(R"({"action":"close_position","pos_id":"nope"})"));
    ASSERT_EQ(closed.size(), 3u);
    EXPECT_EQ(closed[0].status, "CANCELLED");
    EXPECT_EQ(closed[1].status, "CLOSED");
    // Closing a short buys it back, so the receipt shows the opposite side. The profit checked
    // below is (100 - 90) * 10 = 100.
    EXPECT_EQ(closed[1].side, "buy");
    EXPECT_TRUE(closed[1].message.starts_with("CLOSED BTC/USDT")) << closed[1].message;
    // Short 10 BTC at 100 closed at 90.
    EXPECT_DOUBLE_EQ(*closed[1].pnl, 100.0);
    EXPECT_FALSE(closed[2].ok);
    EXPECT_EQ(closed[2].message, "Position not found");
    EXPECT_FALSE(closed[2].pnl);
}

TEST_F(TradeDirectives, CloseWithoutAnyPriceUsesTheEntry) {
    auto opened = run(place(R"(,"price":200)"));
    ASSERT_TRUE(opened.at(0).ok);
    // Whether the fill itself recorded a quote is read before the close. Without one the close
    // uses the entry, and (200 - 200) * 5 gives zero.
    const bool priced = store.lock()->last_price("BTCUSDT").has_value();
    auto closed = run(trade_block(R"({"action":"close_position","pos_id":")" + *opened[0].order_id + "\"}"));
    ASSERT_TRUE(closed.at(0).ok);
    // The receipt's P&L follows the price the store closed at.
    EXPECT_DOUBLE_EQ(*closed[0].pnl, (*closed[0].price - 200) * *opened[0].quantity);
    if (!priced) {
        EXPECT_DOUBLE_EQ(*closed[0].pnl, 0.0);
    }
}

TEST_F(TradeDirectives, LiveOrdersWhenTheTraderAllowsThem) {
    store.lock()->update_price("BTCUSDT", 100);
    // The same block is refused above under the default options; the permission is needed on top
    // of the block's own confirm.
    const auto receipts = run(place(R"(,"mode":"live","confirm":true)"), {.allow_live_orders = true});
    ASSERT_EQ(receipts.size(), 1u);
    EXPECT_TRUE(receipts[0].ok) << receipts[0].message;
    EXPECT_EQ(receipts[0].mode, "live");
}

TEST(TradeSide, Words) {
    // Sides are matched after trimming and case folding; empty text gives no side, and an absent
    // mode is not live.
    EXPECT_EQ(parse_trade_side(" BID "), OrderSide::BUY);
    EXPECT_EQ(parse_trade_side("Short"), OrderSide::SELL);
    EXPECT_EQ(parse_trade_side("ask"), OrderSide::SELL);
    EXPECT_FALSE(parse_trade_side(""));
    EXPECT_TRUE(is_live_mode(std::string(" Real ")));
    EXPECT_FALSE(is_live_mode(std::nullopt));
    EXPECT_FALSE(is_live_mode(std::string("paper")));
}

}  // namespace
}  // namespace orvane::data::agent
