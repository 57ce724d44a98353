// Cryptographic primitives over OpenSSL 3: the operating system's random source, SHA-256,
// HMAC-SHA256, AES-256-GCM and base64 (RFC 4648, standard alphabet).
//
// Every function is thread-safe and reports failure as an error value; none throws.
#pragma once

#include <tl/expected.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform::crypto {

using Bytes = std::vector<std::uint8_t>;

struct Error {
    // What a caller may act on; every other failure is `failed`, told apart by its message only.
    enum class Kind { failed, invalid_key_length };
    std::string message;
    Kind kind = Kind::failed;
};

// Fills `out` from the operating system's cryptographic random source. Fails rather than ever
// returning predictable bytes.
tl::expected<void, Error> random_bytes(std::span<std::uint8_t> out);

// A random version-4 UUID in its 36-character lower-case hyphenated text.
tl::expected<std::string, Error> random_uuid_v4();

std::array<std::uint8_t, 32> sha256(std::span<const std::uint8_t> data);
std::array<std::uint8_t, 32> sha256(std::string_view data);

// SHA-256 over data given in pieces, for input too large to hold at once.
class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void update(std::string_view data);
    // The digest of everything given so far; the object is spent afterwards.
    std::array<std::uint8_t, 32> finish();

private:
    void* context_;
};

std::array<std::uint8_t, 32> hmac_sha256(std::span<const std::uint8_t> key, std::span<const std::uint8_t> data);
std::array<std::uint8_t, 32> hmac_sha256(std::string_view key, std::string_view data);

std::string to_hex(std::span<const std::uint8_t> bytes);

std::string base64_encode(std::span<const std::uint8_t> bytes);
std::string base64_encode(std::string_view bytes);
// Strict decoding: the standard alphabet with canonical "=" padding only; a length that is not
// a multiple of four, a stray character or non-zero trailing bits are errors.
tl::expected<Bytes, Error> base64_decode(std::string_view text);

inline constexpr std::size_t kAesKeySize = 32;
inline constexpr std::size_t kGcmNonceSize = 12;
inline constexpr std::size_t kGcmTagSize = 16;

// AES-256-GCM. `seal` returns the ciphertext followed by the 16-byte tag; `open` takes that
// form and fails when the tag does not authenticate the key, nonce, data and associated data.
// Keys must be 32 bytes and nonces 12.
tl::expected<Bytes, Error> aes256gcm_seal(std::span<const std::uint8_t> key, std::span<const std::uint8_t> nonce,
                                          std::span<const std::uint8_t> plaintext, std::span<const std::uint8_t> associated_data);
tl::expected<Bytes, Error> aes256gcm_open(std::span<const std::uint8_t> key, std::span<const std::uint8_t> nonce,
                                          std::span<const std::uint8_t> sealed, std::span<const std::uint8_t> associated_data);

// Overwrites memory holding a secret in a way the optimiser keeps.
void secure_zero(void* data, std::size_t size);

inline std::span<const std::uint8_t> as_bytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace platform::crypto
