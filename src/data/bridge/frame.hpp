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

struct Frame;

// Reads a frame's "data" where the frame's reader stands, knowing the members before it; false
// leaves the reader where it stood, and the data is then skipped and kept as text only.
class FrameDataReader {
public:
    virtual bool read(json::Reader& reader, const Frame& frame) = 0;

protected:
    ~FrameDataReader() = default;
};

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

    // False when the text is no JSON object. `data_reader`, when given, is offered each "data"
    // before it is skipped.
    bool read(std::string_view text, FrameDataReader* data_reader = nullptr);

private:
    bool read_member(json::Reader& reader, std::string_view key, std::string_view text, FrameDataReader* data_reader);
    static bool read_text(json::Reader& reader, TextMember& member);
    static bool read_seq(json::Reader& reader, std::optional<std::uint64_t>& seq);
};

}  // namespace orvane::data
