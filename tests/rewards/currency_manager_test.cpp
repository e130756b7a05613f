// The currency manager on the real overlay against the reference server: the balance texts and
// their events, the rain button's 80-second task on the timer list, the enable flag of the starter,
// the gift redemption and gold-to-diamond exchange of a page other than the first (item indices,
// "ExDia" events, a double press, the same ID typed into both tiers), the claim view refused while a
// form is open, the packet-button introduction ended by the packet button into the walkthrough, and
// the balance buttons lifted above a view and put back in their order.

#include <gtest/gtest.h>

#include "currency_fixture.hpp"

#include "cashout/cash_out_manager.hpp"
#include "cashout/cashout_game_new_guide.hpp"
#include "foundation/d_event_dispatcher.hpp"
#include "foundation/localization/language_manager.hpp"
#include "foundation/localization/language_tool.hpp"
#include "foundation/message_center.hpp"
#include "foundation/message_name.hpp"
#include "foundation/player_prefs.hpp"
#include "foundation/ui_helpers/tips_view.hpp"
#include "platform/core/node.hpp"
#include "platform/ui/button.hpp"
#include "platform/ui/input_field.hpp"
#include "platform/ui/text.hpp"
#include "platform/ui/ui_system.hpp"
#include "redeem/rdm_api.hpp"
#include "redeem/rdm_sdk.hpp"
#include "rewards/currency.hpp"
#include "rewards/dsdk_manager.hpp"
#include "rewards/effect_mgr.hpp"
#include "rewards/init_cash_out_game.hpp"
#include "rewards/my_timer.hpp"
#include "rewards/packet_view.hpp"
#include "rewards/rewards.hpp"

