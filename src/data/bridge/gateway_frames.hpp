// The frames the terminal sends on a market-data WebSocket, and the push envelope that carries
// one market-data message to the bridge's dispatcher.
#pragma once

#include "platform/json/json.hpp"
#include "src/data/bridge/frame.hpp"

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

// The envelope of one push message read from its text in one pass, by the rules of
// `GatewayPush::read` (which reads through it), with its data kept as text: the text is checked
// as strictly as a full parse, a key given twice counts with its later value, and any other key
// is skipped. One per thread, reused: its texts keep their room.
struct PushEnvelope {
    enum class DataKey : std::uint8_t { none, data, payload };

    TextMember type, exchange, symbol, timeframe, message;
    // The data: the value of "data" when it is not null, else that of "payload" when it is not
    // null, else the null of "data"; `data_key` says which (none when neither key is given), and
    // `data` is that value's text.
    DataKey data_key = DataKey::none;
    std::string_view data;
    // Whether there is data: a value of "data" or "payload" that is not null.
    bool has_data() const { return data_key != DataKey::none && !(data_key == DataKey::data ? data_given_ : payload_given_).null; }

    // The channel: the first given of "channel", "topic" and "stream", when it holds a text (a
    // later key is not consulted); once read, "ohlcv" reads as "kline". While the text is read,
    // the channel as far as the members before.
    const std::string* channel() const;

    // Offered each "data" and "payload" value (of kind `kind`) where the reader stands: true
    // when it has read the value, false to have it skipped (the reader where it stood), or the
    // error that ends the reading.
    class DataReader {
    public:
        virtual json::Result<bool> read(json::Reader& reader, const PushEnvelope& so_far, DataKey key, json::Kind kind) = 0;

    protected:
        ~DataReader() = default;
    };

    // Fails with the reader's error when the text is no JSON, or more than one value; a value
    // that is no object reads as an envelope with every member absent.
    json::Result<void> read(std::string_view text, DataReader* data_reader = nullptr);

private:
    json::Result<void> read_data(json::Reader& reader, std::string_view text, DataKey key, DataReader* data_reader);

    static constexpr int kChannelKeys = 3;  // "channel", "topic", "stream", in their rank
    TextMember channels_[kChannelKeys];
    bool channel_given_[kChannelKeys] = {};
    // The last "data" and "payload" values given, each its text and whether it is null.
    struct Given {
        bool present = false;
        bool null = false;
        std::string_view text;
    } data_given_, payload_given_;
};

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
