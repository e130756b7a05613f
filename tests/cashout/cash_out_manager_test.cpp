// The cash-out manager on its real template: the open check against the redeem client's status,
// the hub's balances and buttons, the PayPal gate with the new-player guide, a rewarded advert's
// steps, and claim requests while the claim view is not built.

#include "cashout/cash_out_manager.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cashout/cash_out_btn.hpp"
#include "cashout/cash_out_faces.hpp"
#include "cashout/cash_out_instance.hpp"
#include "cashout/cash_out_view.hpp"
#include "foundation/localization/language_automation.hpp"
#include "foundation/localization/language_manager.hpp"
#include "foundation/localization/language_tool.hpp"
#include "foundation/message_center.hpp"
#include "foundation/message_name.hpp"
#include "foundation/player_prefs.hpp"
#include "foundation/tool.hpp"
#include "platform/core/node.hpp"
#include "platform/http/network.hpp"
#include "platform/ui/button.hpp"
#include "platform/ui/text.hpp"
#include "platform/ui/ui_system.hpp"
#include "cashout/cash_receive_view.hpp"
#include "redeem/rdm_api.hpp"
#include "redeem/rdm_sdk.hpp"
#include "redeem/rdm_store.hpp"
#include "rewards/online_often.hpp"
#include "rewards/rewards.hpp"
#include "support/test_context.hpp"

namespace Velmora::CashOut {
namespace {

using Velmora::ToolUtil::LanguageType;
using Velmora::ToolUtil::MessageCenter;
using Velmora::ToolUtil::MessageEntity;
using Velmora::ToolUtil::MessageName;
using Velmora::ToolUtil::PlayerPrefs;

// Stand-ins for views later features build: they only answer what the manager asks.
class TimeleftStandIn : public platform::Behaviour, public TimeleftGate {
public:
    bool GetIsEnable() override { return enable; }
    bool GetIsTime() override { return false; }
    void SaveStamp() override { ++stamps; }
    bool enable = false;
    int stamps = 0;
};
class IphoneStandIn : public platform::Behaviour, public IphonePrizeAds {
public:
    void AddRedeemCount(int count) override { adverts += count; }
    int adverts = 0;
};

class Manager : public testing_support::EngineTest {
protected:
    void on_context_created() override {
        ctx().set_setting("redeem.url", "http://127.0.0.1:1");
        ctx().service<platform::Network>();
        platform::install_ui(ctx());
        Velmora::ToolUtil::InstallLocalization(ctx());
        Velmora::CashOutGame::install(ctx());
        install(ctx());
        canvas = &create_cash_out_manager(ctx());
        for (const char* m : {MessageName::IsCashOutBool, MessageName::OpenAM24HoursView, MessageName::IsTimeType,
                              MessageName::SetRdmitemList, MessageName::IsAM24HoursCashOut, MessageName::AddBTC_Bubble,
                              MessageName::RefreshCash, MessageName::OpenAmazonView, MessageName::OpenPaypalView,
                              MessageName::OpenSignView, MessageName::OpenBTCView})
            listeners.push_back(MessageCenter::Listen(m, [this, m](const MessageEntity* e) {
                posted.push_back(std::string(m) + (e && e->Count() ? (e->BoolAt(0) ? " true" : " false") : ""));
            }));
    }
    void status(RdmNS::RdmStatus s) { ctx().service<RdmNS::RdmSdkState>().rdmStatus = s; }
    platform::Node& node(const std::string& path) {
        platform::Node* n = canvas->find(path);
        EXPECT_TRUE(n) << path;
        return *n;
    }
    std::string text(const std::string& path) { return node(path).get<platform::Text>()->text(); }
    void open() {
        status(RdmNS::RdmStatus::RDM_OPEN);
        frames(1);
        ASSERT_TRUE(CashOutManager::CashOutBool());
        posted.clear();
    }
    int count(const std::string& what) { return static_cast<int>(std::count(posted.begin(), posted.end(), what)); }

