/*
 * Names, builds, checks and writes files that keep a payload under a key. The layout is magic,
 * whole key, 32-bit words, payload; no lengths are stored, so a reader must pass the writer's
 * magic and word count.
 */
#include "platform/ui/gpu/kept_file.hpp"

#include <cstring>
#include <system_error>

#include "platform/crypto/crypto.hpp"
#include "platform/os/files.hpp"

namespace platform::ui {

std::filesystem::path kept_file_path(const std::filesystem::path& folder, const KeptKey& key, std::string_view extension) {
    // Half of the name's uniqueness rule lies in the header: keys that share their first 16 bytes
    // share a file, and the whole key stored there tells them apart.
    return folder / (crypto::to_hex(std::span(key).first(16)) + std::string(extension));
}

std::string kept_file_bytes(std::string_view magic, const KeptKey& key, std::span<const std::uint32_t> words,
                            std::string_view payload) {
    std::string out;
    out.reserve(magic.size() + key.size() + 4 * words.size() + payload.size());
    out.append(magic);
    out.append(reinterpret_cast<const char*>(key.data()), key.size());
    // Low byte first on any machine: 0x01020304 becomes 04 03 02 01.
    for (std::uint32_t word : words)
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((word >> (8 * i)) & 0xFF));
    out.append(payload);
    return out;
}

namespace detail {

bool read_kept_header(std::string_view bytes, std::string_view magic, const KeptKey& key, std::span<std::uint32_t> words) {
    const std::size_t header = magic.size() + key.size() + 4 * words.size();
    // The size check keeps the reads below inside `bytes`.
    if (bytes.size() < header || bytes.substr(0, magic.size()) != magic) return false;
    if (std::memcmp(bytes.data() + magic.size(), key.data(), key.size()) != 0) return false;
    std::size_t at = magic.size() + key.size();
    for (std::uint32_t& word : words) {
        word = 0;
        // Without the unsigned cast, a byte from 0x80 up could sign-extend over the higher bits.
        for (int i = 0; i < 4; ++i, ++at) word |= std::uint32_t(static_cast<unsigned char>(bytes[at])) << (8 * i);
    }
    return true;
}

}  // namespace detail

tl::expected<void, std::string> keep_file(const std::filesystem::path& file, std::string_view bytes) {
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    return os::write_file_atomically(file, bytes);
}

}  // namespace platform::ui
