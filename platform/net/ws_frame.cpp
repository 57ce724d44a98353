/*
 * Turns raw socket bytes into events and outgoing payloads into masked frames.
 * `FrameReader::next()` parses a header from the front of the buffer, has it judged against the
 * fragment state, waits for the whole payload and then hands it to `take_data` or `take_close`.
 * Those copy what they need before the frame is consumed from the buffer. A fragmented message
 * gathers in `message_` across calls, while control frames between its parts leave it alone. A
 * close or a fault sets `ended_`, after which `next()` reads nothing more.
 */
#include "platform/net/ws_frame.hpp"

#include "platform/crypto/crypto.hpp"
#include "platform/text/unicode.hpp"

#include <fmt/format.h>
#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <utility>

namespace platform::net::ws_frame {

namespace {

// Going through an unsigned byte matters: a plain `char` of 0x80 or more may be negative, and
// would then set every higher bit when widened and combined with `|`.
std::uint8_t byte_at(std::string_view bytes, std::size_t at) { return static_cast<std::uint8_t>(bytes[at]); }

}  // namespace

std::optional<Header> read_header(std::string_view bytes) {
    if (bytes.size() < 2) return std::nullopt;
    const std::uint8_t first = byte_at(bytes, 0);
    const std::uint8_t second = byte_at(bytes, 1);
    Header header;
    header.fin = (first & 0x80) != 0;
    header.reserved_bits = (first & 0x70) != 0;
    header.opcode = first & 0x0F;
    header.masked = (second & 0x80) != 0;
    const std::uint8_t short_size = second & 0x7F;
    // A 7-bit size of 126 or 127 is a marker that 2 or 8 size bytes follow. The bytes 81 7E 01 00
    // thus give a 4-byte header and a payload of 256.
    std::size_t size_bytes = short_size == 126 ? 2 : short_size == 127 ? 8 : 0;
    header.header_size = 2 + size_bytes + (header.masked ? 4 : 0);
    // The full header length is known only now, so this second check guards the reads of the
    // extended size below.
    if (bytes.size() < header.header_size) return std::nullopt;
    if (size_bytes == 0) {
        header.payload_size = short_size;
    } else {
        for (std::size_t i = 0; i < size_bytes; ++i) header.payload_size = (header.payload_size << 8) | byte_at(bytes, 2 + i);
        // The 2-byte form must hold at least 126 and the 8-byte form at least 65536; 7E 00 05, a
        // size of 5, clears the flag.
        header.shortest_size = header.payload_size >= (size_bytes == 2 ? 126u : 0x10000u);
    }
    return header;
}

std::optional<std::string_view> header_fault(const Header& header, bool in_message) {
    if (header.reserved_bits) return "reserved bits set without an extension";
    if (header.masked) return "masked frame from the server";
    if (header.payload_size >> 63) return "frame size out of range";
    if (!header.shortest_size) return "frame size not in its shortest form";
    const auto opcode = header.opcode;
    // The control bit also covers 0xB to 0xF, so those are refused here, while 0x3 to 0x7 fall to
    // the data check further down.
    if (is_control(header)) {
        if (opcode != 0x8 && opcode != 0x9 && opcode != 0xA) return "reserved opcode";
        if (!header.fin) return "fragmented control frame";
        if (header.payload_size > 125) return "control frame too big";
        return std::nullopt;
    }
    if (opcode != 0x0 && opcode != 0x1 && opcode != 0x2) return "reserved opcode";
    // Control frames have returned by now, so they may come between fragments. For data, a
    // continuation needs an open message and a text or binary frame needs none open.
    if (opcode == 0x0 && !in_message) return "continuation frame without a message";
    if (opcode != 0x0 && in_message) return "new message before the last one ended";
    return std::nullopt;
}

// Nothing already in `out` is changed, so frames can be queued one after another in it. `payload`
// must not point into `out`, whose storage may move as it grows.
void append_frame(std::string& out, Opcode opcode, std::string_view payload, std::uint32_t mask) {
    out.push_back(static_cast<char>(0x80 | static_cast<std::uint8_t>(opcode)));
    const std::uint64_t size = payload.size();
    if (size < 126) {
        out.push_back(static_cast<char>(0x80 | size));
    } else if (size <= 0xFFFF) {
        // Sizes go out with the high byte first: 300 is written as FE 01 2C, the mask bit being
        // set in the first of these.
        out.push_back(static_cast<char>(0x80 | 126));
        out.push_back(static_cast<char>(size >> 8));
        out.push_back(static_cast<char>(size & 0xFF));
    } else {
        out.push_back(static_cast<char>(0x80 | 127));
        for (int shift = 56; shift >= 0; shift -= 8) out.push_back(static_cast<char>((size >> shift) & 0xFF));
    }
    const std::array<char, 4> key{static_cast<char>(mask >> 24), static_cast<char>(mask >> 16), static_cast<char>(mask >> 8),
                                  static_cast<char>(mask)};
    out.append(key.data(), key.size());
    const std::size_t start = out.size();
    out.append(payload);
    // The key index counts from the payload's first byte, not from the start of `out`, so earlier
    // frames in `out` do not shift the mask.
    for (std::size_t i = 0; i < payload.size(); ++i) out[start + i] = static_cast<char>(out[start + i] ^ key[i % 4]);
}

bool valid_close_code(std::uint16_t code) {
    // The gaps are deliberate: 1004 to 1006, 1015 to 2999 and everything outside 1000 to 4999 are
    // refused.
    return (code >= 1000 && code <= 1003) || (code >= 1007 && code <= 1014) || (code >= 3000 && code <= 4999);
}

std::string accept_key(std::string_view key) {
    static constexpr std::string_view kGuid = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
    // The key is joined as the text it was sent as, without decoding its base64 first.
    std::string joined(key);
    joined += kGuid;
    std::array<std::uint8_t, 20> digest{};
    unsigned int length = 0;
    EVP_Digest(joined.data(), joined.size(), digest.data(), &length, EVP_sha1(), nullptr);
    return crypto::base64_encode(std::span<const std::uint8_t>(digest.data(), length));
}

Event FrameReader::next() {
    while (!ended_) {
        const auto bytes = buffer_.cdata();
        const std::string_view buffered(static_cast<const char*>(bytes.data()), bytes.size());
        const auto header = read_header(buffered);
        if (!header) break;
        // Judged before waiting for the payload, so a bad header ends the stream at once.
        if (auto fault = header_fault(*header, in_message_)) return fail(std::string(*fault), kCloseProtocolError);
        // Checked before the payload is buffered: a header alone cannot make us hold more than
        // the limit.
        if (!is_control(*header) && header->payload_size > max_message_size_ - std::min(max_message_size_, message_.size())) {
            // The room left is the limit less what earlier fragments hold: with a limit of 16 and
            // 10 bytes gathered, a fragment of 7 is refused. The inner minimum keeps the
            // subtraction from wrapping if the limit was lowered in the middle of a message.
            return fail("message too big", kCloseTooBig);
        }
        // The subtraction cannot wrap, because `read_header` returns a header only when all its
        // bytes are buffered. Nothing is consumed here, so the next call parses the same header
        // again.
        if (buffered.size() - header->header_size < header->payload_size) break;
        const auto payload = buffered.substr(header->header_size, static_cast<std::size_t>(header->payload_size));
        Event event;
        switch (static_cast<Opcode>(header->opcode)) {
            case Opcode::ping: event = {Event::Kind::ping, false, std::string(payload)}; break;
            // The event stays `need_more`, so the loop goes on to the next frame; an unfinished
            // fragment does the same through `take_data`.
            case Opcode::pong: break;
            case Opcode::close: event = take_close(payload); break;
            default: event = take_data(*header, payload); break;
        }
        // `payload` is a view into the buffer, so this must come after the event has copied it.
        buffer_.consume(header->header_size + payload.size());
        if (event.kind != Event::Kind::need_more) return event;
    }
    // Only part of a frame is left: a buffer that a big frame grew is given back.
    if (buffer_.capacity() > kKeptBuffer && buffer_.size() <= kKeptBuffer / 4) buffer_.shrink_to_fit();
    return {};
}

Event FrameReader::take_data(const Header& header, std::string_view payload) {
    const auto opcode = static_cast<Opcode>(header.opcode);
    // A continuation keeps the kind set by the message's first frame.
    if (opcode != Opcode::continuation) message_text_ = opcode == Opcode::text;
    Event event{Event::Kind::message, message_text_};
    if (header.fin && !in_message_) {
        event.data.assign(payload);  // the common case: a whole message in one frame, copied once
    } else {
        // Text "ab" without FIN and then a continuation "c" with FIN come out as one message
        // "abc"; the first call returns `need_more`.
        message_.append(payload);
        in_message_ = !header.fin;
        if (in_message_) return {};
        // Leaves `message_` empty for the next fragmented message, and for the size check in
        // `next()`.
        event.data = std::exchange(message_, {});
    }
    // Over the whole message: a character may be split between fragments.
    if (message_text_ && !text::is_valid_utf8(event.data)) return fail("text message is not valid UTF-8", kCloseInvalidText);
    return event;
}

Event FrameReader::take_close(std::string_view payload) {
    if (payload.size() == 1) return fail("close frame with a one-byte payload", kCloseProtocolError);
    // An empty payload is a valid close: the code stays 0 and the reason is empty.
    std::uint16_t code = 0;
    if (payload.size() >= 2) {
        // High byte first: 03 E8 is 1000.
        code = static_cast<std::uint16_t>((byte_at(payload, 0) << 8) | byte_at(payload, 1));
        if (!valid_close_code(code)) return fail(fmt::format("close code {} is not allowed", code), kCloseProtocolError);
    }
    const std::string_view reason = payload.size() >= 2 ? payload.substr(2) : std::string_view();
    if (!text::is_valid_utf8(reason)) return fail("close reason is not valid UTF-8", kCloseInvalidText);
    ended_ = true;
    return {Event::Kind::close, false, std::string(reason), code};
}

// Every broken rule ends here. The partial message is dropped, since no later frame can complete
// it once `ended_` is set.
Event FrameReader::fail(std::string message, std::uint16_t close_code) {
    ended_ = true;
    message_ = {};
    return {Event::Kind::fault, false, std::move(message), close_code};
}

}  // namespace platform::net::ws_frame
