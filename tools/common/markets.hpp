// The markets the doubles quote: one table of symbols and the price each starts from.
#pragma once

#include <span>
#include <string_view>

namespace orvane::tools {

struct SimMarket {
    std::string_view symbol;
    double base_price = 0;
};

std::span<const SimMarket> sim_markets();

// The starting price of `symbol`; 100 for a symbol outside the table.
double base_price(std::string_view symbol);

}  // namespace orvane::tools
