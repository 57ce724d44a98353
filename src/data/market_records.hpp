// The market-data records: candles, trades, order books, catalogue entries and ticks, with
// their JSON forms.
//
// Candles, trades and books are read from already parsed values (the data of stream pushes and
// of history answers), in object or array form; the catalogue answers are read from their text
// with the lenient rules of the catalogue (`parse_symbols_response`, `parse_exchanges_response`).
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

// ---------------------------------------------------------------------------------------------
// JSON descriptions

// "timestamp" of a candle: see parse_candle_timestamp.
struct CandleTimestampCodec {
    template <typename Src>
    json::Result<void> read(Src& src, std::int64_t& out) const;
    void write(json::Writer& w, std::int64_t v) const { w.integer(v); }
};

// A list of levels, each an array of exactly two numbers.
struct BookLevelsCodec {
    template <typename Src>
    json::Result<void> read(Src& src, std::vector<BookLevel>& out) const;
    void write(json::Writer& w, const std::vector<BookLevel>& levels) const;
};

inline auto json_schema(json::tag<OhlcvCandle>) {
    return json::record<OhlcvCandle>("OhlcvCandle",
                                     json::required("timestamp", &OhlcvCandle::timestamp).with(CandleTimestampCodec{}),
                                     json::required("open", &OhlcvCandle::open), json::required("high", &OhlcvCandle::high),
                                     json::required("low", &OhlcvCandle::low), json::required("close", &OhlcvCandle::close),
                                     json::required("volume", &OhlcvCandle::volume));
}

inline auto json_schema(json::tag<GatewayTrade>) {
    return json::record<GatewayTrade>(
        "GatewayTrade", json::optional("id", &GatewayTrade::id).alias("a").alias("trade_id"),
        json::defaulted("timestamp", &GatewayTrade::exchange_ts).alias("T").alias("exchange_ts").alias("t").alias("time"),
        json::optional("side", &GatewayTrade::side).alias("S").alias("s"),
        json::defaulted("price", &GatewayTrade::price).alias("p").alias("px"),
        json::defaulted("amount", &GatewayTrade::amount).alias("q").alias("qty").alias("size").alias("sz"),
        json::optional("cost", &GatewayTrade::cost).alias("notional"));
}

inline auto json_schema(json::tag<GatewayOrderBook>) {
    return json::record<GatewayOrderBook>(
        "GatewayOrderBook", json::required("bids", &GatewayOrderBook::bids).with(BookLevelsCodec{}),
        json::required("asks", &GatewayOrderBook::asks).with(BookLevelsCodec{}),
        json::optional("timestamp", &GatewayOrderBook::timestamp), json::optional("exchange_ts", &GatewayOrderBook::exchange_ts),
        json::optional("nonce", &GatewayOrderBook::nonce));
}

inline auto json_schema(json::tag<PriceLevel>) {
    return json::record<PriceLevel>("PriceLevel", json::required("price", &PriceLevel::price),
                                    json::required("quantity", &PriceLevel::quantity));
}

inline auto json_schema(json::tag<PrecisionInfo>) {
    return json::record<PrecisionInfo>("PrecisionInfo", json::optional("price", &PrecisionInfo::price),
                                       json::optional("amount", &PrecisionInfo::amount),
                                       json::optional("tickSize", &PrecisionInfo::tick_size));
}

inline auto json_schema(json::tag<SymbolInfo>) {
    return json::record<SymbolInfo>(
        "SymbolInfo", json::required("symbol", &SymbolInfo::symbol), json::defaulted("base", &SymbolInfo::base),
        json::defaulted("quote", &SymbolInfo::quote), json::optional("baseAsset", &SymbolInfo::baseAsset),
        json::optional("quoteAsset", &SymbolInfo::quoteAsset), json::defaulted("type", &SymbolInfo::type, "spot"),
        json::defaulted("active", &SymbolInfo::active, true), json::optional("precision", &SymbolInfo::precision),
        json::optional("tickSize", &SymbolInfo::tickSize), json::optional("pricePrecision", &SymbolInfo::pricePrecision),
        json::optional("amountPrecision", &SymbolInfo::amountPrecision));
}

