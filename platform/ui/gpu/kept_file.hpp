#pragma once

// Files the renderer keeps between runs (linked programs, icons' masks), each kept for a key: a
// magic naming the kind, the 32 bytes of the key, a few 32-bit words (little end first), then
// the payload. A file whose magic, key or length does not fit is not taken.
#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

namespace platform::ui {

using KeptKey = std::array<std::uint8_t, 32>;

// The file `folder` keeps for `key`: half the key in hex, then `extension` (".bin").
std::filesystem::path kept_file_path(const std::filesystem::path& folder, const KeptKey& key, std::string_view extension);

// The bytes of a kept file.
std::string kept_file_bytes(std::string_view magic, const KeptKey& key, std::span<const std::uint32_t> words,
                            std::string_view payload);

template <std::size_t Words>
struct KeptFile {
    std::array<std::uint32_t, Words> words{};
    std::string_view payload;  // within the bytes read
};

namespace detail {
bool read_kept_header(std::string_view bytes, std::string_view magic, const KeptKey& key, std::span<std::uint32_t> words);
}

// The words and payload of `bytes` when they were kept as `magic` for `key`.
template <std::size_t Words>
std::optional<KeptFile<Words>> read_kept_file(std::string_view bytes, std::string_view magic, const KeptKey& key) {
    KeptFile<Words> kept;
    if (!detail::read_kept_header(bytes, magic, key, kept.words)) return std::nullopt;
    kept.payload = bytes.substr(magic.size() + key.size() + 4 * Words);
    return kept;
}

// Writes `bytes` as `file` (beside it, then renamed over it), making its folder first.
tl::expected<void, std::string> keep_file(const std::filesystem::path& file, std::string_view bytes);

}  // namespace platform::ui
