/*
 * Wraps OpenSSL and the kernel's random source behind spans, byte vectors and expected results.
 * Hashing and HMAC return fixed 32-byte arrays, while sealing and opening use AES-256-GCM with the
 * tag stored after the ciphertext. The text encodings are written out here, and the Base64 decoder
 * accepts exactly one spelling for each byte string. Functions share no mutable state of their
 * own, but OpenSSL's error queue belongs to the thread, so the cipher functions empty it before
 * and after their work.
 */
#include "platform/crypto/crypto.hpp"

#include "platform/expected/try.hpp"

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <sys/random.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace platform::crypto {

namespace {

struct CipherContextDeleter {
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextDeleter>;

// OpenSSL keeps a per-thread error queue; leaving entries behind would confuse the next caller.
void clear_openssl_errors() { ERR_clear_error(); }

constexpr char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int base64_value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

}  // namespace

tl::expected<void, Error> random_bytes(std::span<std::uint8_t> out) {
    std::size_t filled = 0;
    // getrandom may return fewer bytes than asked for, so the loop continues from where it
    // stopped; an empty span succeeds without a call.
    while (filled < out.size()) {
        ssize_t got = ::getrandom(out.data() + filled, out.size() - filled, 0);
        if (got < 0) {
            // A signal interrupted the wait before any byte arrived; trying again is enough.
            if (errno == EINTR) continue;
            return tl::unexpected(Error{std::string("random source failed: ") + std::strerror(errno)});
        }
        filled += static_cast<std::size_t>(got);
    }
    return {};
}

tl::expected<std::string, Error> random_uuid_v4() {
    std::array<std::uint8_t, 16> bytes{};
    ORVANE_TRY(random_bytes(bytes));
    // The high half of byte 6 holds the version, 4, and the top two bits of byte 8 the variant,
    // binary 10. For example, 0xff becomes 0x4f in byte 6 and 0xbf in byte 8, leaving 122 random
    // bits.
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0f) | 0x40);
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3f) | 0x80);
    std::string hex = to_hex(bytes);
    // The 32 hex digits are cut into groups of 8, 4, 4, 4 and 12, which with the dashes makes 36
    // characters.
    return hex.substr(0, 8) + '-' + hex.substr(8, 4) + '-' + hex.substr(12, 4) + '-' + hex.substr(16, 4) + '-' +
           hex.substr(20, 12);
}

std::array<std::uint8_t, 32> sha256(std::span<const std::uint8_t> data) {
    std::array<std::uint8_t, 32> digest{};
    SHA256(data.data(), data.size(), digest.data());
    return digest;
}

std::array<std::uint8_t, 32> sha256(std::string_view data) { return sha256(as_bytes(data)); }

// The context is held as an untyped pointer and cast back at each use. Text may be fed in pieces
// of any size, and the digest equals that of the pieces joined together.
Sha256::Sha256() : context_(EVP_MD_CTX_new()) {
    if (context_) EVP_DigestInit_ex(static_cast<EVP_MD_CTX*>(context_), EVP_sha256(), nullptr);
}

Sha256::~Sha256() { EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(context_)); }

void Sha256::update(std::string_view data) {
    if (context_ && !data.empty()) EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(context_), data.data(), data.size());
}

// Ends the computation: OpenSSL allows no more updates on the context after the final step, so an
// object yields one digest.
std::array<std::uint8_t, 32> Sha256::finish() {
    std::array<std::uint8_t, 32> digest{};
    unsigned int length = 0;
    if (context_) EVP_DigestFinal_ex(static_cast<EVP_MD_CTX*>(context_), digest.data(), &length);
    return digest;
}

std::array<std::uint8_t, 32> hmac_sha256(std::span<const std::uint8_t> key, std::span<const std::uint8_t> data) {
    std::array<std::uint8_t, 32> mac{};
    unsigned int length = 0;
    // An empty key is legal for HMAC; OpenSSL wants a non-null pointer for it.
    static const std::uint8_t empty = 0;
    HMAC(EVP_sha256(), key.empty() ? &empty : key.data(), static_cast<int>(key.size()), data.data(), data.size(), mac.data(),
         &length);
    return mac;
}

