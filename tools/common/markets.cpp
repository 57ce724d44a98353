#include "tools/common/markets.hpp"

#include <algorithm>
#include <array>

namespace orvane::tools {

namespace {

constexpr std::array<SimMarket, 8> kMarkets{{
    {"BTC/USDT", 65000},
    {"ETH/USDT", 3500},
    {"SOL/USDT", 150},
    {"BNB/USDT", 600},
    {"XRP/USDT", 0.6},
    {"ADA/USDT", 0.45},
    {"DOGE/USDT", 0.15},
    {"MATIC/USDT", 0.8},
}};

}  // namespace

std::span<const SimMarket> sim_markets() { return kMarkets; }

double base_price(std::string_view symbol) {
    const auto it = std::find_if(kMarkets.begin(), kMarkets.end(), [&](const SimMarket& m) { return m.symbol == symbol; });
    return it == kMarkets.end() ? 100.0 : it->base_price;
}

}  // namespace orvane::tools