inline auto json_schema(json::tag<ExchangeInfo>) {
    return json::record<ExchangeInfo>("ExchangeInfo", json::required("id", &ExchangeInfo::id),
                                      json::defaulted("value", &ExchangeInfo::value),
                                      json::defaulted("label", &ExchangeInfo::label));
}

inline auto json_schema(json::tag<TradeSide>) {
    return json::names<TradeSide>("TradeSide",
                                  {{"buy", TradeSide::Buy}, {"sell", TradeSide::Sell}, {"unknown", TradeSide::Unknown}});
}

inline auto json_schema(json::tag<UnifiedTick>) {
    return json::record<UnifiedTick>(
        "UnifiedTick", json::required("exchange", &UnifiedTick::exchange), json::required("symbol", &UnifiedTick::symbol),
        json::required("price", &UnifiedTick::price), json::required("amount", &UnifiedTick::amount),
        json::required("side", &UnifiedTick::side), json::required("timestamp_ms", &UnifiedTick::timestamp_ms),
        json::optional("trade_id", &UnifiedTick::trade_id).omit_if_absent(),
        json::optional("change_24h_percent", &UnifiedTick::change_24h_percent),
        json::optional("quote_volume_24h", &UnifiedTick::quote_volume_24h), json::optional("open_24h", &UnifiedTick::open_24h),
        json::optional("high_24h", &UnifiedTick::high_24h), json::optional("low_24h", &UnifiedTick::low_24h));
}

// ---------------------------------------------------------------------------------------------

template <typename Src>
json::Result<void> CandleTimestampCodec::read(Src& src, std::int64_t& out) const {
    constexpr std::string_view expected = "an integer timestamp or an ISO 8601 string";
    ORVANE_TRY_BIND(auto kind, src.peek());
    if (kind == json::Kind::number || kind == json::Kind::string) {
        ORVANE_TRY_BIND(auto value, src.value());
        auto ms = parse_candle_timestamp(value);
        if (!ms) return src.error(std::move(ms.error().message));
        out = *ms;
        return {};
    }
    return json::type_error(src, expected);
}

template <typename Src>
json::Result<void> BookLevelsCodec::read(Src& src, std::vector<BookLevel>& out) const {
    constexpr std::string_view pair_text = "an array of length 2";
    ORVANE_TRY_BIND(auto kind, src.peek());
    if (kind != json::Kind::array) return json::type_error(src, "a sequence");
    if constexpr (requires { src.number_pairs(out); }) {
        // A side of plain pairs is read whole in one call.
        if (src.number_pairs(out)) return {};
    }
    ORVANE_TRY(src.begin_array());
    out.clear();
    if (out.capacity() == 0) out.reserve(16);  // books come in tens of levels
    for (;;) {
        ORVANE_TRY_BIND(auto more, src.next_element());
        if (!more) return {};
        if constexpr (requires(double d) { src.number_pair(d, d); }) {
            // A book is forty of these: a plain pair is read in one call.
            if (double price, size; src.number_pair(price, size)) {
                out.emplace_back(price, size);
                continue;
            }
        }
        ORVANE_TRY_BIND(auto level_kind, src.peek());
        if (level_kind != json::Kind::array) return json::type_error(src, pair_text);
        ORVANE_TRY(src.begin_array());
        BookLevel& level = out.emplace_back();
        double* slots[2] = {&level.first, &level.second};
        for (std::size_t i = 0; i < 2; ++i) {
            ORVANE_TRY_BIND(auto has, src.next_element());
            if (!has) return src.error(json::text::invalid_length(i, pair_text));
            ORVANE_TRY(json::read_value(src, *slots[i]));
        }
        ORVANE_TRY_BIND(auto extra, src.next_element());
        if (extra) return src.extra_elements(2);
    }
}

}  // namespace orvane::data
