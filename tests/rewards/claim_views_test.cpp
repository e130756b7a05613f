// Both claim views on their real templates against the reference server's economy: the in-game view
// opened by the real currency manager (every pick condition, the x2 badge and take-single, the
// close with its interstitial, a skipped advert, refusals) and, for both views, a double tap and an
// advert's callback that arrives after the view was closed. Adverts come from a scripted hook that
// holds each callback until the test runs it: the late and doubled callbacks are what it is for.

#include "rewards/receive_view.hpp"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cashout/cash_out_instance.hpp"
#include "cashout/cash_out_manager.hpp"
#include "cashout/cash_receive_view.hpp"
#include "cashout/claim_adverts.hpp"
#include "foundation/localization/language_manager.hpp"
#include "foundation/localization/language_tool.hpp"
#include "foundation/message_center.hpp"
#include "foundation/message_name.hpp"
#include "platform/core/node.hpp"
#include "platform/ui/button.hpp"
#include "platform/ui/image.hpp"
#include "platform/ui/text.hpp"
#include "platform/ui/ui_system.hpp"
#include "redeem/rdm_api.hpp"
#include "rewards/currency.hpp"
#include "rewards/currency_fixture.hpp"
#include "rewards/dsdk_manager.hpp"
#include "rewards/init_cash_out_game.hpp"
#include "rewards/rewards.hpp"

namespace Velmora::CashOutGame {
namespace {

using Velmora::CashOut::ClaimAdvertHooks;
using Velmora::CashOut::ClaimSession;
using Velmora::ToolUtil::MessageCenter;
using Velmora::ToolUtil::MessageEntity;
using Velmora::ToolUtil::MessageName;

// Adverts whose outcomes the test runs by hand, as late or as often as it likes.
struct ScriptedAdverts {
    struct Reward {
        std::string scene, position;
        std::function<void()> success, skip, noAd;
    };
    struct Interstitial {
        std::string scene, position;
        std::function<void()> close;
    };
    std::vector<Reward> rewards;
    std::vector<Interstitial> interstitials;

    void install() {
        auto& h = ClaimAdvertHooks::Get();
        h.show_reward = [this](const std::string& s, const std::string& p, std::function<void()> ok,
                               std::function<void()> skip, std::function<void()> noAd) {
            rewards.push_back({s, p, std::move(ok), std::move(skip), std::move(noAd)});
        };
        h.show_interstitial = [this](const std::string& s, const std::string& p, std::function<void()> close) {
            interstitials.push_back({s, p, std::move(close)});
        };
    }
};

class ClaimViews : public currency_test::CurrencyLayerTest {
protected:
    ClaimViews() { with_cash_out_manager = true; }
    void on_context_created() override {
        CurrencyLayerTest::on_context_created();
        adverts.install();
        ASSERT_EQ(open_client(), RdmNS::RdmStatus::RDM_OPEN);
        MessageCenter::DispatchMessage(MessageName::OpenCashOutView);  // as the advert adapter posts it
        frames(1);
        ASSERT_TRUE(Velmora::CashOut::CashOutManager::CashOutBool());
        finishes = MessageCenter::Listen(MessageName::RecvieViewFinish, [this](const MessageEntity* e) {
            finished.push_back(e && e->BoolAt(0));
        });
    }

    // Opens the in-game claim of (currency, event); the opener's answers land in `answers`.
    bool open(CurrencyName c, EventName e) {
        return DSDKManager::instance()->ShowReceiveView(c, e, [this](bool ok) { answers.push_back(ok); });
    }
    ReceiveView& view() {
        platform::Node* n = DSDKManager::instance()->ReceiveViewNode();
        EXPECT_NE(n, nullptr);
        return *n->get<ReceiveView>();
    }
    platform::Node* part(const std::string& name) { return view().node().find(name); }
    bool shown(const std::string& name) {
        platform::Node* n = part(name);
        return n && n->active_self();
    }
    void press(const std::string& name) {
        platform::Node* n = part(name);
        ASSERT_NE(n, nullptr) << name;
        n->get<platform::Button>()->on_click().emit();
    }
    // Runs the coin-fly (and any other short animation) to its end.
    void fly() { frames(180, 1.0 / 30.0); }
    double diamonds() { return RdmNS::RdmApi::GetCash("Diamond"); }

