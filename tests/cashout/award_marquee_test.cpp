// The award marquee's three-day mission on the model alone with the real store: the day index from
// the stored start, the per-day progress keys and their completion, the withdraw gate, the claim
// credited once, and what a restart keeps; plus the market-data reply reader.

#include <gtest/gtest.h>

#include "cashout/award_marquee.hpp"
#include "cashout/market_price.hpp"
#include "foundation/player_prefs.hpp"
#include "support/test_context.hpp"

namespace Velmora::CashOut {
namespace {

using Velmora::ToolUtil::PlayerPrefs;

class AwardMarqueeModel : public testing_support::EngineTest {};

platform::DateTime start_time() { return platform::DateTime::from_civil(2026, 12, 30, 22, 15, 0, 0, platform::DateTimeKind::Local); }

// Reaches every target of `day` through progress messages at `now`.
void complete_day(AwardMarquee& m, int day, const platform::DateTime& now) {
    for (int t = 0; t < AwardMarquee::kTasks; ++t)
        for (int k = 0; k < AwardMarquee::Target(day, t); ++k) m.AddTarget(t, now);
}

TEST_F(AwardMarqueeModel, DayIndexCountsWholeTwentyFourHourPeriodsFromTheStoredStart) {
    struct Case {
        double hours;
        int day;
        bool over;
    } cases[] = {{0, 0, false},       {23.99, 0, false}, {24, 1, false},   {47, 1, false},
                 {47.999, 1, false},  {48, 2, false},    {71.99, 2, false}, {72, 3, true},
                 {500, 3, true},      {-5, 0, false}};  // a clock set back counts as day 0
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.hours << " h");
        PlayerPrefs::DeleteAll();
        AwardMarquee m;
        EXPECT_EQ(m.ComputeDay(start_time()), 0);
        ASSERT_TRUE(AwardMarquee::Start());
        EXPECT_EQ(AwardMarquee::Start()->format(), "2026-12-30 22:15:00") << "stored at the first computation";
        bool expired = false;
        EXPECT_EQ(m.ComputeDay(start_time().add_hours(c.hours), &expired), c.day);
        EXPECT_EQ(expired, c.over);
        EXPECT_EQ(AwardMarquee::Over(), c.over);
        EXPECT_EQ(AwardMarquee::Start()->format(), "2026-12-30 22:15:00") << "a later computation keeps the start";
    }
}

TEST_F(AwardMarqueeModel, TheTestOffsetMovesTheDayAndAnUnreadableStartRestartsTheMission) {
    AwardMarquee m;
    m.Day = 2;
    EXPECT_EQ(m.ComputeDay(start_time()), 0) << "the start is stamped without the offset";
    EXPECT_EQ(m.ComputeDay(start_time().add_hours(1)), 2);
    PlayerPrefs::SetString(AwardMarquee::kStartKey, "not a date");
    AwardMarquee fresh;
    EXPECT_EQ(fresh.ComputeDay(start_time().add_days(5)), 0);
    EXPECT_EQ(AwardMarquee::Start()->format(), start_time().add_days(5).format());
    EXPECT_FALSE(AwardMarquee::Over());
}

TEST_F(AwardMarqueeModel, ProgressGoesToTheKeyOfTheTaskAndDayAndCompletesTheDayOnce) {
    AwardMarquee m;
    const platform::DateTime t0 = start_time();
    m.ComputeDay(t0);
    EXPECT_EQ(m.AddTarget(0, t0), MarqueeAdd::Counted);
    EXPECT_EQ(m.AddTarget(2, t0), MarqueeAdd::Counted);
    EXPECT_EQ(m.AddTarget(7, t0), MarqueeAdd::Ignored) << "an unknown type changes nothing";
    EXPECT_EQ(m.AddTarget(-1, t0), MarqueeAdd::Ignored);
    EXPECT_EQ(PlayerPrefs::GetInt("CashOut_TaskType10"), 1);
    EXPECT_EQ(PlayerPrefs::GetInt("CashOut_TaskType20"), 0);
    EXPECT_EQ(PlayerPrefs::GetInt("CashOut_TaskType30"), 1);
    // Day 1 starts from zero on its own keys.
    const platform::DateTime t1 = t0.add_hours(30);
    m.AddTarget(1, t1);
    EXPECT_EQ(AwardMarquee::Progress(1, 1), 1);
    EXPECT_EQ(AwardMarquee::Progress(0, 1), 0);
    EXPECT_EQ(PlayerPrefs::GetInt("CashOut_TaskType21"), 1);

    // Day 1's targets (50, 15, 20): the last message completes the day, later ones only count.
    for (int k = 0; k < 50; ++k) m.AddTarget(0, t1);
    for (int k = 0; k < 19; ++k) m.AddTarget(2, t1);
    for (int k = 1; k < 14; ++k) m.AddTarget(1, t1);
    EXPECT_FALSE(AwardMarquee::DayDone(1));
    EXPECT_EQ(m.AddTarget(2, t1), MarqueeAdd::Counted) << "online done, chests still 14/15";
    EXPECT_EQ(m.AddTarget(1, t1), MarqueeAdd::DayFinished);
    EXPECT_TRUE(AwardMarquee::DayDone(1));
    EXPECT_EQ(PlayerPrefs::GetInt("CashOutAwardMarqueeFinish1"), 1);
    EXPECT_EQ(m.AddTarget(1, t1), MarqueeAdd::Counted);
    EXPECT_EQ(AwardMarquee::Progress(1, 1), 16);
    EXPECT_FALSE(AwardMarquee::DayDone(0));
}

