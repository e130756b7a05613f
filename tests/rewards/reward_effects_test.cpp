// The reward effects on the real effect canvas: the flying note's rest, its flight off the bottom
// of the screen and back, its advert (a reward opens the cash claim for ("PayPal", "FlyPP"), a skip
// or a missing advert only resets it, a second tap while the video plays counts nothing), and the
// effect layer's ring bursts, which land once each and leave no mask behind, also when two overlap.
// The adverts are the desktop advert network's, ending by themselves on the real-time clock.

#include <gtest/gtest.h>

#include <cmath>

#include "currency_fixture.hpp"

#include "cashout/cash_out_instance.hpp"
#include "cashout/cash_out_manager.hpp"
#include "foundation/localization/language_tool.hpp"
#include "foundation/ui_helpers/tips_view.hpp"
#include "platform/core/node.hpp"
#include "platform/ui/button.hpp"
#include "platform/ui/text.hpp"
#include "platform/ui/ui_system.hpp"
#include "redeem/rdm_api.hpp"
#include "rewards/currency.hpp"
#include "rewards/effect_mgr.hpp"
#include "rewards/init_cash_out_game.hpp"
#include "rewards/reward_advert.hpp"
#include "rewards/rewards.hpp"

namespace Velmora::CashOutGame {
namespace {

class Effects : public currency_test::CurrencyLayerTest {
protected:
    Effects() {
        with_ads = true;
        with_cash_out_manager = true;
        settings = {{"ads.outcome", "reward"}, {"ads.seconds", "2"}, {"ads.rewardedFill", "true"}};
    }
    CurrencyFly& note() {
        platform::Node* canvas = InitCashOutGame::Instance().EffectCanvasObj();
        EXPECT_NE(canvas, nullptr);
        auto notes = canvas->get_all_in_children<CurrencyFly>(true);
        EXPECT_EQ(notes.size(), 1u);
        return *notes.front();
    }
    void seconds(double s) { CurrencyLayerTest::seconds(s, 0.1); }
    // Waits for the video in flight to end (it ends by itself after its seconds).
    void watch() {
        for (int i = 0; i < 100 && RewardedAdvertPlaying(); ++i) settle(1), frames(1, 0.1);
        settle(3);
    }
};

TEST_F(Effects, TheNoteRestsSixtySecondsFliesOffTheBottomAndReturnsToRestAgain) {
    open_features();
    CurrencyFly& n = note();
    frames(1);
    const platform::Vec3 start = n.StartPos();
    EXPECT_FALSE(n.Flying());
    seconds(59.5);
    EXPECT_FALSE(n.Flying());
    EXPECT_NEAR(n.node().local_position().y, start.y, 1e-3);
    seconds(1);
    ASSERT_TRUE(n.Flying());
    // It drifts down (direction (1, -2)), tilting within ±10°, until it leaves the screen.
    float lowest = start.y;
    bool reset = false;
    for (int i = 0; i < 6000 && !reset; ++i) {
        frames(1, 0.05);
        EXPECT_LE(std::abs(n.RotateZ()), 10.0f);
        if (n.Flying()) lowest = std::min(lowest, n.node().local_position().y);
        reset = !n.Flying();
    }
    ASSERT_TRUE(reset) << "the note never left the screen";
    EXPECT_LT(lowest, CurrencyFly::kBottom + 50) << "it was reset at the bottom, not elsewhere";
    EXPECT_NEAR(n.node().local_position().x, start.x, 1e-3);
    EXPECT_NEAR(n.node().local_position().y, start.y, 1e-3);
    EXPECT_FLOAT_EQ(n.RotateZ(), 0);
    EXPECT_FLOAT_EQ(n.Dir().x, 1);
    EXPECT_FLOAT_EQ(n.Dir().y, -2);
    EXPECT_FLOAT_EQ(n.YTime(), 5);
    EXPECT_FLOAT_EQ(n.XTime(), 15);
    seconds(59.5);
    EXPECT_FALSE(n.Flying()) << "it rests 60 s again";
    seconds(1);
    EXPECT_TRUE(n.Flying());
}

TEST_F(Effects, ARewardedNoteOpensTheCashClaimForFlyPPOnceAndResets) {
    open_features();
    CurrencyFly& n = note();
    seconds(62);
    ASSERT_TRUE(n.Flying());
    auto& cash = Velmora::CashOut::CashOutInstance::Instance();
    const int posted = cash.RequestsPosted();
    auto* button = n.get<platform::Button>();
    ASSERT_NE(button, nullptr);
    button->on_click().emit();
    EXPECT_TRUE(n.WaitingAdvert());
    EXPECT_FALSE(n.Flying()) << "it stops while its video plays";
    button->on_click().emit();  // a second tap during the video
    watch();
    EXPECT_EQ(cash.RequestsPosted(), posted + 1);
    settle(3);
    auto claim = query("claim.cash");
    EXPECT_EQ(claim["currency"], "PayPal");
    EXPECT_EQ(claim["event"], "FlyPP");
    EXPECT_TRUE(claim["showing"].get<bool>());
    EXPECT_FALSE(n.WaitingAdvert());
    EXPECT_FALSE(n.Flying());
    EXPECT_NEAR(n.node().local_position().y, n.StartPos().y, 1e-3) << "back at its start, resting";
}

class EffectsSkipped : public Effects {
protected:
    EffectsSkipped() { settings.emplace_back("ads.outcome", "skip"); }
};

TEST_F(EffectsSkipped, ASkippedAdvertResetsTheNoteWithATipAndNoClaim) {
    open_features();
    CurrencyFly& n = note();
    seconds(62);
    auto& cash = Velmora::CashOut::CashOutInstance::Instance();
    const int posted = cash.RequestsPosted();
    const double before = RdmNS::RdmApi::GetCash("PayPal");
    n.get<platform::Button>()->on_click().emit();
    watch();
    EXPECT_TRUE(toast("Skip ads, lose rewards."));
    EXPECT_EQ(cash.RequestsPosted(), posted);
    EXPECT_DOUBLE_EQ(RdmNS::RdmApi::GetCash("PayPal"), before);
    EXPECT_FALSE(n.Flying());
    EXPECT_FALSE(n.WaitingAdvert());
    EXPECT_NEAR(n.node().local_position().y, n.StartPos().y, 1e-3);
}

class EffectsWithoutFill : public Effects {
protected:
    EffectsWithoutFill() { settings.emplace_back("ads.rewardedFill", "false"); }
};

TEST_F(EffectsWithoutFill, WithoutAnAdvertTheNoteSaysSoAndResets) {
    open_features();
    CurrencyFly& n = note();
    seconds(62);
    n.get<platform::Button>()->on_click().emit();
    frames(1);
    EXPECT_TRUE(toast("Ad is not ready yet, please try again later."));
    EXPECT_FALSE(n.WaitingAdvert());
    EXPECT_FALSE(n.Flying());
    seconds(61);
    EXPECT_TRUE(n.Flying()) << "it flies again after its rest";
}

TEST_F(Effects, ARingBurstLandsOnceAndTwoOverlappingBurstsEachFinishWithoutALingeringMask) {
    open_features();
    EffectMgr* fx = EffectMgr::instance();
    ASSERT_NE(fx, nullptr);
    platform::Node& target = fx->node().create_child("Target");
    target.set_local_position({200, 500, 0});

    int a = 0, b = 0;
    fx->CreatorCoinEffect(&target, [&] { ++a; });
    EXPECT_TRUE(fx->MaskShown());
    seconds(0.5);
    const size_t first = fx->PieceCount();
    EXPECT_GE(first, 4u) << "one piece every 0.1 s";
    EXPECT_LE(first, 6u);
    // A second burst half-way through the first: both have their own ten pieces at once.
    fx->CreatorDia1Effect(&target, [&] { ++b; });
    seconds(0.7);
    EXPECT_GT(fx->PieceCount(), 10u);
    seconds(3);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 1);
    EXPECT_FALSE(fx->MaskShown()) << "the mask must not block the screen once every burst landed";
    EXPECT_EQ(fx->PieceCount(), 0u);
    size_t left = 0;
    for (size_t i = 0; i < fx->node().child_count(); ++i) {
        const std::string& name = fx->node().child(i)->name();
        left += name == "GoldEffect" || name == "Dia1Effect";
    }
    EXPECT_EQ(left, 0u);

