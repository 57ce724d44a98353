/*
 * Checks an in-memory trading book that keeps cash, orders and positions separately for PAPER and
 * LIVE. Placing an order takes its margin from cash, and incoming prices then fill open limit
 * orders, turning them into positions or settling spot sells. Closing, cancelling, clearing and
 * resetting undo parts of this, and the tests follow the cash through each path. A revision number
 * rises when the book changes, so many tests compare it to prove that something did or did not
 * happen. Time comes from a clock moved by hand.
 */
#include "src/data/trade_store.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <regex>

namespace orvane::data {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Supplies two times: the monotonic one for the age of feed prices and the Unix one for the stamps
// on orders and positions.
class ManualClock final : public TradeClock {
public:
    std::chrono::steady_clock::time_point monotonic_now() override { return now; }
    std::uint64_t unix_seconds() override { return unix; }
    void advance(std::chrono::milliseconds step) {
        now += step;
        // Whole seconds only: a step of 1500 ms adds 1 here, so two such steps add 2 although the
        // monotonic time moved by 3 s.
        unix += static_cast<std::uint64_t>(step.count() / 1000);
    }

    std::chrono::steady_clock::time_point now{std::chrono::hours(1)};
    std::uint64_t unix = 1'700'000'000;
};

class TradeStoreTest : public ::testing::Test {
protected:
    // Must stay declared before store, because members are built in this order and the store
    // receives the clock.
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    TradeStore store{clock};

