#include "platform/crypto/aes128.hpp"

#include <gtest/gtest.h>

#include <string>

#include "platform/crypto/base64.hpp"
#include "platform/log/log.hpp"

using namespace platform::crypto;

namespace {

std::string unhex(std::string_view hex) {
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) out += char(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
    return out;
}

std::string hex(std::string_view bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

struct BlockVector {
    const char* source;
    const char* key;
    const char* plain;
    const char* cipher;
};

constexpr BlockVector kVectors[] = {
    {"FIPS-197 C.1", "000102030405060708090a0b0c0d0e0f", "00112233445566778899aabbccddeeff",
     "69c4e0d86a7b0430d8cdb78070b4c55a"},
    {"FIPS-197 B", "2b7e151628aed2a6abf7158809cf4f3c", "3243f6a8885a308d313198a2e0370734",
     "3925841d02dc09fbdc118597196a0b32"},
    // SP 800-38A F.1.1/F.1.2, all four blocks at once (ECB encrypts them independently).
    {"SP 800-38A F.1", "2b7e151628aed2a6abf7158809cf4f3c",
     "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
     "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710",
     "3ad77bb40d7a3660a89ecaf32466ef97f5d3d58503b9699de785895a96fdbaaf"
     "43b1cd7f598ece23881b00e3ed0306887b0c785e27e8ad3f8223207104725dd4"},
};

const std::string kKey = unhex("000102030405060708090a0b0c0d0e0f");

}  // namespace

TEST(Aes128Ecb, PublishedVectorsWithoutPadding) {
    for (const auto& v : kVectors) {
        auto cipher = aes128_ecb_encrypt(unhex(v.plain), unhex(v.key), AesPadding::None);
        ASSERT_TRUE(cipher) << v.source;
        EXPECT_EQ(hex(*cipher), v.cipher) << v.source;
        auto plain = aes128_ecb_decrypt(unhex(v.cipher), unhex(v.key), AesPadding::None);
        ASSERT_TRUE(plain) << v.source;
        EXPECT_EQ(hex(*plain), v.plain) << v.source;
    }
}

TEST(Aes128Ecb, Pkcs7AddsOneToSixteenBytes) {
    for (size_t n : {0u, 1u, 15u, 16u, 17u, 31u, 32u, 1000u}) {
        const std::string plain(n, 'x');
        auto cipher = aes128_ecb_encrypt(plain, kKey);
        ASSERT_TRUE(cipher);
        EXPECT_EQ(cipher->size(), (n / 16 + 1) * 16) << n;
        auto back = aes128_ecb_decrypt(*cipher, kKey);
        ASSERT_TRUE(back);
        EXPECT_EQ(*back, plain);
    }
    // A whole block of padding after a full block: the last cipher block is E(16 x 0x10).
    auto full = aes128_ecb_encrypt(std::string(16, 'a'), kKey);
    auto pad_block = aes128_ecb_encrypt(std::string(16, '\x10'), kKey, AesPadding::None);
    ASSERT_TRUE(full && pad_block);
    EXPECT_EQ(full->substr(16), *pad_block);
}

TEST(AesBase64, EmptyTextIsOnePaddingBlock) {
    auto text = aes_encrypt_base64("", kKey);
    ASSERT_TRUE(text);
    EXPECT_EQ(text->size(), 24u);
    EXPECT_EQ(*text, "lU9k8uTobp7ugtICFmhImQ==");
    auto back = aes_decrypt_base64(*text, kKey);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, "");
}

TEST(AesBase64, RoundTripsJsonAndUtf8) {
    const std::string key = "velmora-rdm-key1";
    for (std::string text : {std::string(R"({"gameId":"g","system":"android"})"), std::string("€ 中文 ไทย"),
                             std::string(5000, 'z')}) {
        auto cipher = aes_encrypt_base64(text, key);
        ASSERT_TRUE(cipher);
        EXPECT_TRUE(base64_decode(*cipher));
        auto back = aes_decrypt_base64(*cipher, key);
        ASSERT_TRUE(back);
        EXPECT_EQ(*back, text);
    }
}

TEST(AesBase64, BadInputIsAFailureNotACrash) {
    platform::QuietLog quiet;
    const std::string good = *aes_encrypt_base64("hello", kKey);

    EXPECT_FALSE(aes_decrypt_base64("not base64!", kKey));
    EXPECT_FALSE(aes_decrypt_base64("", kKey)) << "no block at all";
    EXPECT_FALSE(aes_decrypt_base64(base64_encode("short"), kKey)) << "partial block";
    EXPECT_FALSE(aes_decrypt_base64(good.substr(0, good.size() - 4) + "AAA=", kKey)) << "altered last block";

    // Key length: never UB, always a failure, both ways.
    for (std::string key : {std::string(), std::string(15, 'k'), std::string(17, 'k'), std::string(32, 'k')}) {
        EXPECT_FALSE(aes_encrypt_base64("hello", key)) << key.size();
        EXPECT_FALSE(aes_decrypt_base64(good, key)) << key.size();
    }
    EXPECT_FALSE(aes128_ecb_encrypt("not a block", kKey, AesPadding::None));
}

TEST(AesBase64, WrongKeyIsCaughtByThePaddingCheckAlmostAlways) {
    platform::QuietLog quiet;
    // The padding check lets a wrong key through about once in 256; over many keys the caught
    // share must be high, and a wrong key must never reproduce the plain text.
    const std::string plain = R"({"isSuccess":true})";
    const std::string cipher = *aes_encrypt_base64(plain, kKey);
    int caught = 0;
    const int trials = 512;
    for (int i = 0; i < trials; ++i) {
        std::string key = kKey;
        key[0] = char(i & 0xFF);
        key[1] = char(0x80 | (i >> 8));
        auto out = aes_decrypt_base64(cipher, key);
        if (!out) ++caught;
        else EXPECT_NE(*out, plain);
    }
    EXPECT_GT(caught, trials * 9 / 10);
}
