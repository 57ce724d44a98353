// The WebSocket wire format as the client side speaks it: frame headers read from the server,
// masked frames written to it, and the keys of the opening handshake.
//
// The client reads frames itself instead of through a general stream: a market-data socket
// brings hundreds of small frames per read, and taking every complete frame of one read in a
// single turn is what lets a connection keep up with them.
#pragma once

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

// The close code rules for codes a peer sends: 1000-1003, 1007-1011 and 3000-4999.
bool valid_close_code(std::uint16_t code);

// The handshake's Sec-WebSocket-Accept for a Sec-WebSocket-Key.
std::string accept_key(std::string_view key);

}  // namespace platform::net::ws_frame
