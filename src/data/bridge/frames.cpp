// Server frames of a gateway connection: acknowledgements, snapshots and deltas with their
// sequence numbers, status and error reports.
#include "src/data/bridge/bridge.hpp"

#include "platform/log/log.hpp"
#include "src/data/bridge/object_members.hpp"
#include "src/data/bridge/text_cut.hpp"

#include <limits>

namespace orvane::data {

namespace {

// A member read as text: none unless its (last) value is a string.
struct TextMember {
    bool present = false;
    std::string text;  // keeps its room from frame to frame
    const std::string* get() const { return present ? &text : nullptr; }
};

// The members of a server frame that the handler reads, taken in one pass over the text: the
// frame is checked as strictly as a full parse (any fault anywhere refuses it), but only these
// members are kept, and "data" is kept as its text until a feed is known to want it. A key given
// twice counts with its last value, as in a parsed object. One per thread, reused: its texts keep
// their room, so a frame costs no allocation here.
struct Frame {
    TextMember op, feed, id, message, code;
    // Only a non-negative integer counts; a text, a float or a negative number is absent.
    std::optional<std::uint64_t> seq, first_seq, last_seq;
    bool stale = false;     // true only when given as `true`
    std::string_view data;  // the text of "data"; empty when absent

    // False when the text is no JSON object.
    bool read(std::string_view text) {
        op.present = feed.present = id.present = message.present = code.present = false;
        seq = first_seq = last_seq = std::nullopt;
        stale = false;
        data = {};
        return read_object_members(text, [&](json::Reader& reader, std::string_view key) { return read_member(reader, key, text); });
    }

private:
    bool read_member(json::Reader& reader, std::string_view key, std::string_view text) {
        switch (key.size()) {
            case 2:
                if (key == "op") return read_text(reader, op);
                if (key == "id") return read_text(reader, id);
                break;
            case 3:
                if (key == "seq") return read_seq(reader, seq);
                break;
            case 4:
                if (key == "feed") return read_text(reader, feed);
                if (key == "code") return read_text(reader, code);
                if (key == "data") {
                    const std::size_t from = reader.state().pos;
                    if (!reader.skip()) return false;
                    data = text.substr(from, reader.state().pos - from);
                    return true;
                }
                break;
            case 5:
                if (key == "stale") {
                    auto kind = reader.peek();
                    if (!kind) return false;
                    if (*kind != json::Kind::boolean) {
                        stale = false;
                        return reader.skip().has_value();
                    }
                    auto flag = reader.boolean();
                    if (!flag) return false;
                    stale = *flag;
                    return true;
                }
                break;
            case 7:
                if (key == "message") return read_text(reader, message);
                break;
            case 8:
                if (key == "last_seq") return read_seq(reader, last_seq);
                break;
            case 9:
                if (key == "first_seq") return read_seq(reader, first_seq);
                break;
        }
        return reader.skip().has_value();
    }

    static bool read_text(json::Reader& reader, TextMember& member) {
        auto kind = reader.peek();
        if (!kind) return false;
        if (*kind != json::Kind::string) {
            member.present = false;
            return reader.skip().has_value();
        }
        auto view = reader.string();
        if (!view) return false;
        member.text.assign(view->data(), view->size());
        member.present = true;
        return true;
    }