    platform::Node* canvas = nullptr;
    std::vector<std::string> posted;
    std::vector<platform::Connection> listeners;
};

TEST_F(Manager, InitingThenOpenTenSecondsLaterShowsTheHubOnTheSecondCheck) {
    status(RdmNS::RdmStatus::INITING);
    frames(1);  // the check at 0 s
    EXPECT_FALSE(CashOutManager::CashOutBool());
    EXPECT_EQ(posted, std::vector<std::string>{"IsCashOutBool false"});
    EXPECT_FALSE(node("CashOutView").active_self());
    status(RdmNS::RdmStatus::RDM_OPEN);
    advance(9.9);
    EXPECT_FALSE(CashOutManager::CashOutBool());
    EXPECT_EQ(CashOutManager::State().OpenChecks, 1);
    advance(0.2);
    EXPECT_TRUE(CashOutManager::CashOutBool());
    EXPECT_EQ(CashOutManager::State().OpenChecks, 2);
    EXPECT_TRUE(node("CashOutView").active_self());
    EXPECT_TRUE(node("OnlineOften").active_self());
    EXPECT_EQ(posted, (std::vector<std::string>{"IsCashOutBool false", "OpenAM24HoursView", "IsCashOutBool true"}));
    advance(30);  // the repeat stops asking once open
    EXPECT_EQ(CashOutManager::State().OpenChecks, 2);
    MessageCenter::DispatchMessage(MessageName::OpenCashOutView);
    EXPECT_EQ(count("OpenAM24HoursView"), 1);  // once per run
    EXPECT_EQ(count("IsCashOutBool true"), 2);
    EXPECT_EQ(log_count("SDK 正在初始化"), 1u);
    EXPECT_EQ(log_count("SDK 返现开启"), 2u);
}

TEST_F(Manager, AClosedOrUnknownStatusDecidesAsItsTableSays) {
    open();
    status(static_cast<RdmNS::RdmStatus>(9));  // unknown: the flag stays
    MessageCenter::DispatchMessage(MessageName::OpenCashOutView);
    EXPECT_TRUE(CashOutManager::CashOutBool());
    status(RdmNS::RdmStatus::RDM_CLOSE);
    MessageCenter::DispatchMessage(MessageName::OpenCashOutView);
    EXPECT_FALSE(CashOutManager::CashOutBool());
    EXPECT_FALSE(node("CashOutView").active_self());
    EXPECT_EQ(log_count("SDK 被风控了"), 1u);
    // Closed: view requests are ignored silently, form counting goes on.
    MessageCenter::DispatchMessage(MessageName::OpenAmazonView);
    EXPECT_TRUE(CashOutManager::State().missingViews.empty());
    MessageCenter::DispatchMessage(MessageName::CashOutFormCount, MessageEntity::Of(true));
    EXPECT_EQ(CashOutManager::FormCount(), 1);
}

TEST_F(Manager, TheHubShowsTheThreeBalancesInTheLanguagesMoneyAndFollowsChanges) {
    RdmNS::RdmSdk::Create(ctx());
    RdmNS::RdmApi::AddCashWithType(RdmNS::CoinRuleType::Fixed, "PayPal", 10);
    RdmNS::RdmApi::AddCashWithType(RdmNS::CoinRuleType::Fixed, "Amazon", 1234567.891);
    RdmNS::RdmApi::AddCashWithType(RdmNS::CoinRuleType::Fixed, "BTC", 0.00012345);
    open();
    const std::string dollar = "<size=40>$</size>";
    EXPECT_EQ(text("CashOutView/paypalBtn/usdText"), dollar + "10.00");
    EXPECT_EQ(text("CashOutView/amazonBtn/amazonText"), dollar + "1.23M");
    EXPECT_EQ(text("CashOutView/btcBtn/btcText"), "0.00012345");
    Velmora::ToolUtil::LanguageManager::Instance().SetLanguage(LanguageType::Vi);
    EXPECT_EQ(text("CashOutView/paypalBtn/usdText"), dollar + "230K");
    RdmNS::RdmApi::AddCashWithType(RdmNS::CoinRuleType::Fixed, "PayPal", 5);
    EXPECT_FALSE(CashOutInstance::SubCash("PayPal", 20));  // the real client's balance: 15 -> 0, short
    EXPECT_EQ(RdmNS::RdmApi::GetCash("PayPal"), 0);
    EXPECT_EQ(text("CashOutView/paypalBtn/usdText"), dollar + "0");  // "RefreshCash" redrew it
}

TEST_F(Manager, HubButtonsPostTheirViewsAndAmazonPrefersTheDayActivity) {
    open();
    auto click = [&](const char* path) { node(path).get<platform::Button>()->click(); };
    click("CashOutView/paypalBtn");
    click("CashOutView/amazonBtn");
    PlayerPrefs::SetInt("CashOuTActivityBeginKey", 1);
    click("CashOutView/amazonBtn");
    click("CashOutView/btcBtn");
    click("CashOutView/signBtn");
    EXPECT_EQ(posted, (std::vector<std::string>{"OpenPaypalView", "OpenAmazonView", "OpenAM24HoursView", "OpenBTCView",
                                                "OpenSignView"}));
    // The pages are built; the views still missing log one line each.
    EXPECT_EQ(CashOutManager::State().missingViews, (std::vector<std::string>{"SignView"}));
    EXPECT_TRUE(node("AmazonView").active_self());
    EXPECT_TRUE(node("AM24HoursView").active_self());
    EXPECT_TRUE(node("BTCView").active_self());
}

TEST_F(Manager, TheFirstPaypalClaimShowsTheGuideAndOpeningThePaypalPageEndsIt) {
    canvas->create_child("PaypalView").set_active(false);
    // A stand-in in place of the template's time-left view, so the test chooses its answers.
    canvas->find("TimeleftView")->set_name("TimeleftViewOfTheTemplate");
    platform::Node& timeleftNode = canvas->create_child("TimeleftView");
    timeleftNode.set_active(false);
    auto& timeleft = timeleftNode.add<TimeleftStandIn>();
    RdmNS::RdmSdk::Create(ctx());
    RdmNS::RdmApi::AddCashWithType(RdmNS::CoinRuleType::Fixed, "PayPal", 10);
    open();
    EXPECT_EQ(timeleft.stamps, 1);
    platform::Node& paypal = node("CashOutView/paypalBtn");
    const size_t index = paypal.sibling_index();

    // The canvas's claim view asks the redeem client, which has no rules before it is opened: the claim
    // ends at once as not shown, and a PayPal claim that collected nothing leaves the guide waiting.
    int noAd = 0;
    CashOutInstance::Instance().OpenRecvieView("PayPal", "HitPP", nullptr, [&] { ++noAd; }, false, false);
    EXPECT_FALSE(node("ReceiveView").active_self());
    EXPECT_EQ(noAd, 1);
    ASSERT_NE(node("ReceiveView").get<ReceiveView>(), nullptr);
    EXPECT_EQ(node("ReceiveView").get<ReceiveView>()->Session().Ended(), ClaimSession::End::Lost);
    EXPECT_EQ(PlayerPrefs::GetInt("CashOutNewGuide"), 0);
    EXPECT_FALSE(node("NewGuide").active_self());
    EXPECT_FALSE(node("Mask").active_self());
    EXPECT_EQ(paypal.parent(), &node("CashOutView"));

    // The first PayPal claim collected (as the claim view reports it) leads to the guide.
    MessageCenter::DispatchMessage(MessageName::RecvieViewFinish, MessageEntity::Of(true));
    EXPECT_EQ(PlayerPrefs::GetInt("CashOutNewGuide"), 1);
    EXPECT_TRUE(node("NewGuide").active_self());
    EXPECT_TRUE(node("Mask").active_self());
    EXPECT_EQ(paypal.parent(), &node("Mask/Slot"));  // the only control reachable
    Velmora::ToolUtil::LanguageManager::Instance().SetLanguage(LanguageType::De);  // the lent text still follows
    EXPECT_EQ(text("Mask/Slot/paypalBtn/usdText"), "<size=40>$</size>9");
    MessageCenter::DispatchMessage(MessageName::RefreshCash);

    MessageCenter::DispatchMessage(MessageName::OpenPaypalView);  // no account yet: the time-left view
    EXPECT_TRUE(timeleftNode.active_self());
    EXPECT_FALSE(node("PaypalView").active_self());
    EXPECT_EQ(PlayerPrefs::GetInt("CashOutNewGuide"), 2);
    EXPECT_FALSE(node("NewGuide").active_self());
    EXPECT_FALSE(node("Mask").active_self());
    EXPECT_EQ(paypal.parent(), &node("CashOutView"));
    EXPECT_EQ(paypal.sibling_index(), index);

    timeleft.enable = true;
    PlayerPrefs::SetString("PayPalCashOutEMail1", "a");
    PlayerPrefs::SetString("PayPalCashOutEMail2", "a");
    MessageCenter::DispatchMessage(MessageName::OpenPaypalView);
    EXPECT_TRUE(node("PaypalView").active_self());
    EXPECT_EQ(PlayerPrefs::GetInt("CashOutPaypalView"), 1);

    // The guide runs once per installation.
    CashOutInstance::Instance().OpenRecvieView("PayPal", "HitPP");
    MessageCenter::DispatchMessage(MessageName::RecvieViewFinish, MessageEntity::Of(false));
    EXPECT_FALSE(node("NewGuide").active_self());
}

TEST_F(Manager, WithoutAClaimViewARequestEndsAtOnceAsNotShown) {
    canvas->find("ReceiveView")->set_name("ReceiveViewOfTheTemplate");
    open();
    int noAd = 0, succe = 0;
    CashOutInstance::Instance().OpenRecvieView("Amazon", "HitAM", [&] { ++succe; }, [&] { ++noAd; });
    EXPECT_EQ(noAd, 1);
    CashOutInstance::Instance().OpenRecvieView("Amazon", "HitAM", [&] { ++succe; }, [&] { ++noAd; });
    EXPECT_EQ(noAd, 2);  // not stuck behind the first
    EXPECT_EQ(succe, 0);
    EXPECT_EQ(PlayerPrefs::GetInt("CashOutNewGuide"), 0);
    EXPECT_EQ(CashOutManager::State().missingViews, (std::vector<std::string>{"ReceiveView", "ReceiveView"}));
}

TEST_F(Manager, ARewardedAdvertRunsItsStepsInOrderOnlyWhileOpen) {
    auto& iphone = canvas->create_child("Iphone12View").add<IphoneStandIn>();
    Velmora::ToolUtil::Tool::SetStringArray("CashShowADKeys", std::vector<std::string>{"CashShowADKeysA", "", "CashShowADKeysB"});
    CashOutInstance::Instance().AddAdCount(1);  // closed: nothing
    EXPECT_TRUE(posted.empty());
    EXPECT_EQ(RdmNS::RdmStore::GetInt("CashShowADKeysA"), 0);
    open();
    auto* pending = CashOut::OnlineOften::Find();
    ASSERT_TRUE(pending);
    frames(1);
    pending->AddPendingTimeLocalData("PendingOrder", 3600);
    CashOutInstance::Instance().AddAdCount(2);
    EXPECT_EQ(posted, (std::vector<std::string>{"IsTimeType", "SetRdmitemList", "IsAM24HoursCashOut", "AddBTC_Bubble"}));
    EXPECT_EQ(RdmNS::RdmStore::GetInt("CashShowADKeysA"), 2);
    EXPECT_EQ(RdmNS::RdmStore::GetInt("CashShowADKeysB"), 2);
    EXPECT_EQ(PlayerPrefs::GetInt("PendingOrder"), 3300);
    EXPECT_EQ(iphone.adverts, 2);
}

TEST_F(Manager, FeatureButtonsFollowTheFlagAndFormsCountThemselves) {
    platform::Node& btn = ctx().tree().create_node("CashOutMiningBtn");
    btn.add<platform::Button>();
    btn.add<CashOutBtn>();
    frames(1);  // starts hidden; the check at 0 s finds the client not started
    EXPECT_FALSE(btn.active_self());
    status(RdmNS::RdmStatus::RDM_OPEN);
    MessageCenter::DispatchMessage(MessageName::OpenCashOutView);
    EXPECT_TRUE(btn.active_self());

    platform::Node& form = ctx().tree().create_node("SomeCashOutForm");
    form.set_active(false);
    form.add<CashOutFormCount>();
    form.set_active(true);
    EXPECT_EQ(CashOutManager::FormCount(), 1);
    int refused = 0;
    CashOutInstance::Instance().OpenRecvieView("PayPal", "HitPP", nullptr, [&] { ++refused; });
    EXPECT_EQ(refused, 1);
    form.set_active(false);
    EXPECT_EQ(CashOutManager::FormCount(), 0);
    form.set_active(true);
    form.destroy();
    frames(1);
    EXPECT_EQ(CashOutManager::FormCount(), 0);  // a destroyed form counts itself out
}

}  // namespace
}  // namespace Velmora::CashOut
