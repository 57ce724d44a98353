/*
 * Maps exchange identifiers and market-type names to market kinds and back to request texts. Each
 * rule normalizes its text first, then compares whole words or, for derivatives, looks for a
 * marker inside the identifier.
 */
#include "src/data/market_kinds.hpp"

#include "platform/text/ascii.hpp"

#include <algorithm>

namespace orvane::data {

std::string normalize_exchange_id(std::string_view text) { return platform::text::ascii_lower(platform::text::trim_ascii(text)); }

MarketKind parse_market_type(std::string_view name) {
    const std::string normalized = normalize_exchange_id(name);
    if (normalized == "margin") return MarketKind::MARGIN;
    if (normalized == "swap" || normalized == "future" || normalized == "futures" || normalized == "perpetual") {
        return MarketKind::FUTURES;
    }
    return MarketKind::SPOT;
}

// Searching inside the text lets "binanceusdm" and "kucoinfutures" match without a list of
// exchanges.
bool is_derivatives_market(std::string_view exchange) {
    const std::string id = normalize_exchange_id(exchange);
    for (std::string_view marker : {"usdm", "coinm", "futures", "perp"}) {
        if (id.find(marker) != std::string::npos) return true;
    }
    return false;
}

MarketKind default_market_kind(std::string_view exchange) {
    return is_derivatives_market(exchange) ? MarketKind::FUTURES : MarketKind::SPOT;
}

std::vector<MarketKind> market_types_for_exchange(std::string_view exchange) {
    // Must come before the exact comparisons: a derivatives identifier offers futures alone.
    if (is_derivatives_market(exchange)) return {MarketKind::FUTURES};
    const std::string id = normalize_exchange_id(exchange);
    if (id == "okx" || id == "bybit") return {MarketKind::SPOT, MarketKind::MARGIN, MarketKind::FUTURES};
    return {MarketKind::SPOT, MarketKind::MARGIN};
}

std::string_view market_type_param(MarketKind kind, std::string_view exchange) {
    const std::string id = normalize_exchange_id(exchange);
    switch (kind) {
        case MarketKind::SPOT: return "spot";
        // Bybit gets "spot" for margin too, so the text alone can't be turned back into the kind.
        case MarketKind::MARGIN: return id == "bybit" ? "spot" : "margin";
        // The comparison is exact: "binance" gives "future", while "binanceusdm" gives "swap".
        case MarketKind::FUTURES: return id == "binance" ? "future" : "swap";
    }
    return "spot";
}

std::vector<std::string> supported_key_exchanges() { return {kSupportedKeyExchanges.begin(), kSupportedKeyExchanges.end()}; }

// Matches the whole identifier, so " OKX " is found and "okx2" isn't.
bool is_supported_exchange(std::string_view exchange) {
    const std::string id = normalize_exchange_id(exchange);
    return std::find(kSupportedKeyExchanges.begin(), kSupportedKeyExchanges.end(), id) != kSupportedKeyExchanges.end();
}

}  // namespace orvane::data
