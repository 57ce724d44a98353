#include "platform/rope/utf8.hpp"

#include <cstring>

namespace platform::rope::utf8 {

bool is_valid(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size()) {
        // Runs of ASCII are the common case; skip them thirty-two, then eight bytes at a time
        // (one load a word: a byte-by-byte build of the word costs several times as much).
        constexpr std::uint64_t high_bits = 0x8080808080808080ULL;
        while (at + 32 <= text.size()) {
            std::uint64_t words[4];
            std::memcpy(words, text.data() + at, sizeof words);
            if ((words[0] | words[1] | words[2] | words[3]) & high_bits) break;
            at += 32;
        }
        while (at + 8 <= text.size()) {
            std::uint64_t word;
            std::memcpy(&word, text.data() + at, sizeof word);
            if (word & high_bits) break;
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