    // Places an order that is expected to succeed. A refusal marks the test as failed but returns
    // an empty order, so the test goes on instead of reading a missing value.
    TradeOrder place(TradeMode mode, MarketKind market, OrderSide side, OrderType order_type, double price, double margin,
                     std::uint32_t leverage = 1, std::string_view symbol = "BTC/USDT") {
        auto order = store.place_order(mode, market, symbol, side, order_type, price, margin, leverage);
        EXPECT_TRUE(order.has_value()) << order.error();
        return order.value_or(TradeOrder{});
    }
    // The pointer leads into the store's own list, so look the position up again after every
    // change to the store.
    const TradePosition* position(std::string_view id) const {
        for (const auto& p : store.positions()) {
            if (p.id == id) return &p;
        }
        return nullptr;
    }
};

TEST(TradeSymbolKey, Normalises) {
    struct Case {
        std::string_view symbol;
        std::string_view key;
    };
    // The key is what follows the last colon, without blanks and separators, in upper case.
    // "binance:BTC/USDT" and "btc-usdt" therefore share BTCUSDT, while text made only of
    // separators gives an empty key.
    const Case cases[] = {
        {"binance:BTC/USDT", "BTCUSDT"},
        {"  btc-usdt\t", "BTCUSDT"},
        {"BTC/USDT:USDT", "USDT"},  // only the part after the last colon
        {"", ""},
        {"::", ""},
        {"/", ""},
        {"eth_usdt", "ETHUSDT"},
        {"\u00a0straße/usdt\u3000", "STRASSEUSDT"},  // Unicode blanks, full upper-case mapping
        {"\u0444\u0443/usdt", "\u0424\u0423USDT"},     // letters of any script
    };
    for (const auto& c : cases) EXPECT_EQ(normalize_trade_symbol(c.symbol), c.key) << c.symbol;
    EXPECT_TRUE(symbols_match("binance:BTC/USDT", "btc-usdt"));
    // Two empty keys are equal as text but must not match, or symbols such as "/" and "::" would
    // count as the same market.
    EXPECT_FALSE(symbols_match("", ""));
    EXPECT_FALSE(symbols_match("/", "::"));
}

TEST_F(TradeStoreTest, FreshStore) {
    EXPECT_EQ(store.cash(TradeMode::PAPER), 100000.0);
    EXPECT_EQ(store.cash(TradeMode::LIVE), 10000.0);
    EXPECT_EQ(store.revision(), 0u);
    EXPECT_TRUE(store.positions().empty());
    EXPECT_TRUE(store.orders().empty());
    EXPECT_EQ(store.equity(TradeMode::PAPER), 100000.0);
}

TEST_F(TradeStoreTest, FeedPricesRefuseInvalidValuesAndKeys) {
    // A refused price must leave no trace: no revision, no last price and no feed time.
    for (double bad : {0.0, -1.0, kNaN, kInf, -kInf}) store.update_price("BTC/USDT", bad);
    store.update_price("::", 100.0);
    EXPECT_EQ(store.revision(), 0u);
    EXPECT_FALSE(store.last_price("BTC/USDT"));
    // No feed time was recorded either: a chart price is taken at once.
    EXPECT_TRUE(store.update_chart_price("BTC/USDT", 50.0));
}

TEST_F(TradeStoreTest, FeedPriceIsSharedByEveryFormOfTheSymbol) {
    store.update_price("binance:BTC/USDT", 100.0);
    EXPECT_EQ(store.last_price("btc-usdt"), 100.0);
    EXPECT_EQ(store.revision(), 1u);
    store.update_price("BTCUSDT", 100.0);  // unchanged: no revision, but the feed time renews
    EXPECT_EQ(store.revision(), 1u);
    // The repeated price arrives at 1.5 s and the chart price at 3 s. Had the unchanged price not
    // renewed the feed time, its age would be 3 s and the chart price would be taken.
    clock->advance(std::chrono::milliseconds(1500));
    store.update_price("BTC/USDT", 100.0);
    clock->advance(std::chrono::milliseconds(1500));
    EXPECT_FALSE(store.update_chart_price("BTC/USDT", 101.0)) << "the renewed feed time is 1.5 s old";
    EXPECT_FALSE(store.last_price("ETH/USDT"));
}

TEST_F(TradeStoreTest, AStoredKeyIsNotNormalisedAgain) {
    // "ǰ" upper-cases to "J" and a combining caron, which a second normalising would drop: the
    // key of "ǰUSDT" must not answer for "JUSDT".
    store.update_price("\u01F0usdt", 5.0);
    EXPECT_EQ(store.last_price("\u01F0/USDT"), 5.0);
    EXPECT_FALSE(store.last_price("JUSDT"));
    // The chart price is taken at once because JUSDT has no feed time of its own; the feed price
    // given above belongs to a different key.
    EXPECT_TRUE(store.update_chart_price("JUSDT", 7.0));
    EXPECT_EQ(store.last_price("\u01F0usdt"), 5.0) << "another symbol's price leaves it alone";
    EXPECT_EQ(store.last_price("jusdt"), 7.0);
}

TEST_F(TradeStoreTest, ChartPriceWaitsTwoSecondsAfterAFeedPrice) {
    store.update_price("BTC/USDT", 100.0);
    place(TradeMode::PAPER, MarketKind::FUTURES, OrderSide::BUY, OrderType::LIMIT, 95.0, 100.0, 2);
    clock->advance(std::chrono::seconds(1));
    // A refused chart price does not fill orders either: 90 is below the limit of 95, yet the
    // order stays open.
    EXPECT_FALSE(store.update_chart_price("BTC/USDT", 90.0));
    EXPECT_EQ(store.orders().front().status, "OPEN");
    // The feed price is now exactly 2 s old, and that is already enough.
    clock->advance(std::chrono::seconds(1));
    const auto before = store.revision();
    EXPECT_TRUE(store.update_chart_price("btc/usdt", 90.0));
    EXPECT_EQ(store.orders().front().status, "FILLED");
    EXPECT_EQ(store.revision(), before + 2);  // the position, then the price
    // The answer false therefore has two meanings: the feed is still fresh, or the price did not
    // change.
    EXPECT_FALSE(store.update_chart_price("BTC/USDT", 90.0)) << "same price";
}

// An order remembers the price known at placement as its reference, and this decides from which
// direction the limit must be reached. Without a reference, or with one almost equal to the limit,
// a buy fills at or below the limit and a sell at or above it.
TEST_F(TradeStoreTest, LimitOrdersFillByTheSideOfTheReferenceTheyWerePlacedOn) {
    struct Case {
        const char* name;
        std::optional<double> price_at_placement;
        OrderSide side;
        double limit;
        std::vector<double> not_filling;
        double filling;
    };
    // In the second case a buy at 105 is placed while the price is 100, so it waits for a rise: 90
    // and 104.99 leave it open, and 105 fills it.
    const Case cases[] = {
        {"buy below the price fills when it falls", 100.0, OrderSide::BUY, 95.0, {96.0, 120.0}, 90.0},
        {"buy above the price fills when it rises", 100.0, OrderSide::BUY, 105.0, {90.0, 104.99}, 105.0},
        {"sell above the price fills when it rises", 100.0, OrderSide::SELL, 110.0, {105.0}, 110.0},
        {"sell without a price fills at the limit or above", std::nullopt, OrderSide::SELL, 100.0, {99.0}, 130.0},
        {"buy without a price fills at the limit or below", std::nullopt, OrderSide::BUY, 100.0, {101.0}, 100.0},
        {"reference within 1e-6 of the limit: the side decides", 100.0 + 5e-7, OrderSide::BUY, 100.0, {101.0}, 99.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has its own clock and store, hiding the fixture's, so that no price or cash
        // carries over.
        auto clock = std::make_shared<ManualClock>();
        TradeStore store(clock);
        if (c.price_at_placement) store.update_price("BTC/USDT", *c.price_at_placement);
        auto order =
            store.place_order(TradeMode::PAPER, MarketKind::MARGIN, "BTC/USDT", c.side, OrderType::LIMIT, c.limit, 100.0, 3);
        ASSERT_TRUE(order);
        EXPECT_EQ(order->reference_price, c.price_at_placement);
        EXPECT_TRUE(store.positions().empty());
        for (double price : c.not_filling) store.update_price("BTC/USDT", price);
        EXPECT_EQ(store.orders().front().status, "OPEN");
        // The time moves on by a minute so that opened_at can be told apart from the time of
        // placement.
        clock->unix += 60;
        store.update_price("binance:BTC/USDT", c.filling);
        ASSERT_EQ(store.orders().front().status, "FILLED");
        ASSERT_EQ(store.positions().size(), 1u);
        const TradePosition& p = store.positions().front();
        // The position takes over the order's id, which is how the tests find and close a position
        // later.
        EXPECT_EQ(p.id, order->id);
        EXPECT_EQ(p.entry_price, c.limit) << "fills at the limit, not at the arriving price";
        EXPECT_EQ(p.opened_at, clock->unix);
        EXPECT_EQ(p.side, c.side);
        EXPECT_EQ(p.leverage, 3u);
        EXPECT_EQ(p.margin, 100.0);
        // The margin of 100 already left the cash when the order was placed.
        EXPECT_EQ(store.cash(TradeMode::PAPER), 100000.0 - 100.0) << "the fill moves no cash";
        store.update_price("BTC/USDT", c.limit * 3);
        EXPECT_EQ(store.positions().size(), 1u) << "a filled order never fills again";
    }
}

TEST_F(TradeStoreTest, OnePriceFillsEveryTriggeredOrderNewestFirst) {
    store.update_price("BTC/USDT", 100.0);
    auto older = place(TradeMode::PAPER, MarketKind::FUTURES, OrderSide::BUY, OrderType::LIMIT, 95.0, 10.0, 5);
    auto newer = place(TradeMode::LIVE, MarketKind::FUTURES, OrderSide::BUY, OrderType::LIMIT, 97.0, 10.0, 5);
    auto other = place(TradeMode::PAPER, MarketKind::FUTURES, OrderSide::BUY, OrderType::LIMIT, 95.0, 10.0, 5, "ETH/USDT");
    const auto before = store.revision();
    store.update_price("BTC/USDT", 94.0);
    ASSERT_EQ(store.positions().size(), 2u);
    EXPECT_EQ(store.positions()[0].id, newer.id);
    EXPECT_EQ(store.positions()[1].id, older.id);
    // Two orders filled, yet the revision rises by two in total: the fills of one price share a
    // single step and the new price takes the other.
    EXPECT_EQ(store.revision(), before + 2);
    // The order list starts with the newest order, which here is the one for ETH.
    EXPECT_EQ(store.orders().front().id, other.id);
    EXPECT_EQ(store.orders().front().status, "OPEN");
}

// A batch of feed prices is every price in turn: one passing a limit on the way fills it, a
// price that is no price is passed over, and the last one stays.
TEST_F(TradeStoreTest, ABatchOfPricesFillsWhatAnyOfThemReaches) {
    store.update_price("BTC/USDT", 100.0);
    auto order = place(TradeMode::PAPER, MarketKind::FUTURES, OrderSide::BUY, OrderType::LIMIT, 95.0, 10.0, 5);
    // The 94 reaches the limit of 95 and fills the order although the batch ends at 101. Looking
    // only at the last price would miss it.
    const double batch[] = {kNaN, 94.0, -1.0, 101.0};
    store.update_prices("binance:btc/usdt", batch);
    ASSERT_EQ(store.positions().size(), 1u);
    EXPECT_EQ(store.positions()[0].id, order.id);
    EXPECT_EQ(store.last_price("BTC/USDT"), 101.0);

    // A symbol's first batch: its first price is stored, a repeat changes nothing, the next moves
    // it; symbols given in turn keep their own prices.
    const auto before = store.revision();
    const double first[] = {50.0, 50.0, 51.0};
    store.update_prices("ETH/USDT", first);
    // The steps are 50 and 51; the repeated 50 adds none.
    EXPECT_EQ(store.revision(), before + 2);
    EXPECT_EQ(store.last_price("eth-usdt"), 51.0);
    store.update_price("BTC/USDT", 102.0);
    EXPECT_EQ(store.last_price("ETH/USDT"), 51.0);
    EXPECT_EQ(store.last_price("btc/usdt"), 102.0);
}

// The gain is the price move times the quantity, with the sign turned for a short. The return is
// that gain as a percentage of the margin.
TEST(MoneyRules, UnrealisedPnlAndReturnOnMargin) {
    struct Case {
        const char* name;
        OrderSide side;
        double entry, quantity, margin, mark;
        std::optional<double> pnl;
        double percent;
    };
    // In the first case (110 - 100) * 2 gives 20, which is 100% of the margin of 20. The leveraged
    // case gains 1000 * 0.2 = 200, or 20% of 1000.
    const Case cases[] = {
        {"a long gains as the mark rises", OrderSide::BUY, 100, 2, 20, 110, 20.0, 100.0},
        {"a long loses as it falls", OrderSide::BUY, 100, 2, 20, 95, -10.0, -50.0},
        {"a short gains as it falls", OrderSide::SELL, 100, 2, 20, 95, 10.0, 50.0},
        {"a short loses as it rises", OrderSide::SELL, 100, 2, 20, 110, -20.0, -100.0},
        // Ten times the margin in the quantity: leverage moves the return, not the formula.
        {"leverage is in the quantity", OrderSide::BUY, 50000, 0.2, 1000, 51000, 200.0, 20.0},
        {"no margin: no return", OrderSide::BUY, 100, 1, 0, 101, 1.0, 0.0},
        {"a mark of zero is refused", OrderSide::BUY, 100, 1, 10, 0, std::nullopt, 0.0},
        {"a negative mark is refused", OrderSide::SELL, 100, 1, 10, -5, std::nullopt, 0.0},
        {"a mark that is not a number is refused", OrderSide::BUY, 100, 1, 10, kNaN, std::nullopt, 0.0},
        {"an infinite mark is refused", OrderSide::SELL, 100, 1, 10, kInf, std::nullopt, 0.0},
    };
    for (const Case& c : cases) {
        const TradePosition position{.entry_price = c.entry, .quantity = c.quantity, .margin = c.margin, .side = c.side};
        const auto pnl = unrealised_pnl(position, c.mark);
        // Stops the test when only one side has a value, so that both can be read below. Cases
        // that are refused on both sides have nothing more to compare.
        ASSERT_EQ(pnl.has_value(), c.pnl.has_value()) << c.name;
        if (!pnl) continue;
        EXPECT_DOUBLE_EQ(*pnl, *c.pnl) << c.name;
        // A margin of zero must give a return of 0 instead of a division by zero.
        EXPECT_DOUBLE_EQ(return_on_margin(*pnl, c.margin), c.percent) << c.name;
    }
}

// Checks that cash, margin, unrealised gain and equity fit together. Quantities follow from margin
// * leverage / price, so 50 at 4x and a price of 100 buys 2.
TEST_F(TradeStoreTest, AccountFiguresTakeOneStateOfTheBook) {
    place(TradeMode::PAPER, MarketKind::FUTURES, OrderSide::BUY, OrderType::MARKET, 100.0, 50.0, 4);   // long 2 @ 100
    place(TradeMode::PAPER, MarketKind::FUTURES, OrderSide::SELL, OrderType::MARKET, 200.0, 20.0, 10,
          "ETH/USDT");  // short 1 @ 200
    place(TradeMode::LIVE, MarketKind::FUTURES, OrderSide::BUY, OrderType::MARKET, 100.0, 10.0, 1);
    store.update_price("BTC/USDT", 110.0);
    place(TradeMode::PAPER, MarketKind::FUTURES, OrderSide::BUY, OrderType::LIMIT, 90.0, 30.0, 1);     // open, holds 30
    // ETH has no price yet: it is marked at its entry.
    const TradePosition* eth = nullptr;
    for (const auto& p : store.positions()) {
        if (p.symbol == "ETH/USDT") eth = &p;
    }
    ASSERT_NE(eth, nullptr);
    // The pointer is used right here, before the store is changed again.
    EXPECT_EQ(store.mark_price(*eth), 200.0);

    const AccountFigures paper = store.account_figures(TradeMode::PAPER);
    EXPECT_EQ(paper.cash, 100000.0 - 50.0 - 20.0 - 30.0);
    EXPECT_EQ(paper.margin, 70.0);
    EXPECT_DOUBLE_EQ(paper.unrealised, (110.0 - 100.0) * 2.0);
    // The 30 held by the open limit order is in neither cash nor margin, so equity adds it
    // separately: 99900 + 70 + 20 + 30 = 100020.
    EXPECT_DOUBLE_EQ(paper.equity, paper.cash + paper.margin + paper.unrealised + 30.0);
    EXPECT_EQ(paper.equity, store.equity(TradeMode::PAPER));

    store.update_price("ETH/USDT", 190.0);
    // The short of 1 gains 10 as ETH falls from 200 to 190, on top of the 20 from BTC.
    EXPECT_DOUBLE_EQ(store.account_figures(TradeMode::PAPER).unrealised, 20.0 + 10.0);
    // The LIVE position is 10 * 1 / 100 = 0.1, so the same price move brings it only 1.
    EXPECT_DOUBLE_EQ(store.account_figures(TradeMode::LIVE).unrealised, (110.0 - 100.0) * 0.1);
}

TEST_F(TradeStoreTest, MarketOrderOnFutures) {
    auto order = place(TradeMode::PAPER, MarketKind::FUTURES, OrderSide::BUY, OrderType::MARKET, 50000.0, 1000.0, 10);
    EXPECT_EQ(order.status, "FILLED");
    EXPECT_EQ(order.order_type, OrderType::MARKET);
    // 1000 at 10x is a notional of 10000, which at a price of 50000 buys 0.2.
    EXPECT_EQ(order.notional, 10000.0);
    EXPECT_DOUBLE_EQ(order.quantity, 0.2);
    // No price had arrived for the symbol, and the order's own price is not used in its place.
    EXPECT_FALSE(order.reference_price);
    EXPECT_TRUE(std::regex_match(order.id, std::regex("[0-9a-f]{8}")));
    EXPECT_EQ(order.created_at, clock->unix);
    EXPECT_EQ(store.cash(TradeMode::PAPER), 99000.0);
    ASSERT_EQ(store.orders().size(), 1u);
    EXPECT_EQ(store.orders().front(), order);
    ASSERT_NE(position(order.id), nullptr);
    EXPECT_EQ(position(order.id)->entry_price, 50000.0);
    // The order and its position appear together as one step.
    EXPECT_EQ(store.revision(), 1u);
    // Equity counts the margin back and marks at the entry while no price is known.
    EXPECT_EQ(store.equity(TradeMode::PAPER), 100000.0);
    store.update_price("BTC/USDT", 51000.0);
    // Cash of 99000 plus the margin of 1000 plus 0.2 * 1000 gained.
    EXPECT_DOUBLE_EQ(store.equity(TradeMode::PAPER), 100000.0 + 0.2 * 1000.0);
    EXPECT_EQ(store.equity(TradeMode::LIVE), 10000.0);
}

TEST_F(TradeStoreTest, PlaceOrderRefusals) {
    struct Case {
        const char* name;
        TradeMode mode;
        MarketKind market;
        OrderSide side;
        double price;
        double margin;
        std::uint32_t leverage;
        std::string error;
    };
    // Several cases break more than one rule to fix the order of the checks. The spot short also
    // has a bad price, margin and leverage, yet the short is what gets reported; the PAPER case
    // with a NaN price fails on funds first.
    const Case cases[] = {
        {"spot short, before every other check", TradeMode::PAPER, MarketKind::SPOT, OrderSide::SELL, kNaN, -1, 5,
         "Spot market does not support short selling."},
        {"spot leverage", TradeMode::PAPER, MarketKind::SPOT, OrderSide::BUY, 100, 10, 5, "Spot orders must use 1x leverage."},
        {"zero margin", TradeMode::PAPER, MarketKind::FUTURES, OrderSide::BUY, 100, 0, 2,
         "Margin amount must be greater than 0."},
        {"negative margin", TradeMode::PAPER, MarketKind::FUTURES, OrderSide::BUY, 100, -5, 2,
         "Margin amount must be greater than 0."},
        {"NaN margin", TradeMode::PAPER, MarketKind::FUTURES, OrderSide::BUY, 100, kNaN, 2,
         "Margin amount must be greater than 0."},
        {"infinite margin", TradeMode::PAPER, MarketKind::FUTURES, OrderSide::BUY, 100, kInf, 2,
         "Margin amount must be greater than 0."},
        {"paper funds, before the price", TradeMode::PAPER, MarketKind::MARGIN, OrderSide::BUY, kNaN, 150000, 1,
         "Insufficient paper funds: available $100000.00, required $150000.00"},
        {"live funds", TradeMode::LIVE, MarketKind::MARGIN, OrderSide::BUY, 100, 10000.5, 1,
         "Insufficient live funds: available $10000.00, required $10000.50"},
        {"zero price", TradeMode::PAPER, MarketKind::FUTURES, OrderSide::BUY, 0, 10, 2, "Invalid execution price."},
        {"infinite price", TradeMode::PAPER, MarketKind::FUTURES, OrderSide::SELL, kInf, 10, 2, "Invalid execution price."},
    };
    for (const auto& c : cases) {
        auto result = store.place_order(c.mode, c.market, "BTC/USDT", c.side, OrderType::MARKET, c.price, c.margin, c.leverage);
        ASSERT_FALSE(result) << c.name;
        EXPECT_EQ(result.error(), c.error) << c.name;
    }
    // A refusal must leave the whole book as it was, so the checks run after all the cases on the
    // same store.
    EXPECT_EQ(store.revision(), 0u);
    EXPECT_TRUE(store.orders().empty());
    EXPECT_EQ(store.cash(TradeMode::PAPER), 100000.0);
}

TEST_F(TradeStoreTest, CancelReturnsTheReservedMarginOnce) {
    auto order = place(TradeMode::LIVE, MarketKind::FUTURES, OrderSide::BUY, OrderType::LIMIT, 90.0, 250.0, 4);
    EXPECT_EQ(store.cash(TradeMode::LIVE), 9750.0);
    // Reserved margin still belongs to the account, so equity does not drop when an order is
    // placed.
    EXPECT_EQ(store.equity(TradeMode::LIVE), 10000.0);
    const auto before = store.revision();
    auto cancelled = store.cancel_order(order.id);
    ASSERT_TRUE(cancelled);
    EXPECT_EQ(cancelled->status, "CANCELLED");
    EXPECT_EQ(store.cash(TradeMode::LIVE), 10000.0);
    EXPECT_EQ(store.revision(), before + 1);
    // The second cancel is refused, otherwise the 250 would be paid back twice.
    EXPECT_EQ(store.cancel_order(order.id).error(), "Open order not found");
    store.update_price("BTC/USDT", 80.0);
    EXPECT_TRUE(store.positions().empty()) << "a cancelled order never fills";
    auto market = place(TradeMode::PAPER, MarketKind::FUTURES, OrderSide::BUY, OrderType::MARKET, 80.0, 10.0, 1);
    // A market order is filled at once, and a filled order can no longer be cancelled.
    EXPECT_EQ(store.cancel_order(market.id).error(), "Open order not found");
}

// An open sell takes no cash or margin but lowers what can still be sold. Without that reservation
// the same holding could be sold twice.
TEST_F(TradeStoreTest, SpotHoldingsAreReservedByOpenSells) {
    auto buy = place(TradeMode::PAPER, MarketKind::SPOT, OrderSide::BUY, OrderType::MARKET, 100.0, 100.0);  // 1.0 held
    ASSERT_DOUBLE_EQ(store.spot_available(TradeMode::PAPER, "btc-usdt"), 1.0);
    EXPECT_EQ(store.spot_available(TradeMode::LIVE, "BTC/USDT"), 0.0);
    auto sell = store.place_spot_sell(TradeMode::PAPER, "BTC/USDT", OrderType::LIMIT, 150.0, 0.4);
    ASSERT_TRUE(sell);
    EXPECT_EQ(sell->status, "OPEN");
    EXPECT_EQ(sell->margin, 0.0);
    // The notional is 150 * 0.4, at the limit of the sell and not at the price of the purchase.
    EXPECT_EQ(sell->notional, 60.0);
    EXPECT_EQ(store.cash(TradeMode::PAPER), 99900.0) << "nothing moves until the sell fills";
    EXPECT_DOUBLE_EQ(store.spot_available(TradeMode::PAPER, "BTC/USDT"), 0.6);
    auto refused = store.place_spot_sell(TradeMode::PAPER, "BTC/USDT", OrderType::LIMIT, 150.0, 0.61);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "Insufficient spot holdings: available 0.60000000, requested 0.61000000");
    // The request exceeds the remaining 0.6 by half a billionth and is still accepted, so rounding
    // does not block selling everything.
    EXPECT_TRUE(store.place_spot_sell(TradeMode::PAPER, "BTC/USDT", OrderType::LIMIT, 160.0, 0.6 + 0.5e-9));
    // The tiny excess must not show up as a negative amount: the result is exactly zero.
    EXPECT_EQ(store.spot_available(TradeMode::PAPER, "BTC/USDT"), 0.0);
    (void)buy;
}

TEST_F(TradeStoreTest, SpotSellRefusals) {
    struct Case {
        double price;
        double quantity;
        std::string error;
    };
    // Nothing is held in any of these cases, so the first five also show that quantity and price
    // are checked before the holdings.
    const Case cases[] = {
        {100, 0, "Sell quantity must be greater than 0."},
        {100, kNaN, "Sell quantity must be greater than 0."},
        {100, -kInf, "Sell quantity must be greater than 0."},
        {kNaN, 1, "Invalid execution price."},
        {-3, 1, "Invalid execution price."},
        {100, 1, "Insufficient spot holdings: available 0.00000000, requested 1.00000000"},
    };
    for (const auto& c : cases) {
        auto result = store.place_spot_sell(TradeMode::PAPER, "BTC/USDT", OrderType::MARKET, c.price, c.quantity);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), c.error);
    }
    EXPECT_EQ(store.revision(), 0u);
}

