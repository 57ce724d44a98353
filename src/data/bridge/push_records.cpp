#include "src/data/bridge/push_records.hpp"

#include "platform/expected/try.hpp"
#include "src/data/bridge/object_members.hpp"
#include "src/data/market_records_json.hpp"

#include <array>
#include <cmath>

namespace orvane::data {

namespace {

// A number or numeric text that is finite: prices and volumes from outside are never NaN or infinite.
std::optional<double> finite_number(const json::Value* v) {
    if (!v) return std::nullopt;
    auto n = lenient_price(*v);
    if (!n || !std::isfinite(*n)) return std::nullopt;
    return n;
}

// The keys a ticker is read from, each with its slot.
enum TickerKey : std::uint8_t {
    kLast,
    kClose,
    kC,
    kPrice,
    kP,
    kTimestamp,
    kExchangeTs,
    kT,
    kTime,
    kOpen,
    kO,
    kHigh,
    kH,
    kLow,
    kL,
    kChangePercent,
    kPercentage,
    kBigP,
    kChange24h,
    kQuoteVolumeSnake,
    kQuoteVolume,
    kQ,
    kVolume,
    kBaseVolume,
    kV,
    kTickerKeys
};
constexpr std::array<std::string_view, kTickerKeys> kTickerKeyNames = {
    "last",        "close", "c",      "price",       "p", "timestamp",     "exchange_ts", "t", "time",       "open",
    "o",           "high",  "h",      "low",         "l", "changePercent", "percentage",  "P", "change_24h", "quote_volume",
    "quoteVolume", "q",     "volume", "base_volume", "v"};

// The slot of `key` in `kTickerKeyNames`, or `kTickerKeys`: by length first, so that nearly
// every key costs one comparison.
std::size_t ticker_slot(std::string_view key) {
    const auto is = [key](TickerKey slot) { return key == kTickerKeyNames[slot]; };
    switch (key.size()) {
        case 1:
            switch (key[0]) {
                case 'c': return kC;
                case 'p': return kP;
                case 't': return kT;
                case 'o': return kO;
                case 'h': return kH;
                case 'l': return kL;
                case 'P': return kBigP;
                case 'q': return kQ;
                case 'v': return kV;
                default: return kTickerKeys;
            }
        case 3: return is(kLow) ? kLow : kTickerKeys;
        case 4:
            for (const TickerKey slot : {kLast, kTime, kOpen, kHigh}) {
                if (is(slot)) return slot;
            }
            return kTickerKeys;
        case 5: return is(kClose) ? kClose : is(kPrice) ? kPrice : kTickerKeys;
        case 6: return is(kVolume) ? kVolume : kTickerKeys;
        case 9: return is(kTimestamp) ? kTimestamp : kTickerKeys;
        case 10: return is(kPercentage) ? kPercentage : is(kChange24h) ? kChange24h : kTickerKeys;
        case 11:
            for (const TickerKey slot : {kExchangeTs, kQuoteVolume, kBaseVolume}) {
                if (is(slot)) return slot;
            }
            return kTickerKeys;
        case 12: return is(kQuoteVolumeSnake) ? kQuoteVolumeSnake : kTickerKeys;
        case 13: return is(kChangePercent) ? kChangePercent : kTickerKeys;
        default: return kTickerKeys;
    }
}

// The tick of a ticker object whose members are looked up by slot through `get` (a parsed
// object, or the members read straight from text); the first key of a list that is present decides.
// `now_ms()` gives the time that stands in for a missing one, read only then.
template <typename Get, typename Now>
std::optional<UnifiedTick> make_ticker(const Get& get, Market market, const Now& now_ms) {
    auto first_of = [&get](std::initializer_list<TickerKey> keys) -> const json::Value* {
        for (const auto key : keys) {
            if (const json::Value* v = get(key)) return v;
        }
        return nullptr;
    };
    const auto price = finite_number(first_of({kLast, kClose, kC, kPrice, kP}));
    if (!price) return std::nullopt;
    std::optional<std::int64_t> timestamp;
    if (const json::Value* t = first_of({kTimestamp, kExchangeTs, kT, kTime})) {
        if (auto ms = lenient_open_time(*t)) timestamp = scale_seconds_to_millis(*ms);
    }
    if (!timestamp) timestamp = now_ms();
    auto tick = UnifiedTick::make(market.exchange, market.symbol, *price, 0, TradeSide::Unknown, *timestamp);
    tick.open_24h = finite_number(first_of({kOpen, kO}));
    tick.high_24h = finite_number(first_of({kHigh, kH}));
    tick.low_24h = finite_number(first_of({kLow, kL}));
    tick.change_24h_percent = finite_number(first_of({kChangePercent, kPercentage, kBigP, kChange24h}));
    if (!tick.change_24h_percent && tick.open_24h && *tick.open_24h > 0 && *price > 0) {
        tick.change_24h_percent = (*price - *tick.open_24h) / *tick.open_24h * 100;
    }
    tick.quote_volume_24h = finite_number(first_of({kQuoteVolumeSnake, kQuoteVolume, kQ, kVolume, kBaseVolume, kV}));
    return tick;
}

// The ticker members of one object, read straight from text: only the keys a ticker is read from
// become values, a key given twice keeps its last value (as in a parsed object).
struct TickerSlots {
    bool present = false;  // the object's key was given
    bool object = false;   // and holds an object
    std::array<json::Value, kTickerKeys> values;
    std::array<bool, kTickerKeys> has{};

