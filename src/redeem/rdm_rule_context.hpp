#pragma once
// What the reward rules take from outside: the counters (balances), a source of randomness and the
// current time. Injected so that a seeded run repeats exactly and tests can pin every draw and
// every second; the rules never read the system clock or a global generator.

#include <chrono>
#include <cstdint>
#include <random>

#include "redeem/rdm_counters.hpp"

namespace RdmNS {

/// Uniform random numbers for the rules.
class RdmRandom {
public:
    virtual ~RdmRandom() = default;
    /// Uniform in [0, 1).
    virtual double NextDouble() = 0;
    /// Uniform integer in [minInclusive, maxExclusive); maxExclusive > minInclusive.
    virtual int NextInt(int minInclusive, int maxExclusive) = 0;
};

/// The device's wall clock as the rules see it.
class RdmClock {
public:
    virtual ~RdmClock() = default;
    /// The current instant.
    virtual std::chrono::system_clock::time_point Now() const = 0;
};

/// RdmRandom over a 64-bit Mersenne Twister with a given seed (the game's --seed).
class RdmSeededRandom final : public RdmRandom {
public:
    /// Starts the sequence at `seed`.
    explicit RdmSeededRandom(uint64_t seed) : engine_(seed) {}
    /// Uniform in [0, 1).
    double NextDouble() override { return std::uniform_real_distribution<double>(0.0, 1.0)(engine_); }
    /// Uniform in [minInclusive, maxExclusive).
    int NextInt(int minInclusive, int maxExclusive) override {
        return std::uniform_int_distribution<int>(minInclusive, maxExclusive - 1)(engine_);
    }

private:
    std::mt19937_64 engine_;
};

/// The three sources, held by reference: each must outlive every rule built with this context.
struct RdmRuleContext {
    const RdmCounters& counters;  ///< balances and counters (the client's store)
    RdmRandom& random;            ///< draws of rate rules and random coin rules
    const RdmClock& clock;        ///< now, for cool-down rules
};

}  // namespace RdmNS
