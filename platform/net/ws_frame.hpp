// The WebSocket wire format as the client side speaks it: frame headers read from the server,
// masked frames written to it, and the keys of the opening handshake.
//
// The client reads frames itself instead of through a general stream: a market-data socket
// brings hundreds of small frames per read, and taking every complete frame of one read in a
// single turn is what lets a connection keep up with them.
#pragma once

#include <boost/beast/core/flat_buffer.hpp>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform::net::ws_frame {

enum class Opcode : std::uint8_t {
    continuation = 0x0,
    text = 0x1,
    binary = 0x2,
    close = 0x8,
    ping = 0x9,
    pong = 0xA,
};

struct Header {
    bool fin = true;
    std::uint8_t opcode = 0;
    bool masked = false;
    bool reserved_bits = false;  // RSV1-3: we negotiate no extension, so any set bit is a fault
    std::uint64_t payload_size = 0;
    std::size_t header_size = 2;
    // The size in as few bytes as it fits: a longer form is against the rules.
    bool shortest_size = true;
};

// Close, ping and pong: at most 125 bytes each, never fragmented, and outside the message size
// limit.
inline bool is_control(const Header& header) { return (header.opcode & 0x8) != 0; }

// The header at the start of `bytes`, or none while it is not all there yet.
std::optional<Header> read_header(std::string_view bytes);

// Why a header from the server breaks the rules, or none when it does not. `in_message`: a
// fragmented message has begun and awaits its continuation frames.
std::optional<std::string_view> header_fault(const Header& header, bool in_message);

// Appends one whole frame (FIN set) with `payload` masked by `mask`, as a client must send it.
void append_frame(std::string& out, Opcode opcode, std::string_view payload, std::uint32_t mask);

// The close code rules for codes a peer sends: 1000-1003, 1007-1014 (the later ones registered
// for restarts, overload and gateways) and 3000-4999.
bool valid_close_code(std::uint16_t code);

// The handshake's Sec-WebSocket-Accept for a Sec-WebSocket-Key.
std::string accept_key(std::string_view key);

// Close codes this side sends when the peer breaks the rules.
inline constexpr std::uint16_t kCloseProtocolError = 1002;
inline constexpr std::uint16_t kCloseInvalidText = 1007;
inline constexpr std::uint16_t kCloseTooBig = 1009;

// One thing read from the server's bytes.
struct Event {
    enum class Kind {
        need_more,  // no whole frame is buffered: read more from the socket
        message,    // a whole text or binary message
        ping,       // to be answered with a pong carrying `data`
        close,      // the peer's close frame: `close_code` (0 when none) and the reason in `data`
        fault,      // the peer broke the rules: `data` says how, `close_code` is the code to answer
    };
    Kind kind = Kind::need_more;
    bool text = false;
    std::string data;
    std::uint16_t close_code = 0;
};

// Splits the server's byte stream into messages and control frames, checking every rule of the
// protocol on the way. Bytes go into `buffer()` (the socket reads there; the handshake leaves in
// it whatever followed its answer), and `next()` takes one frame out at a time.
//
// A frame's size is checked against the message limit from its header alone, before its payload
// is buffered. After a close or a fault it takes nothing more: bytes after them are ignored.
// Not thread-safe: one connection's strand owns it.
class FrameReader {
public:
    explicit FrameReader(std::size_t max_message_size = 16 * 1024 * 1024) : max_message_size_(max_message_size) {}

    void set_max_message_size(std::size_t size) { max_message_size_ = size; }
    boost::beast::flat_buffer& buffer() { return buffer_; }

    // The next message or control frame; `need_more` while none is whole (pongs are skipped).
    Event next();

    // A buffer grown past this by a big frame is given back once little of it is in use.
    static constexpr std::size_t kKeptBuffer = 256 * 1024;

private:
    Event take_data(const Header& header, std::string_view payload);
    Event take_close(std::string_view payload);
    Event fail(std::string message, std::uint16_t close_code);

    boost::beast::flat_buffer buffer_;
    std::string message_;  // a fragmented message so far
    bool in_message_ = false;
    bool message_text_ = false;
    bool ended_ = false;
    std::size_t max_message_size_;
};

}  // namespace platform::net::ws_frame