    static bool read_seq(json::Reader& reader, std::optional<std::uint64_t>& seq) {
        auto kind = reader.peek();
        if (!kind) return false;
        if (*kind != json::Kind::number) {
            seq = std::nullopt;
            return reader.skip().has_value();
        }
        auto n = reader.number();
        if (!n) return false;
        if (n->kind == json::Number::Kind::unsigned_integer) seq = n->u;
        else seq = std::nullopt;
        return true;
    }
};

thread_local Frame frame_scratch;

std::string optional_text(const std::string* text) { return text ? fmt::format("Some({:?})", *text) : "None"; }

// The frame's data handed on to the push handler of its feed; a frame without data hands on nothing.
void forward_data(FeedKind kind, const Frame& frame, const BridgeTarget& bridge) {
    if (!frame.data.empty()) GatewayBridge::forward_feed_text(kind, frame.data, bridge);
}

void handle_snapshot(const Frame& frame, const std::string& feed, const BridgeTarget& bridge, FeedTables& tables) {
    const std::string* id = frame.id.get();
    auto known = tables.feed_kinds.find(feed);
    if (known == tables.feed_kinds.end()) {
        std::optional<FeedKind> hint = id ? feed_kind_from_sub_id(*id) : std::nullopt;
        if (auto kind = feed_kind_from_id(hint, feed)) {
            known = tables.feed_kinds.insert_or_assign(feed, *kind).first;
            tables.feed_subscriptions.insert_or_assign(feed, id ? *id : std::string(channel_name(*kind)));
        }
    }
    if (frame.seq) tables.feed_last_seq.insert_or_assign(feed, *frame.seq);
    if (known == tables.feed_kinds.end()) return;
    forward_data(known->second, frame, bridge);
}

std::optional<std::string> handle_delta(const Frame& frame, const std::string& feed, const BridgeTarget& bridge,
                                        FeedTables& tables) {
    std::optional<FeedKind> kind;
    if (auto known = tables.feed_kinds.find(feed); known != tables.feed_kinds.end()) {
        kind = known->second;
    } else {
        kind = feed_kind_from_id(std::nullopt, feed);
        if (!kind) {
            platform::log::debug(kBridgeLog, "gateway: delta for unknown feed {}", feed);
            return std::nullopt;
        }
        tables.feed_kinds.emplace(feed, *kind);
    }

    const auto seq = frame.seq;
    const auto first_seq = frame.first_seq;
    const auto last_seq = frame.last_seq;
    const auto expected = first_seq ? first_seq : seq;
    auto last = tables.feed_last_seq.find(feed);
    if (expected && last != tables.feed_last_seq.end()) {
        const std::uint64_t applied = last->second;
        const std::uint64_t next = applied == std::numeric_limits<std::uint64_t>::max() ? applied : applied + 1;
        if (*expected > next) {
            platform::log::warn(kBridgeLog, "gateway: sequence gap on {} ({} -> {}); resyncing", feed, applied, *expected);
            if (auto sub = tables.feed_subscriptions.find(feed); sub != tables.feed_subscriptions.end()) return sub->second;
            return std::string(channel_name(*kind));
        }
    }
    if (last_seq || seq) {
        const std::uint64_t now = last_seq ? *last_seq : *seq;
        if (last != tables.feed_last_seq.end()) {
            // A replayed delta would set prices back and fill paper orders at a stale price.
            if (now <= last->second) {
                platform::log::debug(kBridgeLog, "gateway: ignoring replayed delta on {} ({} after {})", feed, now,
                                     last->second);
                return std::nullopt;
            }
            last->second = now;
        } else {
            tables.feed_last_seq.emplace(feed, now);
        }
    }
    forward_data(*kind, frame, bridge);
    return std::nullopt;
}

}  // namespace

std::string_view channel_name(FeedKind kind) {
    switch (kind) {
        case FeedKind::Ticker: return "ticker";
        case FeedKind::Trades: return "trades";
        case FeedKind::Book: return "orderbook";
        case FeedKind::Candles: return "kline";
    }
    return "ticker";
}

std::optional<FeedKind> feed_kind_from_sub_id(std::string_view id) {
    if (id == "ticker") return FeedKind::Ticker;
    if (id == "tape" || id == "trades") return FeedKind::Trades;
    if (id == "book" || id == "orderbook") return FeedKind::Book;
    if (id == "kline" || id == "ohlcv" || id == "chart") return FeedKind::Candles;
    return std::nullopt;
}

std::optional<FeedKind> feed_kind_from_id(std::optional<FeedKind> hint, std::string_view feed) {
    if (hint) return hint;
    if (feed.starts_with("ticker:")) return FeedKind::Ticker;
    if (feed.starts_with("trades:")) return FeedKind::Trades;
    if (feed.starts_with("book:")) return FeedKind::Book;
    if (feed.starts_with("ohlcv:") || feed.starts_with("candles:")) return FeedKind::Candles;
    return std::nullopt;
}

std::optional<std::string> GatewayBridge::handle_frame(std::string_view text, const BridgeTarget& bridge,
                                                       FeedTables& tables) {
    Frame& frame = frame_scratch;
    if (!frame.read(text)) {
        platform::log::warn(kBridgeLog, "gateway: could not parse frame: {}", utf8_prefix(text, 200));
        return std::nullopt;
    }
    const std::string* op = frame.op.get();
    const std::string* feed = frame.feed.get();
    if (!op) {
        platform::log::debug(kBridgeLog, "gateway: ignoring frame op {}", optional_text(op));
        return std::nullopt;
    }
    if (*op == "delta") return feed ? handle_delta(frame, *feed, bridge, tables) : std::nullopt;
    if (*op == "snapshot") {
        if (feed) handle_snapshot(frame, *feed, bridge, tables);
    } else if (*op == "ack") {
        const std::string* id = frame.id.get();
        if (!id || !feed) return std::nullopt;
        if (auto kind = feed_kind_from_sub_id(*id)) {
            tables.feed_kinds.insert_or_assign(*feed, *kind);
            tables.feed_subscriptions.insert_or_assign(*feed, *id);
        }
    } else if (*op == "pong" || *op == "hello") {
    } else if (*op == "status") {
        if (frame.stale) {
            const std::string* message = frame.message.get();
            platform::log::warn(kBridgeLog, "gateway: feed {} is stale{}", feed ? *feed : std::string("?"),
                                message ? fmt::format(": {}", utf8_prefix(*message, 200)) : std::string());
        }
    } else if (*op == "error") {
        const std::string* code = frame.code.get();
        const std::string* message = frame.message.get();
        platform::log::warn(kBridgeLog, "gateway: server error{}: {}", code ? " (" + *code + ")" : std::string(),
                            message ? utf8_prefix(*message, 200) : std::string_view("gateway error"));
    } else {
        platform::log::debug(kBridgeLog, "gateway: ignoring frame op {}", optional_text(op));
    }
    return std::nullopt;
}

void GatewayBridge::forward_feed_data(FeedKind kind, json::Value data, const BridgeTarget& bridge) {
    GatewayPush push;
    push.type = "data";
    push.channel = std::string(channel_name(kind));
    push.exchange = bridge.config.exchange;
    push.symbol = bridge.config.symbol;
    if (kind == FeedKind::Candles) push.timeframe = bridge.config.timeframe;
    push.data = std::move(data);
    handle_push(push, bridge);
}

}  // namespace orvane::data
