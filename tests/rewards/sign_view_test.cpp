// Both sign-in views on their real templates, with the real cash-out manager and cash claim view
// against the reference server: a day claimed through the claim view is recorded once and credited
// once, a second tap or a doubled / late advert answer adds nothing, the network clock decides the
// day (moving the device clock does not), and the online stages follow the counter. The advert
// hook is replaced only where its answers must come twice or late, which a real advert never does.

#include "rewards/sign_view.hpp"

#include <gtest/gtest.h>

#include "cashout/cash_out_instance.hpp"
#include "cashout/cash_out_manager.hpp"
#include "cashout/claim_adverts.hpp"
#include "foundation/localization/language_tool.hpp"
#include "foundation/message_center.hpp"
#include "foundation/message_name.hpp"
#include "foundation/player_prefs.hpp"
#include "platform/core/node.hpp"
#include "platform/ui/ui_query.hpp"
#include "platform/ui/ui_system.hpp"
#include "redeem/rdm_api.hpp"
#include "rewards/currency.hpp"
#include "rewards/currency_fixture.hpp"
#include "rewards/dsdk_manager.hpp"
#include "rewards/online_often.hpp"
#include "rewards/rewards.hpp"
#include "rewards/timestamp_network.hpp"

namespace Velmora::CashOutGame {
namespace {

using platform::Automation;
using Velmora::ToolUtil::PlayerPrefs;

class SignViews : public currency_test::CurrencyLayerTest {
protected:
    SignViews() { with_cash_out_manager = true; }
    void on_context_created() override {
        CurrencyLayerTest::on_context_created();
        // The first PayPal claim would start the cash-out walkthrough's mask.
        PlayerPrefs::SetInt("CashOutNewGuide", 2);
    }
    // Client open, feature open, network clock known.
    void open() { ASSERT_NO_FATAL_FAILURE(open_hub()); }
    Automation::Json sign(const char* variant = "CashOutGame") { return query("sign.state", {variant}); }
    Automation::Json claim() { return query("claim.cash"); }
    Automation::Json tap(const std::string& path) {
        return (*ctx().service<Automation>().command("tap"))({{"cmd", "tap"}, {"path", path}});
    }
    void show_game_view() {
        query("rewards.dispatch", {"ShowSignView"});
        frames(30);  // the 0.3 s opening
    }
    static constexpr const char* kView = "CommonCanvas/DSDKManager/SignView";
    // Takes the claim view's single amount (the sign-in rule doubles after an advert).
    void take_single() {
        ASSERT_TRUE(settle_until([&] { return claim()["showing"] == true; }, 10));
        ASSERT_EQ(claim()["event"], "SignPP");
        tap(claim()["path"].get<std::string>() + "/PayPalReceive/Single");
        settle_until([&] { return claim()["showing"] == false; }, 200);
        EXPECT_EQ(claim()["ended"], "collected");
    }
    double paypal() { return RdmNS::RdmApi::GetCash("PayPal"); }
};

TEST_F(SignViews, ADayClaimedThroughTheClaimViewIsRecordedAndCreditedOnce) {
    open();
    show_game_view();
    auto s = sign();
    ASSERT_TRUE(s["shown"].get<bool>());
    EXPECT_EQ(s["claimableDay"], 1);
    EXPECT_EQ(s["days"][0]["shown"], "claimable");
    EXPECT_TRUE(s["days"][0]["interactable"].get<bool>());
    EXPECT_FALSE(s["days"][1]["interactable"].get<bool>());
    EXPECT_TRUE(s["claimBtn"].get<bool>() && s["claimADBtn"].get<bool>());

    const double before = paypal();
    const int posted = Velmora::CashOut::CashOutInstance::Instance().RequestsPosted();
    tap(std::string(kView) + "/all/claimBtn");
    tap(std::string(kView) + "/all/claimBtn");  // a second tap before the claim view answers
    EXPECT_EQ(Velmora::CashOut::CashOutInstance::Instance().RequestsPosted(), posted + 1);
    take_single();
    const double credited = paypal() - before;
    EXPECT_GT(credited, 0);
    EXPECT_NEAR(credited, claim()["collected"].get<double>(), 1e-9);

    s = sign();
    EXPECT_EQ(s["dayIndex"], 1);
    EXPECT_TRUE(s["claimedToday"].get<bool>());
    EXPECT_EQ(s["days"][0]["state"], "claimed");
    EXPECT_TRUE(s["days"][0]["claimedMark"].get<bool>());
    EXPECT_FALSE(s["claimBtn"].get<bool>() || s["claimADBtn"].get<bool>());
    EXPECT_EQ(s["recorded"]["days"], 1);
    EXPECT_EQ(PlayerPrefs::GetString("SignViewDay"), TimestampNetwork::Instance().getDataTimeNetwork().format());
    // Today's day is gone: the day button says so and opens nothing.
    tap(std::string(kView) + "/all/signBtns0");
    frames(2);
    EXPECT_EQ(claim()["showing"], false);
    EXPECT_EQ(paypal() - before, credited);
}

TEST_F(SignViews, ADoubledOrLateAdvertAnswerOpensOneClaimAndADayClaimedMeanwhileNone) {
    open();
    std::vector<std::function<void()>> successes;
    Velmora::CashOut::ClaimAdvertHooks::Get().show_reward = [&](const std::string& scene, const std::string& position,
                                                                std::function<void()> success, std::function<void()>,
                                                                std::function<void()>) {
        EXPECT_EQ(scene, "Sign");
        EXPECT_EQ(position, "SignClaimX3");
        successes.push_back(std::move(success));
    };
    show_game_view();
    tap(std::string(kView) + "/all/claimADBtn");
    tap(std::string(kView) + "/all/claimADBtn");  // refused: one claim at a time
    ASSERT_EQ(successes.size(), 1u);
    EXPECT_TRUE(sign()["pending"]["day"].get<bool>());
    const int posted = Velmora::CashOut::CashOutInstance::Instance().RequestsPosted();
    successes[0]();
    successes[0]();  // the same answer twice
    EXPECT_EQ(Velmora::CashOut::CashOutInstance::Instance().RequestsPosted(), posted + 1);
    // The claim view's own advert is not ready under the stand-in hook: take the single amount.
    const double before = paypal();
    take_single();
    EXPECT_GT(paypal(), before);
    EXPECT_EQ(sign()["dayIndex"], 1);
    successes[0]();  // far too late: the day is claimed
    frames(2);
    EXPECT_EQ(Velmora::CashOut::CashOutInstance::Instance().RequestsPosted(), posted + 1);
    EXPECT_EQ(sign()["dayIndex"], 1);
    EXPECT_EQ(sign()["recorded"]["days"], 1);
}

TEST_F(SignViews, TheDeviceClockDoesNotMoveTheDayTheNetworkClockDoes) {
    open();
    show_game_view();
    tap(std::string(kView) + "/all/claimBtn");
    take_single();
    tap(std::string(kView) + "/all/colseBtn");
    frames(30);
    ASSERT_FALSE(sign()["shown"].get<bool>());
    // A player moving the phone's date two days on: still today for the network clock.
    ctx().clock().shift(2 * 86400.0);
    show_game_view();
    auto s = sign();
    EXPECT_TRUE(s["claimedToday"].get<bool>());
    EXPECT_EQ(s["daysSince"], 0);
    // A day on the network clock: day 2 is claimable (the advert button stays hidden after a claim).
    tap(std::string(kView) + "/all/colseBtn");
    frames(30);
    auto* view = SignView::Find();
    ASSERT_TRUE(view);
    view->Day = 1;
    show_game_view();
    s = sign();
    EXPECT_EQ(s["claimableDay"], 2);
    EXPECT_EQ(s["days"][1]["shown"], "claimable");
    EXPECT_TRUE(s["claimBtn"].get<bool>());
    EXPECT_FALSE(s["claimADBtn"].get<bool>());
}

TEST_F(SignViews, OnlineStagesLightWithTheCounterAndAClaimWithoutItsAdvertRecordsNothing) {
    open();
    show_game_view();
    // Five minutes of online time on the network clock.
    for (int i = 0; i < 5 * 60 + 2; ++i) frames(1, 1.0);
    frames(3);
    auto s = sign();
    EXPECT_EQ(s["online"]["stages"][0], "claimable");
    EXPECT_EQ(s["online"]["targetMins"], 10);
    EXPECT_TRUE(s["online"]["claimBtn"].get<bool>());
    EXPECT_EQ(s["online"]["orderText"].get<std::string>().substr(0, 3), "04:");  // mm:ss to 10 minutes
    EXPECT_TRUE(s["badge"].get<bool>());
    // The in-game claim view offers the stage after an advert; none is ready here (no advert layer),
    // so the opener hears false at once and nothing is recorded or credited.
    const double diamonds = RdmNS::RdmApi::GetCash("Diamond");
    tap(std::string(kView) + "/all/amClaimBtn");
    auto game_claim = query("claim.game");
    ASSERT_EQ(game_claim["showing"], true) << game_claim.dump();
    EXPECT_EQ(game_claim["event"], "OnlineDA");
    EXPECT_EQ(tap(game_claim["path"].get<std::string>() + "/AdGetBtn")["reached"], true);
    s = sign();
    EXPECT_EQ(s["stagesClaimed"], 0);
    EXPECT_FALSE(s["pending"]["online"].get<bool>());
    EXPECT_EQ(RdmNS::RdmApi::GetCash("Diamond"), diamonds);
}

TEST_F(SignViews, TheCashOutVariantOpensFromTheHubAndHidesTheHubsSignButtonWhileShown) {
    open();
    tap("CashOutCanvas/CashOutView/signBtn");
    frames(30);
    auto s = sign("CashOut");
    ASSERT_TRUE(s["shown"].get<bool>()) << s.dump();
    EXPECT_EQ(s["claimableDay"], 1);
    EXPECT_FALSE(ctx().tree().find("CashOutCanvas/CashOutView/signBtn")->active_self());
    for (int i = 0; i < 5 * 60 + 2; ++i) frames(1, 1.0);
    frames(3);
    s = sign("CashOut");
    EXPECT_EQ(s["online"]["stages"][0], "claimable");
    EXPECT_EQ(s["online"]["orderText"].get<std::string>().substr(0, 2), "4m");
    tap("CashOutCanvas/SignView/all/colseBtn");
    frames(30);
    EXPECT_TRUE(ctx().tree().find("CashOutCanvas/CashOutView/signBtn")->active_self());
}

TEST_F(SignViews, TheBundledEconomyHasARuleForEveryPairTheViewsRequest) {
    open();
    struct Pair {
        const char* currency;
        const char* event;
    };
    for (Pair p : {Pair{"PayPal", "SignPP"}, Pair{"Amazon", "OnlineAM"}, Pair{"Diamond", "OnlineDA"}}) {
        SCOPED_TRACE(p.event);
        const auto r = RdmNS::RdmApi::ShowCollectWithEvent(p.currency, p.event);
        EXPECT_TRUE(r.canShow) << r.reason;
        EXPECT_GT(r.value, 0);
    }
}

}  // namespace
}  // namespace Velmora::CashOutGame
