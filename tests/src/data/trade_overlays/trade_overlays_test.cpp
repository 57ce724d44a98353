/*
 * Checks how orders and positions become the lines drawn on a chart. Both builders keep only
 * entries whose symbol matches the chart's in any spelling. Position overlays also need a mark
 * price and a liquidation estimate, which are tested with a real trade store.
 */
#include "src/data/trade_overlays.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace orvane::data {
namespace {

TradeOrder order(std::string id, std::string symbol, std::string status, OrderSide side, TradeMode mode) {
    TradeOrder o;
    o.id = std::move(id);
    o.symbol = std::move(symbol);
    o.status = std::move(status);
    o.side = side;
    o.mode = mode;
    o.order_type = OrderType::LIMIT;
    o.price = 95.0;
    o.quantity = 2.0;
    return o;
}

// The status must be exactly "OPEN", so the lower-case order b is left out. Order a matches
// through its normalised symbol but keeps its own spelling in the overlay. An empty chart symbol
// matches nothing.
TEST(TradeOverlays, OnlyOpenOrdersOfTheChartSymbol) {
    const std::vector<TradeOrder> orders = {
        order("a", "binance:btc-usdt", "OPEN", OrderSide::SELL, TradeMode::LIVE),
        order("b", "BTC/USDT", "open", OrderSide::BUY, TradeMode::PAPER),
        order("c", "BTC/USDT", "FILLED", OrderSide::BUY, TradeMode::PAPER),
        order("d", "ETH/USDT", "OPEN", OrderSide::BUY, TradeMode::PAPER),
        order("e", "BTC/USDT", "OPEN", OrderSide::BUY, TradeMode::PAPER),
    };
    auto overlays = build_order_overlays(orders, "BTC/USDT");
    ASSERT_EQ(overlays.size(), 2u);
    EXPECT_EQ(overlays[0], (ChartOrderOverlay{"a", "binance:btc-usdt", "LIMIT", "OPEN", 95.0, 2.0, false, true}));
    EXPECT_EQ(overlays[1].id, "e");
    EXPECT_TRUE(overlays[1].is_buy);
    EXPECT_FALSE(overlays[1].is_live);
    EXPECT_TRUE(build_order_overlays(orders, "").empty());
}

// The figures fit a loss of 90% of the margin: at 2x the price moves by 0.9 / 2, giving 55 or 145
// from 100, and at 100x by 0.009, giving 99.1. Below 2x there is no estimate.
TEST(TradeOverlays, LiquidationEstimate) {
    EXPECT_FALSE(estimated_liquidation_price(100.0, 0, true));
    EXPECT_FALSE(estimated_liquidation_price(100.0, 1, true));
    EXPECT_DOUBLE_EQ(*estimated_liquidation_price(100.0, 2, true), 55.0);
    EXPECT_DOUBLE_EQ(*estimated_liquidation_price(100.0, 2, false), 145.0);
    EXPECT_DOUBLE_EQ(*estimated_liquidation_price(100.0, 100, true), 99.1);
}

TEST(TradeOverlays, PositionsAreMarkedAtStoreThenChartThenEntry) {
    TradeStore store;
    ASSERT_TRUE(
        store.place_order(TradeMode::PAPER, MarketKind::FUTURES, "BTC/USDT", OrderSide::SELL, OrderType::MARKET, 100.0, 10.0, 2));
    ASSERT_TRUE(
        store.place_order(TradeMode::LIVE, MarketKind::FUTURES, "ETH/USDT", OrderSide::BUY, OrderType::MARKET, 10.0, 10.0, 2));
    // The copy keeps the list independent of the store, whose price changes further down.
    const std::vector<TradePosition> positions(store.positions().begin(), store.positions().end());

    auto overlays = build_position_overlays(positions, store, "btc-usdt", 0.0);
    ASSERT_EQ(overlays.size(), 1u);
    EXPECT_EQ(overlays[0].mark_price, 100.0) << "no store or chart price: the entry";
    EXPECT_FALSE(overlays[0].is_long);
    EXPECT_EQ(overlays[0].liquidation_price, 145.0);
    EXPECT_EQ(overlays[0].margin, 10.0);

    // An unusable chart price is treated like none, so the mark falls back to the entry of 100.
    for (double bad : {std::numeric_limits<double>::quiet_NaN(), -4.0}) {
        EXPECT_EQ(build_position_overlays(positions, store, "BTC/USDT", bad)[0].mark_price, 100.0);
    }
    EXPECT_EQ(build_position_overlays(positions, store, "BTC/USDT", 98.0)[0].mark_price, 98.0);
    // Once the store has its own price, 97 wins over the chart's 98.
    store.update_price("BTC/USDT", 97.0);
    EXPECT_EQ(build_position_overlays(positions, store, "BTC/USDT", 98.0)[0].mark_price, 97.0);

    auto live = build_position_overlays(positions, store, "ETH/USDT", 0.0);
    ASSERT_EQ(live.size(), 1u);
    EXPECT_TRUE(live[0].is_live);
    EXPECT_TRUE(live[0].is_long);
}

}  // namespace
}  // namespace orvane::data