std::array<std::uint8_t, 32> hmac_sha256(std::string_view key, std::string_view data) {
    return hmac_sha256(as_bytes(key), as_bytes(data));
}

std::string to_hex(std::span<const std::uint8_t> bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out(bytes.size() * 2, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // The high half of the byte comes first, so 0xaf gives "af".
        out[2 * i] = digits[bytes[i] >> 4];
        out[2 * i + 1] = digits[bytes[i] & 0x0f];
    }
    return out;
}

std::string base64_encode(std::span<const std::uint8_t> bytes) {
    std::string out;
    // Each started group of three bytes takes four symbols: 4 bytes give (4 + 2) / 3 * 4 = 8.
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        // Three bytes form one 24-bit number, read out six bits at a time from the top. "Man" is
        // 0x4d616e, which splits into 19, 22, 5 and 46, giving "TWFu".
        std::uint32_t n = (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
        out += kBase64Alphabet[(n >> 18) & 63];
        out += kBase64Alphabet[(n >> 12) & 63];
        out += kBase64Alphabet[(n >> 6) & 63];
        out += kBase64Alphabet[n & 63];
    }
    std::size_t rest = bytes.size() - i;
    // One byte left fills two symbols, the second padded with zero bits: "M" becomes "TQ==". Two
    // bytes left fill three, so "Ma" becomes "TWE=".
    if (rest == 1) {
        std::uint32_t n = std::uint32_t{bytes[i]} << 16;
        out += kBase64Alphabet[(n >> 18) & 63];
        out += kBase64Alphabet[(n >> 12) & 63];
        out += "==";
    } else if (rest == 2) {
        std::uint32_t n = (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8);
        out += kBase64Alphabet[(n >> 18) & 63];
        out += kBase64Alphabet[(n >> 12) & 63];
        out += kBase64Alphabet[(n >> 6) & 63];
        out += '=';
    }
    return out;
}

std::string base64_encode(std::string_view bytes) { return base64_encode(as_bytes(bytes)); }

// Strict decoding: whitespace, missing padding and the URL-safe symbols are refused. Empty text
// gives empty bytes.
tl::expected<Bytes, Error> base64_decode(std::string_view text) {
    if (text.size() % 4 != 0) return tl::unexpected(Error{"invalid base64 length"});
    Bytes out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        int padding = 0;
        // Padding is recognised only at the end of the last group. An '=' anywhere else reaches
        // base64_value, which has no value for it, and is reported as an invalid symbol.
        if (last && text[i + 3] == '=') padding = text[i + 2] == '=' ? 2 : 1;
        std::uint32_t n = 0;
        for (std::size_t j = 0; j < 4; ++j) {
            int value = 0;
            if (j >= 4 - static_cast<std::size_t>(padding)) {
                if (text[i + j] != '=') return tl::unexpected(Error{"invalid base64 padding"});
            } else {
                value = base64_value(text[i + j]);
                if (value < 0) {
                    return tl::unexpected(Error{"invalid base64 symbol at offset " + std::to_string(i + j)});
                }
            }
            n = (n << 6) | static_cast<std::uint32_t>(value);
        }
        // The bits that padding leaves over must be zero. "TQ==" and "TR==" would both decode to
        // "M", but the second leaves 0x1000 in the low 16 bits and is refused.
        if ((padding == 1 && (n & 0xff) != 0) || (padding == 2 && (n & 0xffff) != 0)) {
            return tl::unexpected(Error{"invalid base64 trailing bits"});
        }
        out.push_back(static_cast<std::uint8_t>(n >> 16));
        if (padding < 2) out.push_back(static_cast<std::uint8_t>(n >> 8));
        if (padding < 1) out.push_back(static_cast<std::uint8_t>(n));
    }
    return out;
}

