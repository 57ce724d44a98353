// Server frames of a gateway connection: acknowledgements, snapshots and deltas with their
// sequence numbers, status and error reports.
#include "src/data/bridge/bridge.hpp"

#include "platform/log/log.hpp"
#include "src/data/bridge/frame.hpp"
#include "src/data/bridge/text_cut.hpp"

#include <limits>

namespace orvane::data {

namespace {

// The feed kind a frame's data is for, as far as the members before it tell (the handler
// decides once the whole frame is read).
std::optional<FeedKind> expected_kind(const Frame& frame, const FeedTables& tables) {
    const std::string* op = frame.op.get();
    const std::string* feed = frame.feed.get();
    // Works only with what came before "data": if "op" or "feed" follows it, no kind is expected
    // and the data goes on as text.
    if (!op || !feed || (*op != "delta" && *op != "snapshot")) return std::nullopt;
    if (auto known = tables.feed_kinds.find(*feed); known != tables.feed_kinds.end()) return known->second;
    const std::string* id = frame.id.get();
    // The id serves as a hint for snapshots only, matching handle_snapshot and handle_delta; a
    // delta's kind comes from the table or the feed's prefix.
    return feed_kind_from_id(*op == "snapshot" && id ? feed_kind_from_sub_id(*id) : std::nullopt, *feed);
}

// The data of the frame being read, taken straight into its feed's records while the frame is
// read (one pass over its text, no tree); used when the handler hands the data on to that same
// kind, else the data goes on as text.
struct DataInPlace final : FrameDataReader {
    // Both pointers are set by handle_frame before each read and refer to its arguments, so they
    // must not be used once it has returned.
    const BridgeTarget* bridge = nullptr;
    const FeedTables* tables = nullptr;
    std::optional<FeedKind> kind;  // of the records read for the frame's (last) data
    // Count only while `kind` is set; they are not cleared between frames.
    PushRecords records;

    bool read(json::Reader& reader, const Frame& frame) override {
        kind = expected_kind(frame, *tables);
        if (kind && GatewayBridge::read_feed_data(*kind, reader, records, *bridge)) return true;
        // With no kind set, forward_data falls back to the text. This also drops the claim of an
        // earlier "data" in the same frame.
        kind.reset();
        return false;
    }
};

// One of each per thread, so frames on different threads need no lock. A nested handle_frame on
// the same thread would overwrite the frame still being handled.
thread_local Frame frame_scratch;
thread_local DataInPlace data_scratch;

// The frame's data handed on to the push handler of its feed; a frame without data hands on nothing.
void forward_data(FeedKind kind, const Frame& frame, const BridgeTarget& bridge) {
    if (frame.data.empty()) return;
    // An empty kind equals no feed kind, so records are used only when they were read for exactly
    // the kind the handler settled on.
    if (data_scratch.kind == kind) GatewayBridge::forward_feed_records(kind, data_scratch.records, bridge);
    else GatewayBridge::forward_feed_text(kind, frame.data, bridge);
}

// Learns the feed's kind if no ack has told it, takes the snapshot's sequence number as the new
// base and hands the data on. A feed whose kind stays unknown has its number kept but its data
// dropped.
void handle_snapshot(const Frame& frame, const std::string& feed, const BridgeTarget& bridge, FeedTables& tables) {
    const std::string* id = frame.id.get();
    auto known = tables.feed_kinds.find(feed);
    if (known == tables.feed_kinds.end()) {
        std::optional<FeedKind> hint = id ? feed_kind_from_sub_id(*id) : std::nullopt;
        if (auto kind = feed_kind_from_id(hint, feed)) {
            known = tables.feed_kinds.insert_or_assign(feed, *kind).first;
            // Without an id the channel name stands in: a first snapshot of a "book:" feed stores
            // "orderbook" as its subscription.
            tables.feed_subscriptions.insert_or_assign(feed, id ? *id : std::string(channel_name(*kind)));
        }
    }
    // Set without comparing, even to a lower number, which is how a feed recovers from a gap: with
    // 10 applied, a delta at 15 is refused, a snapshot at 20 replaces the 10, and a delta at 21
    // then fits.
    if (frame.seq) tables.feed_last_seq.insert_or_assign(feed, *frame.seq);
    if (known == tables.feed_kinds.end()) return;
    forward_data(known->second, frame, bridge);
}

// Returns the subscription id to resync when deltas were lost, else nothing. The data is handed on
// only after the gap and replay checks have passed.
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
        // Only the kind is remembered, not a subscription, so a later gap on such a feed answers
        // with the channel name.
        tables.feed_kinds.emplace(feed, *kind);
    }