namespace Velmora::CashOutGame {
namespace {

using RdmNS::RdmApi;
using RdmNS::RdmStatus;
using Velmora::ToolUtil::DEventDispatcher;
using Velmora::ToolUtil::EventEnum;
using Velmora::ToolUtil::PlayerPrefs;

class Currency : public currency_test::CurrencyLayerTest {
protected:
    DSDKManager& manager() {
        DSDKManager* m = DSDKManager::instance();
        EXPECT_NE(m, nullptr);
        return *m;
    }
    PacketView& open_packet(int page) {
        open_features();
        EXPECT_TRUE(query("packet.show").get<bool>());
        settle(30);
        PacketView& v = *PacketView::instance();
        if (page != 0) {
            v.ChoosePage(page);
            settle(30);
        }
        return v;
    }
    int tasks_with_id(int id) {
        int n = 0;
        for (const TimerTask& t : MyTimer::Instance().Tasks()) n += t.Id == id;
        return n;
    }
    std::string button_text(platform::Node* btn, const char* child) {
        return btn->find(child)->get<platform::Text>()->text();
    }
};

TEST_F(Currency, TheBalanceButtonsShowTheRedeemBalancesAndFollowOnlyTheirEvents) {
    open_features();
    DSDKManager& m = manager();
    EXPECT_EQ(button_text(m.GetDiamondBtn(), "diamondText"), "0");
    EXPECT_EQ(button_text(m.GetGoldBtn(), "goldText"), "0");
    RdmApi::AddCashWithType(RdmNS::CoinRuleType::Fixed, "Diamond", 1234);
    RdmApi::AddCashWithType(RdmNS::CoinRuleType::Fixed, "PayPal", 2.5);
    frames(2);
    // A balance that changed behind the overlay's back shows once its event is raised.
    DEventDispatcher::Global().DispatchEvent(EventEnum::UpdateDiamondNum);
    EXPECT_EQ(button_text(m.GetDiamondBtn(), "diamondText"), m.GetCashText("Diamond"));
    EXPECT_NE(m.GetCashText("Diamond"), "0");
    EXPECT_EQ(button_text(m.GetGoldBtn(), "goldText"), "0") << "the gold text waits for its own event";
    DEventDispatcher::Global().DispatchEvent(EventEnum::UpdateGoldNum);
    EXPECT_EQ(button_text(m.GetGoldBtn(), "goldText"), m.GetCashText("PayPal"));
    EXPECT_NE(m.GetCashText("PayPal"), "0");

    // SubCash takes exactly the balance, refuses more or a negative amount, and never goes below 0.
    EXPECT_FALSE(m.SubCash(CurrencyName::Diamond, 1234.5f));
    EXPECT_FALSE(m.SubCash(CurrencyName::Diamond, -1.0f));
    EXPECT_DOUBLE_EQ(m.GetCash("Diamond"), 1234);
    EXPECT_TRUE(m.SubCash(CurrencyName::Diamond, 1234.0f));
    EXPECT_DOUBLE_EQ(m.GetCash("Diamond"), 0);
    EXPECT_EQ(button_text(m.GetDiamondBtn(), "diamondText"), "0") << "SubCash refreshes the texts";

    // A balance kept from an earlier run shows as soon as the client has opened, with no event.
    RdmApi::AddCashWithType(RdmNS::CoinRuleType::Fixed, "Diamond", 77);
    restart();
    open_features();
    EXPECT_EQ(button_text(manager().GetDiamondBtn(), "diamondText"), manager().GetCashText("Diamond"));
    EXPECT_NE(manager().GetCashText("Diamond"), "0");
}

TEST_F(Currency, TheBalanceButtonsFollowALanguageChange) {
    open_features();
    DSDKManager& m = manager();
    RdmApi::AddCashWithType(RdmNS::CoinRuleType::Fixed, "Diamond", 68);
    RdmApi::AddCashWithType(RdmNS::CoinRuleType::Fixed, "PayPal", 2.5);
    DEventDispatcher::Global().DispatchEvent(EventEnum::UpdateDiamondNum);
    DEventDispatcher::Global().DispatchEvent(EventEnum::UpdateGoldNum);
    auto& lang = Velmora::ToolUtil::LanguageManager::Instance();
    const std::string diamondEn = m.GetCashText("Diamond"), goldEn = m.GetCashText("PayPal");
    ASSERT_EQ(button_text(m.GetDiamondBtn(), "diamondText"), diamondEn);
    // No balance moves: only the language does, and the texts take its format.
    lang.SetLanguage(Velmora::ToolUtil::LanguageType::De);
    EXPECT_NE(m.GetCashText("Diamond"), diamondEn) << "German formats money differently";
    EXPECT_EQ(button_text(m.GetDiamondBtn(), "diamondText"), m.GetCashText("Diamond"));
    EXPECT_EQ(button_text(m.GetGoldBtn(), "goldText"), m.GetCashText("PayPal"));
    lang.SetLanguage(Velmora::ToolUtil::LanguageType::En);
    EXPECT_EQ(button_text(m.GetDiamondBtn(), "diamondText"), diamondEn);
    EXPECT_EQ(button_text(m.GetGoldBtn(), "goldText"), goldEn);
}

TEST_F(Currency, TheRainButtonShowsEightySecondsAfterTheFirstFrameAndAgainAfterTheRainViewHides) {
    open_features();
    DSDKManager& m = manager();
    EXPECT_FALSE(shown(m.GetRedpackRainBtn()));
    EXPECT_EQ(tasks_with_id(DSDKManager::kRainTimerId), 1);
    seconds(75);  // the frames above took a few seconds of real time
    EXPECT_FALSE(shown(m.GetRedpackRainBtn()));
    seconds(6);
    EXPECT_TRUE(shown(m.GetRedpackRainBtn()));
    EXPECT_EQ(tasks_with_id(DSDKManager::kRainTimerId), 0) << "a one-shot task";

    // Hiding the rain view twice restarts one wait; the button returns 80 s after the second.
    m.HideRedpackRainView();
    seconds(30);
    m.HideRedpackRainView();
    EXPECT_FALSE(shown(m.GetRedpackRainBtn()));
    EXPECT_EQ(tasks_with_id(DSDKManager::kRainTimerId), 1);
    seconds(79);
    EXPECT_FALSE(shown(m.GetRedpackRainBtn()));
    seconds(2);
    EXPECT_TRUE(shown(m.GetRedpackRainBtn()));

    // With the features off the wait ends with the button still hidden.
    m.HideRedpackRainView();
    ctx().service<RdmNS::RdmSdkState>().rdmStatus = RdmStatus::RDM_CLOSE;
    InitCashOutGame::Instance().IsInitCashOut();
    seconds(81);
    EXPECT_FALSE(shown(m.GetRedpackRainBtn()));
}

TEST_F(Currency, TheStartersFlagFollowsTheRedeemStatusAndHidesThePacketButtonViewAndRain) {
    PacketView& v = open_packet(0);
    DSDKManager& m = manager();
    seconds(81);  // the rain button is out
    ASSERT_TRUE(shown(m.GetRedpackRainBtn()) && shown(m.GetPacketBtn()) && shown(&v.node()));
    struct Case {
        int status;
        bool flag;
    } cases[] = {{static_cast<int>(RdmStatus::INITING), false}, {static_cast<int>(RdmStatus::RDM_OPEN), true},
                 {42, true},  // unknown: unchanged
                 {static_cast<int>(RdmStatus::NOT_INIT), false}, {42, false},
                 {static_cast<int>(RdmStatus::RDM_OPEN), true}, {static_cast<int>(RdmStatus::RDM_CLOSE), false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        ctx().service<RdmNS::RdmSdkState>().rdmStatus = static_cast<RdmStatus>(c.status);
        InitCashOutGame::Instance().IsInitCashOut();
        EXPECT_EQ(InitCashOutGame::IsInitCashOutBool(), c.flag);
        EXPECT_EQ(shown(m.GetPacketBtn()), c.flag);
        if (!c.flag) {
            EXPECT_FALSE(shown(&v.node()));
            EXPECT_FALSE(shown(m.GetRedpackRainBtn()));
        }
    }
}

TEST_F(Currency, TheReturnTypeDecidesThePacketButtonAndAlwaysAsksForTheHub) {
    PacketView& v = open_packet(0);
    DSDKManager& m = manager();
    int asked = 0;
    auto listen = Velmora::ToolUtil::MessageCenter::Listen(Velmora::ToolUtil::MessageName::OpenCashOutView,
                                                           [&](const Velmora::ToolUtil::MessageEntity*) { ++asked; });
    auto& config = RdmNS::RdmSdk::GetInstance()->rdmConfig;
    ASSERT_TRUE(config.has_value());
    config->returnType = "BLOCK_BUT_RETURN";
    m.GetReturnType();
    EXPECT_FALSE(shown(m.GetPacketBtn()));
    EXPECT_FALSE(shown(&v.node()));
    config->returnType = "something else";
    m.GetReturnType();
    EXPECT_FALSE(shown(m.GetPacketBtn()));
    config->returnType = "pass";
    m.GetReturnType();
    EXPECT_TRUE(shown(m.GetPacketBtn()));
    EXPECT_EQ(asked, 3);
}

TEST_F(Currency, AnExchangeOnPageOneUsesPaypalItemSixAndExDia3AndCollectsItsDiamondsOnce) {
    PacketView& v = open_packet(1);
    DSDKManager& m = manager();
    ASSERT_EQ(PacketView::State().CurrChoseGame, 1);
    platform::Node& page = *v.PageNode(1);
    auto press = [&](const char* path) { page.find(path)->get<platform::Button>()->on_click().emit(); };

    // No gold: a tip, and nothing is chosen or sent.
    press("G2/g0/Btn");
    EXPECT_TRUE(toast("Not enough Gold."));
    EXPECT_EQ(DSDKManager::ExchangeEventName(), "");
    settle(3);
    EXPECT_DOUBLE_EQ(m.GetCash("Diamond"), 0);

    // Exactly the price, pressed twice at once: one review, one collect.
    RdmApi::AddCashWithType(RdmNS::CoinRuleType::Fixed, "PayPal", 30);
    press("G2/g0/Btn");
    press("G2/g0/Btn");
    EXPECT_EQ(DSDKManager::ExchangeEventName(), "ExDia3");
    ASSERT_TRUE(m.rdmItem().has_value());
    const auto item6 = RdmApi::GetRdmItemByIndex("PayPal", 6);
    ASSERT_TRUE(item6.has_value());
    EXPECT_EQ(m.rdmItem()->name, item6->name);
    EXPECT_EQ(m.rdmItem()->currency, "PayPal");
    settle(5);
    EXPECT_DOUBLE_EQ(m.GetCash("Diamond"), 300);
    EXPECT_NEAR(m.GetCash("PayPal"), 0, 1e-9);
    // The coins fly to the diamond button; the texts follow when they land, and nothing more is paid.
    seconds(3);
    EXPECT_DOUBLE_EQ(m.GetCash("Diamond"), 300);
    EXPECT_EQ(button_text(m.GetDiamondBtn(), "diamondText"), m.GetCashText("Diamond"));
    EXPECT_EQ(query("packet.state")["diamondText"], m.GetCashText("Diamond"));

    // Offer 1 of the same page: "ExDia4", "PayPal" item 7.
    RdmApi::AddCashWithType(RdmNS::CoinRuleType::Fixed, "PayPal", v.Pages()[1].CoinNum2);
    press("G2/g1/Btn");
    EXPECT_EQ(DSDKManager::ExchangeEventName(), "ExDia4");
    EXPECT_EQ(m.rdmItem()->name, RdmApi::GetRdmItemByIndex("PayPal", 7)->name);
}

TEST_F(Currency, AGiftOnPageOneTierOneUsesDiamondItemThreeAndClearsOnlyThatTiersId) {
    PacketView& v = open_packet(1);
    DSDKManager& m = manager();
    platform::Node& page = *v.PageNode(1);
    // The same game ID in both tiers: the order starts on the tier that was pressed.
    page.find("G0/InputField")->get<platform::InputField>()->set_text("player-9");
    page.find("G1/InputField")->get<platform::InputField>()->set_text("player-9");
    const double price = v.Pages()[1].rewardNum2;
    ASSERT_GT(price, 0);
    RdmApi::AddCashWithType(RdmNS::CoinRuleType::Fixed, "Diamond", price);
    page.find("G1/RedeemBtn")->get<platform::Button>()->on_click().emit();
    ASSERT_TRUE(m.rdmItem().has_value());
    EXPECT_EQ(m.rdmItem()->name, RdmApi::GetRdmItemByIndex("Diamond", 3)->name);
    settle(5);
    auto s = query("packet.state");
    EXPECT_EQ(s["pages"][1]["tiers"][1]["stage"], 1);
    EXPECT_EQ(s["pages"][1]["tiers"][0]["stage"], 0);
    EXPECT_EQ(PacketView::State().ID2, "");
    EXPECT_EQ(PacketView::State().ID1, "player-9");
    EXPECT_DOUBLE_EQ(m.GetCash("Diamond"), 0);
}

TEST_F(Currency, AClaimIsRefusedWhileACashOutFormIsOpenUnlessFormsAreIgnored) {
    open_features();
    DSDKManager& m = manager();
    Velmora::CashOut::CashOutManager::State().FormCount = 1;
    int calls = 0;
    bool answer = true;
    EXPECT_FALSE(m.ShowReceiveView(CurrencyName::Diamond, EventName::SignDA, [&](bool ok) { ++calls, answer = ok; }));
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(answer);
    EXPECT_EQ(m.ReceiveViewNode(), nullptr) << "the claim view is not even created";
    // Ignoring forms, the claim goes on to the claim view (answered false here only if none is built).
    Velmora::CashOut::CashOutManager::State().FormCount = 0;
    calls = 0;
    m.ShowReceiveView(CurrencyName::Diamond, EventName::SignDA, [&](bool) { ++calls; }, true);
    EXPECT_LE(calls, 1);
}

TEST_F(Currency, TheFirstClaimStartsTheIntroductionAndThePacketButtonEndsItIntoTheWalkthrough) {
    open_features();
    DSDKManager& m = manager();
    ASSERT_FALSE(PlayerPrefs::HasKey(DSDKManager::kFreePacketCountKey));
    platform::Node* btn = m.GetPacketBtn();
    platform::Node* badge = btn->child(0);
    m.FreePacketBtn();
    EXPECT_TRUE(DSDKManager::isNewGuide());
    EXPECT_EQ(btn->parent(), m.GetNewGuide());
    EXPECT_TRUE(shown(m.GetNewGuide()->child(0)));
    EXPECT_FALSE(badge->active_self()) << "the badge hides while the button shakes";
    EXPECT_EQ(PlayerPrefs::GetInt(DSDKManager::kFreePacketCountKey), 1);
    seconds(3);  // 1.2 s of shaking, 0.8 s of scaling
    EXPECT_TRUE(badge->active_self());
    EXPECT_NEAR(btn->local_scale().x, 1.0f, 1e-4);
    EXPECT_NEAR(btn->local_euler().z, 0.0f, 1e-3);

    // The tap on the shaking button ends the introduction and starts the walkthrough over the view.
    btn->get<platform::Button>()->on_click().emit();
    settle(3);
    EXPECT_EQ(btn->parent(), m.GetAllBtn());
    EXPECT_EQ(btn->sibling_index(), 0u);
    EXPECT_FALSE(badge->active_self());
    EXPECT_FALSE(shown(m.GetNewGuide()->child(0)));
    EXPECT_EQ(m.FreePacketCount(), 2);
    auto* walkthrough = Velmora::CashOutGame::CashoutGameNewGuide::instance();
    ASSERT_NE(walkthrough, nullptr);
    EXPECT_TRUE(walkthrough->node().active_in_hierarchy());
    EXPECT_TRUE(shown(m.PacketViewNode()));
    // It lies over the view it explains: a tap lands on its tap area, not on the view.
    platform::Node* hit = ctx().service<platform::UiSystem>().raycast({360, 667});
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->path(), walkthrough->node().path() + "/tap");

    // Later claims and taps start nothing again, also after a restart.
    m.FreePacketBtn();
    EXPECT_EQ(btn->parent(), m.GetAllBtn());
    m.CloseSelf();
    EXPECT_EQ(m.FreePacketCount(), 3);
    restart();
    open_features();
    EXPECT_EQ(manager().FreePacketCount(), 3);
    manager().FreePacketBtn();
    EXPECT_EQ(manager().GetPacketBtn()->parent(), manager().GetAllBtn());
}

TEST_F(Currency, LiftedBalanceButtonsGoBackUnderTheRowInTheirOrder) {
    open_features();
    DSDKManager& m = manager();
    platform::Node* all = m.GetAllBtn();
    auto order = [&] {
        std::vector<std::string> names;
        for (size_t i = 0; i < all->child_count(); ++i) names.push_back(all->child(i)->name());
        return names;
    };
    const std::vector<std::string> before = order();
    ASSERT_EQ(before, (std::vector<std::string>{"DiamondBtn", "GoldBtn", "PacketBtn"}));
    platform::Node& holder = ctx().tree().create_node("Holder");
    for (auto [diamond, gold] : {std::pair{true, true}, std::pair{true, false}, std::pair{false, true}}) {
        m.LiftBalanceButtons(holder, diamond, gold);
        EXPECT_EQ(m.GetDiamondBtn()->parent() == &holder, diamond);
        EXPECT_EQ(m.GetGoldBtn()->parent() == &holder, gold);
        m.Restore();
        EXPECT_EQ(order(), before) << diamond << gold;
        m.Restore();  // a second restore moves nothing
        EXPECT_EQ(order(), before);
    }
    // After the introduction the packet button leads the row; the balances follow it.
    m.FreePacketBtn();
    m.CloseSelf();
    m.LiftBalanceButtons(holder, true, true);
    m.Restore();
    EXPECT_EQ(order(), (std::vector<std::string>{"PacketBtn", "DiamondBtn", "GoldBtn"}));
}

}  // namespace
}  // namespace Velmora::CashOutGame
