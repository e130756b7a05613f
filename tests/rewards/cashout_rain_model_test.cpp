// The red-packet rain's model: the countdown, the ten seconds after "GO!" whatever is tapped, the
// pool that recycles fallen packets and never shrinks, and taps that pay once.

#include "rewards/cashout_rain_model.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "platform/core/random.hpp"

using Velmora::CashOutGame::RainCue;
using Velmora::CashOutGame::RainModel;
using Velmora::CashOutGame::RainPhase;

namespace {

constexpr platform::Vec2 kCanvas{720, 1334}, kPacket{96, 112};

// Frames of `dt` until the phase leaves `phase`; the seconds they took.
double run_while(RainModel& m, platform::Random& rng, RainPhase phase, double dt) {
    double t = 0;
    for (int i = 0; i < 100000 && m.Phase() == phase; ++i) {
        m.Advance(dt, rng);
        t += dt;
    }
    return t;
}

// The pool's bookkeeping: every slot is either on screen or waiting, never both, never lost.
void expect_consistent(const RainModel& m) {
    std::set<int> seen;
    for (int s : m.OnScreen()) {
        EXPECT_TRUE(m.Slots()[static_cast<size_t>(s)].onScreen);
        EXPECT_TRUE(seen.insert(s).second) << "slot " << s << " twice";
    }
    for (int s : m.Pool()) {
        EXPECT_FALSE(m.Slots()[static_cast<size_t>(s)].onScreen);
        EXPECT_TRUE(seen.insert(s).second) << "slot " << s << " twice";
    }
    EXPECT_EQ(seen.size(), m.Slots().size());
}

TEST(RainModel, CountsDownThenRunsAndEndsWithOver) {
    platform::Random rng(3);
    RainModel m(kCanvas, kPacket);
    EXPECT_EQ(m.Phase(), RainPhase::Idle);
    m.Begin();
    struct Step {
        double dt;
        RainPhase phase;
        RainCue cue;
    };
    // 0.5 s "Diamond Time!", 1 s "2 s", 1 s "1 s", then "GO!" for half a second while it rains.
    const Step steps[] = {
        {0.0, RainPhase::Countdown, RainCue::DiamondTime},
        {0.49, RainPhase::Countdown, RainCue::DiamondTime},
        {0.02, RainPhase::Countdown, RainCue::Two},
        {1.0, RainPhase::Countdown, RainCue::One},
        {1.0, RainPhase::Running, RainCue::Go},
        {0.5, RainPhase::Running, RainCue::None},
    };
    for (const Step& s : steps) {
        m.Advance(s.dt, rng);
        EXPECT_EQ(m.Phase(), s.phase) << "after +" << s.dt;
        EXPECT_EQ(m.Cue(), s.cue) << "after +" << s.dt;
    }
    EXPECT_NEAR(m.Time(), 0.5 + 0.01, 1e-9);  // the countdown's overshoot counts as rain
}

TEST(RainModel, EndsTenSecondsAfterGoWhateverIsTappedAtAnyFrameRate) {
    struct Case {
        double fps;
        bool tapEverything;
    };
    for (const Case c :
         {Case{30, false}, Case{60, false}, Case{144, false}, Case{60, true}, Case{144, true}}) {
        SCOPED_TRACE(testing::Message() << c.fps << " fps, tapping " << c.tapEverything);
        platform::Random rng(11);
        RainModel m(kCanvas, kPacket);
        m.Begin();
        const double dt = 1.0 / c.fps;
        run_while(m, rng, RainPhase::Countdown, dt);
        double ran = 0;
        while (m.Phase() == RainPhase::Running) {
            m.Advance(dt, rng);
            ran += dt;
            if (c.tapEverything)
                while (!m.OnScreen().empty()) {
                    const int s = m.OnScreen().front();
                    ASSERT_TRUE(m.Tap(s, m.Slots()[static_cast<size_t>(s)].serial));
                }
        }
        EXPECT_NEAR(ran, RainModel::kRunSeconds, dt + 1e-9);
        EXPECT_EQ(m.Phase(), RainPhase::Over);
        EXPECT_EQ(m.Cue(), RainCue::Over);
        EXPECT_TRUE(m.OnScreen().empty());  // every packet went back at the end
        EXPECT_EQ(m.Tapped() > 0, c.tapEverything);
        expect_consistent(m);
        const double over = run_while(m, rng, RainPhase::Over, dt);
        EXPECT_NEAR(over, RainModel::kOverSeconds, dt + 1e-9);
        EXPECT_EQ(m.Phase(), RainPhase::Done);
        EXPECT_EQ(m.Finished(), 1);
        m.Advance(5.0, rng);  // nothing more happens after the end
        EXPECT_EQ(m.Finished(), 1);
    }
}

TEST(RainModel, FallenPacketsAreRecycledAndThePoolOnlyGrows) {
    platform::Random rng(7);
    RainModel m(kCanvas, kPacket);
    EXPECT_EQ(m.Slots().size(), static_cast<size_t>(RainModel::kInitialPool));
    size_t largest = m.Slots().size();
    const float bottom = -kCanvas.y / 2 - RainModel::kRecycleBelow;
    for (int showing = 0; showing < 2; ++showing) {
        m.Begin();
        run_while(m, rng, RainPhase::Countdown, 1.0 / 60);
        while (m.Phase() == RainPhase::Running) {
            m.Advance(1.0 / 60, rng);
            EXPECT_GE(m.Slots().size(), largest);
            largest = m.Slots().size();
            for (int s : m.OnScreen()) {
                const platform::Vec2 p = m.Slots()[static_cast<size_t>(s)].position;
                ASSERT_GT(p.y, bottom);
                ASSERT_LE(std::abs(p.x) + kPacket.x / 2, kCanvas.x / 2 - RainModel::kEdge + 1e-3f);
                ASSERT_LE(p.y, kCanvas.y / 2 + kPacket.y / 2 + RainModel::kSpawnBand);
            }
        }
        expect_consistent(m);
        // Packets live longer than the rain's start-up: some fell out and were used again.
        EXPECT_GT(m.Recycled(), 0);
        EXPECT_GT(m.Slots().size(),
                  static_cast<size_t>(RainModel::kInitialPool));  // the first 10 were not enough
        run_while(m, rng, RainPhase::Over, 1.0 / 60);
        EXPECT_EQ(m.Slots().size(), largest);  // the end gives nothing back to the system
    }
    // Fallen packets are taken again: the serials of reused slots went past 1.
    EXPECT_TRUE(std::any_of(m.Slots().begin(), m.Slots().end(), [](const auto& p) { return p.serial > 1; }));
}

TEST(RainModel, ATapPaysOnceAndOnlyForAFallingPacket) {
    platform::Random rng(5);
    RainModel m(kCanvas, kPacket);
    m.Begin();
    EXPECT_FALSE(m.Tap(0, 0));  // during the countdown: nothing falls
    run_while(m, rng, RainPhase::Countdown, 1.0 / 60);
    while (m.OnScreen().empty()) m.Advance(1.0 / 60, rng);
    const int slot = m.OnScreen().front();
    const uint32_t serial = m.Slots()[static_cast<size_t>(slot)].serial;
    EXPECT_FALSE(m.Tap(slot, serial + 1));  // a serial the packet does not carry
    EXPECT_TRUE(m.Tap(slot, serial));
    EXPECT_FALSE(m.Tap(slot, serial));  // the second press of the same frame
    EXPECT_FALSE(m.Tap(-1, 0));
    EXPECT_FALSE(m.Tap(static_cast<int>(m.Slots().size()), 1));
    EXPECT_EQ(m.Tapped(), 1);
    expect_consistent(m);
    // The slot comes back with a new serial: a press aimed at its old packet still pays nothing.
    while (m.Slots()[static_cast<size_t>(slot)].serial == serial && m.Phase() == RainPhase::Running)
        m.Advance(1.0 / 60, rng);
    ASSERT_TRUE(m.Slots()[static_cast<size_t>(slot)].onScreen);
    EXPECT_FALSE(m.Tap(slot, serial));
    EXPECT_EQ(m.Tapped(), 1);
}

}  // namespace
