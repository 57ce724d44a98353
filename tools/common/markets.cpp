/*
 * Answers price and volume questions from one fixed table. Both lookups go through the same
 * search, which yields a null pointer for a symbol it does not know, and each caller then puts its
 * own default in place.
 */
#include "tools/common/markets.hpp"

#include <algorithm>
#include <array>

namespace orvane::tools {

namespace {

constexpr std::array<SimMarket, 8> kMarkets{{
    {"BTC/USDT", 65000, 2.8e10},
    {"ETH/USDT", 3500, 1.4e10},
    {"SOL/USDT", 150, 3.1e9},
    {"BNB/USDT", 600, 1.7e9},
    {"XRP/USDT", 0.6, 1.5e9},
    {"ADA/USDT", 0.45, 4.4e8},
    {"DOGE/USDT", 0.15, 1.1e9},
    {"MATIC/USDT", 0.8, 3.2e8},
}};

// Without a slash, `find` gives npos and the whole symbol comes back.
std::string_view base_of(std::string_view symbol) { return symbol.substr(0, symbol.find('/')); }

// By its symbol; a coin-margined market quoted in "USD" is the table's market of its base asset.
const SimMarket* find_market(std::string_view symbol) {
    auto it = std::find_if(kMarkets.begin(), kMarkets.end(), [&](const SimMarket& m) { return m.symbol == symbol; });
    // "BTC/USD" misses the exact search, then matches "BTC/USDT" because both have the base "BTC".
    // "BTC/USDT" itself does not end in "/USD".
    if (it == kMarkets.end() && symbol.ends_with("/USD")) {
        it = std::find_if(kMarkets.begin(), kMarkets.end(), [&](const SimMarket& m) { return base_of(m.symbol) == base_of(symbol); });
    }
    return it == kMarkets.end() ? nullptr : &*it;
}

}  // namespace

std::span<const SimMarket> sim_markets() { return kMarkets; }

double base_price(std::string_view symbol) {
    const SimMarket* market = find_market(symbol);
    return market ? market->base_price : 100.0;
}

double daily_quote_volume(std::string_view symbol) {
    const SimMarket* market = find_market(symbol);
    return market ? market->daily_quote_volume : 5e7;
}

}  // namespace orvane::tools