// Selling 0.6 uses up the first holding of 0.3 and takes 0.3 from the second. The 0.2 left keeps
// its share of the margin, 50 * 0.2 / 0.5 = 20, and the cash grows by 0.6 * 110 = 66.
TEST_F(TradeStoreTest, MarketSpotSellConsumesOldestHoldingsFirst) {
    auto first = place(TradeMode::PAPER, MarketKind::SPOT, OrderSide::BUY, OrderType::MARKET, 100.0, 30.0);   // 0.3
    auto second = place(TradeMode::PAPER, MarketKind::SPOT, OrderSide::BUY, OrderType::MARKET, 100.0, 50.0);  // 0.5
    const double cash = store.cash(TradeMode::PAPER);
    auto sell = store.place_spot_sell(TradeMode::PAPER, "BTCUSDT", OrderType::MARKET, 110.0, 0.6);
    ASSERT_TRUE(sell);
    EXPECT_EQ(sell->status, "FILLED");
    EXPECT_EQ(position(first.id), nullptr);
    ASSERT_NE(position(second.id), nullptr);
    EXPECT_NEAR(position(second.id)->quantity, 0.2, 1e-12);
    EXPECT_NEAR(position(second.id)->margin, 20.0, 1e-9);
    EXPECT_NEAR(store.cash(TradeMode::PAPER) - cash, 66.0, 1e-9);
}