    void clear() {
        present = object = false;
        has.fill(false);
    }
    const json::Value* operator()(TickerKey key) const { return has[key] ? &values[key] : nullptr; }

    bool read_member(json::Reader& reader, std::string_view key) {
        const std::size_t slot = ticker_slot(key);
        if (slot == kTickerKeys) return reader.skip().has_value();
        auto kind = reader.peek();
        if (!kind) return false;
        if (*kind == json::Kind::number) {
            // Numbers, nearly every member, are read without building a value.
            auto n = reader.number();
            if (!n) return false;
            values[slot] = *n;
        } else {
            auto value = reader.value();
            if (!value) return false;
            values[slot] = std::move(*value);
        }
        has[slot] = true;
        return true;
    }

    // The value of an outer "data" or "ticker" key: its members when it is an object.
    bool read_nested(json::Reader& reader) {
        clear();
        present = true;
        auto kind = reader.peek();
        if (!kind) return false;
        if (*kind != json::Kind::object) return reader.skip().has_value();
        object = true;
        if (!reader.begin_object()) return false;
        std::string_view key;
        for (;;) {
            auto more = reader.next_key(key);
            if (!more) return false;
            if (!*more) return true;
            if (!read_member(reader, key)) return false;
        }
    }
};

// A ticker push's data read straight from text: its own members and those of its "data" and
// "ticker" objects. One per thread, reused.
struct TickerText {
    TickerSlots outer, data, ticker;

    // False when the value is no JSON object.
    bool read(json::Reader& reader) {
        outer.clear();
        data.clear();
        ticker.clear();
        return read_object_members(reader, [this](json::Reader& reader, std::string_view key) {
            if (key == "data") return data.read_nested(reader);
            if (key == "ticker") return ticker.read_nested(reader);
            return outer.read_member(reader, key);
        });
    }

