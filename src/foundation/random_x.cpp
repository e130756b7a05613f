#include "foundation/random_x.hpp"

#include <array>
#include <cstdint>
#include <random>

#include <fmt/format.h>

#include "platform/core/context.hpp"

namespace Velmora::ToolUtil {

namespace {

using GuidBytes = std::array<uint8_t, 16>;

GuidBytes new_guid_bytes() {
    auto& rng = platform::AppContext::current().random();
    uint64_t hi = rng.next_u64(), lo = rng.next_u64();
    GuidBytes b{};
    for (int i = 0; i < 8; ++i) {
        b[static_cast<size_t>(i)] = static_cast<uint8_t>(hi >> (56 - 8 * i));
        b[static_cast<size_t>(8 + i)] = static_cast<uint8_t>(lo >> (56 - 8 * i));
    }
    b[6] = static_cast<uint8_t>((b[6] & 0x0F) | 0x40);  // version 4
    b[8] = static_cast<uint8_t>((b[8] & 0x3F) | 0x80);  // RFC 4122 variant
    return b;
}

// The XOR of the GUID's four 32-bit words: every bit of the value reaches the seed.
uint32_t guid_hash(const GuidBytes& b) {
    uint32_t h = 0;
    for (size_t w = 0; w < 4; ++w)
        h ^= static_cast<uint32_t>(b[4 * w]) << 24 | static_cast<uint32_t>(b[4 * w + 1]) << 16 |
             static_cast<uint32_t>(b[4 * w + 2]) << 8 | static_cast<uint32_t>(b[4 * w + 3]);
    return h;
}

}  // namespace

std::string RandomX::NewGuid() {
    GuidBytes b = new_guid_bytes();
    std::string s;
    for (size_t i = 0; i < b.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) s += '-';
        s += fmt::format("{:02x}", b[i]);
    }
    return s;
}

double RandomX::NextDouble() {
    std::mt19937 gen(guid_hash(new_guid_bytes()));
    // 53 random bits scaled by 2^-53: exactly uniform on the doubles of [0, 1), never 1.0.
    uint64_t a = gen() >> 5, b = gen() >> 6;
    return static_cast<double>(a * 67108864ull + b) * (1.0 / 9007199254740992.0);
}

}  // namespace Velmora::ToolUtil
