// The three-day countdown label: the persisted end moment, the text, the end and its hook.

#include "foundation/ui_helpers/time_reciprocal.hpp"

#include "foundation/date_time_util.hpp"
#include "foundation/player_prefs.hpp"
#include "platform/ui/text.hpp"
#include "ui_helpers_fixture.hpp"

using namespace platform;
using Velmora::ToolUtil::DateTimeUtil;
using Velmora::ToolUtil::PlayerPrefs;
using Velmora::ToolUtil::TimeReciprocal;

namespace {

constexpr const char* kKey = "AwardMarqueeEndTime";

// A specialisation that counts its end hook, as the award marquee's would.
class CountingCountdown : public TimeReciprocal {
  public:
    int finished = 0;
    void TimeFinish() override { ++finished; }
};

class TimeReciprocalTest : public ui_helpers_testing::UiHelpersTest {
  protected:
    CountingCountdown& make() {
        Node& hud = canvas("MarqueeCanvas");
        Node& label = element(hud, "TimeText", {0, 0}, {300, 60});
        // As a template does: the key is given before the label wakes up.
        label.set_active(false);
        label.add<Text>();
        auto& c = label.add<CountingCountdown>();
        c.SetKey(kKey);
        // Waking happens here, with the key already set. Added to an active label, the countdown
        // would wake without a key, as the last test shows.
        label.set_active(true);
        return c;
    }
};

TEST_F(TimeReciprocalTest, TheFirstRunStoresNowPlusThreeDaysAndCountsDown) {
    DateTime start = DateTimeUtil::Now();
    EXPECT_FALSE(PlayerPrefs::HasKey(kKey));
    auto& c = make();
    frames(1);
    ASSERT_TRUE(PlayerPrefs::HasKey(kKey));
    EXPECT_EQ(PlayerPrefs::GetString(kKey), DateTimeUtil::FormatDateTime(start.add(TimeSpan::from_days(3))));
    EXPECT_TRUE(c.IsCounting());
    // A frame has passed, so slightly less than 72 hours remain, and the label cuts off the
    // fraction of a second. Days are not split off from the hours.
    EXPECT_EQ(c.Shown(), "71h59m59s");
    advance(3600);
    EXPECT_EQ(c.Shown(), "70h59m59s");
}

TEST_F(TimeReciprocalTest, AStoredEndSurvivesARestartAndIsNotReset) {
    make();
    frames(1);
    std::string stored = PlayerPrefs::GetString(kKey);
    restart();
    // A day of the three passes, which leaves just under 48 hours. Had the end been set anew, the
    // label would start from 71h59m59s again.
    ctx().clock().shift(24 * 3600.0);
    auto& c = make();
    frames(1);
    EXPECT_EQ(PlayerPrefs::GetString(kKey), stored);
    EXPECT_EQ(c.Shown(), "47h59m59s");
}

TEST_F(TimeReciprocalTest, AtTheEndItShowsZerosCallsTheHookOnceAndStops) {
    auto& c = make();
    frames(1);
    // Moves the clock the full three days. With the frame already run, the end now lies in the
    // past.
    ctx().clock().shift(3 * 86400.0);
    frames(1);
    EXPECT_EQ(c.Shown(), "00h00m00s");
    EXPECT_EQ(c.finished, 1);
    EXPECT_FALSE(c.IsCounting());
    // The countdown is over but its label still gets frames, so a hook called on every frame would
    // be counted here.
    frames(10);
    EXPECT_EQ(c.finished, 1);
    EXPECT_EQ(c.Shown(), "00h00m00s");
}

TEST_F(TimeReciprocalTest, AddTimeMovesTheEndThreeDaysInMemoryOnly) {
    auto& c = make();
    frames(1);
    std::string stored = PlayerPrefs::GetString(kKey);
    DateTime end = c.EndTime();
    c.AddTime();
    EXPECT_EQ(c.EndTime(), end.add(TimeSpan::from_days(3)));
    // The stored text keeps the old end, so the added days are lost when the label is built again
    // from it.
    EXPECT_EQ(PlayerPrefs::GetString(kKey), stored);
    frames(1);
    // Two spans of 72 hours make 144, less the frame already passed. The frame before this check
    // lets the label refresh its text.
    EXPECT_EQ(c.Shown(), "143h59m59s");
}

TEST_F(TimeReciprocalTest, AStoredEndThatIsNotADateIsLoggedAndReplaced) {
    // Stored before the label is made, because the end is read when the countdown starts up.
    PlayerPrefs::SetString(kKey, "next tuesday");
    auto& c = make();
    frames(1);
    EXPECT_GE(log_count("is not a date"), 1u);
    // The bad text was overwritten with one that parses, so the next start finds a proper date.
    EXPECT_TRUE(DateTimeUtil::ParseDateTime(PlayerPrefs::GetString(kKey)).has_value());
    EXPECT_TRUE(c.IsCounting());
    EXPECT_EQ(c.Shown(), "71h59m59s");
}

TEST_F(TimeReciprocalTest, WithoutAKeyNothingIsStored) {
    Node& label = canvas("MarqueeCanvas").create_child("TimeText");
    // The label is active from the start, so the countdown wakes before a key could be given.
    label.add<Text>();
    auto& c = label.add<CountingCountdown>();
    frames(1);
    EXPECT_FALSE(c.IsCounting());
    EXPECT_GE(log_count("timeReciprocalKey"), 1u);
}

}  // namespace
