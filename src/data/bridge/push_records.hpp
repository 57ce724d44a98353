// The data of a push turned into records, two ways with one outcome:
// - from a parsed value, for every shape a push may take;
// - straight from the data's JSON text, in one pass and without building a tree, for the shapes
//   a gateway sends (flat and nested tickers, trade lists, books, candle lists). Anything those
//   readers do not take goes the first way, so the records, or the error, are always those of
//   the value readers on the parsed text.
#pragma once

#include "platform/json/json.hpp"
#include "src/data/bridge/gateway_frames.hpp"
#include "src/data/market_records.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::data {

// The kind of data a feed carries, and a push channel names.
enum class FeedKind : std::uint8_t { Ticker, Trades, Book, Candles };

// "ticker", "trades", "orderbook", "kline" or "ohlcv": the kind of a push's channel, else none.
std::optional<FeedKind> feed_kind_from_channel(std::string_view channel);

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

// The records of `kind` read in place as the reader of that kind above reads them.
bool records_in_place(FeedKind kind, json::Reader& reader, Market market, std::int64_t (*now_ms)(), PushRecords& records);

// A push message read from its text as the bridge's push handler reads it: the envelope as
// `GatewayPush::read` gives it, in one pass, with the data read straight into the records of
// the channel named before it (as in the envelopes the bridge builds); the records of data
// met before its channel, or of another shape, are read from the data's text when they are
// taken. Either way they are those the value readers make of the parsed data, and a text is
// refused with the error `GatewayPush::read` gives. One per thread, reused: the records keep
// their room from push to push.
class PushText {
public:
    // `now_ms()` stands in for a ticker's missing time, read only then.
    json::Result<void> read(std::string_view text, std::int64_t (*now_ms)());
    const PushEnvelope& envelope() const { return envelope_; }

    // Makes `records()` hold the records of the data for `kind` (a tick of `market`): those
    // read in place, else read from the data's text. Fails only for a book that does not read,
    // with the book reader's error. Needs data.
    json::Result<void> take_records(FeedKind kind, Market market);
    PushRecords& records() { return records_; }

private:
    struct InPlace final : PushEnvelope::DataReader {
        PushText* push = nullptr;
        json::Result<bool> read(json::Reader& reader, const PushEnvelope& so_far, PushEnvelope::DataKey key,
                                json::Kind kind) override;
    };

    PushEnvelope envelope_;
    std::string_view text_;
    InPlace in_place_;
    PushRecords records_;
    std::int64_t (*now_ms_)() = nullptr;
    // What `records_` holds: the records of this kind of the data whose text starts here.
    std::optional<FeedKind> records_kind_;
    const char* records_at_ = nullptr;
};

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
