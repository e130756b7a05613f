// The autoplay controller plays fifty levels headless from a fresh start: every shot settles, the
// chain moves through normal, boss and reward levels, and the log carries a line per shot, per level
// and a summary.

#include <gtest/gtest.h>

#include <cstdio>

#include "billiards/autoplay.hpp"
#include "billiards_fixture.hpp"

namespace billiards_test {
namespace {

TEST_F(BilliardsTest, FiftyLevelsPlayHeadlessWithEveryShotSettling) {
    start_game();
    auto& autoplay = ctx().tree().create_node("Autoplay").add<Autoplay>();
    autoplay.set_levels(50);
    int kinds[3] = {0, 0, 0};
    uint64_t build = 0;
    // At most two hours of game time.
    for (int f = 0; f < 60 * 7200 && !autoplay.finished(); ++f) {
        frames(1);
        if (map().BuildCount() != build) {
            build = map().BuildCount();
            ++kinds[static_cast<int>(map().Kind())];
        }
    }
    ASSERT_TRUE(autoplay.finished());
    const AutoplaySummary& s = autoplay.summary();
    std::printf("autoplay: %d levels, %d cleared, %d skipped, %d shots, %d pocketed, %d fouls, %.0f s\n", s.levels,
                s.cleared, s.skipped, s.shots, s.pocketed, s.fouls, s.game_seconds);
    EXPECT_EQ(s.levels, 50);
    EXPECT_EQ(s.unsettled, 0);
    EXPECT_GT(s.shots, 50);
    EXPECT_GE(s.cleared, 40) << "most levels should be cleared by the automatic aim";
    EXPECT_GT(kinds[static_cast<int>(LevelKind::Boss)], 0);
    EXPECT_GT(kinds[static_cast<int>(LevelKind::Reward)], 0);
    EXPECT_EQ(log_count("autoplay: summary:"), 1u);
    EXPECT_EQ(log_count(" cleared in "), static_cast<size_t>(s.cleared));
    EXPECT_EQ(log_count(" cleared in ") + log_count(" skipped in ") + log_count(" ended in "), 50u);
    EXPECT_EQ(log_count(" shot 1 angle"), 50u);
    EXPECT_EQ(OV_Info::Instance().Goal(), s.pocketed);
}

}  // namespace
}  // namespace billiards_test