    ScriptedAdverts adverts;
    std::vector<bool> answers, finished;
    platform::Connection finishes;
};

// The pick conditions of the bundled diamond rules: what each offers and what taking it collects.
TEST_F(ClaimViews, EachPickConditionOffersItsButtonsAndCollectsItsMultiple) {
    struct Case {
        EventName event;
        const char* pick;
        const char* button;  // nullptr: collected without one
        bool doubled;
        bool closeLater;  // the close button waits 3 s
    };
    const Case cases[] = {
        {EventName::FreeDA, "direct", "GetBtn", false, false},
        {EventName::OnlineDA, "ad", "AdGetBtn", false, true},
        {EventName::SignDA, "doubleRule", "AdGetBtn", true, true},
        {EventName::FixDA, "nopop", nullptr, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pick);
        answers.clear();
        const double before = diamonds();
        ASSERT_TRUE(open(CurrencyName::Diamond, c.event));
        const RdmNS::CanShowResult& r = view().Session().Result();
        EXPECT_STREQ(ClaimSession::PickName(r.pickCondition), c.pick);
        ASSERT_GT(r.value, 0);
        // The text shows the base value; the badge tells the doubling.
        EXPECT_EQ(view().MoneyText(), "+" + Velmora::CashOut::CashOutInstance::Instance().ShowCashText(r.value, 2, 1));
        EXPECT_EQ(shown("MultipleImg"), c.doubled);
        EXPECT_EQ(shown("Double_RedeemBtns"), c.doubled);
        if (c.doubled) {
            EXPECT_EQ(part("MultipleImg/Label")->get<platform::Text>()->text(), "x2");
        }
        if (!c.button) {
            // Collected at once, no button; the opener hears true when the coins arrive.
            EXPECT_FALSE(shown("GetBtn") || shown("AdGetBtn"));
            EXPECT_DOUBLE_EQ(diamonds(), before + r.value);
            fly();
            EXPECT_EQ(answers, std::vector<bool>{true});
            EXPECT_FALSE(view().node().active_self());
            continue;
        }
        EXPECT_TRUE(shown(c.button));
        EXPECT_FALSE(shown(c.button == std::string("GetBtn") ? "AdGetBtn" : "GetBtn"));
        EXPECT_FALSE(shown("CloseBtn"));
        advance(3.1);
        EXPECT_EQ(shown("CloseBtn"), c.closeLater);
        // The opening animation has ended: background half dark, logo down, picture and text at size.
        EXPECT_NEAR(part("BgAmin")->get<platform::Image>()->color().a, 0.5f, 1e-3);
        EXPECT_NEAR(part("Logo")->local_position().y, ReceiveView::kLogoEndY, 1e-3);
        EXPECT_NEAR(part("MoneyText")->local_scale().x, 1.0f, 1e-3);
        EXPECT_TRUE(shown("MoneyText"));
        const double value = r.value;
        const int multiple = view().Session().Multiple();
        press(c.button);
        if (c.closeLater) {
            ASSERT_EQ(adverts.rewards.size(), 1u);
            EXPECT_EQ(adverts.rewards[0].scene, "Diamond");
            EXPECT_EQ(adverts.rewards[0].position, EventNameText(c.event));
            adverts.rewards[0].success();
            adverts.rewards.clear();
        }
        EXPECT_DOUBLE_EQ(diamonds(), before + value * multiple);
        EXPECT_TRUE(answers.empty()) << "the opener hears true once the coins arrived";
        fly();
        EXPECT_EQ(answers, std::vector<bool>{true});
        EXPECT_FALSE(view().node().active_self());
    }
    EXPECT_TRUE(finished.empty()) << "the in-game view reports through its callback only";
}

TEST_F(ClaimViews, TakeSingleOfADoubledClaimCollectsTheValueOnceWithoutAnAdvert) {
    const double before = diamonds();
    ASSERT_TRUE(open(CurrencyName::Diamond, EventName::SignDA));
    const double value = view().Session().Result().value;
    // The shown amount follows a language change (German shows the money rate's amount).
    auto shown_text = [&] { return part("MoneyText")->get<platform::Text>()->text(); };
    const std::string english = shown_text();
    Velmora::ToolUtil::LanguageManager::Instance().SetLanguage(Velmora::ToolUtil::LanguageType::De);
    EXPECT_NE(shown_text(), english);
    EXPECT_EQ(shown_text(), view().MoneyText());
    Velmora::ToolUtil::LanguageManager::Instance().SetLanguage(Velmora::ToolUtil::LanguageType::En);
    EXPECT_EQ(shown_text(), english);
    press("Double_RedeemBtns");
    press("Double_RedeemBtns");
    press("AdGetBtn");
    EXPECT_TRUE(adverts.rewards.empty());
    EXPECT_DOUBLE_EQ(diamonds(), before + value);
    fly();
    EXPECT_EQ(answers, std::vector<bool>{true});
}

TEST_F(ClaimViews, ADoubleTapCollectsOnceAndCountsOneClaimForTheIntroduction) {
    const int count = DSDKManager::instance()->FreePacketCount();
    const double before = diamonds();
    ASSERT_TRUE(open(CurrencyName::Diamond, EventName::FreeDA));
    const double value = view().Session().Result().value;
    press("GetBtn");
    press("GetBtn");
    fly();
    press("GetBtn");  // after the view hid
    EXPECT_DOUBLE_EQ(diamonds(), before + value);
    EXPECT_EQ(answers, std::vector<bool>{true});
    EXPECT_EQ(DSDKManager::instance()->FreePacketCount(), count + 1);

    // The after-advert button tapped twice asks for one advert; its success, delivered twice, collects once.
    ASSERT_TRUE(open(CurrencyName::Diamond, EventName::OnlineDA));
    const double v2 = view().Session().Result().value;
    press("AdGetBtn");
    press("AdGetBtn");
    ASSERT_EQ(adverts.rewards.size(), 1u);
    auto success = adverts.rewards[0].success;
    success();
    success();
    fly();
    success();
    EXPECT_DOUBLE_EQ(diamonds(), before + value + v2);
    EXPECT_EQ(answers, (std::vector<bool>{true, true}));
}

TEST_F(ClaimViews, CloseShowsOneInterstitialBeforeTheOpenerHearsFalseAndALateAdvertCollectsNothing) {
    const double before = diamonds();
    ASSERT_TRUE(open(CurrencyName::Diamond, EventName::OnlineDA));
    advance(3.1);
    press("AdGetBtn");  // the advert is still playing when the player closes
    ASSERT_TRUE(shown("CloseBtn"));
    press("CloseBtn");
    press("CloseBtn");
    EXPECT_FALSE(view().node().active_self());
    ASSERT_EQ(adverts.interstitials.size(), 1u);
    EXPECT_EQ(adverts.interstitials[0].scene, "C_Ad_Rewarded_NoAd");
    EXPECT_EQ(adverts.interstitials[0].position, "C_Ad_Rewarded_WillDidShow");
    EXPECT_TRUE(answers.empty()) << "false comes after the interstitial";
    // Still pending: another claim waits until the interstitial is over.
    EXPECT_FALSE(open(CurrencyName::Diamond, EventName::FreeDA));
    adverts.interstitials[0].close();
    EXPECT_EQ(answers, std::vector<bool>{false});
    ASSERT_EQ(adverts.rewards.size(), 1u);
    adverts.rewards[0].success();  // the late callback
    fly();
    EXPECT_DOUBLE_EQ(diamonds(), before);
    EXPECT_EQ(answers, std::vector<bool>{false});
    adverts.interstitials[0].close();
    EXPECT_EQ(answers, std::vector<bool>{false});
    EXPECT_EQ(view().Session().Ended(), ClaimSession::End::Lost);
}

TEST_F(ClaimViews, ASkippedAdvertTellsTheOpenerFalseButLeavesTheClaimOpen) {
    for (bool noAd : {false, true}) {
        SCOPED_TRACE(noAd ? "no advert" : "skipped");
        answers.clear();
        adverts.rewards.clear();
        const double before = diamonds();
        ASSERT_TRUE(open(CurrencyName::Diamond, EventName::OnlineDA));
        const double value = view().Session().Result().value;
        press("AdGetBtn");
        ASSERT_EQ(adverts.rewards.size(), 1u);
        noAd ? adverts.rewards[0].noAd() : adverts.rewards[0].skip();
        EXPECT_EQ(answers, std::vector<bool>{false});
        EXPECT_TRUE(view().node().active_self());
        press("AdGetBtn");
        ASSERT_EQ(adverts.rewards.size(), 2u);
        adverts.rewards[1].success();
        fly();
        EXPECT_DOUBLE_EQ(diamonds(), before + value);
        EXPECT_EQ(answers, std::vector<bool>{false}) << "the opener was answered once";
        EXPECT_FALSE(view().node().active_self());
    }
}

TEST_F(ClaimViews, RefusalsLeaveThePendingClaimAndTheButtonsAlone) {
    DSDKManager& m = *DSDKManager::instance();
    platform::Node* row = m.GetAllBtn();
    // Nothing to show: false, the opener is not called, the view hides and the balance button is back.
    EXPECT_FALSE(open(CurrencyName::Diamond, EventName::TickDA));
    EXPECT_TRUE(answers.empty());
    EXPECT_FALSE(view().node().active_self());
    EXPECT_EQ(m.GetDiamondBtn()->parent(), row);

    ASSERT_TRUE(open(CurrencyName::Diamond, EventName::FreeDA));
    EXPECT_EQ(m.GetDiamondBtn()->parent(), part("Parent")) << "lifted above the view";
    EXPECT_EQ(m.GetGoldBtn()->parent(), row);
    const uint64_t ticket = view().Session().Ticket();
    EXPECT_FALSE(open(CurrencyName::Diamond, EventName::OnlineDA));
    EXPECT_EQ(view().Session().Ticket(), ticket);
    EXPECT_EQ(view().EventName(), "FreeDA");

    // A cash-out form open: the opener hears false and the view is not asked.
    MessageCenter::DispatchMessage(MessageName::CashOutFormCount, MessageEntity::Of(true));
    bool heard = true;
    EXPECT_FALSE(m.ShowReceiveView(CurrencyName::Diamond, EventName::FreeDA, [&](bool ok) { heard = ok; }));
    EXPECT_FALSE(heard);
    MessageCenter::DispatchMessage(MessageName::CashOutFormCount, MessageEntity::Of(false));

    press("GetBtn");
    fly();
    EXPECT_EQ(answers, std::vector<bool>{true});
    EXPECT_EQ(m.GetDiamondBtn()->parent(), row);
    EXPECT_EQ(m.GetDiamondBtn()->sibling_index() + 1, m.GetGoldBtn()->sibling_index());
}

// The cash claim view on the cash-out canvas: the same two faults through its real buttons.
TEST_F(ClaimViews, TheCashViewCollectsOnceOnADoubleTapOrALateAdvertCallback) {
    auto* cash = cash_out_canvas->find("ReceiveView")->get<Velmora::CashOut::ReceiveView>();
    ASSERT_NE(cash, nullptr);
    auto open_cash = [&](const char* event) {
        Velmora::CashOut::CashOutInstance::Instance().OpenRecvieView("PayPal", event, nullptr, nullptr, false, false);
        return cash->node().active_self();
    };
    auto tap = [&](const std::string& path) { cash->node().find(path)->get<platform::Button>()->on_click().emit(); };
    const double start = RdmNS::RdmApi::GetCash("PayPal");

    // "FreePP" is a direct claim: two taps, one coin-fly, one collect, one finish.
    ASSERT_TRUE(open_cash("FreePP"));
    const double v1 = cash->Session().Result().value;
    tap("PayPalReceive/Redeem");
    tap("PayPalReceive/Redeem");
    fly();
    EXPECT_NEAR(RdmNS::RdmApi::GetCash("PayPal"), start + v1, 1e-9);
    EXPECT_EQ(finished, std::vector<bool>{true});

    // "BoxPP1" needs an advert: closed while it plays, its success then collects nothing, and the
    // view reports false once.
    ASSERT_TRUE(open_cash("BoxPP1"));
    tap("PayPalReceive/AdRedeem");
    tap("PayPalReceive/AdRedeem");
    ASSERT_EQ(adverts.rewards.size(), 1u);
    advance(3.1);
    tap("PayPalReceive/Close");
    tap("PayPalReceive/Close");
    ASSERT_EQ(adverts.interstitials.size(), 1u);
    adverts.interstitials[0].close();
    adverts.rewards[0].success();
    adverts.rewards[0].success();
    fly();
    EXPECT_NEAR(RdmNS::RdmApi::GetCash("PayPal"), start + v1, 1e-9);
    EXPECT_EQ(finished, (std::vector<bool>{true, false}));
}

// The cash claim view's close: the panel shrinks away over 0.3 s instead of vanishing, the
// interstitial is asked for at the tap as before, and the opener hears false once, after both the
// interstitial and the shrink are over, whichever ends first.
TEST_F(ClaimViews, TheCashViewShrinksAwayOnCloseAndAnswersAfterTheInterstitialAndTheShrink) {
    auto* cash = cash_out_canvas->find("ReceiveView")->get<Velmora::CashOut::ReceiveView>();
    ASSERT_NE(cash, nullptr);
    platform::Node* panel = cash->node().find("PayPalReceive");
    ASSERT_NE(panel, nullptr);
    const float shrink = Velmora::CashOut::ReceiveView::kShrinkSeconds;
    for (const bool interstitialFirst : {true, false}) {
        SCOPED_TRACE(interstitialFirst ? "the interstitial ends first" : "the shrink ends first");
        finished.clear();
        adverts.interstitials.clear();
        Velmora::CashOut::CashOutInstance::Instance().OpenRecvieView("PayPal", "FreePP", nullptr, nullptr, false, false);
        ASSERT_TRUE(cash->node().active_self());
        EXPECT_FLOAT_EQ(panel->local_scale().x, 1.0f) << "a view closed half-way opens whole";
        advance(3.1);  // the close button shows
        cash->node().find("PayPalReceive/Close")->get<platform::Button>()->on_click().emit();
        EXPECT_EQ(adverts.interstitials.size(), 1u) << "the interstitial is asked for at the tap";
        advance(shrink / 2);
        EXPECT_TRUE(cash->node().active_self()) << "still shrinking";
        EXPECT_GT(panel->local_scale().x, 0.0f);
        EXPECT_LT(panel->local_scale().x, 1.0f);
        if (interstitialFirst) {
            adverts.interstitials[0].close();
            EXPECT_TRUE(finished.empty()) << "the view is still on screen";
            advance(shrink);
            EXPECT_EQ(finished, std::vector<bool>{false});
        } else {
            advance(shrink);
            EXPECT_TRUE(finished.empty()) << "the interstitial is still up";
            adverts.interstitials[0].close();
            EXPECT_EQ(finished, std::vector<bool>{false});
        }
        EXPECT_FALSE(cash->node().active_self());
        EXPECT_FLOAT_EQ(panel->local_scale().x, 1.0f);
        EXPECT_EQ(cash->Session().Ended(), Velmora::CashOut::ClaimSession::End::Lost);
    }
    // Hidden by something else in the middle of the shrink: the answer still comes, once.
    finished.clear();
    adverts.interstitials.clear();
    Velmora::CashOut::CashOutInstance::Instance().OpenRecvieView("PayPal", "FreePP", nullptr, nullptr, false, false);
    advance(3.1);
    cash->node().find("PayPalReceive/Close")->get<platform::Button>()->on_click().emit();
    ASSERT_EQ(adverts.interstitials.size(), 1u);
    cash->node().set_active(false);
    adverts.interstitials[0].close();
    advance(shrink * 2);
    EXPECT_EQ(finished, std::vector<bool>{false});
    EXPECT_FLOAT_EQ(panel->local_scale().x, 1.0f);
}

}  // namespace
}  // namespace Velmora::CashOutGame
