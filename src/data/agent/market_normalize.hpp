// Loosely written markets ("btcusdt", "Binance Futures", "daily", "4hr") in the forms the rest
// of the terminal uses. Pure functions; they never fail.
#pragma once

#include <string>
#include <string_view>

namespace orvane::data::agent {

// "BASE/QUOTE" in capitals ("btc_usdt" and "btcusdt" give "BTC/USDT"); a text naming no quote
// asset comes back cleaned but without a slash.
std::string normalize_market_symbol(std::string_view text);

// A lower-case exchange identifier without blanks, "-" or "_"; "binancefutures" becomes
// "binanceusdm" and an empty text "binance".
std::string normalize_exchange_id(std::string_view text);

// A timeframe code: a count and a unit ("15m", "4h", "1d", "1w", "1M"); "m" is minutes and "M"
// months. A text without a unit counts hours, an empty one gives "1h".
std::string normalize_timeframe(std::string_view text);

}  // namespace orvane::data::agent
