#include "tools/account-sim/price_watch.hpp"

#include "platform/ui/testing/eventually.hpp"
#include "tools/market-sim/market_sim.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

using orvane::data::Alert;
using orvane::tools::AlertsBook;
using orvane::tools::MarketSim;
using orvane::tools::PriceWatch;

bool soon(auto condition) { return platform::ui::eventually(std::move(condition), std::chrono::seconds(10)); }

Alert market_rule(std::string symbol, std::string condition, double target, bool enabled = true) {
    Alert a;
    a.exchange = "binance";
    a.symbol = std::move(symbol);
    a.condition = std::move(condition);
    a.price = target;
    a.enabled = enabled;
    a.triggerMode = "once";
    return a;
}

// The market double's live prices fire the rules of the markets they name, streamed over
// loopback from when a rule first names the market; a market without a live rule is not asked.
TEST(PriceWatch, RulesFireOnTheMarketDoublesLivePrices) {
    auto market = MarketSim::start({.tick_interval = std::chrono::milliseconds(20)});
    ASSERT_TRUE(market) << market.error();
    AlertsBook book;
    book.add_alert("user-1", market_rule("ETH/USDT", "greater_than", 1, false));
    PriceWatch watch(book, (*market)->base_url());
    EXPECT_EQ(watch.streams(), 0u);

    const std::string above = book.add_alert("user-1", market_rule("BTC/USDT", "greater_than", 1));
    const std::string never = book.add_alert("user-1", market_rule("BTC/USDT", "less_than", 1));
    EXPECT_EQ(watch.streams(), 1u);
    ASSERT_TRUE(soon([&] { return !book.logs_of("user-1").empty(); }));
    const auto logs = book.logs_of("user-1");
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0].alertId, above);
    EXPECT_FALSE(book.alerts_of("user-1")[1].enabled);
    EXPECT_TRUE(book.alerts_of("user-1")[2].enabled) << never;

    bool asked_for_eth = false;
    for (const auto& frame : (*market)->client_frames()) asked_for_eth |= frame.find("ETH/USDT") != std::string::npos;
    EXPECT_FALSE(asked_for_eth);
}

// Dropping the watch stops the evaluation: no price reaches the book afterwards.
TEST(PriceWatch, NoPriceIsEvaluatedOnceTheWatchIsGone) {
    auto market = MarketSim::start({.tick_interval = std::chrono::milliseconds(10)});
    ASSERT_TRUE(market) << market.error();
    AlertsBook book;
    Alert repeat = market_rule("BTC/USDT", "crossing", 1);
    repeat.triggerMode = "every_time";
    {
        PriceWatch watch(book, (*market)->base_url());
        book.add_alert("user-1", repeat);
        ASSERT_TRUE(soon([&] { return (*market)->open_connections() == 1; }));
    }
    // A rule the next price would fire, added after the watch has gone.
    book.add_alert("user-1", market_rule("BTC/USDT", "greater_than", 1));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_TRUE(book.logs_of("user-1").empty());
}

}  // namespace
