// The award rain's model: the 3-2-1 countdown, a shower whose length does not depend on the frame
// rate, coins that fall, go back to a pool that only grows, and taps that pay once.

#include "cashout/award_rain_model.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "platform/core/random.hpp"

using Velmora::CashOut::AwardRainModel;
using Velmora::CashOut::AwardRainPhase;

namespace {

constexpr platform::Vec2 kCanvas{720, 1180}, kCoin{80, 80};

struct Showing {
    std::vector<double> beatTimes;
    std::vector<int> beats;
    double goAt = -1, spentAt = -1, doneAt = -1;
    int spawned = 0, landed = 0;
    size_t pool = 0;
};

// One showing at frames of `dt` (or the frame times of `dts`, repeated), with the moments things began.
Showing run(const std::vector<double>& dts, uint64_t seed = 9) {
    platform::Random rng(seed);
    AwardRainModel m(kCanvas, kCoin);
    m.Begin();
    Showing r;
    double t = 0;
    for (size_t i = 0; m.Phase() != AwardRainPhase::Done && i < 1000000; ++i) {
        const double dt = dts[i % dts.size()];
        const auto ev = m.Advance(dt, rng);
        for (int b : ev.beats) {
            r.beats.push_back(b);
            r.beatTimes.push_back(t);
        }
        t += dt;
        if (ev.go) r.goAt = t;
        if (r.spentAt < 0 && m.Phase() == AwardRainPhase::Wait) r.spentAt = t;
        r.spawned += static_cast<int>(ev.spawned.size());
        r.landed += static_cast<int>(ev.landed.size());
        if (ev.finished) r.doneAt = t;
    }
    r.pool = m.Slots().size();
    return r;
}

TEST(AwardRainModel, ShowerLastsSixSecondsAtAnyFrameRate) {
    struct Case {
        const char* name;
        std::vector<double> dts;
    };
    const std::vector<Case> cases = {
        {"30 fps", {1.0 / 30}},
        {"60 fps", {1.0 / 60}},
        {"144 fps", {1.0 / 144}},
        {"uneven frames", {1.0 / 144, 1.0 / 20, 1.0 / 60, 0.25}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Showing r = run(c.dts);
        double longest = 0;
        for (double d : c.dts) longest = std::max(longest, d);
        EXPECT_EQ(r.beats, (std::vector<int>{3, 2, 1}));
        EXPECT_NEAR(r.goAt, 3.0, longest + 1e-9);
        EXPECT_NEAR(r.spentAt - r.goAt, AwardRainModel::kShowerSeconds, longest + 1e-9);
        EXPECT_NEAR(r.doneAt - r.spentAt, AwardRainModel::kWaitSeconds, longest + 1e-9);
        // One coin every 0.1 s of the shower, however the frames cut it.
        EXPECT_EQ(r.spawned, 60);
        EXPECT_EQ(r.landed, 60);  // the last coin lands before the wait ends
    }
}

TEST(AwardRainModel, CoinsFallTheirLengthAndThePoolOnlyGrows) {
    platform::Random rng(4);
    AwardRainModel m(kCanvas, kCoin);
    size_t largest = m.Slots().size();
    EXPECT_EQ(largest, static_cast<size_t>(AwardRainModel::kInitialPool));
    for (int showing = 0; showing < 2; ++showing) {
        m.Begin();
        while (m.Phase() != AwardRainPhase::Shower) m.Advance(1.0 / 60, rng);
        // The first coin of the shower, watched to its end.
        while (m.OnScreen().empty()) m.Advance(1.0 / 60, rng);
        const int slot = m.OnScreen().front();
        const platform::Vec2 start = m.Slots()[static_cast<size_t>(slot)].start;
        EXPECT_GE(start.y, kCanvas.y / 2 + AwardRainModel::kSpawnLow);
        EXPECT_LE(start.y, kCanvas.y / 2 + AwardRainModel::kSpawnHigh);
        EXPECT_LE(std::abs(start.x) + kCoin.x / 2, kCanvas.x / 2 - AwardRainModel::kEdge + 1e-3f);
        const uint32_t serial = m.Slots()[static_cast<size_t>(slot)].serial;
        float lowest = start.y;
        while (m.Slots()[static_cast<size_t>(slot)].onScreen &&
               m.Slots()[static_cast<size_t>(slot)].serial == serial) {
            lowest = m.Slots()[static_cast<size_t>(slot)].position.y;
            m.Advance(1.0 / 60, rng);
            EXPECT_GE(m.Slots().size(), largest);
            largest = m.Slots().size();
        }
        EXPECT_NEAR(start.y - lowest, AwardRainModel::kFallLength, AwardRainModel::kFallLength * 0.01f);
        while (m.Phase() != AwardRainPhase::Done) m.Advance(1.0 / 60, rng);
        EXPECT_TRUE(m.OnScreen().empty());
        EXPECT_EQ(m.Slots().size(), largest);
        EXPECT_GT(largest, static_cast<size_t>(AwardRainModel::kInitialPool));  // ~50 coins fall at once
    }
}

TEST(AwardRainModel, ATapStopsTheCoinAndPaysOnce) {
    platform::Random rng(2);
    AwardRainModel m(kCanvas, kCoin);
    m.Begin();
    while (m.OnScreen().empty()) m.Advance(1.0 / 60, rng);
    const int slot = m.OnScreen().front();
    const uint32_t serial = m.Slots()[static_cast<size_t>(slot)].serial;
    EXPECT_TRUE(m.Tap(slot, serial));
    EXPECT_FALSE(m.Tap(slot, serial));  // the same coin pressed twice in a frame
    EXPECT_FALSE(m.Tap(slot, serial + 1));
    EXPECT_FALSE(m.Tap(-1, 1));
    EXPECT_EQ(m.Tapped(), 1);
    // A tapped coin does not land later, and the shower's length is unchanged by it.
    int landedSerialMatches = 0;
    while (m.Phase() != AwardRainPhase::Done) {
        const auto ev = m.Advance(1.0 / 60, rng);
        for (int s : ev.landed)
            if (s == slot && m.Slots()[static_cast<size_t>(s)].serial == serial) ++landedSerialMatches;
    }
    EXPECT_EQ(landedSerialMatches, 0);
    EXPECT_EQ(m.Spawned(), 60);
    EXPECT_EQ(m.Finished(), 1);
}

}  // namespace
