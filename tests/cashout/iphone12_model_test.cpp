// The iPhone prize panel's rules on the models alone with the real store: the wheel's light walk and
// prizes, its free spin per calendar day, the bubbles' pictures, the reward pop-up's pick conditions
// and its once-only credit, the level tasks and the prize rows.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "cashout/iphone12_model.hpp"
#include "foundation/player_prefs.hpp"
#include "platform/core/random.hpp"
#include "redeem/rdm_config.hpp"
#include "support/test_context.hpp"

namespace Velmora::CashOut {
namespace {

using RdmNS::CanShowResult;
using RdmNS::PickCondition;
using Velmora::ToolUtil::PlayerPrefs;

class IphoneModels : public testing_support::EngineTest {};

platform::DateTime at(int y, int mo, int d, int h = 12, int mi = 0) {
    return platform::DateTime::from_civil(y, mo, d, h, mi, 0, 0, platform::DateTimeKind::Local);
}

// Runs the wheel in frames of 1/60 s until it gives a prize (or `limit` seconds pass).
std::optional<IphonePrize> run_spin(SpinWheel& w, double* took = nullptr, double limit = 30) {
    double t = 0;
    for (; t < limit; t += 1.0 / 60.0)
        if (auto p = w.Tick(1.0 / 60.0)) {
            if (took) *took = t;
            return p;
        }
    return std::nullopt;
}

TEST_F(IphoneModels, WheelEndsOnTheLastLightsPositionAndPaysItsImage) {
    struct Case {
        int lights, position, image;
        IphonePrize prize;
    } cases[] = {
        {26, 1, 6, {"Puzzle", "SpinPZ"}}, {27, 2, 2, {"PayPal", "FreePP"}}, {28, 3, 3, {"BTC", "FreeBT"}},
        {29, 4, 4, {"Amazon", "FreeAM"}}, {30, 5, 5, {"Puzzle", "SpinPZ"}}, {31, 6, 1, {"PayPal", "FreePP"}},
        {32, 7, 7, {"BTC", "FreeBT"}},    {33, 0, 0, {"Amazon", "FreeAM"}}, {34, 1, 6, {"Puzzle", "SpinPZ"}},
        {35, 2, 2, {"PayPal", "FreePP"}}, {36, 3, 3, {"BTC", "FreeBT"}},    {37, 4, 4, {"Amazon", "FreeAM"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lights);
        PlayerPrefs::DeleteKey(SpinWheel::kLastSpinKey);
        SpinWheel w;
        ASSERT_EQ(w.OnPress(at(2026, 5, 1), c.lights, nullptr), SpinWheel::Press::Free);
        EXPECT_FALSE(w.ButtonEnabled());
        EXPECT_FALSE(w.BackEnabled());
        EXPECT_FALSE(w.ScrollEnabled());
        // Walk by hand: each light for 0.01 s more than the one before, the previous light off.
        for (int k = 0; k < c.lights; ++k) {
            ASSERT_EQ(w.LitPosition(), k % 8) << "light " << k;
            ASSERT_EQ(w.Step(), k + 1);
            if (k + 1 < c.lights) {
                EXPECT_FALSE(w.Tick(SpinWheel::DelayOf(k) * 0.5));
                EXPECT_EQ(w.LitPosition(), k % 8) << "still lit halfway through its delay";
                EXPECT_FALSE(w.Tick(SpinWheel::DelayOf(k) * 0.5 + 1e-9));
            }
        }
        EXPECT_EQ(w.Phase(), WheelPhase::Holding);
        EXPECT_EQ(w.LitPosition(), c.position);
        EXPECT_EQ(w.LitImage(), c.image);
        EXPECT_FALSE(w.Tick(0.49)) << "the last light stays on 0.5 s";
        auto prize = w.Tick(0.02);
        ASSERT_TRUE(prize);
        EXPECT_EQ(*prize, c.prize);
        EXPECT_EQ(prize->Popup(), c.prize.currency == "Puzzle");
        EXPECT_EQ(w.LastImage(), c.image);
        EXPECT_EQ(w.LitPosition(), -1) << "the light goes off with the prize";
        EXPECT_TRUE(w.ButtonEnabled());
        EXPECT_TRUE(w.ScrollEnabled());
        EXPECT_FALSE(w.BackEnabled()) << "the back button returns 2 s later";
        EXPECT_FALSE(w.Tick(1.9));
        EXPECT_FALSE(w.BackEnabled());
        EXPECT_FALSE(w.Tick(0.2));
        EXPECT_TRUE(w.BackEnabled());
        EXPECT_FALSE(w.Tick(10)) << "one prize per spin";
    }
}

TEST_F(IphoneModels, WheelTimingFollowsGrowingDelaysInFramesAndOneLongFrame) {
    SpinWheel w;
    ASSERT_EQ(w.OnPress(at(2026, 5, 1), 37, nullptr), SpinWheel::Press::Free);
    double took = 0;
    auto prize = run_spin(w, &took);
    ASSERT_TRUE(prize);
    // 0.01 + 0.02 + … + 0.36 s of walking, then the 0.5 s hold.
    EXPECT_NEAR(took, 6.66 + 0.5, 2.0 / 60.0);
    EXPECT_EQ(*prize, (IphonePrize{"Amazon", "FreeAM"}));

    PlayerPrefs::DeleteKey(SpinWheel::kLastSpinKey);
    SpinWheel once;
    ASSERT_EQ(once.OnPress(at(2026, 5, 2), 26, nullptr), SpinWheel::Press::Free);
    auto p = once.Tick(100.0);  // a hitch as long as the whole spin still pays once, image 6
    ASSERT_TRUE(p);
    EXPECT_EQ(once.LastImage(), 6);
    EXPECT_EQ(*p, (IphonePrize{"Puzzle", "SpinPZ"}));
}

TEST_F(IphoneModels, FreeSpinOncePerCalendarDayAcrossMonthAndYearEnds) {
    struct Case {
        const char* what;
        platform::DateTime last, now;
        bool free;
    } cases[] = {
        {"same day, later hour", at(2026, 3, 15, 0, 1), at(2026, 3, 15, 23, 59), false},
        {"next day, one minute later", at(2026, 3, 15, 23, 59), at(2026, 3, 16, 0, 0), true},
        {"month end (day number falls)", at(2026, 1, 31, 20), at(2026, 2, 1, 8), true},
        {"a month later, smaller day number", at(2026, 1, 20), at(2026, 2, 5), true},
        {"a month later, same day number", at(2026, 1, 20), at(2026, 2, 20), true},
        {"year end", at(2026, 12, 31, 23), at(2027, 1, 1, 0, 30), true},
        {"leap day", at(2028, 2, 28), at(2028, 2, 29), true},
        {"stored day in the future", at(2026, 6, 2), at(2026, 6, 1), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PlayerPrefs::SetString(SpinWheel::kLastSpinKey, c.last.format());
        EXPECT_EQ(SpinWheel::FreeAt(c.now), c.free);
    }
    PlayerPrefs::DeleteKey(SpinWheel::kLastSpinKey);
    EXPECT_TRUE(SpinWheel::FreeAt(at(2026, 1, 1))) << "never spun";
    PlayerPrefs::SetString(SpinWheel::kLastSpinKey, "yesterday-ish");
    EXPECT_TRUE(SpinWheel::FreeAt(at(2026, 1, 1))) << "an unreadable stamp is logged and counts as none";
    EXPECT_GE(log_count("not a date"), 1u);
}

TEST_F(IphoneModels, SecondSpinTheSameDayNeedsAnAdvertAndASkippedAdvertSpinsNothing) {
    PlayerPrefs::DeleteKey(SpinWheel::kLastSpinKey);
    SpinWheel w;
    const auto day = at(2026, 1, 31, 9);
    ASSERT_EQ(w.OnPress(day, 26, nullptr), SpinWheel::Press::Free);
    EXPECT_EQ(w.OnPress(day, 26, nullptr), SpinWheel::Press::Ignored) << "pressed again mid-spin";
    ASSERT_TRUE(run_spin(w));
    EXPECT_EQ(PlayerPrefs::GetString(SpinWheel::kLastSpinKey), day.format());

    uint64_t ticket = 0;
    ASSERT_EQ(w.OnPress(day.add_hours(5), 30, &ticket), SpinWheel::Press::Advert);
    EXPECT_EQ(w.Phase(), WheelPhase::Advert);
    EXPECT_FALSE(w.ButtonEnabled());
    EXPECT_EQ(w.OnPress(day.add_hours(5), 30, nullptr), SpinWheel::Press::Ignored) << "double tap";
    EXPECT_TRUE(w.AdvertFailed(ticket));
    EXPECT_EQ(w.Phase(), WheelPhase::Idle);
    EXPECT_FALSE(run_spin(w, nullptr, 5)) << "skipped advert: no spin";
    EXPECT_FALSE(w.AdvertSucceeded(ticket)) << "a late success of the skipped advert spins nothing";
    EXPECT_EQ(w.Phase(), WheelPhase::Idle);

    uint64_t second = 0;
    ASSERT_EQ(w.OnPress(day.add_hours(6), 30, &second), SpinWheel::Press::Advert);
    EXPECT_TRUE(w.AdvertSucceeded(second));
    EXPECT_FALSE(w.AdvertSucceeded(second)) << "a doubled callback starts no second walk";
    auto prize = run_spin(w);
    ASSERT_TRUE(prize);
    EXPECT_EQ(w.LastImage(), 5);
    EXPECT_EQ(w.Spins(), 2);
    EXPECT_EQ(PlayerPrefs::GetString(SpinWheel::kLastSpinKey), day.format()) << "an advert spin stores nothing";

    // After midnight the next free spin, survived by a restart.
    restart();
    SpinWheel next;
    EXPECT_EQ(next.OnPress(at(2026, 2, 1, 0, 5), 26, nullptr), SpinWheel::Press::Free);
}

TEST_F(IphoneModels, BubblesNeverShowOnePictureTwiceAndTapOnceUntilRenewed) {
    platform::Random random(7);
    AwardBubbles b;
    std::multiset<int> seen;
    for (int round = 0; round < 50; ++round) {
        if (round % 10 == 0) b.Reshuffle(random);
        const auto used = b.InUse();
        ASSERT_EQ(used.size(), 6u);
        ASSERT_EQ(std::set<int>(used.begin(), used.end()).size(), 6u) << "round " << round;
        for (int i : used) ASSERT_TRUE(i >= 0 && i < AwardBubbles::kImages);
        const int bubble = round % AwardBubbles::kBubbles;
        const int image = b.Image(bubble);
        auto prize = b.Tap(bubble);
        ASSERT_TRUE(prize);
        EXPECT_EQ(*prize, AwardBubbles::PrizeOf(image));
        EXPECT_FALSE(b.Tap(bubble)) << "a second tap while it shrinks asks for nothing";
        b.Renew(bubble, random);
        seen.insert(b.Image(bubble));
        EXPECT_FALSE(b.Tapped(bubble));
    }
    for (int i = 0; i < AwardBubbles::kImages; ++i) EXPECT_GT(seen.count(i), 0u) << "picture " << i << " never came";
    EXPECT_EQ(AwardBubbles::PrizeOf(9), (IphonePrize{"Amazon", "HitAM"}));
    EXPECT_EQ(AwardBubbles::PrizeOf(8), (IphonePrize{"PayPal", "HitPP"}));
    for (int i = 0; i < 8; ++i) EXPECT_EQ(AwardBubbles::PrizeOf(i), (IphonePrize{"Puzzle", "CardPZ"}));
}

// A pop-up over a fixed result, counting credits and callbacks.
struct PopupRig {
    CanShowResult result = CanShowResult::Success("Puzzle", true, PickCondition::direct, RdmNS::CoinRuleType::Fixed, 3.5);
    double credited = 0;
    int credits = 0, dels = 0, noAds = 0;
    std::vector<std::string> order;
    PuzzlePopup popup{[this](const std::string&, const std::string&) { return result; },
                      [this](const CanShowResult& r, int m) {
                          credited += r.value * m;
                          ++credits;
                          order.push_back("credit");
                      }};
    PopupOpen open(bool feature = true, bool form = false) {
        return popup.Open(
            "Puzzle", "CardPZ",
            [this] {
                ++dels;
                order.push_back("del");
            },
            [this] { ++noAds; }, feature, form);
    }
};

TEST_F(IphoneModels, PopupFollowsEachPickCondition) {
    struct Case {
        PickCondition pick;
        bool canShow;
        PopupOpen opened;
        bool advert, take;
        int multiple;
    } cases[] = {
        {PickCondition::ad, true, PopupOpen::Shown, true, false, 1},
        {PickCondition::direct, true, PopupOpen::Shown, false, true, 1},
        {PickCondition::doubleRule, true, PopupOpen::Shown, true, true, 2},
        {PickCondition::nopop, true, PopupOpen::Credited, false, false, 1},
        {PickCondition::direct, false, PopupOpen::Refused, false, false, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(RdmNS::ToString(c.pick));
        PopupRig rig;
        rig.result = c.canShow ? CanShowResult::Success("Puzzle", true, c.pick, RdmNS::CoinRuleType::Fixed, 2.0)
                               : CanShowResult::Fail("no rule");
        EXPECT_EQ(rig.open(), c.opened);
        EXPECT_EQ(rig.popup.AdvertButton(), c.advert);
        EXPECT_EQ(rig.popup.TakeButton(), c.take);
        if (c.opened == PopupOpen::Shown) {
            EXPECT_EQ(rig.popup.Multiple(), c.multiple);
            EXPECT_FALSE(rig.popup.CloseShown());
            rig.popup.Tick(2.9);
            EXPECT_FALSE(rig.popup.CloseShown()) << "the close button waits 3 s";
            rig.popup.Tick(0.2);
            EXPECT_TRUE(rig.popup.CloseShown());
        }
        if (c.opened == PopupOpen::Credited) {
            EXPECT_EQ(rig.credits, 1);
            EXPECT_DOUBLE_EQ(rig.credited, 2.0);
            EXPECT_EQ(rig.dels, 1);
            EXPECT_FALSE(rig.popup.IsOpen());
        }
        EXPECT_EQ(rig.noAds, c.opened == PopupOpen::Refused ? 1 : 0);
    }
    PopupRig closed;
    EXPECT_EQ(closed.open(/*feature=*/false), PopupOpen::Ignored);
    EXPECT_EQ(closed.noAds, 0) << "nothing at all while the feature is closed";
    EXPECT_EQ(closed.open(true, /*form=*/true), PopupOpen::Refused);
    EXPECT_EQ(closed.noAds, 1) << "a cash-out form: only noAdCall";
    EXPECT_FALSE(closed.popup.IsOpen());
    ASSERT_EQ(closed.open(), PopupOpen::Shown);
    EXPECT_EQ(closed.open(), PopupOpen::Ignored) << "one pop-up at a time";
}

TEST_F(IphoneModels, PopupCreditsOnceWhateverIsTappedTwiceOrAnswersLate) {
    {  // take tapped twice
        PopupRig rig;
        ASSERT_EQ(rig.open(), PopupOpen::Shown);
        const auto t = rig.popup.Ticket();
        EXPECT_TRUE(rig.popup.Take(t));
        EXPECT_FALSE(rig.popup.Take(t));
        EXPECT_EQ(rig.credits, 1);
        EXPECT_DOUBLE_EQ(rig.credited, 3.5);
        EXPECT_EQ(rig.order, (std::vector<std::string>{"del", "credit"})) << "the caller's mark first";
    }
    {  // double: advert doubles; its callback twice and a take during the advert pay nothing more
        PopupRig rig;
        rig.result = CanShowResult::Success("Puzzle", true, PickCondition::doubleRule, RdmNS::CoinRuleType::Rand, 1.25);
        ASSERT_EQ(rig.open(), PopupOpen::Shown);
        const auto t = rig.popup.Ticket();
        EXPECT_TRUE(rig.popup.AdvertStarted(t));
        EXPECT_FALSE(rig.popup.AdvertStarted(t));
        EXPECT_FALSE(rig.popup.Take(t)) << "the pop-up is hidden while its advert plays";
        EXPECT_TRUE(rig.popup.AdvertSucceeded(t));
        EXPECT_FALSE(rig.popup.AdvertSucceeded(t));
        EXPECT_FALSE(rig.popup.AdvertFailed(t));
        EXPECT_EQ(rig.credits, 1);
        EXPECT_DOUBLE_EQ(rig.credited, 2.5);
        EXPECT_EQ(rig.dels, 1);
    }
    {  // skipped advert, then its late success, then a new pop-up: the old ticket pays nothing
        PopupRig rig;
        rig.result.pickCondition = PickCondition::ad;
        ASSERT_EQ(rig.open(), PopupOpen::Shown);
        const auto old = rig.popup.Ticket();
        ASSERT_TRUE(rig.popup.AdvertStarted(old));
        EXPECT_TRUE(rig.popup.AdvertFailed(old));
        EXPECT_EQ(rig.noAds, 1);
        EXPECT_FALSE(rig.popup.IsOpen());
        ASSERT_EQ(rig.open(), PopupOpen::Shown);
        EXPECT_FALSE(rig.popup.AdvertSucceeded(old)) << "late answer of the skipped advert";
        EXPECT_EQ(rig.credits, 0);
        EXPECT_EQ(rig.dels, 0);
    }
    {  // close: the success callback is dropped, noAdCall after the interstitial
        PopupRig rig;
        ASSERT_EQ(rig.open(), PopupOpen::Shown);
        const auto t = rig.popup.Ticket();
        EXPECT_FALSE(rig.popup.Close(t)) << "no close button before 3 s";
        rig.popup.Tick(3.0);
        EXPECT_TRUE(rig.popup.Close(t));
        EXPECT_FALSE(rig.popup.Take(t)) << "a take after the close pays nothing";
        EXPECT_TRUE(rig.popup.Closed(t));
        EXPECT_FALSE(rig.popup.Closed(t));
        EXPECT_EQ(rig.noAds, 1);
        EXPECT_EQ(rig.dels, 0);
        EXPECT_EQ(rig.credits, 0);
    }
}

TEST_F(IphoneModels, LevelTasksUnlockByLevelAndStayClaimedAcrossARestart) {
    struct Case {
        int task, level;
        bool pressable;
        float width;
    } cases[] = {
        {0, 0, false, 0},       {0, 6, false, 730.0f * 6 / 7}, {0, 7, true, 730}, {1, 8, false, 730.0f * 8 / 9},
        {2, 30, true, 730},     {3, 14, false, 730.0f * 14 / 15}, {4, 20, true, 730}, {4, -3, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.task * 100 + c.level);
        EXPECT_EQ(IphoneTasks::Pressable(c.task, c.level), c.pressable);
        EXPECT_FLOAT_EQ(IphoneTasks::BarWidth(c.task, c.level), c.width);
    }
    PlayerPrefs::SetInt(IphoneTasks::kLevelKey, 9);
    EXPECT_EQ(IphoneTasks::Level(), 9);
    ASSERT_TRUE(IphoneTasks::MarkClaimed(1));
    restart();
    EXPECT_TRUE(IphoneTasks::Claimed(1));
    EXPECT_FALSE(IphoneTasks::Pressable(1, 50)) << "claimed once";
    EXPECT_TRUE(IphoneTasks::Pressable(0, IphoneTasks::Level()));
    EXPECT_EQ(IphoneTasks::PrizeOf(0), (IphonePrize{"PayPal", "TaskPP"}));
    EXPECT_EQ(IphoneTasks::PrizeOf(1), (IphonePrize{"Amazon", "TaskAM"}));
    EXPECT_EQ(IphoneTasks::PrizeOf(4), (IphonePrize{"Puzzle", "TaskiP5"}));
}

TEST_F(IphoneModels, PrizeRowsFillToBalanceOverPriceAndLogACountMismatch) {
    std::vector<RdmNS::RdmItem> items(3);
    items[0].name = "A";
    items[0].value = 100;
    items[1].name = "B";
    items[1].value = 50;
    items[2].name = "C";
    items[2].value = 0;  // a price of nothing reads as reached rather than dividing by zero
    auto rows = PrizeRows(items, 62.346, 3);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_FLOAT_EQ(rows[0].fill, 0.62346f);
    EXPECT_EQ(rows[0].text, "62.35/100");
    EXPECT_FLOAT_EQ(rows[1].fill, 1.0f);
    EXPECT_EQ(rows[1].text, "62.35/50");
    EXPECT_FLOAT_EQ(rows[2].fill, 1.0f);
    EXPECT_EQ(log_count("prize pictures"), 0u);
    EXPECT_EQ(PrizeRows(items, 0, 2).size(), 3u) << "rows follow the items";
    EXPECT_EQ(log_count("prize pictures"), 1u);
    EXPECT_EQ(PuzzleText(0), "0.00");
}

}  // namespace
}  // namespace Velmora::CashOut
