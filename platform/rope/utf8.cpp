#include "platform/rope/utf8.hpp"

namespace platform::rope::utf8 {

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
