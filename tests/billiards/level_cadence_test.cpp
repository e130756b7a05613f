// Which level follows which: the normal chain, the boss and reward cadence after every fifth and tenth
// normal level, exhausted pools, replays, stepping back, the wrap and the first level after a start.

#include <gtest/gtest.h>

#include "billiards_fixture.hpp"
#include "foundation/player_prefs.hpp"

namespace billiards_test {
namespace {

using Velmora::ToolUtil::PlayerPrefs;

class LevelCadence : public BilliardsTest {
protected:
    /// Starts the game at normal index `index` with the special counters given, and makes the level a
    /// normal-path one (a replay), so that finishing it consults the cadence.
    void at_level(int index, int boss_used, int reward_used) {
        PlayerPrefs::SetInt("OrvaneLevel", index);
        PlayerPrefs::SetInt("OrvaneLevelBoss", boss_used);
        PlayerPrefs::SetInt("OrvaneLevelReward", reward_used);
        start_game();
        map().NextLevel(0);
    }
};

struct CadenceCase {
    const char* name;
    int finished;     // 1-based normal level just finished
    int boss_used, reward_used;
    LevelKind kind;   // what follows
    const char* level_id;
};

class CadenceTable : public LevelCadence, public ::testing::WithParamInterface<CadenceCase> {};

TEST_P(CadenceTable, FollowingLevel) {
    const CadenceCase& c = GetParam();
    at_level(c.finished - 1, c.boss_used, c.reward_used);
    map().NextLevel(1);
    EXPECT_EQ(map().Kind(), c.kind);
    EXPECT_EQ(map().LevelId(), c.level_id);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CadenceTable,
    ::testing::Values(
        CadenceCase{"Level5BossLeft", 5, 0, 0, LevelKind::Boss, "Boss01"},
        CadenceCase{"Level15BossLeft", 15, 3, 0, LevelKind::Boss, "Boss04"},
        CadenceCase{"Level25LastBoss", 25, 9, 0, LevelKind::Boss, "Boss10"},
        CadenceCase{"Level5NoBossLeft", 5, 10, 0, LevelKind::Normal, "Normal06"},
        CadenceCase{"Level15NoBossLeft", 15, 10, 0, LevelKind::Normal, "Normal16"},
        CadenceCase{"Level10RewardsGoneGivesBoss", 10, 2, 10, LevelKind::Boss, "Boss03"},
        CadenceCase{"Level10BossesGoneGivesReward", 10, 10, 4, LevelKind::Reward, "Reward05"},
        CadenceCase{"Level20BothGone", 20, 10, 10, LevelKind::Normal, "Normal21"},
        CadenceCase{"Level7Plain", 7, 0, 0, LevelKind::Normal, "Normal08"},
        CadenceCase{"Level30WrapsWhenPoolsGone", 30, 10, 10, LevelKind::Normal, "Normal01"}),
    [](const ::testing::TestParamInfo<CadenceCase>& i) { return std::string(i.param.name); });

TEST_F(LevelCadence, Level10DrawsRewardFirstAboutHalfTheTime) {
    at_level(9, 0, 0);
    int rewards = 0, bosses = 0;
    for (int trial = 0; trial < 100; ++trial) {
        PlayerPrefs::SetInt("OrvaneLevelBoss", 0);
        PlayerPrefs::SetInt("OrvaneLevelReward", 0);
        map().NextLevel(1);  // finishing level 10
        if (map().Kind() == LevelKind::Reward) {
            ++rewards;
            EXPECT_EQ(map().LevelId(), "Reward01");
            EXPECT_EQ(OV_Info::Instance().LevelReward(), 1);
        } else {
            ++bosses;
            EXPECT_EQ(map().Kind(), LevelKind::Boss);
            EXPECT_EQ(OV_Info::Instance().LevelBoss(), 1);
        }
        map().NextLevel(-1);  // back to normal level 9 by the normal path
        ASSERT_EQ(map().Index(), 8);
        map().NextLevel(1);  // level 10 again (9 is no multiple of 5)
        ASSERT_EQ(map().Index(), 9);
        frames(1);  // let the replaced levels go
    }
    EXPECT_EQ(rewards + bosses, 100);
    EXPECT_GT(rewards, 30);
    EXPECT_GT(bosses, 30);
}

TEST_F(LevelCadence, SpecialLevelIsFollowedByTheNextNormalLevel) {
    at_level(4, 0, 0);
    map().NextLevel(1);
    ASSERT_EQ(map().Kind(), LevelKind::Boss);
    map().NextLevel(1);
    EXPECT_EQ(map().Kind(), LevelKind::Normal);
    EXPECT_EQ(map().Index(), 5);
    EXPECT_EQ(map().LevelId(), "Normal06");
    EXPECT_EQ(OV_Info::Instance().Level(), 5);
}

TEST_F(LevelCadence, ReplayingABossLevelRebuildsItAndKeepsTheCounter) {
    at_level(4, 0, 0);
    map().NextLevel(1);
    ASSERT_EQ(map().LevelId(), "Boss01");
    ASSERT_EQ(OV_Info::Instance().LevelBoss(), 1);
    map().NextLevel(0);
    EXPECT_EQ(map().Kind(), LevelKind::Boss);
    EXPECT_EQ(map().LevelId(), "Boss01");
    EXPECT_EQ(OV_Info::Instance().LevelBoss(), 1);
}

TEST_F(LevelCadence, ReplayingARewardLevelRestoresTheShotAllowance) {
    at_level(9, 10, 0);
    map().NextLevel(1);
    ASSERT_EQ(map().Kind(), LevelKind::Reward);
    ASSERT_EQ(map().NextRewardShots(), 5);
    OV_Ball* cue = map().CueBall();
    EXPECT_FLOAT_EQ(cue->Body()->mass(), 3.0f);
    map().Shoot(0.1f);
    EXPECT_EQ(map().NextRewardShots(), 4);
    map().NextLevel(0);
    EXPECT_EQ(map().Kind(), LevelKind::Reward);
    EXPECT_EQ(map().LevelId(), "Reward01");
    EXPECT_EQ(map().NextRewardShots(), 5);
    EXPECT_EQ(OV_Info::Instance().LevelReward(), 1);
    EXPECT_FALSE(map().IsShoot());
}

TEST_F(LevelCadence, FirstLevelFinishedAfterAStartGoesStraightOn) {
    PlayerPrefs::SetInt("OrvaneLevel", 4);
    start_game();
    EXPECT_EQ(map().LevelId(), "Normal05");
    map().NextLevel(1);  // level 5 finished, but the cadence waits for a level loaded by the normal path
    EXPECT_EQ(map().Kind(), LevelKind::Normal);
    EXPECT_EQ(map().LevelId(), "Normal06");
    EXPECT_EQ(OV_Info::Instance().LevelBoss(), 0);
    EXPECT_FLOAT_EQ(map().CueBall()->Body()->mass(), 1.0f);
}

TEST_F(LevelCadence, StoredIndexOutsideThePoolStartsOver) {
    PlayerPrefs::SetInt("OrvaneLevel", 99);
    start_game();
    EXPECT_EQ(map().Index(), 0);
    EXPECT_EQ(map().LevelId(), "Normal01");
    EXPECT_EQ(OV_Info::Instance().Level(), 0);
}

TEST_F(LevelCadence, SteppingBackStopsAtTheFirstLevel) {
    PlayerPrefs::SetInt("OrvaneLevel", 1);
    start_game();
    uint64_t builds = map().BuildCount();
    map().NextLevel(-1);
    EXPECT_EQ(map().Index(), 0);
    map().NextLevel(-1);  // nothing before the first level: nothing happens
    EXPECT_EQ(map().Index(), 0);
    EXPECT_EQ(map().BuildCount(), builds + 1);
}

TEST_F(LevelCadence, QuittingDuringABossLevelResumesAtTheLastNormalLevel) {
    at_level(4, 0, 0);
    map().NextLevel(1);
    ASSERT_EQ(map().Kind(), LevelKind::Boss);
    restart();
    start_game();
    EXPECT_EQ(map().Kind(), LevelKind::Normal);
    EXPECT_EQ(map().LevelId(), "Normal05");
    EXPECT_EQ(OV_Info::Instance().LevelBoss(), 1);
}

TEST_F(LevelCadence, LevelChangeReplacesBallsTableAndArm) {
    start_game();
    frames(2);
    platform::Ref<platform::Node> old_ball = &map().CueBall()->node();
    platform::Ref<platform::Node> old_table = &map().GetTable()->node();
    map().NextLevel(1);
    frames(1);
    EXPECT_FALSE(old_ball.valid());
    EXPECT_FALSE(old_table.valid());
    EXPECT_EQ(ctx().tree().find_all("OV_BallArm").size(), 1u);
    EXPECT_EQ(ctx().tree().find_all("Table1").size() + ctx().tree().find_all("Table2").size(), 1u);
    EXPECT_TRUE(map().CueBall()->Main);
    EXPECT_FALSE(map().GetAllBalls()[1]->Main);
}

}  // namespace
}  // namespace billiards_test
