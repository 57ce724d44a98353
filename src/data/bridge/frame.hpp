// A server frame of a gateway connection read from its text: the few members the connection's
// handler acts on, and the text of its data.
#pragma once

#include "platform/json/reader.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvane::data {

namespace json = platform::json;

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
    bool read(std::string_view text);

private:
    bool read_member(json::Reader& reader, std::string_view key, std::string_view text);
    static bool read_text(json::Reader& reader, TextMember& member);
    static bool read_seq(json::Reader& reader, std::optional<std::uint64_t>& seq);
};

}  // namespace orvane::data
