// The sign-in rules without a view: calendar days across month and year ends, a missed day, a
// complete week, the test offset, bad stored data; the online stages with their claim marks and the
// cycle; the claim gate that takes one answer per claim.

#include "rewards/sign_in.hpp"

#include <gtest/gtest.h>

#include "foundation/player_prefs.hpp"
#include "support/test_context.hpp"

namespace Velmora::CashOutGame {
namespace {

using platform::DateTime;
using platform::TimeSpan;
using Velmora::ToolUtil::PlayerPrefs;

DateTime at(int y, int mo, int d, int h = 12, int mi = 0, int s = 0) { return DateTime::from_civil(y, mo, d, h, mi, s); }
TimeSpan minutes(double m) { return TimeSpan::from_seconds(m * 60.0); }

class SignIn : public testing_support::EngineTest {
protected:
    // A stored week: `index` days claimed, the last at `last`.
    void stored(int index, DateTime last) {
        PlayerPrefs::SetInt(SignInDays::kDayIndexKey, index);
        PlayerPrefs::SetString(SignInDays::kDayKey, last.format());
    }
};

TEST_F(SignIn, DaysAreCountedInCalendarDatesNotDayOfMonthNumbers) {
    struct Case {
        const char* what;
        DateTime last, now;
        int64_t d;
    };
    const Case cases[] = {
        {"31st to the 1st", at(2026, 1, 31, 20), at(2026, 2, 1, 9), 1},
        {"30th to the 1st (30-day month)", at(2026, 4, 30, 8), at(2026, 5, 1, 8), 1},
        {"28th Feb to 1st Mar", at(2026, 2, 28, 23), at(2026, 3, 1, 0, 30), 1},
        {"leap day to 1st Mar", at(2028, 2, 29, 12), at(2028, 3, 1, 12), 1},
        {"year end", at(2026, 12, 31, 23, 59, 59), at(2027, 1, 1, 0, 0, 1), 1},
        {"23:59:59 to 00:00:01", at(2026, 6, 9, 23, 59, 59), at(2026, 6, 10, 0, 0, 1), 1},
        {"same day, later", at(2026, 6, 9, 0, 0, 1), at(2026, 6, 9, 23, 59, 59), 0},
        {"1st to the 1st a month later", at(2026, 1, 1), at(2026, 2, 1), 31},
        {"31st to the 2nd", at(2026, 1, 31), at(2026, 2, 2), 2},
        {"clock went back a day", at(2026, 6, 10), at(2026, 6, 9), -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        stored(2, c.last);
        EXPECT_EQ(SignInDays::DaysSinceClaim(c.now), c.d);
    }
    // The test offset moves "now" by whole days.
    stored(2, at(2026, 6, 9));
    EXPECT_EQ(SignInDays::DaysSinceClaim(at(2026, 6, 9), 1), 1);
    EXPECT_EQ(SignInDays::DaysSinceClaim(at(2026, 6, 9), 3), 3);
}

TEST_F(SignIn, TheWeekShownFollowsTheDaysSinceTheLastClaim) {
    using D = SignDay;
    constexpr D L = D::Locked, C = D::Claimable, X = D::Claimed;
    struct Case {
        const char* what;
        int index;        // stored days claimed; -1: nothing stored
        DateTime now;     // the last claim is 2026-01-31 10:00
        std::array<D, 7> days;
        bool claimedToday;
        int indexAfterShow;
    };
    const DateTime last = at(2026, 1, 31, 10);
    const Case cases[] = {
        {"first start ever", -1, at(2026, 2, 1), {C, L, L, L, L, L, L}, false, 0},
        {"day 3 claimed, next day", 3, at(2026, 2, 1, 0, 0, 5), {X, X, X, C, L, L, L}, false, 3},
        {"day 3 claimed, same day", 3, at(2026, 1, 31, 23), {X, X, X, L, L, L, L}, true, 3},
        {"a day missed", 3, at(2026, 2, 2), {C, L, L, L, L, L, L}, false, 0},
        {"day 7 claimed, same day", 7, at(2026, 1, 31, 22), {X, X, X, X, X, X, X}, true, 7},
        {"day 7 claimed, next day: day 1 again", 7, at(2026, 2, 1, 8), {C, L, L, L, L, L, L}, false, 0},
        {"day 6 claimed, next day: day 7", 6, at(2026, 2, 1), {X, X, X, X, X, X, C}, false, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PlayerPrefs::DeleteAll();
        if (c.index >= 0) stored(c.index, last);
        const SignWeek peeked = SignInDays::Peek(c.now);
        EXPECT_EQ(PlayerPrefs::GetInt(SignInDays::kDayIndexKey, 0), c.index < 0 ? 0 : c.index);  // Peek writes nothing
        const SignWeek w = SignInDays::Show(c.now);
        EXPECT_EQ(w.days, c.days);
        EXPECT_EQ(peeked.days, c.days);
        EXPECT_EQ(w.claimedToday, c.claimedToday);
        EXPECT_EQ(PlayerPrefs::GetInt(SignInDays::kDayIndexKey, 0), c.indexAfterShow);
        EXPECT_EQ(PlayerPrefs::HasKey(SignInDays::kDayKey), c.index >= 0 && c.indexAfterShow != 0);
    }
}

TEST_F(SignIn, AClaimIsRecordedOncePerCalendarDayAndAWeekRunsSevenDaysThenStartsAgain) {
    DateTime day = at(2026, 12, 28, 18);  // the week crosses the year end
    for (int i = 1; i <= 7; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(SignInDays::RecordClaim(day), i);
        EXPECT_EQ(SignInDays::RecordClaim(day.add_minutes(30)), 0);  // a second claim the same day
        EXPECT_EQ(PlayerPrefs::GetInt(SignInDays::kDayIndexKey), i);
        EXPECT_EQ(PlayerPrefs::GetString(SignInDays::kDayKey), day.format());
        day = day.add_days(1).add_hours(i % 2 ? 5 : -5);  // any hour of the next day
    }
    EXPECT_EQ(SignInDays::RecordClaim(day), 1);  // day 1 of the next week
    EXPECT_EQ(SignInDays::RecordClaim(day.add_days(2)), 1);  // a missed day: day 1 again
}

TEST_F(SignIn, UnreadableStoredDataRestartsTheWeekWithALogLine) {
    PlayerPrefs::SetInt(SignInDays::kDayIndexKey, 4);
    PlayerPrefs::SetString(SignInDays::kDayKey, "yesterday");
    EXPECT_EQ(SignInDays::Show(at(2026, 3, 1)).claimable(), 1);
    EXPECT_EQ(log_count("not a time"), 1u);
    EXPECT_FALSE(PlayerPrefs::HasKey(SignInDays::kDayKey));
    EXPECT_EQ(PlayerPrefs::GetInt(SignInDays::kDayIndexKey), 0);

    stored(42, at(2026, 2, 28));  // out of range: read as a complete week
    EXPECT_EQ(SignInDays::Peek(at(2026, 2, 28)).days[6], SignDay::Claimed);
    EXPECT_EQ(SignInDays::Peek(at(2026, 3, 1)).claimable(), 1);
}

// Runs updates (0.1 s each in the view) at a fixed online time until nothing more changes.
std::vector<int> settle(SignOnlineTrack& t, TimeSpan online) {
    std::vector<int> lit;
    for (int i = 0; i < 10; ++i) {
        SignOnlineStep s = t.Update(online);
        if (s.litStage >= 0) lit.push_back(s.litStage);
    }
    return lit;
}

TEST_F(SignIn, OnlineStagesLightAtFiveMinuteMarksAndAreClaimedInOrder) {
    SignOnlineTrack t;
    t.Start();
    EXPECT_EQ(t.AmIndex(), 6);
    EXPECT_TRUE(settle(t, minutes(4.99)).empty());
    EXPECT_FALSE(t.CanClaim());
    EXPECT_FALSE(t.RecordClaim());

    // At 5 minutes the target moves to 10 >= 6: stage 1 is claimable.
    SignOnlineStep s = t.Update(minutes(3));
    EXPECT_GT(s.left.ms, 0);
    EXPECT_EQ(settle(t, minutes(5)), std::vector<int>{0});
    EXPECT_EQ(t.TargetMins(), 10);
    ASSERT_TRUE(t.CanClaim());
    auto c = t.RecordClaim();
    ASSERT_TRUE(c);
    EXPECT_EQ(c->stage, 0);
    EXPECT_TRUE(c->hideButton);  // 10 < 11: the next is refused until 10 minutes
    EXPECT_EQ(t.AmIndex(), 11);
    EXPECT_FALSE(t.RecordClaim());
    EXPECT_EQ(PlayerPrefs::GetInt(SignOnlineTrack::kStageKey), 1);
    EXPECT_EQ(PlayerPrefs::GetInt(SignOnlineTrack::kBadgeKey), 1);

    // Twelve minutes: stage 2 lit; twenty-five: stages 3 and 4, then nothing more to count.
    EXPECT_EQ(settle(t, minutes(12)), std::vector<int>{1});
    EXPECT_EQ(settle(t, minutes(25)), (std::vector<int>{2, 3}));
    EXPECT_FALSE(t.Running());
    EXPECT_EQ(t.Stage(0), SignStage::Claimed);
    EXPECT_EQ(t.Stage(3), SignStage::Claimable);
    for (int stage = 1; stage <= 3; ++stage) {
        c = t.RecordClaim();
        ASSERT_TRUE(c);
        EXPECT_EQ(c->stage, stage);
        EXPECT_EQ(c->cycleDone, stage == 3);
        EXPECT_EQ(c->hideButton, stage == 3);
    }
    // The cycle is over: marks back to the start, nothing claimed, targets wait for Resume.
    EXPECT_EQ(t.AmIndex(), 6);
    EXPECT_EQ(t.TargetMins(), 5);
    EXPECT_EQ(PlayerPrefs::GetInt(SignOnlineTrack::kStageKey), 0);
    EXPECT_FALSE(t.Update(minutes(30)).running);
    t.Resume();
    EXPECT_EQ(settle(t, minutes(5)), std::vector<int>{0});
}

TEST_F(SignIn, ANewRunPassesTheReachedTargetsAndLightsOnlyUnclaimedStages) {
    PlayerPrefs::SetInt(SignOnlineTrack::kStageKey, 2);
    SignOnlineTrack t;
    t.Start();
    EXPECT_EQ(t.AmIndex(), 16);
    // Online time restored at 17 minutes: one target per update, stages 1 and 2 stay claimed.
    EXPECT_EQ(settle(t, minutes(17)), std::vector<int>{2});
    EXPECT_EQ(t.TargetMins(), 20);
    EXPECT_TRUE(t.CanClaim());
    EXPECT_EQ(t.Stage(1), SignStage::Claimed);
    EXPECT_EQ(t.Stage(3), SignStage::Locked);
}

TEST_F(SignIn, TheGateTakesOneAnswerPerClaim) {
    ClaimGate g;
    const uint64_t a = g.Begin();
    EXPECT_NE(a, 0u);
    EXPECT_EQ(g.Begin(), 0u);  // a second tap while the first runs
    EXPECT_TRUE(g.Finish(a));
    EXPECT_FALSE(g.Finish(a));  // the same answer again (a doubled callback)
    const uint64_t b = g.Begin();
    EXPECT_FALSE(g.Finish(a));  // a late answer of the earlier claim
    EXPECT_TRUE(g.Pending());
    EXPECT_TRUE(g.Finish(b));
    EXPECT_FALSE(g.Finish(0));
}

}  // namespace
}  // namespace Velmora::CashOutGame