    // The object the ticker is read from: "data", else "ticker", when that is an object.
    const TickerSlots& fields() const {
        const TickerSlots& inner = data.present ? data : ticker;
        return inner.object ? inner : outer;
    }
};

thread_local TickerText ticker_text;

// The trade member a key names, by the record's keys and their aliases.
enum TradeField : std::uint8_t { kTradeId, kTradeTime, kTradeSide, kTradePrice, kTradeAmount, kTradeCost, kTradeOther };

TradeField trade_field(std::string_view key) {
    switch (key.size()) {
        case 1:
            switch (key[0]) {
                case 'a': return kTradeId;
                case 'T':
                case 't': return kTradeTime;
                case 'S':
                case 's': return kTradeSide;
                case 'p': return kTradePrice;
                case 'q': return kTradeAmount;
                default: return kTradeOther;
            }
        case 2:
            if (key == "id") return kTradeId;
            if (key == "px") return kTradePrice;
            if (key == "sz") return kTradeAmount;
            return kTradeOther;
        case 3: return key == "qty" ? kTradeAmount : kTradeOther;
        case 4:
            if (key == "side") return kTradeSide;
            if (key == "time") return kTradeTime;
            if (key == "size") return kTradeAmount;
            if (key == "cost") return kTradeCost;
            return kTradeOther;
        case 5: return key == "price" ? kTradePrice : kTradeOther;
        case 6: return key == "amount" ? kTradeAmount : kTradeOther;
        case 8:
            if (key == "trade_id") return kTradeId;
            if (key == "notional") return kTradeCost;
            return kTradeOther;
        case 9: return key == "timestamp" ? kTradeTime : kTradeOther;
        case 11: return key == "exchange_ts" ? kTradeTime : kTradeOther;
        default: return kTradeOther;
    }
}

// One trade object in the plain shape (each member once, of its own kind), read as the trade
// record reads it; false for anything else, the record reader then deciding.
bool plain_trade(json::Reader& reader, GatewayTrade& trade) {
    if (!reader.begin_object()) return false;
    unsigned seen = 0;
    std::string_view key;
    for (;;) {
        auto more = reader.next_key(key);
        if (!more) return false;
        if (!*more) return true;
        const TradeField field = trade_field(key);
        if (field == kTradeOther) {
            if (!reader.skip()) return false;
            continue;
        }
        if (seen & (1u << field)) return false;
        seen |= 1u << field;
        auto kind = reader.peek();
        if (!kind) return false;
        if (field == kTradeId || field == kTradeSide) {
            std::optional<std::string>& text = field == kTradeId ? trade.id : trade.side;
            if (*kind == json::Kind::null) {
                if (!reader.null()) return false;
                text.reset();
                continue;
            }
            if (*kind != json::Kind::string) return false;
            auto view = reader.string();
            if (!view) return false;
            text.emplace(*view);
            continue;
        }
        if (field == kTradeCost && *kind == json::Kind::null) {
            if (!reader.null()) return false;
            trade.cost.reset();
            continue;
        }
        if (*kind != json::Kind::number) return false;
        auto n = reader.number();
        if (!n) return false;
        switch (field) {
            case kTradeTime:
                if (n->kind == json::Number::Kind::floating) return false;
                if (n->kind == json::Number::Kind::unsigned_integer) {
                    if (n->u > static_cast<std::uint64_t>(INT64_MAX)) return false;
                    trade.exchange_ts = static_cast<std::int64_t>(n->u);
                } else {
                    trade.exchange_ts = n->i;
                }
                break;
            case kTradePrice: trade.price = n->as_double(); break;
            case kTradeAmount: trade.amount = n->as_double(); break;
            default: trade.cost = n->as_double(); break;
        }
    }
}

// A list of plain trade objects, read in one pass.
bool plain_trades(json::Reader& reader, std::vector<GatewayTrade>& out) {
    auto kind = reader.peek();
    if (!kind || *kind != json::Kind::array || !reader.begin_array()) return false;
    out.clear();
    for (;;) {
        auto more = reader.next_element();
        if (!more) return false;
        if (!*more) return true;
        if (!plain_trade(reader, out.emplace_back())) return false;
    }
}

// `read(reader)` where the reader stands; on false the reader goes back to where it stood.
template <typename Read>
bool in_place(json::Reader& reader, Read&& read) {
    const auto start = reader.state();
    if (read(reader)) return true;
    reader.restore(start);
    return false;
}

// `read(reader)` over the whole of `text`.
template <typename Read>
bool whole_text(std::string_view text, Read&& read) {
    json::Reader reader(text);
    return read(reader) && reader.finish().has_value();
}

}  // namespace

bool candles_in_place(json::Reader& reader, std::vector<OhlcvCandle>& out) {
    // A list of candle records, each read strictly, is what the value reader makes of it too.
    return in_place(reader, [&out](json::Reader& r) { return json::read_value(r, out).has_value() && !out.empty(); });
}

bool book_in_place(json::Reader& reader, GatewayOrderBook& out) {
    return in_place(reader, [&out](json::Reader& r) { return json::read_value(r, out).has_value(); });
}

bool trades_in_place(json::Reader& reader, std::vector<GatewayTrade>& out) {
    if (in_place(reader, [&out](json::Reader& r) { return plain_trades(r, out); })) return true;
    return in_place(reader, [&out](json::Reader& r) { return json::read_value(r, out).has_value(); });
}

bool ticker_in_place(json::Reader& reader, Market market, std::int64_t (*now_ms)(), std::optional<UnifiedTick>& out) {
    if (!in_place(reader, [](json::Reader& r) { return ticker_text.read(r); })) return false;
    out = make_ticker(ticker_text.fields(), market, now_ms);
    return true;
}

bool ticker_in_place(json::Reader& reader, Market market, std::int64_t now_ms, std::optional<UnifiedTick>& out) {
    if (!in_place(reader, [](json::Reader& r) { return ticker_text.read(r); })) return false;
    out = make_ticker(ticker_text.fields(), market, [now_ms] { return now_ms; });
    return true;
}

std::optional<FeedKind> feed_kind_from_channel(std::string_view channel) {
    if (channel == "kline" || channel == "ohlcv") return FeedKind::Candles;
    if (channel == "orderbook") return FeedKind::Book;
    if (channel == "ticker") return FeedKind::Ticker;
    if (channel == "trades") return FeedKind::Trades;
    return std::nullopt;
}

bool records_in_place(FeedKind kind, json::Reader& reader, Market market, std::int64_t (*now_ms)(), PushRecords& records) {
    switch (kind) {
        case FeedKind::Ticker: return ticker_in_place(reader, market, now_ms, records.tick);
        case FeedKind::Trades: return trades_in_place(reader, records.trades);
        case FeedKind::Book: return book_in_place(reader, records.book);
        case FeedKind::Candles: return candles_in_place(reader, records.candles);
    }
    return false;
}

json::Result<void> PushText::read(std::string_view text, std::int64_t (*now_ms)()) {
    now_ms_ = now_ms;
    text_ = text;
    records_kind_.reset();
    records_at_ = nullptr;
    in_place_.push = this;
    return envelope_.read(text, &in_place_);
}

json::Result<bool> PushText::InPlace::read(json::Reader& reader, const PushEnvelope& so_far, PushEnvelope::DataKey key,
                                           json::Kind kind) {
    // Only a "data" that holds something is read here: a payload, which counts only beside a
    // missing or null "data", is read from its text when it is taken.
    if (key != PushEnvelope::DataKey::data || kind == json::Kind::null) return false;
    const std::string* channel = so_far.channel();
    if (!channel) return false;
    const auto wanted = feed_kind_from_channel(*channel);
    if (!wanted) return false;
    push->records_kind_.reset();
    const char* at = push->text_.data() + reader.state().pos;
    // A tick's market is the envelope's, known only once it is read: it is stamped when taken.
    static const std::string unknown;
    if (!records_in_place(*wanted, reader, {unknown, unknown}, push->now_ms_, push->records_)) return false;
    push->records_kind_ = wanted;
    push->records_at_ = at;
    return true;
}

json::Result<void> PushText::take_records(FeedKind kind, Market market) {
    const std::string_view data = envelope_.data;
    if (records_kind_ == kind && records_at_ == data.data()) {
        if (kind == FeedKind::Ticker && records_.tick) {
            records_.tick->exchange = market.exchange;
            records_.tick->symbol = market.symbol;
        }
        return {};
    }
    records_kind_.reset();
    switch (kind) {
        case FeedKind::Ticker: records_.tick = ticker_from_push_text(data, market, now_ms_()); break;
        case FeedKind::Trades: records_.trades = trades_from_push_text(data); break;
        case FeedKind::Book: {
            ORVANE_TRY_BIND(auto book, book_from_push_text(data));
            records_.book = std::move(book);
            break;
        }
        case FeedKind::Candles: records_.candles = candles_from_push_text(data); break;
    }
    records_kind_ = kind;
    records_at_ = data.data();
    return {};
}

std::vector<OhlcvCandle> candles_from_push_data(const json::Value& data) {
    std::vector<OhlcvCandle> out;
    auto read_each = [&out](const json::Array& array) {
        for (const json::Value& element : array) {
            if (auto candle = candle_from_value(element)) out.push_back(*candle);
        }
    };
    if (const json::Object* object = data.as_object()) {
        const json::Value* list = object->find("ohlcv");
        if (!list) list = object->find("klines");
        if (list && list->is_array()) {
            read_each(*list->as_array());
            if (!out.empty()) return out;
        }
        const json::Value* one = object->find("k");
        if (!one) one = object->find("kline");
        if (one) {
            if (auto candle = candle_from_value(*one)) return {*candle};
        }
    }
    if (const json::Array* array = data.as_array()) {
        read_each(*array);
        if (!out.empty()) return out;
    }
    if (auto candle = candle_from_value(data)) return {*candle};
    return {};
}

std::vector<OhlcvCandle> candles_from_push_text(std::string_view data) {
    std::vector<OhlcvCandle> list;
    if (whole_text(data, [&list](json::Reader& r) { return candles_in_place(r, list); })) return list;
    auto parsed = json::parse(data);
    if (!parsed) return {};
    return candles_from_push_data(*parsed);
}

json::Result<GatewayOrderBook> book_from_push_data(const json::Value& data) { return json::from_value<GatewayOrderBook>(data); }

json::Result<GatewayOrderBook> book_from_push_text(std::string_view data) {
    if (GatewayOrderBook book; whole_text(data, [&book](json::Reader& r) { return book_in_place(r, book); })) return book;
    // The error, and the rare book a parsed object still reads (a key given twice), come from
    // the value reader.
    ORVANE_TRY_BIND(const json::Value parsed, json::parse(data));
    return book_from_push_data(parsed);
}

std::vector<GatewayTrade> trades_from_push_data(const json::Value& data) {
    if (auto all = read_trades(data)) return std::move(*all);
    if (const json::Object* object = data.as_object()) {
        const json::Value* list = object->find("trades");
        if (!list) list = object->find("data");
        if (list && list->is_array()) {
            std::vector<GatewayTrade> kept;
            for (const json::Value& element : *list->as_array()) {
                if (auto trade = json::from_value<GatewayTrade>(element)) kept.push_back(std::move(*trade));
            }
            return kept;
        }
    }
    if (auto one = json::from_value<GatewayTrade>(data)) return {std::move(*one)};
    return {};
}

std::vector<GatewayTrade> trades_from_push_text(std::string_view data) {
    if (std::vector<GatewayTrade> trades; whole_text(data, [&trades](json::Reader& r) { return trades_in_place(r, trades); }))
        return trades;
    auto parsed = json::parse(data);
    if (!parsed) return {};
    return trades_from_push_data(*parsed);
}

std::optional<UnifiedTick> ticker_from_push_data(const json::Value& data, Market market, std::int64_t now_ms) {
    const json::Value* ticker = &data;
    if (const json::Object* object = data.as_object()) {
        const json::Value* inner = object->find("data");
        if (!inner) inner = object->find("ticker");
        if (inner && inner->is_object()) ticker = inner;
    }
    const json::Object* fields = ticker->as_object();
    if (!fields) return std::nullopt;
    return make_ticker([fields](TickerKey key) { return fields->find(kTickerKeyNames[key]); }, market,
                       [now_ms] { return now_ms; });
}

std::optional<UnifiedTick> ticker_from_push_text(std::string_view data, Market market, std::int64_t now_ms) {
    if (std::optional<UnifiedTick> tick;
        whole_text(data, [&](json::Reader& r) { return ticker_in_place(r, market, now_ms, tick); }))
        return tick;
    auto parsed = json::parse(data);
    if (!parsed) return std::nullopt;
    return ticker_from_push_data(*parsed, market, now_ms);
}

}  // namespace orvane::data
