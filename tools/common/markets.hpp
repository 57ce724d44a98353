// The markets the doubles quote: one table of symbols, the price each starts from and the quote
// volume a day of it trades.
#pragma once

#include <span>
#include <string_view>

namespace orvane::tools {

struct SimMarket {
    std::string_view symbol;
    double base_price = 0;
    double daily_quote_volume = 0;
};

std::span<const SimMarket> sim_markets();

// The starting price of `symbol`; 100 for a symbol outside the table. A symbol quoted in "USD"
// (a coin-margined contract) is priced and traded like the table's market of its base asset.
double base_price(std::string_view symbol);
// The quote volume of a day of `symbol`; 50 million for a symbol outside the table.
double daily_quote_volume(std::string_view symbol);

}  // namespace orvane::tools
