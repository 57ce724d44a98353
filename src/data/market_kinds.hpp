// Which kind of market an exchange identifier or a market-type name stands for, which kinds a
// trader may choose on an exchange, the market-type text of the exchange-access layer, and the
// exchanges for which API keys can be stored.
//
// Every rule first trims white space at both ends and lower-cases ASCII "A" to "Z" only; the
// comparisons after that are exact. Pure functions: any thread may call them.
#pragma once

#include "src/data/trade_store.hpp"

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::data {

// The trimmed text with ASCII capitals lowered; other characters stay as they are.
std::string normalize_exchange_id(std::string_view text);

// "margin" gives MARGIN; "swap", "future", "futures" and "perpetual" give FUTURES; anything
// else (also "spot", "" and "perp") gives SPOT.
MarketKind parse_market_type(std::string_view name);
// True when the identifier contains "usdm", "coinm", "futures" or "perp".
bool is_derivatives_market(std::string_view exchange);
// FUTURES for a derivatives identifier, else SPOT.
MarketKind default_market_kind(std::string_view exchange);
std::vector<MarketKind> market_types_for_exchange(std::string_view exchange);
// The market-type text the exchange-access layer expects for a kind on an exchange.
std::string_view market_type_param(MarketKind kind, std::string_view exchange);

inline constexpr std::array<std::string_view, 7> kSupportedKeyExchanges = {"binance", "binanceusdm", "binancecoinm", "bybit",
                                                                           "okx",     "kucoin",      "kucoinfutures"};
std::vector<std::string> supported_key_exchanges();
bool is_supported_exchange(std::string_view exchange);

}  // namespace orvane::data
