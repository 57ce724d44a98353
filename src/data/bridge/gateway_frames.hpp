// The frames the terminal sends on a market-data WebSocket, and the push envelope that carries
// one market-data message to the bridge's dispatcher.
#pragma once

#include "platform/json/json.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace orvane::data {

namespace json = platform::json;

struct StreamRequirement {
    struct Ticker {
        std::string exchange;
        std::string symbol;
    };
    struct Trades {
        std::string exchange;
        std::string symbol;
        std::uint32_t limit = 0;               // number of recent trades
        std::optional<std::int64_t> since;     // Unix milliseconds
    };
    struct OrderBook {
        std::string exchange;
        std::string symbol;
        std::uint32_t depth = 0;               // levels per side
    };
    struct Ohlcv {
        std::string exchange;
        std::string symbol;
        std::string timeframe;
        std::uint32_t lookback = 0;            // number of candles
    };
    std::variant<Ticker, Trades, OrderBook, Ohlcv> value;
};

// Each writer gives the frame's compact JSON text.
std::string gateway_hello();
std::string gateway_subscribe(std::string_view id, const StreamRequirement& requirement);
std::string gateway_heartbeat(std::int64_t ts);
std::string gateway_resync(std::string_view id);

struct GatewayPush {
    std::optional<std::string> type;
    std::optional<std::string> channel;  // "ohlcv" is read as "kline"
    std::optional<std::string> exchange;
    std::optional<std::string> symbol;
    std::optional<std::string> timeframe;
    std::optional<std::string> message;
    std::optional<json::Value> data;     // "data", else "payload"

    // One whole text; a value that is no object gives a push with every field absent.
    static json::Result<GatewayPush> read(std::string_view text);
};

inline auto json_schema(json::tag<StreamRequirement::Ticker>) {
    using R = StreamRequirement::Ticker;
    return json::variant_record<R>("StreamRequirement::Ticker", json::required("exchange", &R::exchange),
                                   json::required("symbol", &R::symbol));
}
inline auto json_schema(json::tag<StreamRequirement::Trades>) {
    using R = StreamRequirement::Trades;
    return json::variant_record<R>("StreamRequirement::Trades", json::required("exchange", &R::exchange),
                                   json::required("symbol", &R::symbol), json::required("limit", &R::limit),
                                   json::optional("since", &R::since).omit_if_absent());
}
inline auto json_schema(json::tag<StreamRequirement::OrderBook>) {
    using R = StreamRequirement::OrderBook;
    return json::variant_record<R>("StreamRequirement::OrderBook", json::required("exchange", &R::exchange),
                                   json::required("symbol", &R::symbol), json::required("depth", &R::depth));
}
inline auto json_schema(json::tag<StreamRequirement::Ohlcv>) {
    using R = StreamRequirement::Ohlcv;
    return json::variant_record<R>("StreamRequirement::Ohlcv", json::required("exchange", &R::exchange),
                                   json::required("symbol", &R::symbol), json::required("timeframe", &R::timeframe),
                                   json::required("lookback", &R::lookback));
}
inline auto json_schema(json::tag<StreamRequirement>) {
    return json::tagged<StreamRequirement>("StreamRequirement", "kind", &StreamRequirement::value, "ticker", "trades",
                                           "orderbook", "ohlcv");
}

}  // namespace orvane::data
