// The cash-out task list, the next-offer bars of the currency pages and the made-up user IDs,
// against the real redeem client, the reference server on loopback and the shipped templates: which
// tasks a counter of won levels unlocks, taking a task once whatever is tapped or restarted, the
// bars' target offer, texts and fill, and the shape of the generated IDs.

#include <regex>
#include <set>

#include <gtest/gtest.h>

#include "cashout/cash_out_instance.hpp"
#include "cashout/cash_out_manager.hpp"
#include "cashout/cashout_task_view.hpp"
#include "cashout/recvie_bar.hpp"
#include "cashout/temp_email.hpp"
#include "foundation/localization/language_manager.hpp"
#include "foundation/localization/language_tool.hpp"
#include "foundation/player_prefs.hpp"
#include "platform/core/node.hpp"
#include "platform/core/random.hpp"
#include "platform/ui/button.hpp"
#include "platform/ui/image.hpp"
#include "platform/ui/text.hpp"
#include "platform/ui/ui_system.hpp"
#include "redeem/coin_rule.hpp"
#include "redeem/event_pop_manager.hpp"
#include "redeem/rdm_api.hpp"
#include "redeem/rdm_pop_manager.hpp"
#include "redeem/rdm_sdk.hpp"
#include "redeem/redeem_client_fixture.hpp"
#include "rewards/rewards.hpp"

