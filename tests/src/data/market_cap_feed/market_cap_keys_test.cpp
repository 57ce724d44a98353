/*
 * Checks how market cap assets, whose figures arrive as text, are turned into sort keys, and how
 * the list is searched. Ranks and sizes that cannot be read get fallback keys that put them behind
 * normal ones instead of failing. The stream test shows the rank key at work in
 * apply_market_cap_message, and the search test shows that only the table is cut to a fixed
 * length.
 */
#include "src/data/market_cap_feed.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace orvane::data;

MarketCapAsset asset(std::string symbol, std::string name = {}, std::string rank = {}, std::string cap = {}) {
    MarketCapAsset a;
    // The id is copied from the symbol first, because the next line moves the symbol away.
    a.id = symbol;
    a.symbol = std::move(symbol);
    a.name = std::move(name);
    a.rank = std::move(rank);
    a.market_cap_usd = std::move(cap);
    return a;
}

TEST(MarketCapKeys, RanksReadAsUnsignedNumbersElse9999) {
    // A plus sign and leading zeros are accepted; a minus, a fraction or a bare sign is not. The
    // largest 64-bit value is still a rank, while one more overflows and falls back to 9999.
    const std::pair<const char*, std::uint64_t> cases[] = {
        {"7", 7},       {"+7", 7},
        {"007", 7},     {"-7", 9999},
        {"7.0", 9999},  {"x", 9999},
        {"", 9999},     {"+", 9999},
        {"-", 9999},    {"18446744073709551616", 9999},
        {"9998", 9998}, {"18446744073709551615", 18446744073709551615ull},
    };
    for (const auto& [rank, key] : cases) EXPECT_EQ(market_cap_rank_key(asset("A", "", rank)), key) << rank;

    EXPECT_EQ(market_cap_size_key(asset("A", "", "", "1.5e12")), 1.5e12);
    EXPECT_EQ(market_cap_size_key(asset("A", "", "", "lots")), 0) << "not a number: after every positive size";
}

TEST(MarketCapKeys, AStreamUpdateOrdersTheListByRank) {
    MarketCapFeed feed;
    feed.assets = {asset("C", "", "3"), asset("A", "", "1")};
    // "+2" reads as 2 and puts B between A and C, whereas "-1" is no rank and sends X to the end
    // with 9999.
    apply_market_cap_message(feed, {"update", {asset("X", "", "-1"), asset("B", "", "+2")}});
    std::vector<std::string> order;
    for (const auto& a : feed.assets) order.push_back(a.symbol);
    EXPECT_EQ(order, (std::vector<std::string>{"A", "B", "C", "X"}));
}

TEST(MarketCapSearch, MatchesSymbolOrNameAndCutsTheTable) {
    const std::vector<MarketCapAsset> listed{asset("BTC", "Bitcoin"), asset("ETH", "Ether"), asset("WBTC", "Wrapped Bitcoin"),
                                             asset("USDC", "USD Coin")};
    const auto symbols = [](const std::vector<MarketCapAsset>& shown) {
        std::vector<std::string> out;
        for (const auto& a : shown) out.push_back(a.symbol);
        return out;
    };
    using V = std::vector<std::string>;
    EXPECT_EQ(symbols(filter_market_cap_assets(listed, "bit", MarketCapMode::Treemap)), (V{"BTC", "WBTC"})) << "by name";
    EXPECT_EQ(symbols(filter_market_cap_assets(listed, "Eth", MarketCapMode::Table)), (V{"ETH"})) << "any case";
    EXPECT_EQ(symbols(filter_market_cap_assets(listed, "d c", MarketCapMode::Table)), (V{"USDC"})) << "the space is kept";
    // The leading space has to match too, so "Wrapped Bitcoin" is found and "Bitcoin" is not.
    EXPECT_EQ(symbols(filter_market_cap_assets(listed, " bit", MarketCapMode::Table)), (V{"WBTC"})) << "not trimmed";

    std::vector<MarketCapAsset> sixty;
    for (int i = 0; i < 60; ++i) sixty.push_back(asset("A" + std::to_string(i)));
    // An empty search matches everything. The table then keeps the first 50 of the 60, A0 to A49,
    // and the treemap gets them all.
    EXPECT_EQ(filter_market_cap_assets(sixty, "", MarketCapMode::Table).size(), 50u);
    EXPECT_EQ(filter_market_cap_assets(sixty, "", MarketCapMode::Table).back().symbol, "A49");
    EXPECT_EQ(filter_market_cap_assets(sixty, "", MarketCapMode::Treemap).size(), 60u);
}

}  // namespace