TEST_F(TradeStoreTest, LimitSpotSellSettlesWhenFilled) {
    auto buy = place(TradeMode::LIVE, MarketKind::SPOT, OrderSide::BUY, OrderType::MARKET, 100.0, 200.0);  // 2.0
    // This gives the sell a reference of 100, so its limit of 120 waits for a rise.
    store.update_price("BTC/USDT", 100.0);
    ASSERT_TRUE(store.place_spot_sell(TradeMode::LIVE, "BTC/USDT", OrderType::LIMIT, 120.0, 2.0));
    const double cash = store.cash(TradeMode::LIVE);
    const auto before = store.revision();
    store.update_price("BTC/USDT", 125.0);
    EXPECT_EQ(position(buy.id), nullptr);
    // Two units at the limit of 120 bring 240, although the price that arrived was 125.
    EXPECT_DOUBLE_EQ(store.cash(TradeMode::LIVE), cash + 240.0) << "paid at the limit";
    EXPECT_EQ(store.revision(), before + 2);  // the settled sell, then the price
}

// The cash returned is the margin plus the gain or loss, but at least zero. Each position holds 50
// * 4 / 100 = 2 units, so a short closed at 90 returns 50 + 20 = 70.
TEST_F(TradeStoreTest, ClosePositionPaysMarginPlusPnlNeverBelowZero) {
    struct Case {
        OrderSide side;
        double exit;
        double cash_back;
    };
    const Case cases[] = {
        {OrderSide::BUY, 90.0, 30.0},  // long of 2 at 100, margin 50: loses 20
        {OrderSide::BUY, 70.0, 0.0},   // the loss is capped at the margin
        {OrderSide::BUY, 120.0, 90.0}, {OrderSide::SELL, 90.0, 70.0}, {OrderSide::SELL, 200.0, 0.0},
    };
    for (const auto& c : cases) {
        TradeStore store(clock);
        auto order =
            store.place_order(TradeMode::PAPER, MarketKind::FUTURES, "BTC/USDT", c.side, OrderType::MARKET, 100.0, 50.0, 4);
        ASSERT_TRUE(order);
        const double cash = store.cash(TradeMode::PAPER);
        auto closed = store.close_position(order->id, c.exit);
        ASSERT_TRUE(closed);
        // Only the difference is compared, so the margin taken at placement does not enter the
        // figures.
        EXPECT_DOUBLE_EQ(store.cash(TradeMode::PAPER) - cash, c.cash_back) << c.exit;
        EXPECT_EQ(closed->status, "CLOSED");
        // Closing is booked as a new order on the opposite side with its own id and no margin; the
        // opening order is not rewritten into it.
        EXPECT_EQ(closed->side, c.side == OrderSide::BUY ? OrderSide::SELL : OrderSide::BUY);
        EXPECT_EQ(closed->price, c.exit);
        EXPECT_EQ(closed->reference_price, c.exit);
        EXPECT_EQ(closed->notional, c.exit * 2.0);
        EXPECT_EQ(closed->margin, 0.0);
        EXPECT_EQ(closed->leverage, 4u);
        EXPECT_NE(closed->id, order->id);
        EXPECT_EQ(store.orders().front(), *closed);
        EXPECT_TRUE(store.positions().empty());
    }
}

