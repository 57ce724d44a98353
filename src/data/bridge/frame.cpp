/*
 * Takes a server frame's text apart in one pass and keeps the members the handler needs. read
 * clears what the last frame left and walks the object; read_member picks the target by key length
 * and then by name, and hands the value to read_text or read_seq, or skips it. Each path either
 * consumes the value whole or returns false, which ends the read.
 */
#include "src/data/bridge/frame.hpp"

#include "src/data/bridge/object_members.hpp"

namespace orvane::data {

bool Frame::read(std::string_view text, FrameDataReader* data_reader) {
    // Only the flags are cleared: the texts stay, so that their buffers can be filled again.
    op.present = feed.present = id.present = message.present = code.present = false;
    seq = first_seq = last_seq = std::nullopt;
    stale = false;
    data = {};
    return read_object_members(
        text, [&](json::Reader& reader, std::string_view key) { return read_member(reader, key, text, data_reader); });
}

bool Frame::read_member(json::Reader& reader, std::string_view key, std::string_view text, FrameDataReader* data_reader) {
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
                // When the data reader declines, skip moves past the value instead, so the
                // position after it marks its end in both cases. The view taken from it points
                // into `text` and lasts no longer than that.
                if (!(data_reader && data_reader->read(reader, *this)) && !reader.skip()) return false;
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

bool Frame::read_text(json::Reader& reader, TextMember& member) {
    auto kind = reader.peek();
    if (!kind) return false;
    if (*kind != json::Kind::string) {
        // Clears an earlier string of the same key, so that the last value counts.
        member.present = false;
        return reader.skip().has_value();
    }
    auto view = reader.string();
    if (!view) return false;
    member.text.assign(view->data(), view->size());
    member.present = true;
    return true;
}

bool Frame::read_seq(json::Reader& reader, std::optional<std::uint64_t>& seq) {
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

}  // namespace orvane::data
