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

// Read straight from the text: the envelope is on the path of every stream message, and only
// its data is kept as a tree.
json::Result<GatewayPush> GatewayPush::read(std::string_view text) {
    json::Reader reader(text);
    GatewayPush push;
    ORVANE_TRY_BIND(const auto kind, reader.peek());
    if (kind != json::Kind::object) {
        ORVANE_TRY(reader.skip());
        ORVANE_TRY(reader.finish());
        return push;
    }
    // The later of a repeated key counts; the channel keys are ranked, not ordered by text.
    enum : int { channel_key = 0, topic_key = 1, stream_key = 2 };
    std::optional<std::string> channels[3];
    bool channel_present[3] = {};
    std::optional<json::Value> data;
    std::optional<json::Value> payload;
    const auto read_text = [&](std::optional<std::string>& slot) -> json::Result<void> {
        ORVANE_TRY_BIND(const auto value_kind, reader.peek());
        if (value_kind == json::Kind::string) {
            ORVANE_TRY_BIND(const auto s, reader.string());
            slot = std::string(s);
            return {};
        }
        slot.reset();
        return reader.skip();
    };
    ORVANE_TRY(reader.begin_object());
    std::string_view key;
    for (;;) {
        ORVANE_TRY_BIND(const bool more, reader.next_key(key));
        if (!more) break;
        if (key == "type") ORVANE_TRY(read_text(push.type));
        else if (key == "exchange") ORVANE_TRY(read_text(push.exchange));
        else if (key == "symbol") ORVANE_TRY(read_text(push.symbol));
        else if (key == "timeframe") ORVANE_TRY(read_text(push.timeframe));
        else if (key == "message") ORVANE_TRY(read_text(push.message));
        else if (key == "channel" || key == "topic" || key == "stream") {
            const int slot = key == "channel" ? channel_key : key == "topic" ? topic_key : stream_key;
            channel_present[slot] = true;
            ORVANE_TRY(read_text(channels[slot]));
        } else if (key == "data" || key == "payload") {
            ORVANE_TRY_BIND(auto value, reader.value());
            (key == "data" ? data : payload) = std::move(value);
        } else {
            ORVANE_TRY(reader.skip());
        }
    }
    ORVANE_TRY(reader.finish());
    for (int slot = 0; slot < 3; ++slot) {
        if (!channel_present[slot]) continue;
        push.channel = std::move(channels[slot]);
        if (push.channel == "ohlcv") push.channel = "kline";
        break;
    }
    if (data && !data->is_null()) push.data = std::move(data);
    else if (payload && !payload->is_null()) push.data = std::move(payload);
    else if (data) push.data = json::Value();
    return push;
}

}  // namespace orvane::data
