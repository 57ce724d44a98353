#include "platform/rope/utf8.hpp"

namespace platform::rope::utf8 {

std::size_t valid_sequence_length(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80) return 1;
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;   // overlong
        if (lead == 0xED) high = 0x9F;  // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;   // overlong
        if (lead == 0xF4) high = 0x8F;  // past U+10FFFF
    } else {
        return 0;
    }
    if (at + length > text.size()) return 0;
    if (byte(at + 1) < low || byte(at + 1) > high) return 0;
    for (std::size_t i = 2; i < length; ++i) {
        if (!is_continuation(byte(at + i))) return 0;
    }
    return length;
}

bool is_valid(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size()) {
        // Runs of ASCII are the common case; skip them eight bytes at a time.
        while (at + 8 <= text.size()) {
            std::uint64_t word = 0;
            for (std::size_t i = 0; i < 8; ++i) {
                word |= static_cast<std::uint64_t>(static_cast<unsigned char>(text[at + i])) << (8 * i);
            }
            if (word & 0x8080808080808080ULL) break;
            at += 8;
        }
        if (at >= text.size()) break;
        const std::size_t length = valid_sequence_length(text, at);
        if (length == 0) return false;
        at += length;
    }
    return true;
}

std::string sanitize(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t length = valid_sequence_length(text, at);
        if (length > 0) {
            out.append(text.substr(at, length));
            at += length;
            continue;
        }
        encode(replacement_character, out);
        // Skip the lead byte and the continuation bytes that followed it.
        ++at;
        while (at < text.size() && is_continuation(static_cast<unsigned char>(text[at]))) ++at;
    }
    return out;
}

}  // namespace platform::rope::utf8