    // A single burst: a ring of radius 250 at 36° steps (the pieces that have had their 0.1 s),
    // then every piece at the target.
    int c = 0;
    fx->CreatorDia2Effect(&target, [&] { ++c; });
    for (int i = 0; i < 40 && fx->PieceCount() < 10u; ++i) frames(1, 0.05);
    ASSERT_EQ(fx->PieceCount(), 10u);
    size_t ringed = 0;
    for (size_t i = 0; i < fx->node().child_count(); ++i) {
        platform::Node* p = fx->node().child(i);
        if (p->name() != "Dia2Effect") continue;
        EXPECT_NEAR(p->local_scale().x, 0.5f, 1e-4);
        const platform::Vec3 at = p->local_position();
        const float r = std::hypot(at.x, at.y);
        if (r > EffectMgr::kRingRadius - 0.5f) {
            EXPECT_NEAR(r, EffectMgr::kRingRadius, 0.5f);
            const float deg = std::atan2(at.y, at.x) * 180.0f / 3.14159265f;
            EXPECT_NEAR(std::remainder(deg, 36.0f), 0.0f, 0.1f) << deg;
            ++ringed;
        }
    }
    EXPECT_GE(ringed, 8u);
    seconds(2);
    EXPECT_EQ(c, 1);
    EXPECT_FALSE(fx->MaskShown());
}

}  // namespace
}  // namespace Velmora::CashOutGame
