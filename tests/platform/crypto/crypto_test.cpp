/*
 * Checks the crypto helpers against fixed digests, strict Base64, authenticated encryption and
 * random identifiers. The AES-GCM test seals one message and then changes a single input at a
 * time, so each refusal has one cause.
 */
#include "platform/crypto/crypto.hpp"

#include <gtest/gtest.h>

#include <regex>
#include <set>

namespace platform::crypto {
namespace {

TEST(Crypto, DigestsMatchPublishedVectors) {
    EXPECT_EQ(to_hex(sha256("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(to_hex(hmac_sha256("Jefe", "what do ya want for nothing?")),
              "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
    EXPECT_EQ(to_hex(hmac_sha256("", "")), "b613679a0814d9ec772f95d778c35fc5ff1697c493715653c6c712144292c5ad");
}

TEST(Crypto, Base64RoundTripsAndIsStrict) {
    // Lengths of one, two and three bytes cover both amounts of padding and none; the last pair
    // needs a character outside letters and digits.
    const std::pair<std::string_view, std::string_view> vectors[] = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foobar", "Zm9vYmFy"}, {"\xff\xfe", "//4="}};
    for (const auto& [plain, encoded] : vectors) {
        EXPECT_EQ(base64_encode(plain), encoded);
        auto decoded = base64_decode(encoded);
        ASSERT_TRUE(decoded) << encoded;
        EXPECT_EQ(std::string(decoded->begin(), decoded->end()), plain);
    }
    // Refused are absent or misplaced padding, text after the padding, foreign characters, blanks
    // and the URL-safe alphabet. "Zh==" differs from "Zg==" only in leftover bits that must be
    // zero.
    for (std::string_view bad : {"Zg", "Zg=", "Zh==", "Zm9=", "Z===", "Zg==Zg==", "Zm9v!A==", "Zm 9v", "-_8="}) {
        EXPECT_FALSE(base64_decode(bad)) << bad;
    }
}

TEST(Crypto, AesGcmAuthenticatesEverything) {
    Bytes key(32, 7);
    Bytes nonce(12, 1);
    const auto ad = as_bytes("orvane associated data");
    const auto plain = as_bytes("secret text");
    auto sealed = aes256gcm_seal(key, nonce, plain, ad);
    ASSERT_TRUE(sealed);
    // The tag travels with the ciphertext, which is as long as the plain text.
    ASSERT_EQ(sealed->size(), plain.size() + kGcmTagSize);
    auto opened = aes256gcm_open(key, nonce, *sealed, ad);
    ASSERT_TRUE(opened);
    EXPECT_EQ(std::string(opened->begin(), opened->end()), "secret text");

    // Altered in a copy, so the checks below still use an intact message.
    Bytes tampered = *sealed;
    tampered[0] ^= 1;
    EXPECT_FALSE(aes256gcm_open(key, nonce, tampered, ad));
    EXPECT_FALSE(aes256gcm_open(key, nonce, *sealed, as_bytes("other associated data")));
    Bytes other_key(32, 8);
    EXPECT_FALSE(aes256gcm_open(other_key, nonce, *sealed, ad));
    // Shorter than a tag, so there is nothing to authenticate.
    EXPECT_FALSE(aes256gcm_open(key, nonce, Bytes(15, 0), ad));
    // Only a key of the wrong length is a kind of its own: callers report it in their words.
    const auto short_key = aes256gcm_seal(Bytes(16, 0), nonce, plain, ad);
    ASSERT_FALSE(short_key);
    EXPECT_EQ(short_key.error().kind, Error::Kind::invalid_key_length);
    const auto long_key = aes256gcm_open(Bytes(33, 0), nonce, *sealed, ad);
    ASSERT_FALSE(long_key);
    EXPECT_EQ(long_key.error().kind, Error::Kind::invalid_key_length);
    const auto short_nonce = aes256gcm_seal(key, Bytes(8, 0), plain, ad);
    ASSERT_FALSE(short_nonce);
    // A nonce of the wrong length gets the general kind, the same as a failed authentication.
    EXPECT_EQ(short_nonce.error().kind, Error::Kind::failed);
    EXPECT_EQ(aes256gcm_open(other_key, nonce, *sealed, ad).error().kind, Error::Kind::failed);

    // An empty message still yields a tag, and opening it succeeds with no bytes.
    auto empty = aes256gcm_seal(key, nonce, {}, ad);
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->size(), kGcmTagSize);
    EXPECT_TRUE(aes256gcm_open(key, nonce, *empty, ad).value().empty());
}

TEST(Crypto, RandomValues) {
    std::set<std::string> seen;
    for (int i = 0; i < 8; ++i) {
        auto uuid = random_uuid_v4();
        ASSERT_TRUE(uuid);
        // The fixed 4 is the UUID version; 8, 9, a or b carries the variant bits.
        EXPECT_TRUE(std::regex_match(*uuid, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")))
            << *uuid;
        seen.insert(*uuid);
    }
    EXPECT_EQ(seen.size(), 8u);
}

}  // namespace
}  // namespace platform::crypto
