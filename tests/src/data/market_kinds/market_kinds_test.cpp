/*
 * Pins the text lookups around MarketKind: a market type name to a kind, an exchange id to its
 * kinds, and a kind plus an id to the type text. The tables lean on padding, letter case and names
 * that match nothing.
 */
#include "src/data/market_kinds.hpp"

#include <gtest/gtest.h>

namespace orvane::data {
namespace {

TEST(MarketKinds, ParseMarketType) {
    // Padding and ASCII case do not matter, and a name that matches nothing falls back to SPOT
    // instead of failing: "perp" and the accented "margín" both land there.
    const std::pair<std::string_view, MarketKind> cases[] = {
        {" Futures ", MarketKind::FUTURES}, {"swap", MarketKind::FUTURES},  {"future", MarketKind::FUTURES},
        {"PERPETUAL", MarketKind::FUTURES}, {"margin", MarketKind::MARGIN}, {"perp", MarketKind::SPOT},
        {"spot", MarketKind::SPOT},         {"", MarketKind::SPOT},         {"marg\u00edn", MarketKind::SPOT},
    };
    for (const auto& [name, kind] : cases) EXPECT_EQ(parse_market_type(name), kind) << name;
}

TEST(MarketKinds, ExchangeIdentifiers) {
    EXPECT_TRUE(is_derivatives_market(" BinanceUSDM"));
    EXPECT_TRUE(is_derivatives_market("krakenfutures"));
    // An id ending in perp counts as derivatives, although the table above reads the bare word as
    // SPOT.
    EXPECT_TRUE(is_derivatives_market("someperp"));
    EXPECT_FALSE(is_derivatives_market(""));
    EXPECT_FALSE(is_derivatives_market("binance"));
    EXPECT_EQ(default_market_kind("kucoinfutures"), MarketKind::FUTURES);
    EXPECT_EQ(default_market_kind("okx"), MarketKind::SPOT);

    using K = MarketKind;
    EXPECT_EQ(market_types_for_exchange("binance"), (std::vector<K>{K::SPOT, K::MARGIN}));
    EXPECT_EQ(market_types_for_exchange("BINANCEUSDM"), (std::vector<K>{K::FUTURES}));
    EXPECT_EQ(market_types_for_exchange(" bybit "), (std::vector<K>{K::SPOT, K::MARGIN, K::FUTURES}));
    EXPECT_EQ(market_types_for_exchange(""), (std::vector<K>{K::SPOT, K::MARGIN}));

    EXPECT_EQ(market_type_param(K::FUTURES, "Binance"), "future");
    EXPECT_EQ(market_type_param(K::FUTURES, "binanceusdm"), "swap");
    EXPECT_EQ(market_type_param(K::FUTURES, "okx"), "swap");
    // MARGIN on bybit maps to the spot text, even though bybit lists MARGIN as a kind of its own
    // above.
    EXPECT_EQ(market_type_param(K::MARGIN, "bybit"), "spot");
    EXPECT_EQ(market_type_param(K::MARGIN, "kucoin"), "margin");
    EXPECT_EQ(market_type_param(K::SPOT, "bybit"), "spot");

    EXPECT_TRUE(is_supported_exchange("  OKX "));
    EXPECT_FALSE(is_supported_exchange("kraken"));
    EXPECT_FALSE(is_supported_exchange("\u00d6kx"));
    EXPECT_EQ(supported_key_exchanges().size(), 7u);
}

}  // namespace
}  // namespace orvane::data