    const auto seq = frame.seq;
    const auto first_seq = frame.first_seq;
    const auto last_seq = frame.last_seq;
    // A batched delta covers first_seq to last_seq, a single one just seq. With 10 applied, a
    // batch 11 to 14 fits and leaves 14; one starting at 12 is past the expected 11 and counts as
    // a gap. A batch 9 to 12 overlaps but still brings something new, so it is taken.
    const auto expected = first_seq ? first_seq : seq;
    auto last = tables.feed_last_seq.find(feed);
    if (expected && last != tables.feed_last_seq.end()) {
        const std::uint64_t applied = last->second;
        // At the largest value the sum would wrap to 0 and make any later number above 0 look like
        // a gap.
        const std::uint64_t next = applied == std::numeric_limits<std::uint64_t>::max() ? applied : applied + 1;
        if (*expected > next) {
            platform::log::warn(kBridgeLog, "gateway: sequence gap on {} ({} -> {}); resyncing", feed, applied, *expected);
            // The applied number stays as it was, so further deltas beyond the gap are refused
            // too, until a snapshot sets a new base.
            if (auto sub = tables.feed_subscriptions.find(feed); sub != tables.feed_subscriptions.end()) return sub->second;
            return std::string(channel_name(*kind));
        }
    }
    if (last_seq || seq) {
        const std::uint64_t now = last_seq ? *last_seq : *seq;
        if (last != tables.feed_last_seq.end()) {
            // A replayed delta would set prices back and fill paper orders at a stale price.
            if (now <= last->second) {
                platform::log::debug(kBridgeLog, "gateway: ignoring replayed delta on {} ({} after {})", feed, now, last->second);
                return std::nullopt;
            }
            last->second = now;
        } else {
            // The first numbered delta of a feed without a snapshot becomes its base. A delta with
            // no number at all passes unchecked.
            tables.feed_last_seq.emplace(feed, now);
        }
    }
    forward_data(*kind, frame, bridge);
    return std::nullopt;
}

}  // namespace

// Each name given here is also understood by feed_kind_from_sub_id as the same kind, so it can
// stand in for a subscription id.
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

// The hint wins over the prefix: a hint of Book on a "trades:" feed gives Book. Without one, the
// prefix must match with its colon and in lower case.
std::optional<FeedKind> feed_kind_from_id(std::optional<FeedKind> hint, std::string_view feed) {
    if (hint) return hint;
    if (feed.starts_with("ticker:")) return FeedKind::Ticker;
    if (feed.starts_with("trades:")) return FeedKind::Trades;
    if (feed.starts_with("book:")) return FeedKind::Book;
    if (feed.starts_with("ohlcv:") || feed.starts_with("candles:")) return FeedKind::Candles;
    return std::nullopt;
}

// Reads one frame, acts on its op and returns the id to resync, which only a delta can give. A
// frame that can't be parsed is logged and changes no table, though its data may already have been
// read into the scratch records.
std::optional<std::string> GatewayBridge::handle_frame(std::string_view text, const BridgeTarget& bridge, FeedTables& tables) {
    Frame& frame = frame_scratch;
    // Set before the read, since frame.read calls back into data_scratch when it meets "data".
    data_scratch.bridge = &bridge;
    data_scratch.tables = &tables;
    data_scratch.kind.reset();
    if (!frame.read(text, &data_scratch)) {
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
        // An ack overrides what was guessed from the feed's prefix; an id of no known kind leaves
        // the tables alone.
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
    // Only candles have a timeframe; for the other kinds it stays absent.
    if (kind == FeedKind::Candles) push.timeframe = bridge.config.timeframe;
    push.data = std::move(data);
    handle_push(push, bridge);
}

}  // namespace orvane::data