// Returns the ciphertext, as long as the plaintext, followed by the tag. The associated data is
// authenticated but not included, so the caller must supply the same bytes when opening. A nonce
// must never be used twice with the same key, which GCM cannot survive; choosing it is up to the
// caller.
tl::expected<Bytes, Error> aes256gcm_seal(std::span<const std::uint8_t> key, std::span<const std::uint8_t> nonce,
                                          std::span<const std::uint8_t> plaintext,
                                          std::span<const std::uint8_t> associated_data) {
    if (key.size() != kAesKeySize) return tl::unexpected(Error{"invalid key length", Error::Kind::invalid_key_length});
    if (nonce.size() != kGcmNonceSize) return tl::unexpected(Error{"invalid nonce length"});
    clear_openssl_errors();
    CipherContext context(EVP_CIPHER_CTX_new());
    Bytes out(plaintext.size() + kGcmTagSize);
    int length = 0;
    int total = 0;
    bool ok = context && EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, key.data(), nonce.data()) == 1;
    if (ok && !associated_data.empty()) {
        // A null output pointer tells OpenSSL that these bytes are associated data; they have to
        // go in before any plaintext.
        ok = EVP_EncryptUpdate(context.get(), nullptr, &length, associated_data.data(),
                               static_cast<int>(associated_data.size())) == 1;
    }
    if (ok && !plaintext.empty()) {
        ok = EVP_EncryptUpdate(context.get(), out.data(), &length, plaintext.data(), static_cast<int>(plaintext.size())) == 1;
        total = length;
    }
    if (ok) {
        // GCM adds no bytes here, but this step completes the tag, so it must precede reading it.
        ok = EVP_EncryptFinal_ex(context.get(), out.data() + total, &length) == 1;
        total += length;
    }
    if (ok) {
        ok = EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kGcmTagSize), out.data() + total) == 1;
    }
    clear_openssl_errors();
    if (!ok) {
        secure_zero(out.data(), out.size());
        return tl::unexpected(Error{"encryption failed"});
    }
    return out;
}

tl::expected<Bytes, Error> aes256gcm_open(std::span<const std::uint8_t> key, std::span<const std::uint8_t> nonce,
                                          std::span<const std::uint8_t> sealed, std::span<const std::uint8_t> associated_data) {
    if (key.size() != kAesKeySize) return tl::unexpected(Error{"invalid key length", Error::Kind::invalid_key_length});
    if (nonce.size() != kGcmNonceSize) return tl::unexpected(Error{"invalid nonce length"});
    // Also keeps the subtraction below from wrapping around. Data of exactly the tag's size is
    // valid and opens to empty plaintext.
    if (sealed.size() < kGcmTagSize) return tl::unexpected(Error{"sealed data shorter than the tag"});
    clear_openssl_errors();
    const std::size_t body = sealed.size() - kGcmTagSize;
    CipherContext context(EVP_CIPHER_CTX_new());
    Bytes out(body);
    int length = 0;
    int total = 0;
    bool ok = context && EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, key.data(), nonce.data()) == 1;
    if (ok && !associated_data.empty()) {
        ok = EVP_DecryptUpdate(context.get(), nullptr, &length, associated_data.data(),
                               static_cast<int>(associated_data.size())) == 1;
    }
    if (ok && body > 0) {
        ok = EVP_DecryptUpdate(context.get(), out.data(), &length, sealed.data(), static_cast<int>(body)) == 1;
        total = length;
    }
    if (ok) {
        // The tag is only read, but OpenSSL's interface takes a mutable pointer.
        std::array<std::uint8_t, kGcmTagSize> tag{};
        std::memcpy(tag.data(), sealed.data() + body, kGcmTagSize);
        // The expected tag must be set before the final step, which compares it with the computed
        // one.
        ok = EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kGcmTagSize), tag.data()) == 1;
    }
    if (ok) {
        // GCM writes no output in the final step, but OpenSSL still takes a buffer, and `out` may
        // be empty.
        std::uint8_t final_block[16];
        ok = EVP_DecryptFinal_ex(context.get(), final_block, &length) == 1;
    }
    clear_openssl_errors();
    if (!ok) {
        // Decryption fills `out` before the tag is checked, so on failure the unverified plaintext
        // is wiped and never returned.
        secure_zero(out.data(), out.capacity());
        return tl::unexpected(Error{"authentication failed"});
    }
    out.resize(static_cast<std::size_t>(total));
    return out;
}

void secure_zero(void* data, std::size_t size) {
    // A plain memset on memory about to be freed may be optimised away; OPENSSL_cleanse is made
    // not to be.
    if (data != nullptr && size > 0) OPENSSL_cleanse(data, size);
}

}  // namespace platform::crypto
