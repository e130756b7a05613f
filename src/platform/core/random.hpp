#pragma once
// The game's one source of randomness: seeded from `--seed` so that a run repeats exactly.

#include <cstdint>
#include <random>

namespace platform {

/// A seeded pseudo-random generator owned by the application context.
class Random {
public:
    /// Seeds with `seed` (0: a nondeterministic seed).
    explicit Random(uint64_t seed = 0) : engine_(seed ? seed : std::random_device{}() * 0x9E3779B97F4A7C15ull + 1) {}
    /// A uniform integer in [lo, hi] (both inclusive).
    int64_t range(int64_t lo, int64_t hi) { return std::uniform_int_distribution<int64_t>(lo, hi)(engine_); }
    /// A uniform double in [0, 1).
    double uniform01() { return std::uniform_real_distribution<double>(0.0, 1.0)(engine_); }
    /// A uniform float in [lo, hi).
    float range_float(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(engine_); }
    /// 64 random bits.
    uint64_t next_u64() { return engine_(); }
    /// The engine, for standard distributions and shuffles.
    std::mt19937_64& engine() { return engine_; }

private:
    std::mt19937_64 engine_;
};

}  // namespace platform
