// Pushes: the data of one channel turned into ticks, books and candle batches, published on the
// bridge's channels and caches, with the symbol's price given to the trade store.
#include "src/data/bridge/bridge.hpp"

#include "platform/log/log.hpp"
#include "platform/text/ascii.hpp"
#include "platform/time/time.hpp"
#include "src/data/bridge/push_records.hpp"
#include "src/data/bridge/text_cut.hpp"

#include <algorithm>
#include <cmath>
#include <span>

namespace orvane::data {

namespace {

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

// Whether `text` holds `word` (lower case) in any ASCII case.
bool contains_ignoring_case(std::string_view text, std::string_view word) {
    for (std::size_t at = 0; at + word.size() <= text.size(); ++at) {
        if (platform::text::equals_ignoring_ascii_case(text.substr(at, word.size()), word)) return true;
    }
    return false;
}

TradeSide side_from_text(const std::optional<std::string>& side) {
    using platform::text::equals_ignoring_ascii_case;
    const std::string_view text = side ? std::string_view(*side) : std::string_view();
    if (contains_ignoring_case(text, "buy") || equals_ignoring_ascii_case(text, "bid") || equals_ignoring_ascii_case(text, "b"))
        return TradeSide::Buy;
    if (contains_ignoring_case(text, "sell") || equals_ignoring_ascii_case(text, "ask") || equals_ignoring_ascii_case(text, "s"))
        return TradeSide::Sell;
    return TradeSide::Unknown;
}

// `data` renders the push's data for the warning about a list without candles.
template <typename Data>
void publish_candles(std::vector<OhlcvCandle> candles, const Data& data, const BridgeTarget& bridge) {
    if (candles.empty()) {
        // A log line quotes at most 200 bytes of what came in, however large the frame.
        const std::string text = data();
        platform::log::warn(kBridgeLog, "gateway: kline data parse produced 0 candles from: {}", utf8_prefix(text, 200));
        return;
    }
    platform::log::debug(kBridgeLog, "gateway: kline update ({} candles) latest_ts={}", candles.size(), candles.back().timestamp);
    (void)bridge.outlets.candles_tx.send(std::make_shared<const CandleList>(std::move(candles)));
}

// The levels are copied, each side in one allocation of its size: the book read keeps its room
// for the next push.
void publish_book(const GatewayOrderBook& book, Market market, const BridgeTarget& bridge) {
    auto snapshot = std::make_shared<OrderBookSnapshot>();
    snapshot->nonce = book.nonce;
    snapshot->exchange = market.exchange;
    snapshot->symbol = market.symbol;
    snapshot->timestamp = book.timestamp ? *book.timestamp : book.exchange_ts ? *book.exchange_ts : platform::time::unix_now_ms();
    snapshot->bids.assign(book.bids.begin(), book.bids.end());
    snapshot->asks.assign(book.asks.begin(), book.asks.end());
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

void warn_unreadable_book(const json::Error& error) {
    platform::log::warn(kBridgeLog, "gateway: orderbook data parse error: {}", error.to_string());
}

void publish_book(const json::Result<GatewayOrderBook>& book, Market market, const BridgeTarget& bridge) {
    if (!book) {
        warn_unreadable_book(book.error());
        return;
    }
    publish_book(*book, market, bridge);
}

// Takes the trades' ids; the list keeps its room for the next push.
void publish_trades(std::vector<GatewayTrade>& trades, Market market, const BridgeTarget& bridge) {
    // Kept from push to push, with their room.
    thread_local std::vector<TickHandle> ticks;
    thread_local std::vector<double> prices;
    ticks.clear();
    prices.clear();
    for (GatewayTrade& trade : trades) {
        if (!(trade.price > 0) || !(trade.amount > 0) || !std::isfinite(trade.price) || !std::isfinite(trade.amount)) {
            continue;
        }
        // Built where it is shared: the tick `UnifiedTick::make` gives, with the trade's id.
        auto tick = std::make_shared<UnifiedTick>();
        tick->exchange = market.exchange;
        tick->symbol = market.symbol;
        tick->price = trade.price;
        tick->amount = trade.amount;
        tick->side = side_from_text(trade.side);
        tick->timestamp_ms = scale_seconds_to_millis(trade.exchange_ts);
        tick->trade_id = std::move(trade.id);
        prices.push_back(trade.price);
        ticks.push_back(std::move(tick));
    }
    if (ticks.empty()) return;
    bridge.trade_store.lock()->update_prices(market.symbol, prices);
    // Each tick its own message, the list sent together: one wake-up of a waiting feed.
    bridge.outlets.trades_tx.send_all(std::span(ticks));
}

void publish_ticker(std::optional<UnifiedTick> tick, const BridgeTarget& bridge) {
    if (!tick) return;
    TickHandle shared = std::make_shared<const UnifiedTick>(std::move(*tick));
    bridge.outlets.last_ticker->store(shared);
    bridge.trade_store.lock()->update_price(shared->symbol, shared->price);
    (void)bridge.outlets.ticker_tx.send(std::move(shared));
}

// What a push's envelope says, as the handler reads it: the members the handler acts on, and
// whether it carries data that is not null.
struct PushHead {
    const std::string* type;
    const std::string* channel;
    const std::string* exchange;
    const std::string* symbol;
    const std::string* message;
    bool has_data;
};

const std::string* text_of(const std::optional<std::string>& text) { return text ? &*text : nullptr; }

// The kind of records a push is read into, with the logs of a push that goes no further: a
// report, a push without data, another market's, an unknown channel.
std::optional<FeedKind> route(const PushHead& push, const BridgeTarget& bridge) {
    if (push.type && *push.type == "error") {
        if (push.message) platform::log::warn(kBridgeLog, "gateway: server error: {}", utf8_prefix(*push.message, 200));
        return std::nullopt;
    }
    if (push.type && *push.type == "info") {
        if (push.message) platform::log::debug(kBridgeLog, "gateway: info message: {}", utf8_prefix(*push.message, 200));
        return std::nullopt;
    }
    if (!push.has_data) return std::nullopt;

    const BridgeConfig& config = bridge.config;
    if ((push.exchange && !same_exchange(*push.exchange, config.exchange)) ||
        (push.symbol && !same_symbol(*push.symbol, config.symbol))) {
        platform::log::debug(kBridgeLog, "gateway: ignoring {} push for {}/{} (bridge is {}/{})",
                             optional_text(push.channel), push.exchange ? *push.exchange : "?",
                             push.symbol ? *push.symbol : "?", config.exchange, config.symbol);
        return std::nullopt;
    }
    const auto kind = push.channel ? feed_kind_from_channel(*push.channel) : std::nullopt;
    if (!kind) platform::log::debug(kBridgeLog, "gateway: unknown channel {}", optional_text(push.channel));
    return kind;
}

// The exchange and symbol of a push's records: its own when it names them, else the bridge's.
Market market_of(const PushHead& push, const BridgeTarget& bridge) {
    return {push.exchange ? *push.exchange : bridge.config.exchange, push.symbol ? *push.symbol : bridge.config.symbol};
}

// Publishes the records of `kind` read from a push's data, which `data` renders for the
// warning about a list without candles.
template <typename Data>
void publish_records(FeedKind kind, PushRecords& records, Market market, const Data& data, const BridgeTarget& bridge) {
    switch (kind) {
        case FeedKind::Ticker: publish_ticker(std::move(records.tick), bridge); return;
        case FeedKind::Trades: publish_trades(records.trades, market, bridge); return;
        case FeedKind::Book: publish_book(records.book, market, bridge); return;
        case FeedKind::Candles: publish_candles(std::move(records.candles), data, bridge); return;
    }
}

// The data's text rendered as compact JSON, for a warning.
std::string compact_text(std::string_view data) { return json::to_text(json::parse(data).value_or(json::Value())); }

thread_local PushText push_scratch;

}  // namespace

void GatewayBridge::forward_feed_text(FeedKind kind, std::string_view data, const BridgeTarget& bridge) {
    // The data is read straight from its text into records: the push it stands for names this
    // bridge's own market, so it passes the market filter and goes to its channel's records.
    if (data == "null") return;  // a push without data
    const Market market{bridge.config.exchange, bridge.config.symbol};
    switch (kind) {
        case FeedKind::Ticker: publish_ticker(ticker_from_push_text(data, market, platform::time::unix_now_ms()), bridge); return;
        case FeedKind::Trades: {
            auto trades = trades_from_push_text(data);
            publish_trades(trades, market, bridge);
            return;
        }
        case FeedKind::Book: publish_book(book_from_push_text(data), market, bridge); return;
        case FeedKind::Candles:
            publish_candles(candles_from_push_text(data), [data] { return compact_text(data); }, bridge);
            return;
    }
}

bool GatewayBridge::read_feed_data(FeedKind kind, json::Reader& reader, PushRecords& records, const BridgeTarget& bridge) {
    return records_in_place(kind, reader, {bridge.config.exchange, bridge.config.symbol}, &platform::time::unix_now_ms,
                            records);
}

void GatewayBridge::forward_feed_records(FeedKind kind, PushRecords& records, const BridgeTarget& bridge) {
    // Read in place only when there are candles, so the text of the warning is never needed.
    publish_records(kind, records, {bridge.config.exchange, bridge.config.symbol}, [] { return std::string(); }, bridge);
}

void GatewayBridge::handle_push(std::string_view text, const BridgeTarget& bridge) {
    PushText& push = push_scratch;
    if (auto read = push.read(text, &platform::time::unix_now_ms); !read) {
        platform::log::warn(kBridgeLog, "gateway: JSON parse error ({}): {}", read.error().to_string(), utf8_prefix(text, 200));
        return;
    }
    const PushEnvelope& envelope = push.envelope();
    const PushHead head{envelope.type.get(),     envelope.channel(),     envelope.exchange.get(),
                        envelope.symbol.get(),   envelope.message.get(), envelope.has_data()};
    const auto kind = route(head, bridge);
    if (!kind) return;
    const Market market = market_of(head, bridge);
    if (auto taken = push.take_records(*kind, market); !taken) {
        warn_unreadable_book(taken.error());
        return;
    }
    publish_records(*kind, push.records(), market, [&envelope] { return compact_text(envelope.data); }, bridge);
}

void GatewayBridge::handle_push(const GatewayPush& push, const BridgeTarget& bridge) {
    const PushHead head{text_of(push.type),   text_of(push.channel), text_of(push.exchange),
                        text_of(push.symbol), text_of(push.message), push.data && !push.data->is_null()};
    const auto kind = route(head, bridge);
    if (!kind) return;
    const Market market = market_of(head, bridge);
    const json::Value& data = *push.data;
    switch (*kind) {
        case FeedKind::Ticker: publish_ticker(ticker_from_push_data(data, market, platform::time::unix_now_ms()), bridge); return;
        case FeedKind::Trades: {
            auto trades = trades_from_push_data(data);
            publish_trades(trades, market, bridge);
            return;
        }
        case FeedKind::Book: publish_book(book_from_push_data(data), market, bridge); return;
        case FeedKind::Candles:
            publish_candles(candles_from_push_data(data), [&data] { return json::to_text(data); }, bridge);
            return;
    }
}

}  // namespace orvane::data
