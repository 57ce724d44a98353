// Pushes: the data of one channel turned into ticks, books and candle batches, published on the
// bridge's channels and caches, with the symbol's price given to the trade store.
#include "src/data/bridge/bridge.hpp"

#include "platform/log/log.hpp"
#include "platform/text/ascii.hpp"
#include "src/data/bridge/object_members.hpp"
#include "src/data/bridge/text_cut.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>

namespace orvane::data {

namespace {

std::int64_t unix_now_ms() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return std::max<std::int64_t>(0, std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

bool is_alnum(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool same_exchange(std::string_view a, std::string_view b) {
    return platform::text::equals_ignoring_ascii_case(platform::text::trim_ascii(a), platform::text::trim_ascii(b));
}

// BTC/USDT, btc-usdt and BTCUSDT compare equal: only letters and digits count, without case.
bool same_symbol(std::string_view a, std::string_view b) {
    std::size_t i = 0, j = 0;
    for (;;) {
        while (i < a.size() && !is_alnum(a[i])) ++i;
        while (j < b.size() && !is_alnum(b[j])) ++j;
        if (i == a.size() || j == b.size()) return i == a.size() && j == b.size();
        if (platform::text::ascii_upper(a[i]) != platform::text::ascii_upper(b[j])) return false;
        ++i;
        ++j;
    }
}

// A number or numeric text that is finite: prices and volumes from outside are never NaN or infinite.
std::optional<double> finite_number(const json::Value* v) {
    if (!v) return std::nullopt;
    auto n = lenient_price(*v);
    if (!n || !std::isfinite(*n)) return std::nullopt;
    return n;
}

TradeSide side_from_text(const std::optional<std::string>& side) {
    const std::string lower = side ? platform::text::ascii_lower(*side) : std::string();
    if (lower.find("buy") != std::string::npos || lower == "bid" || lower == "b") return TradeSide::Buy;
    if (lower.find("sell") != std::string::npos || lower == "ask" || lower == "s") return TradeSide::Sell;
    return TradeSide::Unknown;
}

std::string optional_text(const std::optional<std::string>& text) {
    return text ? fmt::format("Some({:?})", *text) : "None";
}

struct Market {
    const std::string& exchange;
    const std::string& symbol;
};

void push_candles(const json::Value& data, const BridgeTarget& bridge) {
    auto candles = candles_from_push_data(data);
    if (candles.empty()) {
        // A log line quotes at most 200 bytes of what came in, however large the frame.
        const std::string text = json::to_text(data);
        platform::log::warn(kBridgeLog, "gateway: kline data parse produced 0 candles from: {}", utf8_prefix(text, 200));
        return;
    }
    platform::log::debug(kBridgeLog, "gateway: kline update ({} candles) latest_ts={}", candles.size(),
                         candles.back().timestamp);
    (void)bridge.outlets.candles_tx.send(std::make_shared<const std::vector<OhlcvCandle>>(std::move(candles)));
}

void push_book(const json::Value& data, Market market, const BridgeTarget& bridge) {
    auto book = json::from_value<GatewayOrderBook>(data);
    if (!book) {
        platform::log::warn(kBridgeLog, "gateway: orderbook data parse error: {}", book.error().to_string());
        return;
    }
    auto snapshot = std::make_shared<OrderBookSnapshot>();
    snapshot->nonce = book->nonce;
    snapshot->exchange = market.exchange;
    snapshot->symbol = market.symbol;
    snapshot->timestamp = book->timestamp ? *book->timestamp : book->exchange_ts ? *book->exchange_ts : unix_now_ms();
    snapshot->bids = std::move(book->bids);
    snapshot->asks = std::move(book->asks);
    BookHandle shared = std::move(snapshot);
    bridge.outlets.last_book->store(shared);

    // The book only seeds a price that ticker and trades have not given yet. The best levels are
    // searched rather than trusted to come first, and a crossed or empty side seeds nothing: the
    // price fills limit orders.
    if (!shared->bids.empty() && !shared->asks.empty()) {
        double best_bid = -INFINITY, best_ask = INFINITY;
        for (const auto& [price, amount] : shared->bids) best_bid = std::max(best_bid, price);
        for (const auto& [price, amount] : shared->asks) best_ask = std::min(best_ask, price);
        if (std::isfinite(best_bid) && std::isfinite(best_ask) && best_bid > 0 && best_bid < best_ask) {
            auto store = bridge.trade_store.lock();
            if (!store->last_price(shared->symbol)) store->update_price(shared->symbol, (best_bid + best_ask) / 2);
        }
    }
    if (bridge.outlets.book_tx.receiver_count() > 0) (void)bridge.outlets.book_tx.send(std::move(shared));
}

std::vector<GatewayTrade> read_push_trades(const json::Value& data) {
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

void publish_trades(std::vector<GatewayTrade> trades, Market market, const BridgeTarget& bridge) {
    std::vector<TickHandle> ticks;
    ticks.reserve(trades.size());
    for (GatewayTrade& trade : trades) {
        if (!(trade.price > 0) || !(trade.amount > 0) || !std::isfinite(trade.price) || !std::isfinite(trade.amount)) {
            continue;
        }
        auto tick = std::make_shared<UnifiedTick>(UnifiedTick::make(market.exchange, market.symbol, trade.price,
                                                                    trade.amount, side_from_text(trade.side),
                                                                    scale_seconds_to_millis(trade.exchange_ts)));
        tick->trade_id = std::move(trade.id);
        ticks.push_back(std::move(tick));
    }
    if (ticks.empty()) return;
    {
        auto store = bridge.trade_store.lock();
        for (const auto& tick : ticks) store->update_price(tick->symbol, tick->price);
    }
    for (auto& tick : ticks) (void)bridge.outlets.trades_tx.send(std::move(tick));
}

void push_trades(const json::Value& data, Market market, const BridgeTarget& bridge) {
    publish_trades(read_push_trades(data), market, bridge);
}

// The keys a ticker is read from, each with its slot.
enum TickerKey : std::uint8_t {
    kLast, kClose, kC, kPrice, kP, kTimestamp, kExchangeTs, kT, kTime, kOpen, kO, kHigh, kH, kLow, kL,
    kChangePercent, kPercentage, kBigP, kChange24h, kQuoteVolumeSnake, kQuoteVolume, kQ, kVolume, kBaseVolume,
    kV, kTickerKeys
};
constexpr std::array<std::string_view, kTickerKeys> kTickerKeyNames = {
    "last", "close", "c", "price", "p", "timestamp", "exchange_ts", "t", "time", "open", "o", "high", "h",
    "low", "l", "changePercent", "percentage", "P", "change_24h", "quote_volume", "quoteVolume", "q",
    "volume", "base_volume", "v"};

std::size_t ticker_slot(std::string_view key) {
    for (std::size_t i = 0; i < kTickerKeyNames.size(); ++i) {
        if (kTickerKeyNames[i].size() == key.size() && kTickerKeyNames[i] == key) return i;
    }
    return kTickerKeys;
}

// The fields of a ticker, looked up by slot through `get` (a parsed object, or the members read
// straight from a frame's text); the first key of a list that is present decides.
template <typename Get>
void publish_ticker(const Get& get, Market market, const BridgeTarget& bridge) {
    auto first_of = [&get](std::initializer_list<TickerKey> keys) -> const json::Value* {
        for (const auto key : keys) {
            if (const json::Value* v = get(key)) return v;
        }
        return nullptr;
    };
    const auto price = finite_number(first_of({kLast, kClose, kC, kPrice, kP}));
    if (!price) return;
    std::int64_t timestamp = unix_now_ms();
    if (const json::Value* t = first_of({kTimestamp, kExchangeTs, kT, kTime})) {
        if (auto ms = lenient_open_time(*t)) timestamp = scale_seconds_to_millis(*ms);
    }
    auto tick = std::make_shared<UnifiedTick>(
        UnifiedTick::make(market.exchange, market.symbol, *price, 0, TradeSide::Unknown, timestamp));
    tick->open_24h = finite_number(first_of({kOpen, kO}));
    tick->high_24h = finite_number(first_of({kHigh, kH}));
    tick->low_24h = finite_number(first_of({kLow, kL}));
    tick->change_24h_percent = finite_number(first_of({kChangePercent, kPercentage, kBigP, kChange24h}));
    if (!tick->change_24h_percent && tick->open_24h && *tick->open_24h > 0 && *price > 0) {
        tick->change_24h_percent = (*price - *tick->open_24h) / *tick->open_24h * 100;
    }
    tick->quote_volume_24h =
        finite_number(first_of({kQuoteVolumeSnake, kQuoteVolume, kQ, kVolume, kBaseVolume, kV}));

    TickHandle shared = std::move(tick);
    bridge.outlets.last_ticker->store(shared);
    bridge.trade_store.lock()->update_price(shared->symbol, shared->price);
    (void)bridge.outlets.ticker_tx.send(std::move(shared));
}

void push_ticker(const json::Value& data, Market market, const BridgeTarget& bridge) {
    const json::Value* ticker = &data;
    if (const json::Object* object = data.as_object()) {
        const json::Value* inner = object->find("data");
        if (!inner) inner = object->find("ticker");
        if (inner && inner->is_object()) ticker = inner;
    }
    const json::Object* fields = ticker->as_object();
    if (!fields) return;
    publish_ticker([fields](TickerKey key) { return fields->find(kTickerKeyNames[key]); }, market, bridge);
}

// The members of a flat ticker object read straight from its text: only the keys a ticker is
// read from become values (a key given twice keeps its last value, as in a parsed object). One
// per thread, reused.
class FlatTicker {
public:
    // False when the text needs the general reading: no object, or one that nests its ticker
    // under "data" or "ticker".
    bool read(std::string_view text) {
        present_.fill(false);
        return read_object_members(text, [this](json::Reader& reader, std::string_view key) {
            if (key == "data" || key == "ticker") return false;
            const std::size_t slot = ticker_slot(key);
            if (slot == kTickerKeys) return reader.skip().has_value();
            auto kind = reader.peek();
            if (!kind) return false;
            if (*kind == json::Kind::number) {
                // Numbers, nearly every member, are read without building a value.
                auto n = reader.number();
                if (!n) return false;
                values_[slot] = *n;
            } else {
                auto value = reader.value();
                if (!value) return false;
                values_[slot] = std::move(*value);
            }
            present_[slot] = true;
            return true;
        });
    }

    const json::Value* operator()(TickerKey key) const { return present_[key] ? &values_[key] : nullptr; }

private:
    std::array<json::Value, kTickerKeys> values_;
    std::array<bool, kTickerKeys> present_{};
};

thread_local FlatTicker flat_ticker;

}  // namespace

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

void GatewayBridge::forward_feed_text(FeedKind kind, std::string_view data, const BridgeTarget& bridge) {
    // Ticker and trade data, the bulk of a stream, is read straight from the text into records;
    // whatever that reading does not cover goes the general way, through a parsed value.
    const Market market{bridge.config.exchange, bridge.config.symbol};
    if (kind == FeedKind::Trades) {
        if (auto trades = json::from_text<std::vector<GatewayTrade>>(data)) {
            publish_trades(std::move(*trades), market, bridge);
            return;
        }
    } else if (kind == FeedKind::Ticker) {
        if (flat_ticker.read(data)) {
            publish_ticker(flat_ticker, market, bridge);
            return;
        }
    }
    auto parsed = json::parse(data);
    if (parsed) forward_feed_data(kind, std::move(*parsed), bridge);
}

void GatewayBridge::handle_push(std::string_view text, const BridgeTarget& bridge) {
    auto push = GatewayPush::read(text);
    if (!push) {
        platform::log::warn(kBridgeLog, "gateway: JSON parse error ({}): {}", push.error().to_string(),
                            utf8_prefix(text, 200));
        return;
    }
    handle_push(*push, bridge);
}

void GatewayBridge::handle_push(const GatewayPush& push, const BridgeTarget& bridge) {
    if (push.type == "error") {
        if (push.message) platform::log::warn(kBridgeLog, "gateway: server error: {}", utf8_prefix(*push.message, 200));
        return;
    }
    if (push.type == "info") {
        if (push.message) platform::log::debug(kBridgeLog, "gateway: info message: {}", utf8_prefix(*push.message, 200));
        return;
    }
    if (!push.data || push.data->is_null()) return;

    const BridgeConfig& config = bridge.config;
    if ((push.exchange && !same_exchange(*push.exchange, config.exchange)) ||
        (push.symbol && !same_symbol(*push.symbol, config.symbol))) {
        platform::log::debug(kBridgeLog, "gateway: ignoring {} push for {}/{} (bridge is {}/{})",
                             optional_text(push.channel), push.exchange.value_or("?"), push.symbol.value_or("?"),
                             config.exchange, config.symbol);
        return;
    }
    const Market market{push.exchange ? *push.exchange : config.exchange, push.symbol ? *push.symbol : config.symbol};
    const std::string_view channel = push.channel ? std::string_view(*push.channel) : std::string_view();
    if (!push.channel) {
        platform::log::debug(kBridgeLog, "gateway: unknown channel {}", optional_text(push.channel));
    } else if (channel == "kline" || channel == "ohlcv") {
        push_candles(*push.data, bridge);
    } else if (channel == "orderbook") {
        push_book(*push.data, market, bridge);
    } else if (channel == "ticker") {
        push_ticker(*push.data, market, bridge);
    } else if (channel == "trades") {
        push_trades(*push.data, market, bridge);
    } else {
        platform::log::debug(kBridgeLog, "gateway: unknown channel {}", optional_text(push.channel));
    }
}

}  // namespace orvane::data