TEST_F(TradeStoreTest, ClosePositionExitPriceFallsBackToLastThenEntry) {
    auto a = place(TradeMode::PAPER, MarketKind::FUTURES, OrderSide::BUY, OrderType::MARKET, 100.0, 50.0, 2);
    // With neither an exit price nor a last price the position closes at its entry, and the cash
    // returns to where it began.
    auto closed = store.close_position(a.id, std::nullopt);
    ASSERT_TRUE(closed);
    EXPECT_EQ(closed->price, 100.0);
    EXPECT_EQ(store.cash(TradeMode::PAPER), 100000.0);
    auto b = place(TradeMode::PAPER, MarketKind::FUTURES, OrderSide::BUY, OrderType::MARKET, 100.0, 50.0, 2);
    store.update_price("binance:BTC/USDT", 110.0);
    ASSERT_EQ(store.close_position(b.id, std::nullopt)->price, 110.0);
    // 50 at 2x and a price of 100 is one unit, so the rise to 110 brings 10.
    EXPECT_DOUBLE_EQ(store.cash(TradeMode::PAPER), 100000.0 + 10.0);
}

TEST_F(TradeStoreTest, ClosePositionRefusals) {
    EXPECT_EQ(store.close_position("deadbeef", 1.0).error(), "Position not found");
    auto order = place(TradeMode::PAPER, MarketKind::FUTURES, OrderSide::BUY, OrderType::MARKET, 100.0, 50.0, 2);
    // Seven of the eight characters are not enough: the id must match in full.
    EXPECT_EQ(store.close_position(order.id.substr(0, 7), 1.0).error(), "Position not found");
    // An invalid exit price is refused. Only a missing one falls back to the last price or the
    // entry.
    for (double bad : {kNaN, kInf, 0.0}) {
        EXPECT_EQ(store.close_position(order.id, bad).error(), "Invalid execution price.");
    }
    EXPECT_EQ(store.positions().size(), 1u) << "a refused close keeps the position";
}

