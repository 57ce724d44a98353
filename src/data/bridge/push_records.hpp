// The data of a push turned into records, two ways with one outcome:
// - from a parsed value, for every shape a push may take;
// - straight from the data's JSON text, in one pass and without building a tree, for the shapes
//   a gateway sends (flat and nested tickers, trade lists, books, candle lists). Anything those
//   readers do not take goes the first way, so the records, or the error, are always those of
//   the value readers on the parsed text.
#pragma once

#include "platform/json/json.hpp"
#include "src/data/market_records.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::data {

// Where the records of a push belong.
struct Market {
    const std::string& exchange;
    const std::string& symbol;
};

// The records of one push's data read where a frame's reader stands, one kind per push; kept
// from frame to frame so that their lists keep their room.
struct PushRecords {
    std::optional<UnifiedTick> tick;
    std::vector<GatewayTrade> trades;
    GatewayOrderBook book;
    std::vector<OhlcvCandle> candles;
};

// Each reads the data at the reader's place into its records, as the `_text` reader below makes
// of the same text; false when the value readers must decide (another shape, a fault, no
// candles), the reader then standing where it stood.
bool candles_in_place(json::Reader& reader, std::vector<OhlcvCandle>& out);
bool book_in_place(json::Reader& reader, GatewayOrderBook& out);
bool trades_in_place(json::Reader& reader, std::vector<GatewayTrade>& out);
bool ticker_in_place(json::Reader& reader, Market market, std::int64_t now_ms, std::optional<UnifiedTick>& out);
// The same with the time read from `now_ms()`, only for a ticker that gives none it can use.
bool ticker_in_place(json::Reader& reader, Market market, std::int64_t (*now_ms)(), std::optional<UnifiedTick>& out);

// The candles of one push's kline data, possibly none.
std::vector<OhlcvCandle> candles_from_push_data(const json::Value& data);
std::vector<OhlcvCandle> candles_from_push_text(std::string_view data);

// The book of an order-book push, or the reader's error.
json::Result<GatewayOrderBook> book_from_push_data(const json::Value& data);
json::Result<GatewayOrderBook> book_from_push_text(std::string_view data);

// The trades of a trades push (a list, a list under "trades" or "data" keeping the readable
// ones, or one trade), possibly none.
std::vector<GatewayTrade> trades_from_push_data(const json::Value& data);
std::vector<GatewayTrade> trades_from_push_text(std::string_view data);

// The tick of a ticker push (its object nested under "data" or "ticker", or the data itself);
// none without a usable price. `now_ms` stands in for a missing or unusable time.
std::optional<UnifiedTick> ticker_from_push_data(const json::Value& data, Market market, std::int64_t now_ms);
std::optional<UnifiedTick> ticker_from_push_text(std::string_view data, Market market, std::int64_t now_ms);

}  // namespace orvane::data
