// The JSON descriptions of the market-data records, for the sources that read or write them
// (json::from_value<GatewayTrade>, json::to_text(candle), ...); the records and their readers
// are in market_records.hpp, which most includers need alone.
#pragma once

#include "platform/expected/try.hpp"
#include "platform/json/json.hpp"
#include "src/data/market_records.hpp"

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

namespace orvane::data {

// "timestamp" of a candle: see parse_candle_timestamp.
struct CandleTimestampCodec {
    template <typename Src>
    json::Result<void> read(Src& src, std::int64_t& out) const;
    // Writes the stored value as it is, so a candle read from seconds goes back out in
    // milliseconds: 1700000000 is read as 1700000000000 and written as 1700000000000.
    void write(json::Writer& w, std::int64_t v) const { w.integer(v); }
};

// A list of levels, each an array of exactly two numbers.
struct BookLevelsCodec {
    template <typename Src>
    json::Result<void> read(Src& src, std::vector<BookLevel>& out) const;
    void write(json::Writer& w, const std::vector<BookLevel>& levels) const;
};

// The overload must stay in the namespace of the record: the tag's template argument is what lets
// an unqualified call find it here. All six keys are required, so an object without a volume fails
// instead of giving a candle with zero volume.
inline auto json_schema(json::tag<OhlcvCandle>) {
    return json::record<OhlcvCandle>("OhlcvCandle",
                                     json::required("timestamp", &OhlcvCandle::timestamp).with(CandleTimestampCodec{}),
                                     json::required("open", &OhlcvCandle::open), json::required("high", &OhlcvCandle::high),
                                     json::required("low", &OhlcvCandle::low), json::required("close", &OhlcvCandle::close),
                                     json::required("volume", &OhlcvCandle::volume));
}

// Accepts several spellings of one trade, and case matters: "S" and "s" are the side, "T" and "t"
// the time, while "a" is the id and not the amount. An absent time, price or amount reads as zero
// without an error, so a reader of the record can't tell a missing price from a price of 0. The
// time is not scaled here, unlike a candle's.
inline auto json_schema(json::tag<GatewayTrade>) {
    return json::record<GatewayTrade>(
        "GatewayTrade", json::optional("id", &GatewayTrade::id).alias("a").alias("trade_id"),
        json::defaulted("timestamp", &GatewayTrade::exchange_ts).alias("T").alias("exchange_ts").alias("t").alias("time"),
        json::optional("side", &GatewayTrade::side).alias("S").alias("s"),
        json::defaulted("price", &GatewayTrade::price).alias("p").alias("px"),
        json::defaulted("amount", &GatewayTrade::amount).alias("q").alias("qty").alias("size").alias("sz"),
        json::optional("cost", &GatewayTrade::cost).alias("notional"));
}

// Both sides must be present, though either may be an empty array. The two times and the nonce
// stay empty when absent, which keeps "not sent" apart from zero.
inline auto json_schema(json::tag<GatewayOrderBook>) {
    return json::record<GatewayOrderBook>(
        "GatewayOrderBook", json::required("bids", &GatewayOrderBook::bids).with(BookLevelsCodec{}),
        json::required("asks", &GatewayOrderBook::asks).with(BookLevelsCodec{}),
        json::optional("timestamp", &GatewayOrderBook::timestamp), json::optional("exchange_ts", &GatewayOrderBook::exchange_ts),
        json::optional("nonce", &GatewayOrderBook::nonce));
}

// An object with named keys, unlike BookLevel, which travels as a two-number array.
inline auto json_schema(json::tag<PriceLevel>) {
    return json::record<PriceLevel>("PriceLevel", json::required("price", &PriceLevel::price),
                                    json::required("quantity", &PriceLevel::quantity));
}

// The key is "tickSize" although the member is tick_size; renaming the member must not change the
// key.
inline auto json_schema(json::tag<PrecisionInfo>) {
    return json::record<PrecisionInfo>("PrecisionInfo", json::optional("price", &PrecisionInfo::price),
                                       json::optional("amount", &PrecisionInfo::amount),
                                       json::optional("tickSize", &PrecisionInfo::tick_size));
}

// Only the symbol is required. An entry that gives nothing else comes out as an active spot symbol
// with empty base and quote; they are not split from the symbol here.
inline auto json_schema(json::tag<SymbolInfo>) {
    return json::record<SymbolInfo>(
        "SymbolInfo", json::required("symbol", &SymbolInfo::symbol), json::defaulted("base", &SymbolInfo::base),
        json::defaulted("quote", &SymbolInfo::quote), json::optional("baseAsset", &SymbolInfo::baseAsset),
        json::optional("quoteAsset", &SymbolInfo::quoteAsset), json::defaulted("type", &SymbolInfo::type, "spot"),
        json::defaulted("active", &SymbolInfo::active, true), json::optional("precision", &SymbolInfo::precision),
        json::optional("tickSize", &SymbolInfo::tickSize), json::optional("pricePrecision", &SymbolInfo::pricePrecision),
        json::optional("amountPrecision", &SymbolInfo::amountPrecision));
}

// Absent value and label are not derived from the id at this point, as ExchangeInfo::from_id would
// do.
inline auto json_schema(json::tag<ExchangeInfo>) {
    return json::record<ExchangeInfo>("ExchangeInfo", json::required("id", &ExchangeInfo::id),
                                      json::defaulted("value", &ExchangeInfo::value),
                                      json::defaulted("label", &ExchangeInfo::label));
}

// Needed by the side of UnifiedTick. GatewayTrade keeps its side as free text and does not pass
// through these names.
inline auto json_schema(json::tag<TradeSide>) {
    return json::names<TradeSide>("TradeSide",
                                  {{"buy", TradeSide::Buy}, {"sell", TradeSide::Sell}, {"unknown", TradeSide::Unknown}});
}

// Only trade_id is marked to drop its key when absent; the 24-hour fields carry no such mark.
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
    // The kind is checked before the value is taken, so that an object, array, boolean or null
    // gets a type error naming the accepted forms.
    ORVANE_TRY_BIND(auto kind, src.peek());
    if (kind == json::Kind::number || kind == json::Kind::string) {
        ORVANE_TRY_BIND(auto value, src.value());
        auto ms = parse_candle_timestamp(value);
        // The parser knows nothing of the source, so its message is handed to src to be raised as
        // an error of that source.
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
    // Compile-time check: a source type without number_pairs skips this block. When the call
    // returns false, the code below reads the same array from its start, so a failed attempt must
    // not have consumed any input.
    if constexpr (requires { src.number_pairs(out); }) {
        // A side of plain pairs is read whole in one call.
        if (src.number_pairs(out)) return {};
    }
    ORVANE_TRY(src.begin_array());
    // Drops earlier content and whatever a failed whole-array attempt may have left.
    out.clear();
    // A vector that already has storage keeps it, so reading repeatedly into one book need not
    // allocate again.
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
        // Reached when the pair shortcut is missing or declined the element; this path reads
        // number by number and yields the exact error.
        ORVANE_TRY_BIND(auto level_kind, src.peek());
        if (level_kind != json::Kind::array) return json::type_error(src, pair_text);
        ORVANE_TRY(src.begin_array());
        // The level is appended before its numbers are read, so after an error out may end in a
        // half-filled level and must not be used. The reference stays valid because nothing is
        // appended until the level is complete.
        BookLevel& level = out.emplace_back();
        double* slots[2] = {&level.first, &level.second};
        for (std::size_t i = 0; i < 2; ++i) {
            ORVANE_TRY_BIND(auto has, src.next_element());
            // Here i is the count of numbers found so far: [] reports length 0 and [1.5] reports
            // length 1.
            if (!has) return src.error(json::text::invalid_length(i, pair_text));
            ORVANE_TRY(json::read_value(src, *slots[i]));
        }
        // Asking for a third element also consumes the end of a correct pair; [1, 2, 3] fails
        // here.
        ORVANE_TRY_BIND(auto extra, src.next_element());
        if (extra) return src.extra_elements(2);
    }
}

}  // namespace orvane::data