// Open sells are tied to symbol and book, not to one holding. The PAPER sell is cancelled although
// the second PAPER holding of 1.0 could still cover its 0.5, and the LIVE sell is left alone.
TEST_F(TradeStoreTest, ClosingASpotPositionCancelsTheOpenSellsOfItsSymbolInItsBook) {
    auto held = place(TradeMode::PAPER, MarketKind::SPOT, OrderSide::BUY, OrderType::MARKET, 100.0, 100.0);
    place(TradeMode::PAPER, MarketKind::SPOT, OrderSide::BUY, OrderType::MARKET, 100.0, 100.0);
    place(TradeMode::LIVE, MarketKind::SPOT, OrderSide::BUY, OrderType::MARKET, 100.0, 100.0);
    auto paper_sell = store.place_spot_sell(TradeMode::PAPER, "BTC/USDT", OrderType::LIMIT, 200.0, 0.5);
    auto live_sell = store.place_spot_sell(TradeMode::LIVE, "BTC/USDT", OrderType::LIMIT, 200.0, 0.5);
    ASSERT_TRUE(paper_sell && live_sell);
    ASSERT_TRUE(store.close_position(held.id, 100.0));
    // The orders are looked up by id because the list also holds the purchases and the closing
    // order.
    for (const auto& order : store.orders()) {
        if (order.id == paper_sell->id) {
            EXPECT_EQ(order.status, "CANCELLED");
        }
        if (order.id == live_sell->id) {
            EXPECT_EQ(order.status, "OPEN");
        }
    }
    // 300 is above both limits of 200, so a sell that was still open would fill here.
    store.update_price("BTC/USDT", 300.0);
    ASSERT_EQ(store.positions().size(), 2u);
    EXPECT_DOUBLE_EQ(store.positions()[0].quantity, 1.0) << "the PAPER sell was cancelled";
    EXPECT_DOUBLE_EQ(store.positions()[1].quantity, 0.5) << "the LIVE sell filled";
}

