// The gift chest's timers and currency rotation, the chest pick's once-only credit and the diamond
// offers' stages and periods, on the models alone with the real store (restarts included).

#include <gtest/gtest.h>

#include "cashout/diamond_cards.hpp"
#include "cashout/gift_chest.hpp"
#include "cashout/treasure_chest.hpp"
#include "foundation/player_prefs.hpp"
#include "support/test_context.hpp"

namespace Velmora::CashOut {
namespace {

using Velmora::ToolUtil::PlayerPrefs;
using RdmNS::CanShowResult;

// Drives the three bonus models by handing them time directly: frame lengths for the gift chest
// and the chest pick, civil dates for the diamond offers. Opening a claim or picking a chest
// yields a ticket, and the outcome must come back with that ticket, which credits at most once.
// Counters, stages and deadlines are read through static members, so they belong to the store
// rather than to a model object. A test may therefore drop a model, restart and carry on with a
// new one.
class BonusModels : public testing_support::EngineTest {};

// Runs `seconds` in frames of 1/60 s.
void run(GiftChest& g, double seconds, bool paused = false) {
    // Adding 0.5 rounds to the nearest whole frame, so a product such as 29.9 * 60 that lands just
    // under 1794 does not lose a frame to truncation.
    for (int k = 0; k < static_cast<int>(seconds * 60 + 0.5); ++k) g.Tick(1.0 / 60.0, paused);
}

TEST_F(BonusModels, GiftChestShowsAfterThirtySecondsAndCountsDownTwentyThenWaitsAgain) {
    GiftChest g;
    run(g, 5);
    EXPECT_EQ(g.Phase(), GiftChestPhase::Off) << "nothing before the feature opens";
    g.Enable();
    // 29.9 s and then 0.2 s straddle the 30 s wait. The second run ends about 0.1 s past it, too
    // little for the first one-second step, so the countdown still reads 20.
    run(g, 29.9);
    EXPECT_EQ(g.Phase(), GiftChestPhase::Waiting);
    run(g, 0.2);
    ASSERT_EQ(g.Phase(), GiftChestPhase::Shown);
    EXPECT_EQ(g.TimeLeft(), 20);
    EXPECT_FLOAT_EQ(g.Fill(), 1.0f);
    g.Enable();  // a second "IsCashOutBool" schedules nothing new
    EXPECT_EQ(g.Phase(), GiftChestPhase::Shown);
    run(g, 5);
    EXPECT_EQ(g.TimeLeft(), 15);
    // The fill is the time left over the full countdown: 15 / 20 = 0.75.
    EXPECT_FLOAT_EQ(g.Fill(), 0.75f);
    run(g, 14.9);
    EXPECT_EQ(g.Phase(), GiftChestPhase::Shown);
    run(g, 0.2);
    EXPECT_EQ(g.Phase(), GiftChestPhase::Waiting) << "hidden when the countdown runs out";
    // The tolerance covers the frames of the last 0.2 s run that may already have counted towards
    // the new wait.
    EXPECT_NEAR(g.WaitLeft(), 30.0, 0.2);
    g.Disable();
    EXPECT_EQ(g.Phase(), GiftChestPhase::Off);
}

TEST_F(BonusModels, GiftChestCountdownStandsStillWhileAnAdvertPlays) {
    GiftChest g;
    g.Enable();
    // 30.05 s is 1803 frames, three more than the wait needs, so rounding in the summed 1/60 s
    // steps cannot leave the chest still waiting.
    run(g, 30.05);
    ASSERT_EQ(g.Phase(), GiftChestPhase::Shown);
    run(g, 3);
    EXPECT_EQ(g.TimeLeft(), 17);
    // The pause is three times the whole countdown, so a step leaking through would show in the
    // time left or hide the chest.
    run(g, 60, /*paused=*/true);
    EXPECT_EQ(g.Phase(), GiftChestPhase::Shown);
    EXPECT_EQ(g.TimeLeft(), 17) << "no step counts while paused";
    run(g, 2);
    EXPECT_EQ(g.TimeLeft(), 15);
    // One long frame runs every step it covers (and skips them all when paused).
    g.Tick(10.0, true);
    EXPECT_EQ(g.TimeLeft(), 15);
    // 15 steps are left and the frame covers 20 s. The 5 s over are far short of the next 30 s
    // wait, so the chest cannot be up again already.
    g.Tick(20.0, false);
    EXPECT_EQ(g.Phase(), GiftChestPhase::Waiting);
}

TEST_F(BonusModels, GiftChestRotatesItsCurrencyPerSuccessfulClaimAndCreditsOnce) {
    // The stored counter picks the prize: 0 gives FreePP, 1 Amazon, 2 BTC and 3 GiftPP. It runs 0,
    // 1, 2, 3 and then back to 1, so FreePP comes only on the first claim and PayPal's later turns
    // use GiftPP.
    struct Step {
        const char* currency;
        const char* event;
    } expected[] = {{"PayPal", "FreePP"}, {"Amazon", "GiftAM"}, {"BTC", "GiftBT"},
                    {"PayPal", "GiftPP"}, {"Amazon", "GiftAM"}, {"BTC", "GiftBT"}};
    GiftChest g;
    g.Enable();
    for (const auto& e : expected) {
        // Each success sends the chest back to waiting, so every turn needs the full wait again.
        run(g, 30.05);
        ASSERT_EQ(g.Phase(), GiftChestPhase::Shown);
        uint64_t ticket = 0, second = 0;
        auto prize = g.Press(&ticket);
        ASSERT_TRUE(prize);
        EXPECT_EQ(prize->currency, e.currency);
        EXPECT_EQ(prize->event, e.event);
        EXPECT_FALSE(g.Press(&second)) << "a second tap while the claim is open opens nothing";
        EXPECT_TRUE(g.ClaimSucceeded(ticket));
        EXPECT_FALSE(g.ClaimSucceeded(ticket)) << "a late second answer credits nothing";
        EXPECT_EQ(g.Phase(), GiftChestPhase::Waiting);
    }
    // Six successes move the counter 1, 2, 3, 1, 2, 3.
    EXPECT_EQ(GiftChest::Count(), 3);
}

TEST_F(BonusModels, GiftChestClaimThatFailsKeepsTheCounterAndUnreadableCounterOffersNothing) {
    GiftChest g;
    g.Enable();
    run(g, 30.05);
    uint64_t ticket = 0;
    ASSERT_TRUE(g.Press(&ticket));
    // Ending the claim voids its ticket, so the success that follows is refused and the counter
    // stays at 0. The chest can then be pressed again.
    g.ClaimEnded(ticket);
    EXPECT_FALSE(g.ClaimSucceeded(ticket));
    EXPECT_EQ(GiftChest::Count(), 0);
    EXPECT_EQ(g.Phase(), GiftChestPhase::Shown) << "a closed claim leaves the chest up";

    PlayerPrefs::SetInt(GiftChest::kCountKey, 9);
    // No claim is open at this point, so the refusal comes from the counter, as the log line
    // confirms.
    EXPECT_FALSE(g.Press(&ticket));
    EXPECT_GE(log_count("not 0…3"), 1u);
    // Both 3 and values out of range lead to 1, never to 0, which keeps the first-claim prize from
    // coming round again.
    struct {
        int count, next;
    } cases[] = {{0, 1}, {1, 2}, {2, 3}, {3, 1}, {9, 1}, {-4, 1}};
    for (auto c : cases) EXPECT_EQ(GiftChest::NextCount(c.count), c.next) << c.count;
}

// Every third successful claim opens the chest pick; the count survives a restart, and neither a
// stale answer nor a claim that ended without success counts.
TEST_F(BonusModels, EveryThirdGiftChestClaimOpensTheChestPickAlsoAcrossARestart) {
    // Each call builds its own chest, so progress towards the pick can pass between calls only
    // through what is stored.
    auto claim = [&](bool succeed) {
        GiftChest g;
        g.Enable();
        run(g, 30.05);
        uint64_t ticket = 0;
        EXPECT_TRUE(g.Press(&ticket));
        if (succeed) {
            EXPECT_TRUE(g.ClaimSucceeded(ticket));
            EXPECT_FALSE(g.ClaimSucceeded(ticket));
        } else {
            g.ClaimEnded(ticket);
        }
        // Asking takes a pick that is due and resets the count. When none is due the count stays,
        // which is why two successes still read 2 after the restart.
        return GiftChest::TakePickDue();
    };
    EXPECT_FALSE(claim(true));
    EXPECT_FALSE(claim(false));
    EXPECT_FALSE(claim(true));
    restart();
    EXPECT_EQ(GiftChest::ClaimsTowardsPick(), 2);
    EXPECT_TRUE(claim(true)) << "the third success";
    EXPECT_FALSE(GiftChest::TakePickDue()) << "taken once";
    EXPECT_EQ(GiftChest::ClaimsTowardsPick(), 0);
    EXPECT_FALSE(claim(true));
    EXPECT_FALSE(claim(true));
    EXPECT_TRUE(claim(true));
}

CanShowResult cash(double v) { return CanShowResult::Success("PayPal", true, RdmNS::PickCondition::ad, RdmNS::CoinRuleType::Fixed, v); }

TEST_F(BonusModels, ChestPickRunsItsTimelineAndCreditsThePickedChestOnce) {
    TreasureChestPick p;
    int queries = 0;
    p.Open(
        [&](const std::string& currency, const std::string& event) {
            ++queries;
            if (event == "BoxAM2") return CanShowResult::Fail("no rule");
            return CanShowResult::Success(currency, true, RdmNS::PickCondition::ad, RdmNS::CoinRuleType::Fixed,
                                          event == "BoxPP1" ? 0.5 : 0.25);
        },
        {2, 0, 3, 1});
    // All four rewards are asked for inside Open, before any tick, so a chest without one is known
    // while the chests are still being dealt.
    EXPECT_EQ(queries, 4);
    EXPECT_EQ(p.Chests()[0].event, "BoxPP1");
    EXPECT_FALSE(p.Visible(3)) << "a chest without a reward hides";
    EXPECT_EQ(p.Pick(0), 0u) << "not clickable while dealing";
    // 2.99 + 0.02 crosses the 3 s deal, and Tick returns true on the call that changes the phase.
    // The next two ticks bring the total to 4.99 and 5.01 s, around the shuffle at 5 s.
    p.Tick(2.99);
    EXPECT_EQ(p.Phase(), ChestPhase::Dealing);
    EXPECT_TRUE(p.Tick(0.02));
    EXPECT_EQ(p.Phase(), ChestPhase::Covered);
    EXPECT_FALSE(p.Chests()[0].revealed);
    p.Tick(1.98);
    EXPECT_EQ(p.Phase(), ChestPhase::Covered);
    EXPECT_EQ(p.Chests()[0].home, 0);
    EXPECT_TRUE(p.Tick(0.02));
    ASSERT_EQ(p.Phase(), ChestPhase::Shuffled);
    // The order given to Open maps a chest's index to its new place: with {2, 0, 3, 1}, chest 0
    // moves to place 2 and chest 3 to place 1.
    EXPECT_EQ(p.Chests()[0].home, 2);
    EXPECT_EQ(p.Chests()[3].home, 1);
    EXPECT_EQ(p.Pick(3), 0u) << "a hidden chest takes no tap";
    EXPECT_FALSE(p.Close()) << "close is hidden until the advert ends";
    // Pick takes the chest's index, not its place on screen. Chest 0 now stands at place 2 and
    // must still pay its own 0.5, not the 0.25 of the others. The refused tap on chest 3 did not
    // use up the showing's pick.
    const uint64_t t = p.Pick(0);
    ASSERT_NE(t, 0u);
    EXPECT_EQ(p.Pick(1), 0u) << "one pick per showing";
    auto reward = p.AdvertEnded(t, ChestAdvert::Success);
    ASSERT_TRUE(reward);
    EXPECT_DOUBLE_EQ(reward->value, 0.5);
    EXPECT_TRUE(p.Chests()[0].revealed);
    EXPECT_FALSE(p.AdvertEnded(t, ChestAdvert::Success)) << "a repeated answer credits nothing";
    EXPECT_EQ(p.Credits(), 1);
    EXPECT_TRUE(p.Close());
    EXPECT_FALSE(p.AdvertEnded(t, ChestAdvert::Success)) << "an answer after close credits nothing";
    EXPECT_EQ(p.Phase(), ChestPhase::Hidden);
}

TEST_F(BonusModels, ChestPickLostAdvertsShowTheirTipAndTheCloseButton) {
    struct Case {
        ChestAdvert how;
        const char* tip;
    } cases[] = {{ChestAdvert::Skip, TreasureChestPick::kTipSkip}, {ChestAdvert::NoAd, TreasureChestPick::kTipNoAd}};
    for (const auto& c : cases) {
        TreasureChestPick p;
        p.Open([](const std::string&, const std::string&) { return cash(1); }, {0, 1, 2, 3});
        p.Tick(3.0);
        const uint64_t t = p.Pick(1);
        ASSERT_NE(t, 0u) << "clickable once covered, before the shuffle";
        // A lost advert spends the ticket and the showing's one pick, so neither a late success
        // nor another chest can pay, and closing is what remains.
        EXPECT_FALSE(p.AdvertEnded(t, c.how));
        EXPECT_EQ(p.Phase(), ChestPhase::Lost);
        EXPECT_EQ(p.Tip(), c.tip);
        EXPECT_TRUE(p.CloseShown());
        EXPECT_FALSE(p.AdvertEnded(t, ChestAdvert::Success)) << "a success after a skip credits nothing";
        EXPECT_EQ(p.Pick(2), 0u);
        EXPECT_EQ(p.Credits(), 0);
    }
}

// The default hour is noon, so deadlines set from a bare date also fall at 12:00:00.
platform::DateTime local(int y, int mo, int d, int h = 12, int mi = 0, int s = 0) {
    return platform::DateTime::from_civil(y, mo, d, h, mi, s, 0, platform::DateTimeKind::Local);
}

TEST_F(BonusModels, DiamondOfferCarriesItsStageOneCountToTwoHundredThenUnlocksAndRedeemsOnce) {
    DiamondCards d;
    // The pair holds each offer's stage-one target. The offers run 1 and 7 days from the start, so
    // both deadlines here cross into February.
    d.Init(local(2026, 1, 31), {3, 5});
    EXPECT_EQ(DiamondCards::Deadline(0)->format(), "2026-02-01 12:00:00");
    EXPECT_EQ(DiamondCards::Deadline(1)->format(), "2026-02-07 12:00:00");
    EXPECT_EQ(d.Redeem(0), DiamondRedeem::NotReached);
    // Each call counts for both offers: at 3, offer 0 meets its target while offer 1 stands at 3
    // of 5.
    for (int k = 0; k < 3; ++k) d.AddDamondCount();
    EXPECT_EQ(DiamondCards::Stage(0), DiamondStage::Stage2);
    EXPECT_EQ(DiamondCards::Count(0), 3) << "the count carries over";
    EXPECT_EQ(d.Target(0), 200);
    EXPECT_EQ(DiamondCards::Stage(1), DiamondStage::Stage1);
    EXPECT_FLOAT_EQ(DiamondCards::Fill(0), 0.6f);
    // k equals the count before each call, so the loop stops at 199.
    for (int k = 3; k < 199; ++k) d.AddDamondCount();
    EXPECT_EQ(DiamondCards::Stage(0), DiamondStage::Stage2) << "199 of 200";
    d.AddDamondCount();
    EXPECT_EQ(DiamondCards::Stage(0), DiamondStage::Unlocked);
    EXPECT_EQ(DiamondCards::Stage(1), DiamondStage::Unlocked);
    d.AddDamondCount();
    EXPECT_EQ(DiamondCards::Count(0), 200) << "unlocked offers count no more";
    EXPECT_EQ(d.Redeem(0), DiamondRedeem::FormOpened);
    // Redeem only opens the form; it is Save that turns an unlocked offer into a redeemed one.
    EXPECT_TRUE(d.Save(0));
    EXPECT_FALSE(d.Save(0)) << "a second save changes nothing";
    EXPECT_EQ(d.Redeem(0), DiamondRedeem::Redeemed);
    EXPECT_EQ(d.Update(local(2026, 3, 1)), 0) << "unlocked and redeemed offers keep their state past the deadline";
}

TEST_F(BonusModels, DiamondPeriodsRunOutOnTheStoredDeadlineAcrossRestartsAndMonthEnds) {
    struct Case {
        const char* stored;   // deadline of offer 0 before start-up ("" none, else unreadable or a time)
        int stage;            // stored state of offer 0
        bool newPeriod;       // start-up starts a new period
    } cases[] = {
        {"", 0, true},
        {"not a time", 1, true},
        {"2026-01-31 11:59:59", 1, true},   // a second in the past
        {"2026-01-31 12:00:00", 1, false},  // exactly now is still the deadline
        {"2026-02-01 00:00:00", 1, false},  // next day, next month
    };
    for (const auto& c : cases) {
        PlayerPrefs::DeleteAll();
        if (*c.stored) PlayerPrefs::SetString("CashOutDiamondViewTime0", c.stored);
        PlayerPrefs::SetInt("CashOutDiamondState0", c.stage);
        // 42 is a marker: it survives if the stored period continues and becomes 0 if a new one
        // starts.
        PlayerPrefs::SetInt("CashOutDiamondCount0", 42);
        DiamondCards d;
        d.Init(local(2026, 1, 31), {30, 60});
        EXPECT_EQ(DiamondCards::Count(0), c.newPeriod ? 0 : 42) << c.stored;
        EXPECT_EQ(DiamondCards::Stage(0), c.newPeriod ? DiamondStage::Stage1 : DiamondStage::Stage2) << c.stored;
    }
    // A fresh period runs out in the same run (its state key was deleted by the new period), and
    // again after a restart with the game closed past the deadline.
    PlayerPrefs::DeleteAll();
    {
        DiamondCards d;
        d.Init(local(2026, 12, 31, 23, 0, 0), {2, 2});
        d.AddDamondCount();
        EXPECT_EQ(d.Update(local(2027, 1, 1, 22, 59, 59)), 0);
        EXPECT_EQ(DiamondCards::SecondsLeft(0, local(2027, 1, 1, 22, 59, 59)), 1);
        // Update ends a period at the exact second of its deadline, whereas Init in the cases
        // above keeps one whose deadline equals the current time.
        EXPECT_EQ(d.Update(local(2027, 1, 1, 23, 0, 0)), 1) << "offer 0's day is over; offer 1 runs 7 days";
        EXPECT_EQ(DiamondCards::Count(0), 0);
        EXPECT_EQ(DiamondCards::Count(1), 1);
    }
    restart();
    DiamondCards d;
    d.Init(local(2027, 1, 8), {2, 2});
    EXPECT_EQ(DiamondCards::Count(1), 0) << "offer 1's week ran out while the game was closed";
    // The new week counts from this start-up at noon on 8 January, not from the old deadline at
    // 23:00 on the 7th.
    EXPECT_EQ(DiamondCards::Deadline(1)->format(), "2027-01-15 12:00:00");
}

TEST_F(BonusModels, DiamondTimeTextCountsDaysAsHours) {
    struct {
        int64_t seconds;
        // 7 * 86400 - 1 is 604799 s: 167 hours take 601200 and leave 3599, or 59m59s. Negative
        // time reads as zero.
        const char* text;
    } cases[] = {{0, "0h0m0s"}, {59, "0h0m59s"}, {3661, "1h1m1s"}, {7 * 86400 - 1, "167h59m59s"}, {-5, "0h0m0s"}};
    for (auto c : cases) EXPECT_EQ(DiamondCards::TimeLeftText(c.seconds), c.text);
}

TEST_F(BonusModels, DiamondTargetsComeFromEachOffersLastAdvertCondition) {
    RdmNS::RdmItem a, b;
    a.conditions = {{"show_ad_number", 10, "", ">="}, {"active_day", 2, "", ">="}, {"show_ad_number", 30, "", ">="}};
    b.conditions = {{"cp_level", 5, "", ">="}};
    std::vector<RdmNS::RdmItem> items = {a, b};
    // In the first item the later advert condition, 30, wins over 10 and the active_day entry is
    // passed over. The second has no advert condition and gets the fallback, as both offers do
    // when there is no list.
    EXPECT_EQ(DiamondCards::TargetsFromItems(&items), (std::array<int, 2>{30, DiamondCards::kFallbackTarget}));
    EXPECT_EQ(DiamondCards::TargetsFromItems(nullptr),
              (std::array<int, 2>{DiamondCards::kFallbackTarget, DiamondCards::kFallbackTarget}));
}

}  // namespace
}  // namespace Velmora::CashOut
