// The market-data records: candles, trades, order books, catalogue entries and ticks, with
// their JSON forms.
//
// Candles, trades and books are read from already parsed values (the data of stream pushes and
// of history answers), in object or array form; the catalogue answers are read from their text
// with the lenient rules of the catalogue (`parse_symbols_response`, `parse_exchanges_response`).
// Their JSON descriptions are in market_records_json.hpp, for the sources that read or write
// the records themselves.
#pragma once

#include "platform/expected/try.hpp"
#include "platform/json/json.hpp"
#include "src/data/app_error.hpp"

#include <tl/expected.hpp>

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvane::data {

namespace json = platform::json;

struct OhlcvCandle {
    std::int64_t timestamp = 0;  // open time, Unix milliseconds
    double open = 0;
    double high = 0;
    double low = 0;
    double close = 0;
    double volume = 0;
    bool operator==(const OhlcvCandle&) const = default;
};

// One book level: price, then amount.
using BookLevel = std::pair<double, double>;

struct GatewayOrderBook {
    std::vector<BookLevel> bids;
    std::vector<BookLevel> asks;
    std::optional<std::int64_t> timestamp;
    std::optional<std::int64_t> exchange_ts;
    std::optional<std::uint64_t> nonce;
    bool operator==(const GatewayOrderBook&) const = default;
};

// One level as written into the order-book pane's snapshot.
struct PriceLevel {
    double price = 0;
    double quantity = 0;
    bool operator==(const PriceLevel&) const = default;
};

struct GatewayTrade {
    std::optional<std::string> id;
    std::int64_t exchange_ts = 0;  // as sent: seconds or milliseconds
    std::optional<std::string> side;
    double price = 0;
    double amount = 0;
    std::optional<double> cost;
    bool operator==(const GatewayTrade&) const = default;
};

enum class TradeSide : std::uint8_t { Buy, Sell, Unknown };

struct UnifiedTick {
    std::string exchange;
    std::string symbol;
    double price = 0;
    double amount = 0;
    TradeSide side = TradeSide::Unknown;
    std::int64_t timestamp_ms = 0;
    std::optional<std::string> trade_id;
    std::optional<double> change_24h_percent;
    std::optional<double> quote_volume_24h;
    std::optional<double> open_24h;
    std::optional<double> high_24h;
    std::optional<double> low_24h;

    // A tick without trade id and without 24-hour values.
    static UnifiedTick make(std::string exchange, std::string symbol, double price, double amount, TradeSide side,
                            std::int64_t timestamp_ms);
    // The tick as a value for the agent's pane snapshots.
    json::Value serialize() const;
    bool operator==(const UnifiedTick&) const = default;
};

// The book a bridge publishes; built from a GatewayOrderBook and never changed afterwards.
struct OrderBookSnapshot {
    std::optional<std::uint64_t> nonce;
    std::string exchange;
    std::string symbol;
    std::vector<BookLevel> bids;
    std::vector<BookLevel> asks;
    std::int64_t timestamp = 0;
    bool operator==(const OrderBookSnapshot&) const = default;
};

struct PrecisionInfo {
    std::optional<std::int32_t> price;
    std::optional<std::int32_t> amount;
    std::optional<double> tick_size;
    bool operator==(const PrecisionInfo&) const = default;
};

struct SymbolInfo {
    std::string symbol;  // "BTC/USDT"
    std::string base;
    std::string quote;
    std::optional<std::string> baseAsset;
    std::optional<std::string> quoteAsset;
    std::string type = "spot";
    bool active = true;
    std::optional<PrecisionInfo> precision;
    std::optional<double> tickSize;
    std::optional<std::int32_t> pricePrecision;
    std::optional<std::int32_t> amountPrecision;
    bool operator==(const SymbolInfo&) const = default;
};

struct ExchangeInfo {
    std::string id;     // "binance"
    std::string value;  // identifier used in requests
    std::string label;  // name shown to the trader

    // id and value the text, label the text in upper case.
    static ExchangeInfo from_id(std::string_view id);
    bool operator==(const ExchangeInfo&) const = default;
};

// The entry of a bare symbol text: base before the first "/", quote up to the next "/".
SymbolInfo split_symbol_pair(std::string_view symbol);

// Seconds (1 to 9999999999) become milliseconds; anything else is already milliseconds.
std::int64_t scale_seconds_to_millis(std::int64_t timestamp);

// A candle's "timestamp": an integer (seconds scaled), or an RFC 3339 text.
json::Result<std::int64_t> parse_candle_timestamp(const json::Value& value);

// The loose value rules of market data: an integer number or a text of an optional sign and
// digits within the signed 64-bit range; a finite number or a text that parses completely as one.
std::optional<std::int64_t> lenient_open_time(const json::Value& v);
std::optional<double> lenient_price(const json::Value& v);
// A candle's open time read as `lenient_open_time`, seconds scaled, within the years 1 to 9999.
std::optional<std::int64_t> lenient_candle_time(const json::Value& v);
// The first of `keys` present in `object` decides, whatever its value.
const json::Value* first_present(const json::Object& object, std::initializer_list<std::string_view> keys);

// Raises high to the largest of open, high and close and lowers low to the smallest of open,
// low and close, so a candle given with high below low still draws as one range.
void repair_candle_range(OhlcvCandle& candle);

// Tolerant candle readers: a candle or nothing, never an error.
std::optional<OhlcvCandle> candle_from_value(const json::Value& value);
std::optional<OhlcvCandle> candle_from_kline_row(const json::Value& value);

// Lists, element by element; the first bad element fails the list.
json::Result<std::vector<OhlcvCandle>> read_candles(const json::Value& value);
json::Result<std::vector<GatewayTrade>> read_trades(const json::Value& value);

// Catalogue answers.
tl::expected<std::vector<SymbolInfo>, AppError> parse_symbols_response(std::string_view text);
tl::expected<std::vector<ExchangeInfo>, AppError> parse_exchanges_response(std::string_view text);

}  // namespace orvane::data