// Open orders hold reserved margin that only they record, so it has to go back to cash before they
// are removed. The 500 and the 300 return, while the 100 now held by a position stays booked.
TEST_F(TradeStoreTest, ClearHistoryReturnsReservedCashFirst) {
    place(TradeMode::PAPER, MarketKind::FUTURES, OrderSide::BUY, OrderType::LIMIT, 90.0, 500.0, 2);
    place(TradeMode::LIVE, MarketKind::MARGIN, OrderSide::SELL, OrderType::LIMIT, 110.0, 300.0, 3);
    auto filled = place(TradeMode::PAPER, MarketKind::FUTURES, OrderSide::BUY, OrderType::MARKET, 100.0, 100.0, 2);
    const auto before = store.revision();
    store.clear_order_history();
    EXPECT_TRUE(store.orders().empty());
    EXPECT_EQ(store.cash(TradeMode::PAPER), 100000.0 - 100.0);
    EXPECT_EQ(store.cash(TradeMode::LIVE), 10000.0);
    EXPECT_EQ(store.positions().size(), 1u) << "positions stay";
    EXPECT_GT(store.revision(), before);
    // The two prices cross the limits of 90 and 110, so either order would fill if the store still
    // knew it.
    store.update_price("BTC/USDT", 50.0);
    store.update_price("BTC/USDT", 500.0);
    EXPECT_EQ(store.positions().size(), 1u) << "cleared orders never fill";
    // The position is 100 * 2 / 100 = 2 units, marked at the last price of 500.
    EXPECT_EQ(store.equity(TradeMode::PAPER), store.cash(TradeMode::PAPER) + 100.0 + (500.0 - 100.0) * 2.0);
    (void)filled;
}