namespace Velmora::CashOut {
namespace {

using Velmora::ToolUtil::PlayerPrefs;

// --- user IDs ----------------------------------------------------------------------------------

TEST(TempEmailTest, EveryIdIsTwoCharactersStarsOneCharacterADomainAndASpace) {
    const std::regex shape("^[0-9a-z]{2}\\*{4}[0-9a-z](@[a-z.]+) $");
    std::set<std::string_view> endings;
    std::set<char> drawn;
    for (uint64_t seed = 1; seed <= 400; ++seed) {
        platform::Random random(seed);
        const std::string id = TempEmail(random).UserID;
        std::smatch m;
        ASSERT_TRUE(std::regex_match(id, m, shape)) << "seed " << seed << ": \"" << id << "\"";
        const std::string ending = m[1];
        auto known = std::find(TempEmail::emailEnd.begin(), TempEmail::emailEnd.end(), ending);
        ASSERT_NE(known, TempEmail::emailEnd.end()) << ending;
        endings.insert(*known);
        for (size_t i : {0u, 1u, 6u}) drawn.insert(id[i]);
    }
    EXPECT_EQ(endings.size(), TempEmail::emailEnd.size()) << "every ending is drawn";
    // Uppercase draws fold into lowercase letters: all 36 digits and letters turn up.
    EXPECT_EQ(drawn.size(), 36u);
}

TEST(TempEmailTest, TheSameSeedGivesTheSameIdAndTheMixIsOneLowercaseCharacter) {
    platform::Random a(77), b(77);
    EXPECT_EQ(TempEmail(a).UserID, TempEmail(b).UserID);
    platform::Random r(5);
    for (int i = 0; i < 500; ++i) {
        const std::string c = TempEmail::GetMix(r);
        ASSERT_EQ(c.size(), 1u);
        EXPECT_TRUE((c[0] >= '0' && c[0] <= '9') || (c[0] >= 'a' && c[0] <= 'z')) << c;
    }
}

// --- the task list and the bars on the shipped cash-out canvas --------------------------------

class CashOutTasks : public redeem_test::RedeemClientTest {
protected:
    void on_context_created() override {
        RedeemClientTest::on_context_created();
        platform::install_ui(ctx());
        Velmora::ToolUtil::RegisterLocalizationBehaviours(ctx().behaviours());
        Velmora::CashOutGame::install(ctx());
        install(ctx());
        create_cash_out_manager(ctx());
    }
    void SetUp() override {
        RedeemClientTest::SetUp();
        ASSERT_EQ(open_client(), RdmNS::RdmStatus::RDM_OPEN);
        settle(2);
        ASSERT_TRUE(CashOutManager::CashOutBool());
    }
    platform::Node& canvas_node(const std::string& path) {
        platform::Node* n = ctx().tree().find("CashOutCanvas/" + path);
        EXPECT_NE(n, nullptr) << path;
        return *n;
    }
    // The hub's tasks button, as a player presses it.
    CashoutTaskView& open_tasks() {
        canvas_node("CashOutView").set_active(true);
        canvas_node("CashOutView/tasksBtn").get<platform::Button>()->click();
        settle(1);
        auto* view = canvas_node("CashoutTaskView").get<CashoutTaskView>();
        EXPECT_TRUE(view && view->node().active_in_hierarchy());
        return *view;
    }
    static platform::Node& row(CashoutTaskView& v, int n) {
        return *v.Content()->find("Task" + std::to_string(n));
    }
    static platform::Button& redeem_btn(CashoutTaskView& v, int n) {
        return *row(v, n).find("RedeemBtn")->get<platform::Button>();
    }
    static std::string text(platform::Node& root, const char* path) {
        platform::Node* n = root.find(path);
        auto* t = n ? n->get<platform::Text>() : nullptr;
        return t ? t->text() : "<none>";
    }
    // Which tasks the rows offer to press, as "1 2".
    static std::string pressable(CashoutTaskView& v) {
        std::string out;
        for (int n = 1; n <= CashoutTaskView::TaskCount; ++n)
            if (redeem_btn(v, n).interactable()) out += (out.empty() ? "" : " ") + std::to_string(n);
        return out;
    }
    void give(const std::string& currency, double value) {
        RdmNS::RdmApi::AddCashWithType(RdmNS::CoinRuleType::Fixed, currency, value);
    }
};

TEST_F(CashOutTasks, TheCounterOfWonLevelsUnlocksTheTasksWhoseTargetItReached) {
    struct Case {
        std::optional<int> counter;  // nothing: the key is absent
        const char* pressable;
        std::array<float, 5> fills;
    };
    const Case cases[] = {
        {std::nullopt, "", {0, 0, 0, 0, 0}},
        {0, "", {0, 0, 0, 0, 0}},
        {-3, "", {0, 0, 0, 0, 0}},
        {4, "", {0.8f, 0.4f, 0.2f, 4 / 30.0f, 0.08f}},
        {5, "1", {1, 0.5f, 0.25f, 5 / 30.0f, 0.1f}},
        {10, "1 2", {1, 1, 0.5f, 10 / 30.0f, 0.2f}},
        {49, "1 2 3 4", {1, 1, 1, 1, 0.98f}},
        {50, "1 2 3 4 5", {1, 1, 1, 1, 1}},
        {1000, "1 2 3 4 5", {1, 1, 1, 1, 1}},
    };
    CashoutTaskView& view = open_tasks();
    ASSERT_EQ(view.TaskInfoList().size(), 5u);
    for (const Case& c : cases) {
        if (c.counter)
            PlayerPrefs::SetInt(CashoutTaskView::kCounterKey, *c.counter);
        else
            PlayerPrefs::DeleteKey(CashoutTaskView::kCounterKey);
        view.node().set_active(false);
        view.node().set_active(true);  // each showing re-reads the counter
        const std::string label = c.counter ? std::to_string(*c.counter) : "absent";
        EXPECT_EQ(pressable(view), c.pressable) << "counter " << label;
        for (int n = 1; n <= 5; ++n)
            EXPECT_FLOAT_EQ(row(view, n).find("TaskBar/Bar")->get<platform::Image>()->fill_amount(), c.fills[n - 1])
                << "counter " << label << ", task " << n;
    }
    // The amounts are what the economy's "TaskPP1".."TaskPP5" rules pay, not a made-up figure.
    const std::pair<const char*, const char*> texts[] = {
        {"Win 5 Rounds", "$0.50"}, {"Win 10 Rounds", "$1.00"}, {"Win 20 Rounds", "$1.50"},
        {"Win 30 Rounds", "$2.00"}, {"Win 50 Rounds", "$3.00"}};
    for (int n = 1; n <= 5; ++n) {
        EXPECT_EQ(text(row(view, n), "TaskText"), texts[n - 1].first);
        EXPECT_EQ(text(row(view, n), "cash"), texts[n - 1].second);
    }
    EXPECT_EQ(text(row(view, 5), "TaskBar/Num"), "50/50");
}

// A row shows what its claim pays: a fixed rule's amount, "up to" a random rule's bound, nothing for
// a task the economy has no rule for; and reading it for the rows counts no check and draws nothing,
// so the claim of a taken task still pays the shown amount.
TEST_F(CashOutTasks, EachRowShowsWhatItsClaimPaysWithoutCountingACheck) {
    struct NoDraws final : RdmNS::RdmRandom {
        double NextDouble() override {
            ADD_FAILURE() << "a label drew a random amount";
            return 0.5;
        }
        int NextInt(int, int) override {
            ADD_FAILURE() << "a label judged a rate";
            return 0;
        }
    } noDraws;
    auto& pp = *RdmNS::RdmSdk::GetInstance()->rdmPopManager->popManagers.at("PayPal");
    auto* four = dynamic_cast<RdmNS::BaseEventPopManager*>(pp.eventPopManagers.at("TaskPP4").get());
    ASSERT_NE(four, nullptr);
    four->coinRule = std::make_unique<RdmNS::RandCoinRule>(noDraws);
    pp.eventPopManagers.erase("TaskPP5");
    PlayerPrefs::SetInt(CashoutTaskView::kCounterKey, 50);
    CashoutTaskView& view = open_tasks();
    for (int i = 0; i < 3; ++i) {  // each showing reads the rules again
        view.node().set_active(false);
        view.node().set_active(true);
    }
    EXPECT_EQ(text(row(view, 1), "cash"), "$0.50");
    EXPECT_EQ(text(row(view, 4), "cash"), "Up to $2.00") << "the bound of the balance's range";
    EXPECT_FALSE(row(view, 5).find("cash")->active_self()) << "no rule, no amount";
    EXPECT_TRUE(row(view, 4).find("cash")->active_self());

    // The shown amount is paid: the rows' reads left the rule as it was.
    redeem_btn(view, 1).click();
    settle(2);
    platform::Node& claim = canvas_node("ReceiveView");
    ASSERT_TRUE(claim.active_self());
    claim.find("PayPalReceive/Redeem")->get<platform::Button>()->click();
    advance(3);
    EXPECT_DOUBLE_EQ(RdmNS::RdmApi::GetCash("PayPal"), 0.5);
}

// At 10 won levels tasks 1 and 2 are pressable; taking task 1 asks for one PayPal claim of event
// "TaskPP1", and neither a second tap, a driver call nor a restart makes it pressable again.
TEST_F(CashOutTasks, ATakenTaskStaysTakenAcrossTapsAndARestartAndAsksForOneClaim) {
    PlayerPrefs::SetInt(CashoutTaskView::kCounterKey, 10);
    CashoutTaskView& view = open_tasks();
    EXPECT_EQ(CashOutManager::FormCount(), 1) << "the task list is a cash-out form";
    ASSERT_EQ(pressable(view), "1 2");
    const int before = CashOutInstance::Instance().RequestsPosted();
    redeem_btn(view, 1).click();
    redeem_btn(view, 1).click();  // the same frame: a double tap
    view.OnClickRedeem(1);
    EXPECT_EQ(PlayerPrefs::GetInt("TaskPP1"), 1);
    EXPECT_EQ(CashOutInstance::Instance().RequestsPosted(), before + 1);
    EXPECT_EQ(CashOutManager::State().CurrencyType, "PayPal");
    EXPECT_EQ(CashOutManager::State().CurrencyState, "TaskPP1");
    EXPECT_EQ(pressable(view), "2");
    EXPECT_TRUE(row(view, 1).find("RedeemBtn/Title-Claimed")->active_self());
    EXPECT_FALSE(row(view, 1).find("RedeemBtn/Title-Claim")->active_self());
    settle(2);
    EXPECT_TRUE(canvas_node("ReceiveView").active_self()) << "the task's claim passes the form gate";

    restart();
    ASSERT_EQ(open_client(), RdmNS::RdmStatus::RDM_OPEN);
    settle(2);
    CashoutTaskView& again = open_tasks();
    EXPECT_EQ(pressable(again), "2");
    EXPECT_EQ(CashoutTaskView::StateOf(1), CashoutTaskView::TaskState::Taken);
    EXPECT_EQ(CashoutTaskView::StateOf(2), CashoutTaskView::TaskState::Pressable);
    EXPECT_EQ(CashoutTaskView::StateOf(3), CashoutTaskView::TaskState::Locked);
    const int posted = CashOutInstance::Instance().RequestsPosted();
    again.OnClickRedeem(1);
    again.OnClickRedeem(3);  // locked
    EXPECT_EQ(CashOutInstance::Instance().RequestsPosted(), posted);
    EXPECT_FALSE(PlayerPrefs::HasKey("TaskPP3"));
}

// A claim that is never shown (another claim is running, or the feature closed) still leaves the
// task taken, and the rows show it at once.
TEST_F(CashOutTasks, ATaskWhoseClaimIsNotShownIsTakenAllTheSame) {
    PlayerPrefs::SetInt(CashoutTaskView::kCounterKey, 30);
    CashoutTaskView& view = open_tasks();
    CashOutInstance::Instance().OpenRecvieView("PayPal", "FreePP", nullptr, nullptr, true);  // a claim is running
    const int posted = CashOutInstance::Instance().RequestsPosted();
    redeem_btn(view, 2).click();
    EXPECT_EQ(CashOutInstance::Instance().RequestsPosted(), posted);
    EXPECT_EQ(PlayerPrefs::GetInt("TaskPP2"), 1);
    EXPECT_EQ(pressable(view), "1 3 4");
    CashOutManager::SetCashOutBool(false);
    redeem_btn(view, 4).click();
    EXPECT_EQ(PlayerPrefs::GetInt("TaskPP4"), 1);
    EXPECT_EQ(pressable(view), "1 3");
}

// A claim the player closes without taking it still leaves the task taken; nothing is paid.
TEST_F(CashOutTasks, ATaskWhoseClaimIsClosedIsTakenAndPaysNothing) {
    PlayerPrefs::SetInt(CashoutTaskView::kCounterKey, 5);
    CashoutTaskView& view = open_tasks();
    redeem_btn(view, 1).click();
    settle(2);
    platform::Node& claim = canvas_node("ReceiveView");
    ASSERT_TRUE(claim.active_self());
    advance(3.5);  // the close button comes after 3 seconds
    platform::Node* close = claim.find("PayPalReceive/Close");
    ASSERT_TRUE(close && close->active_in_hierarchy());
    close->get<platform::Button>()->click();
    advance(1);
    EXPECT_FALSE(claim.active_self());
    EXPECT_FALSE(CashOutInstance::Instance().IsRecvieView());
    EXPECT_DOUBLE_EQ(RdmNS::RdmApi::GetCash("PayPal"), 0);
    EXPECT_EQ(CashoutTaskView::StateOf(1), CashoutTaskView::TaskState::Taken);
    EXPECT_EQ(pressable(view), "");
}

TEST_F(CashOutTasks, TheBalanceLineAndClosing) {
    give("PayPal", 12.5);
    CashoutTaskView& view = open_tasks();
    EXPECT_EQ(text(view.node(), "header/MyCash"), "$12.50");
    give("PayPal", 1);
    CashOutInstance::SubCash("PayPal", 0.25);  // posts "RefreshCash"
    EXPECT_EQ(text(view.node(), "header/MyCash"), "$13.25");
    canvas_node("CashoutTaskView/CloseBtn").get<platform::Button>()->click();
    settle(1);
    EXPECT_FALSE(view.node().active_self());
    EXPECT_EQ(CashOutManager::FormCount(), 0);
}

// The bar of each page targets the first of the page's offers whose value exceeds the balance.
TEST_F(CashOutTasks, EachPageBarTargetsTheFirstOfferAboveTheBalance) {
    struct Case {
        const char* page;
        double balance;
        int index;
        double missing;
        const char* cashText;
        const char* barText;
        float fill;
    };
    const Case cases[] = {
        {"PaypalView", 0, 0, 10, "Collect another $10.00 to exchange for gift cards!", "$0/$10", 0},
        {"PaypalView", 10, 1, 40, "Collect another $40.00 to exchange for gift cards!", "$10.00/$50", 0.2f},
        {"PaypalView", 12.5, 1, 37.5, "Collect another $37.50 to exchange for gift cards!", "$12.50/$50", 0.25f},
        // Past the last withdrawal offer ($200; the economy's later PayPal items are exchange prices).
        {"PaypalView", 250, 3, 0, "Collect another $0 to exchange for gift cards!", "$250.00/$200", 1},
        {"AmazonView", 5, 1, 5, "Collect another $5.00 to exchange for gift cards!", "$5.00/$10", 0.5f},
        {"BTCView", 0.05, 0, 0.05, "Collect another 0.05000000 BTC to withdraw.", "0.05000000/0.1", 0.5f},
        {"BTCView", 0.1, 1, 0.4, "Collect another 0.40000000 BTC to withdraw.", "0.10000000/0.5", 0.2f},
        {"BTCView", 0.7, 1, 0, "Collect another 0 BTC to withdraw.", "0.70000000/0.5", 1},
    };
    for (const Case& c : cases) {
        const std::string label = std::string(c.page) + " at " + std::to_string(c.balance);
        const std::string currency = std::string(c.page) == "PaypalView" ? "PayPal" : std::string(c.page) == "AmazonView" ? "Amazon" : "BTC";
        CashOutInstance::SubCash(currency, 1e9);
        give(currency, c.balance);
        platform::Node& page = canvas_node(c.page);
        page.set_active(false);
        page.set_active(true);
        auto* bar = page.find("RecvieBar")->get<RecvieBar>();
        ASSERT_NE(bar, nullptr) << label;
        EXPECT_EQ(bar->Currency(), currency);
        EXPECT_EQ(bar->RdmIndex(), c.index) << label;
        EXPECT_NEAR(bar->Missing(), c.missing, 1e-9) << label;
        EXPECT_EQ(text(page, "RecvieBar/CashText"), c.cashText) << label;
        EXPECT_EQ(text(page, "RecvieBar/BarText"), c.barText) << label;
        EXPECT_FLOAT_EQ(bar->TargetFill(), c.fill) << label;
        advance(RecvieBar::kFillSeconds + 0.05);
        EXPECT_FLOAT_EQ(page.find("RecvieBar/Bar")->get<platform::Image>()->fill_amount(), c.fill) << label;
        page.set_active(false);
    }
}

// The fill moves over half a second of game time, and a balance change on a shown page moves it on.
TEST_F(CashOutTasks, TheFillMovesOverHalfASecondAndFollowsTheBalance) {
    give("Amazon", 5);
    platform::Node& page = canvas_node("AmazonView");
    page.set_active(true);
    auto* fill = page.find("RecvieBar/Bar")->get<platform::Image>();
    advance(0.25);
    EXPECT_GT(fill->fill_amount(), 0.0f);
    EXPECT_LT(fill->fill_amount(), 0.5f);
    advance(0.3);
    EXPECT_FLOAT_EQ(fill->fill_amount(), 0.5f);
    give("Amazon", 15);
    CashOutInstance::SubCash("Amazon", 0);  // posts "RefreshCash" without a change
    EXPECT_EQ(text(page, "RecvieBar/BarText"), "$20.00/$25");
    advance(0.6);
    EXPECT_FLOAT_EQ(fill->fill_amount(), 0.8f);
}

TEST_F(CashOutTasks, TheTextsFollowTheLanguage) {
    give("PayPal", 12.5);
    PlayerPrefs::SetInt(CashoutTaskView::kCounterKey, 5);
    Velmora::ToolUtil::LanguageManager::Instance().SetLanguage(Velmora::ToolUtil::LanguageType::De);
    CashoutTaskView& view = open_tasks();
    EXPECT_EQ(text(row(view, 1), "TaskText"), "Gewinne 5 Runden");
    EXPECT_EQ(text(row(view, 1), "cash"), "$0.45");
    EXPECT_EQ(text(row(view, 1), "RedeemBtn/Title-Claim"), "Abholen");
    platform::Node& page = canvas_node("PaypalView");
    page.set_active(true);
    EXPECT_EQ(text(page, "RecvieBar/CashText"), "Sammle noch $33.75, um sie gegen Geschenkkarten einzutauschen!");
}

// A currency without offers leaves the bar as it was.
TEST_F(CashOutTasks, ABarOfACurrencyWithoutOffersStaysAsItWas) {
    platform::Node* bar = ctx().templates().instantiate(
        nlohmann::ordered_json::parse(R"({"template": "RecvieBar", "active": false,
            "behaviours": [{"type": "RecvieBar", "values": {"cashOutCurrency": "Other", "currencyType": "Gold"}}]})"),
        &canvas_node("PaypalView"), "test bar");
    ASSERT_NE(bar, nullptr);
    bar->find("CashText")->get<platform::Text>()->set_text("as before");
    bar->set_active(true);
    EXPECT_EQ(bar->get<RecvieBar>()->Currency(), "Gold");
    EXPECT_EQ(bar->get<RecvieBar>()->RdmIndex(), -1);
    EXPECT_EQ(text(*bar, "CashText"), "as before");
}

}  // namespace
}  // namespace Velmora::CashOut
