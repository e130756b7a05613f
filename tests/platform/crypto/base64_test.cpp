#include "platform/crypto/base64.hpp"

#include <gtest/gtest.h>

#include <string>

using platform::crypto::base64_decode;
using platform::crypto::base64_encode;

namespace {

struct Vector {
    const char* plain;
    const char* encoded;
};

// RFC 4648 section 10.
constexpr Vector kRfc4648[] = {
    {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
    {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
};

}  // namespace

TEST(Base64, Rfc4648VectorsBothWays) {
    for (const auto& v : kRfc4648) {
        EXPECT_EQ(base64_encode(v.plain), v.encoded) << v.plain;
        auto decoded = base64_decode(v.encoded);
        ASSERT_TRUE(decoded) << v.encoded;
        EXPECT_EQ(*decoded, v.plain);
    }
}

TEST(Base64, EveryByteValueRoundTripsAtEveryTailLength) {
    std::string all;
    for (int i = 0; i < 256; ++i) all += char(i);
    for (size_t cut = 0; cut < 3; ++cut) {
        const std::string bytes = all.substr(cut);
        const std::string text = base64_encode(bytes);
        EXPECT_EQ(text.size() % 4, 0u);
        EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos);
        auto back = base64_decode(text);
        ASSERT_TRUE(back);
        EXPECT_EQ(*back, bytes);
    }
}

TEST(Base64, RefusesAnythingButStrictStandardForm) {
    const char* bad[] = {
        "Zg=",        // length not a multiple of 4
        "Zg",         // padding missing
        "Zm9v\n",     // line break
        "Zm 9v",      // inner space (a lenient decoder skips it)
        " Zm9",       // leading space
        "Zm9-",       // URL-safe alphabet
        "Zm9_",       //
        "Z===",       // three "="
        "====",       // nothing but padding
        "Zg==Zm9v",   // "=" before the end
        "Zm=v",       // "=" inside the last group
        "Zh==",       // stray bits under the padding (non-canonical "f")
        "Zm9=",       // stray bits under one "="
        "\xc3\xa9\xc3\xa9", // non-ASCII
    };
    for (const char* text : bad) {
        EXPECT_FALSE(base64_decode(text)) << "accepted: " << text;
    }
    EXPECT_FALSE(base64_decode(std::string_view("ab\0d", 4))) << "embedded NUL";
}