TEST_F(TradeStoreTest, ResetEmptiesOneBook) {
    place(TradeMode::PAPER, MarketKind::FUTURES, OrderSide::BUY, OrderType::MARKET, 100.0, 5000.0, 2);
    place(TradeMode::PAPER, MarketKind::FUTURES, OrderSide::BUY, OrderType::LIMIT, 90.0, 500.0, 2);
    auto live_open = place(TradeMode::LIVE, MarketKind::FUTURES, OrderSide::BUY, OrderType::LIMIT, 90.0, 500.0, 2);
    place(TradeMode::LIVE, MarketKind::FUTURES, OrderSide::BUY, OrderType::MARKET, 100.0, 500.0, 2);
    store.reset_book(TradeMode::PAPER);
    EXPECT_EQ(store.cash(TradeMode::PAPER), 100000.0);
    // The two orders left are the LIVE ones; both PAPER orders are gone, and so is the PAPER
    // position.
    EXPECT_EQ(store.orders().size(), 2u);
    EXPECT_EQ(store.positions().size(), 1u);
    store.update_price("BTC/USDT", 80.0);
    ASSERT_EQ(store.positions().size(), 2u) << "the LIVE limit still fills";
    // A filled position is added at the end of the list, behind the LIVE position that was already
    // there.
    EXPECT_EQ(store.positions().back().id, live_open.id);
    store.reset_book(TradeMode::LIVE);
    // The reset drops the LIVE order and both positions, but the two margins of 500 are not paid
    // back into cash.
    EXPECT_EQ(store.cash(TradeMode::LIVE), 9000.0) << "LIVE cash follows the exchange, not the reset";
    EXPECT_TRUE(store.orders().empty());
    EXPECT_TRUE(store.positions().empty());
}

// A balance reported by the exchange includes margin already booked here. The position's 1000 and
// the open order's 500 are subtracted, so 8000 becomes 6500 in cash; the 700 reserved in the PAPER
// book does not count.
TEST_F(TradeStoreTest, LiveCashFromABalanceLeavesBookedMarginOut) {
    place(TradeMode::LIVE, MarketKind::FUTURES, OrderSide::BUY, OrderType::MARKET, 100.0, 1000.0, 5);
    place(TradeMode::LIVE, MarketKind::FUTURES, OrderSide::BUY, OrderType::LIMIT, 90.0, 500.0, 5);
    place(TradeMode::PAPER, MarketKind::FUTURES, OrderSide::BUY, OrderType::LIMIT, 90.0, 700.0, 5);
    const auto before = store.revision();
    EXPECT_TRUE(store.set_live_cash_from_balance(8000.0));
    EXPECT_EQ(store.cash(TradeMode::LIVE), 6500.0);
    // Equity adds the 1500 back, which is why the amount subtracted must match the margin that
    // equity counts.
    EXPECT_EQ(store.equity(TradeMode::LIVE), 8000.0) << "equity equals the exchange balance";
    EXPECT_EQ(store.revision(), before + 1);
    EXPECT_FALSE(store.set_live_cash_from_balance(8000.0)) << "unchanged: no revision";
    EXPECT_EQ(store.revision(), before + 1);
    // Unusable balances give the same answer as an unchanged one, and the later checks show that
    // the cash was not harmed.
    for (double bad : {-1.0, kNaN, kInf}) EXPECT_FALSE(store.set_live_cash_from_balance(bad));
    EXPECT_TRUE(store.set_live_cash_from_balance(100.0));
    // 100 - 1500 would be negative, so the cash stops at zero.
    EXPECT_EQ(store.cash(TradeMode::LIVE), 0.0) << "never below zero";
    EXPECT_EQ(store.cash(TradeMode::PAPER), 100000.0 - 700.0);
}

TEST(TradeStoreGlobal, PriceLookupForWatchlistRows) {
    // The second argument is returned while the store has no price for the symbol. The store is
    // shared by the whole process, so the test uses a symbol of its own.
    EXPECT_EQ(trade_store_price_lookup("ZZTEST/USDT", 3.5), 3.5);
    // The temporary from lock() ends with this statement, so it is no longer held when the lookup
    // below runs.
    TradeStore::global().lock()->update_price("zztest-usdt", 4.25);
    EXPECT_EQ(trade_store_price_lookup("ZZTEST/USDT", 3.5), 4.25);
}

}  // namespace
}  // namespace orvane::data