TEST_F(AwardMarqueeModel, WithdrawNeedsAllThreeDaysAndPaysOnceWhateverArrivesTwiceOrLate) {
    AwardMarquee m;
    const platform::DateTime t0 = start_time();
    m.ComputeDay(t0);
    complete_day(m, 0, t0);
    complete_day(m, 1, t0.add_hours(24));
    EXPECT_TRUE(AwardMarquee::DayDone(0) && AwardMarquee::DayDone(1));
    EXPECT_FALSE(AwardMarquee::WithdrawAllowed()) << "days 0 and 1 done, day 2 not";
    EXPECT_FALSE(m.BeginClaim());
    // Day 2 short by one ball.
    const platform::DateTime t2 = t0.add_hours(50);
    for (int k = 0; k < 59; ++k) m.AddTarget(0, t2);
    for (int k = 0; k < 20; ++k) m.AddTarget(1, t2), m.AddTarget(2, t2);
    EXPECT_FALSE(AwardMarquee::WithdrawAllowed());
    EXPECT_EQ(m.AddTarget(0, t2), MarqueeAdd::DayFinished);
    ASSERT_TRUE(AwardMarquee::WithdrawAllowed());

    const auto first = m.BeginClaim();
    ASSERT_TRUE(first);
    EXPECT_FALSE(m.BeginClaim()) << "a second tap while the claim is open";
    m.ClaimEnded(*first);  // closed without collecting
    EXPECT_FALSE(AwardMarquee::Over());
    EXPECT_FALSE(m.ClaimSucceeded(*first)) << "a late answer of an ended claim";
    const auto second = m.BeginClaim();
    ASSERT_TRUE(second);
    EXPECT_TRUE(m.ClaimSucceeded(*second));
    EXPECT_FALSE(m.ClaimSucceeded(*second)) << "a repeated answer";
    EXPECT_EQ(m.Credited(), 1);
    EXPECT_TRUE(AwardMarquee::Over());
    EXPECT_FALSE(AwardMarquee::WithdrawAllowed());
    EXPECT_FALSE(m.BeginClaim());
    EXPECT_EQ(m.AddTarget(0, t2), MarqueeAdd::Ignored) << "progress after the mission";
    EXPECT_EQ(m.ComputeDay(t2), AwardMarquee::kDays);
}

TEST_F(AwardMarqueeModel, DayThreeEndsTheMissionUnclaimedEvenWithAllDaysDone) {
    AwardMarquee m;
    const platform::DateTime t0 = start_time();
    m.ComputeDay(t0);
    for (int d = 0; d < AwardMarquee::kDays; ++d) complete_day(m, d, t0.add_hours(24.0 * d + 1));
    ASSERT_TRUE(AwardMarquee::WithdrawAllowed());
    EXPECT_EQ(m.AddTarget(0, t0.add_hours(72)), MarqueeAdd::Expired);
    EXPECT_TRUE(AwardMarquee::Over());
    EXPECT_FALSE(AwardMarquee::WithdrawAllowed());
    EXPECT_EQ(m.AddTarget(0, t0.add_hours(73)), MarqueeAdd::Ignored);
}

TEST_F(AwardMarqueeModel, ARestartKeepsTheStartAndEveryDaysProgressIncludingTheFirstDaysMinutes) {
    {
        AwardMarquee m;
        m.ComputeDay(start_time());
        for (int k = 0; k < 12; ++k) m.AddTarget(2, start_time().add_minutes(k));
        m.AddTarget(0, start_time());
    }
    restart();
    AwardMarquee again;
    EXPECT_EQ(again.ComputeDay(start_time().add_hours(2)), 0);
    EXPECT_EQ(AwardMarquee::Progress(0, 2), 12) << "the first day's online minutes survive a restart";
    EXPECT_EQ(AwardMarquee::Progress(0, 0), 1);
    EXPECT_EQ(AwardMarquee::Start()->format(), "2026-12-30 22:15:00");
}

TEST(MarketPriceReply, ReadsTheFirstPriceAndNamesWhatIsWrongWithABadReply) {
    struct Case {
        const char* body;
        std::optional<double> price;
    } cases[] = {
        {R"({"data":[{"priceUsd":"43000.5"}]})", 43000.5},
        {R"({"data":[{"exchange":"x"},{"priceUsd":12.25},{"priceUsd":"1"}]})", 12.25},
        {R"({"data":[{"priceUsd":"abc"}]})", std::nullopt},
        {R"({"data":[{"priceUsd":true}]})", std::nullopt},
        {R"({"data":[{"priceUsd":"-3"}]})", std::nullopt},
        {R"({"data":[]})", std::nullopt},
        {R"({"data":{"priceUsd":"1"}})", std::nullopt},
        {R"({"prices":[1]})", std::nullopt},
        {R"([1,2])", std::nullopt},
        {"<html>busy</html>", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        std::string why;
        const auto p = PriceUsdFromReply(c.body, &why);
        EXPECT_EQ(p, c.price);
        EXPECT_EQ(why.empty(), c.price.has_value()) << why;
    }
}

}  // namespace
}  // namespace Velmora::CashOut
