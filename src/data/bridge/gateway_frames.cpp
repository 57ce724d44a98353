/*
 * Writes the frames sent to the gateway and reads push messages back from their text.
 * PushEnvelope::read walks the text once, keeping texts and offering each data value to an
 * optional DataReader, and settles the channel and the choice between "data" and "payload" only at
 * the end, since keys may come in any order. GatewayPush::read runs on top of it with a reader
 * that builds value trees, then copies the result out of a per-thread envelope.
 */
#include "src/data/bridge/gateway_frames.hpp"
#include "platform/expected/try.hpp"

namespace orvane::data {

std::string gateway_hello() { return R"({"op":"hello","protocol":2,"caps":["trade_batch","seq","status","strict_side"]})"; }

std::string gateway_subscribe(std::string_view id, const StreamRequirement& requirement) {
    std::string out;
    json::Writer w(out);
    w.begin_object();
    w.key("op");
    w.string("sub");
    w.key("id");
    w.string(id);
    w.key("requirement");
    // The requirement is written through its json_schema, which adds a "kind" such as "trades" to
    // tell the alternatives apart and leaves out an absent "since".
    json::write_value(w, requirement);
    w.end_object();
    return out;
}

std::string gateway_heartbeat(std::int64_t ts) {
    std::string out;
    json::Writer w(out);
    w.begin_object();
    w.key("op");
    w.string("hb");
    w.key("ts");
    w.integer(ts);
    w.end_object();
    return out;
}

std::string gateway_resync(std::string_view id) {
    std::string out;
    json::Writer w(out);
    w.begin_object();
    w.key("op");
    w.string("resync");
    w.key("id");
    w.string(id);
    w.end_object();
    return out;
}

const std::string* PushEnvelope::channel() const {
    // Goes by rank, not by order in the text: with "topic" before "channel", "channel" still wins.
    // If "channel" is given as null, the result is null even when "topic" holds a text.
    for (int slot = 0; slot < kChannelKeys; ++slot) {
        if (channel_given_[slot]) return channels_[slot].get();
    }
    return nullptr;
}

json::Result<void> PushEnvelope::read(std::string_view text, DataReader* data_reader) {
    // The envelope is reused, so the flags of the last message must go before anything can fail or
    // return early.
    type.present = exchange.present = symbol.present = timeframe.present = message.present = false;
    for (int slot = 0; slot < kChannelKeys; ++slot) channels_[slot].present = channel_given_[slot] = false;
    data_given_ = payload_given_ = {};
    data_key = DataKey::none;
    data = {};

    json::Reader reader(text);
    ORVANE_TRY_BIND(const auto kind, reader.peek());
    if (kind != json::Kind::object) {
        ORVANE_TRY(reader.skip());
        // A lone value such as 5 is accepted with no members set, but text after it still fails
        // here.
        return reader.finish();
    }
    const auto read_text = [&reader](TextMember& member) -> json::Result<void> {
        ORVANE_TRY_BIND(const auto value_kind, reader.peek());
        if (value_kind != json::Kind::string) {
            member.present = false;
            return reader.skip();
        }
        ORVANE_TRY_BIND(const auto view, reader.string());
        member.text.assign(view.data(), view.size());
        member.present = true;
        return {};
    };
    const auto read_channel = [&](int slot) {
        // Marked even when the value turns out not to be a text, so that this key still hides
        // those of lower rank.
        channel_given_[slot] = true;
        return read_text(channels_[slot]);
    };
    ORVANE_TRY(reader.begin_object());
    std::string_view key;
    for (;;) {
        ORVANE_TRY_BIND(const bool more, reader.next_key(key));
        if (!more) break;
        // A known key reads its value and continues; any other breaks out to the skip below. Each
        // value is thus consumed exactly once, which the next call of next_key relies on.
        switch (key.size()) {
            case 4:
                if (key == "type") {
                    ORVANE_TRY(read_text(type));
                    continue;
                }
                if (key == "data") {
                    ORVANE_TRY(read_data(reader, text, DataKey::data, data_reader));
                    continue;
                }
                break;
            case 5:
                if (key == "topic") {
                    ORVANE_TRY(read_channel(1));
                    continue;
                }
                break;
            case 6:
                if (key == "symbol") {
                    ORVANE_TRY(read_text(symbol));
                    continue;
                }
                if (key == "stream") {
                    ORVANE_TRY(read_channel(2));
                    continue;
                }
                break;
            case 7:
                if (key == "channel") {
                    ORVANE_TRY(read_channel(0));
                    continue;
                }
                if (key == "message") {
                    ORVANE_TRY(read_text(message));
                    continue;
                }
                if (key == "payload") {
                    ORVANE_TRY(read_data(reader, text, DataKey::payload, data_reader));
                    continue;
                }
                break;
            case 8:
                if (key == "exchange") {
                    ORVANE_TRY(read_text(exchange));
                    continue;
                }
                break;
            case 9:
                if (key == "timeframe") {
                    ORVANE_TRY(read_text(timeframe));
                    continue;
                }
                break;
        }
        ORVANE_TRY(reader.skip());
    }
    ORVANE_TRY(reader.finish());

    // Only the first given channel is renamed, since channel() looks at no other. A DataReader
    // running earlier still sees "ohlcv".
    for (int slot = 0; slot < kChannelKeys; ++slot) {
        if (!channel_given_[slot]) continue;
        if (channels_[slot].present && channels_[slot].text == "ohlcv") channels_[slot].text = "kline";
        break;
    }
    // A null "data" gives way to a non-null "payload" and is chosen itself otherwise. A null
    // "payload" with no "data" chooses nothing, so data_key stays none.
    const Given* chosen = data_given_.present && !data_given_.null         ? &data_given_
                          : payload_given_.present && !payload_given_.null ? &payload_given_
                          : data_given_.present                            ? &data_given_
                                                                           : nullptr;
    if (chosen) {
        data_key = chosen == &payload_given_ ? DataKey::payload : DataKey::data;
        data = chosen->text;
    }
    return {};
}

json::Result<void> PushEnvelope::read_data(json::Reader& reader, std::string_view text, DataKey key, DataReader* data_reader) {
    Given& given = key == DataKey::data ? data_given_ : payload_given_;
    // Taken before the value is consumed, as both the data reader and the null flag below need it.
    ORVANE_TRY_BIND(const auto kind, reader.peek());
    const std::size_t from = reader.state().pos;  // where the value starts
    bool read = false;
    if (data_reader) {
        ORVANE_TRY_BIND(const bool taken, data_reader->read(reader, *this, key, kind));
        read = taken;
    }
    if (!read) ORVANE_TRY(reader.skip());
    // Overwrites what an earlier value of the same key left, so the last one counts in the choice.
    given.present = true;
    given.null = kind == json::Kind::null;
    given.text = text.substr(from, reader.state().pos - from);
    return {};
}

// Parses both "data" and "payload" into trees as they come, because which one counts is known only
// once the envelope is complete; the other is dropped.
json::Result<GatewayPush> GatewayPush::read(std::string_view text) {
    // The values of "data" and "payload", as the envelope's rules choose between them.
    struct Values final : PushEnvelope::DataReader {
        std::optional<json::Value> data, payload;
        json::Result<bool> read(json::Reader& reader, const PushEnvelope&, PushEnvelope::DataKey key, json::Kind) override {
            ORVANE_TRY_BIND(auto value, reader.value());
            (key == PushEnvelope::DataKey::data ? data : payload) = std::move(value);
            // The value has been consumed, so the envelope must not skip it again.
            return true;
        }
    } values;
    // Kept per thread for its buffers. For that reason the texts are copied out below and not
    // moved, while the values, local to this call, are moved.
    thread_local PushEnvelope envelope;
    ORVANE_TRY(envelope.read(text, &values));
    const auto text_of = [](const TextMember& member) {
        return member.present ? std::optional<std::string>(member.text) : std::nullopt;
    };
    GatewayPush push;
    push.type = text_of(envelope.type);
    if (const std::string* channel = envelope.channel()) push.channel = *channel;
    push.exchange = text_of(envelope.exchange);
    push.symbol = text_of(envelope.symbol);
    push.timeframe = text_of(envelope.timeframe);
    push.message = text_of(envelope.message);
    switch (envelope.data_key) {
        case PushEnvelope::DataKey::none: break;
        case PushEnvelope::DataKey::data: push.data = std::move(values.data); break;
        case PushEnvelope::DataKey::payload: push.data = std::move(values.payload); break;
    }
    return push;
}

}  // namespace orvane::data
