// The iPhone prize's redeem entries against the real redeem client and the reference server on
// loopback: advert sequences through the entry states, deadlines on the network clock (also while
// the game is closed), the order sent once across double taps and a kill, the account entry's
// e-mail check, the panel's prize order, and the entry views on a host node.

#include "cashout/iphone13_redeem_model.hpp"

#include <gtest/gtest.h>

#include "cash_out_client_fixture.hpp"
#include "cashout/cash_out_info.hpp"
#include "cashout/cash_out_instance.hpp"
#include "cashout/cash_out_manager.hpp"
#include "cashout/currency_view.hpp"
#include "cashout/iphone13_redeem_view.hpp"
#include "cashout/offer_flow.hpp"
#include "foundation/message_center.hpp"
#include "foundation/player_prefs.hpp"
#include "platform/core/node.hpp"
#include "platform/ui/button.hpp"
#include "platform/ui/input_field.hpp"
#include "platform/ui/text.hpp"
#include "redeem/rdm_api.hpp"
#include "rewards/timestamp_network.hpp"

namespace Velmora::CashOut {
namespace {

using Velmora::ToolUtil::MessageCenter;
using Velmora::ToolUtil::PlayerPrefs;
using M = IphoneRedeemEntries;

// Bundled "Puzzle" items: 0 iPhone 12 Pro (100 pieces, 50 adverts in 3 days), 1 Wireless earbuds
// (50, 30 in 2), 2 Smart watch (70, 40 in 2), 3 Phone case (20, no conditions: 3 adverts in 1 day).
constexpr int kCase = 3, kEarbuds = 1;

class IphoneRedeem : public cashout_test::CashOutClientTest {
protected:
    void SetUp() override {
        CashOutClientTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(network_time());
    }
    bool network_time() {
        return settle_until([] { return CashOutGame::TimestampNetwork::Instance().timestampNetwork() > 1; });
    }
    M& model() { return M::Current(); }
    void give(double pieces) { RdmNS::RdmApi::AddCashWithType(RdmNS::CoinRuleType::Fixed, "Puzzle", pieces); }
    double pieces() { return RdmNS::RdmApi::GetCash("Puzzle"); }
    void adverts(int n) {
        for (int k = 0; k < n; ++k) CashOutInstance::Instance().AddAdCount(1);
    }
    // Time passes in the game (device and network clock together).
    void pass(int64_t seconds) {
        ASSERT_TRUE(ctx().clock().pass(static_cast<double>(seconds)));
        frames(1);
    }
    // Time passes with the game closed; the next run reads the moved server time.
    void pass_closed_and_restart(int64_t seconds, bool graceful = true) {
        // The server's clock goes on from where the run's network clock was.
        server_ms_->store((CashOutGame::TimestampNetwork::Instance().timestampNetwork() + seconds) * 1000);
        restart(graceful);
        ASSERT_EQ(open_client(), RdmNS::RdmStatus::RDM_OPEN);
        settle(2);
        ASSERT_TRUE(network_time());
    }
    size_t orders() { return server->orders().count(); }
    // Orders are recorded instead of sent (for the cases about adverts, not about money).
    void record_orders() {
        model().SetReviewSender([this](const std::string&, const std::string&, const RdmNS::RdmItem& item,
                                       RdmNS::ReviewSuccessDelegate, RdmNS::ReviewFailDelegate) {
            recorded.push_back(item.name);
        });
    }
    std::vector<std::string> recorded;
};

TEST(IphoneEntryItem, FirstTaskTargetAndDaysComeFromTheItemsConditionsOrTheirDefaults) {
    auto item = [](std::vector<std::pair<std::string, int>> conds) {
        RdmNS::RdmItem it;
        for (auto& [n, v] : conds) it.conditions.push_back({.name = n, .value = v});
        return it;
    };
    struct Case {
        RdmNS::RdmItem item;
        int target, days;
    } cases[] = {
        {item({}), 3, 1},
        {item({{"show_ad_number", 50}, {"active_day", 3}}), 50, 3},
        {item({{"cp_level", 9}}), 3, 1},
        {item({{"show_ad_number", 0}, {"active_day", 0}}), 3, 1},  // a zero would finish or fail at once
    };
    for (const Case& c : cases) {
        EXPECT_EQ(M::FirstTarget(c.item), c.target);
        EXPECT_EQ(M::FirstDays(c.item), c.days);
    }
}

// Each row: adverts watched in turn (each number one call of AddAdCount) after ordering the phone
// case (first task: 3 adverts) → the state, count and target read back.
TEST_F(IphoneRedeem, AdvertSequencesMoveAnEntryThroughItsStates) {
    record_orders();
    struct Case {
        std::vector<int> adverts;
        int state, count, target;
        float progress;
    } cases[] = {
        {{}, 0, 0, 3, 0.3f},
        {{1, 1}, 0, 2, 3, 0.3f},
        {{1, 1, 1}, 1, 0, 80, 0.6f},  // the third advert: the 3-day second task at 0/80
        {{2, 2}, 1, 0, 80, 0.6f},     // what overshoots the first target does not carry over
        {{3, 79}, 1, 79, 80, 0.6f},
        {{3, 80}, 2, 80, 80, 1.0f},
        {{3, 80, 5}, 2, 80, 80, 1.0f},  // a done entry counts no more
    };
    for (const Case& c : cases) {
        for (const char* k : {M::kStateKey, M::kCountKey, M::kTimeKey}) PlayerPrefs::DeleteKey(M::Key(k, kCase));
        give(20);
        ASSERT_EQ(model().Order(kCase, "me@example.com", "me@example.com"), IphoneOrder::Sent);
        for (int n : c.adverts) CashOutInstance::Instance().AddAdCount(n);
        const auto e = model().Entry(kCase);
        ASSERT_TRUE(e && e->state);
        const std::string row = ::testing::PrintToString(c.adverts);
        EXPECT_EQ(*e->state, c.state) << row;
        EXPECT_EQ(e->count, c.count) << row;
        EXPECT_EQ(e->target, c.target) << row;
        EXPECT_FLOAT_EQ(e->progress, c.progress) << row;
        if (c.state == 1) {
            EXPECT_EQ(e->timeLeft, 3 * 86400) << row;
        }
        if (c.state == 2) {
            EXPECT_FALSE(e->timeLeft) << row;
        }
        // Other entries, never ordered, counted nothing.
        EXPECT_FALSE(model().Entry(kEarbuds)->state) << row;
    }
    EXPECT_EQ(recorded.size(), std::size(cases));
}

// A running task past its deadline takes the entry back to not ordered, in the game (state 0 at
// its first-task day, state 1 at its three days) and while the game was closed.
TEST_F(IphoneRedeem, APassedDeadlineInStateZeroOrOneClearsTheEntry) {
    record_orders();
    struct Case {
        int item;
        int advertsFirst;   // adverts after the order (3 moves the phone case to state 1)
        int64_t left;       // seconds the running task has
        bool closed;        // the time passes with the game closed
    } cases[] = {
        {kCase, 0, 86400, false},
        {kEarbuds, 0, 2 * 86400, false},
        {kCase, 3, 3 * 86400, false},
        {kCase, 0, 86400, true},
        {kCase, 3, 3 * 86400, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "item " << c.item << " adverts " << c.advertsFirst << " closed " << c.closed);
        record_orders();
        give(100);
        ASSERT_EQ(model().Order(c.item, "me@example.com", "me@example.com"), IphoneOrder::Sent);
        adverts(c.advertsFirst);
        const int state = *model().Entry(c.item)->state;
        adverts(1);  // counted: the task runs
        EXPECT_EQ(model().Entry(c.item)->timeLeft, c.left);
        if (c.closed) {
            pass_closed_and_restart(c.left + 5);
        } else {
            pass(c.left - 1);
            EXPECT_EQ(model().Entry(c.item)->state, state) << "one second before the deadline";
            pass(1);
        }
        adverts(1);  // an advert after the deadline counts nowhere
        const auto e = model().Entry(c.item);
        EXPECT_FALSE(e->state) << "item " << c.item << " state " << state;
        EXPECT_EQ(e->count, 0);
        for (const char* k : {M::kStateKey, M::kCountKey, M::kTimeKey})
            EXPECT_FALSE(PlayerPrefs::HasKey(M::Key(k, c.item))) << k;
    }
}

// Killed after the order was stored and sent and before its answer: the next run sends the same
// order once more (the server stores it once), deducts the pieces once, and the entry is ordered,
// so no press sends a second order.
TEST_F(IphoneRedeem, AKillBetweenOrderAndAnswerOrdersOnceAndDeductsOnce) {
    give(25);
    ASSERT_EQ(model().Order(kCase, "me@example.com", "me@example.com"), IphoneOrder::Sent);
    EXPECT_EQ(model().Order(kCase, "me@example.com", "me@example.com"), IphoneOrder::AlreadyOrdered);
    http().wait_all(20.0);  // the request reached the server; its answer is never read
    restart(false);
    ASSERT_EQ(open_client(), RdmNS::RdmStatus::RDM_OPEN);
    settle(4);
    ASSERT_TRUE(network_time());
    EXPECT_EQ(orders(), 1u);
    EXPECT_DOUBLE_EQ(pieces(), 5.0);
    EXPECT_EQ(model().Entry(kCase)->state, 0);
    EXPECT_EQ(model().Order(kCase, "me@example.com", "me@example.com"), IphoneOrder::AlreadyOrdered);
    EXPECT_EQ(model().ReviewsSent(), 0);
    restart();
    ASSERT_EQ(open_client(), RdmNS::RdmStatus::RDM_OPEN);
    settle(4);
    EXPECT_EQ(orders(), 1u);
    EXPECT_DOUBLE_EQ(pieces(), 5.0);
    const auto stored = server->orders().all();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].fields.currency, "Puzzle");
    EXPECT_EQ(stored[0].fields.item_name, "Phone case");
}

TEST_F(IphoneRedeem, AnOrderIsRefusedBelowThePriceAndARefusedReviewLeavesTheEntryNotOrdered) {
    give(19);
    EXPECT_EQ(model().Order(kCase, "me@example.com", "me@example.com"), IphoneOrder::NotEnough);
    EXPECT_EQ(log_count("tip: Have not reach the goal yet."), 1u);
    EXPECT_EQ(model().Order(99, "me@example.com", "me@example.com"), IphoneOrder::NoItem);
    give(1);
    model().SetReviewSender([](const std::string&, const std::string&, const RdmNS::RdmItem&,
                               RdmNS::ReviewSuccessDelegate, RdmNS::ReviewFailDelegate fail) {
        fail(-1, "refused");
    });
    EXPECT_EQ(model().Order(kCase, "me@example.com", "me@example.com"), IphoneOrder::Sent);
    EXPECT_FALSE(model().Entry(kCase)->state);
    EXPECT_DOUBLE_EQ(pieces(), 20.0);
    EXPECT_EQ(orders(), 0u);
}

// The account entry in iPhone mode: both fields must hold the same e-mail address; the order goes
// once for a double tap, its callback runs once, the balance message goes out on acceptance.
TEST_F(IphoneRedeem, TheAccountEntryChecksTheAddressAndSendsTheOrderOnce) {
    CurrencyCashView* entry = IphoneAccountEntry();
    ASSERT_NE(entry, nullptr);
    int updates = 0;
    auto listening = MessageCenter::Listen(CashOutInfo::Iphone12UpdatePuzzleAmount,
                                           [&](const Velmora::ToolUtil::MessageEntity*) { ++updates; });
    give(20);
    int dels = 0;
    entry->SetRdmItemByIndex(kCase, [&] { ++dels; });
    entry->Open("Puzzle");
    auto* f1 = entry->node().find_descendant("field1")->get<platform::InputField>();
    auto* f2 = entry->node().find_descendant("field2")->get<platform::InputField>();
    struct Case {
        const char* a;
        const char* b;
    } refused[] = {{"player at example.com", "player at example.com"}, {"a@b", "a@b"},
                   {"me@example.com", "you@example.com"}, {"me@example.com", ""}};
    for (const Case& c : refused) {
        f1->set_text(c.a);
        f2->set_text(c.b);
        entry->OnClickRedeem();
        EXPECT_TRUE(entry->node().active_self()) << c.a << " / " << c.b;
    }
    EXPECT_EQ(model().ReviewsSent(), 0);
    f1->set_text(" Me@Example.com");
    f2->set_text("me@example.com ");
    entry->OnClickRedeem();
    entry->OnClickRedeem();  // the second tap of a double tap
    EXPECT_FALSE(entry->node().active_self());
    EXPECT_EQ(dels, 1);
    EXPECT_EQ(model().ReviewsSent(), 1);
    EXPECT_EQ(model().Entry(kCase)->state, 0);
    settle(4);
    EXPECT_EQ(orders(), 1u);
    EXPECT_DOUBLE_EQ(pieces(), 0.0);
    EXPECT_GE(updates, 1);
    const auto stored = server->orders().all();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].fields.email, "Me@Example.com");
}

// The panel's prize: its pieces are credited once however often the entry opens; the first order
// starts the prize order, whose adverts (item 0's 50) fulfil it with the tip; a round of 3 days
// that runs out starts again at 0 without a second order.
TEST_F(IphoneRedeem, ThePanelsPrizeOrderCountsAdvertsAndIsFulfilledOnce) {
    // The offers' conditions post "OnClickRedeemBtn" too: only a shown prize panel makes it the iPhone's.
    MessageCenter::DispatchMessage(CashOutInfo::OnClickRedeemBtn);
    EXPECT_EQ(IphoneAccountEntry()->RdmItemIndex(), -1);
    EXPECT_FALSE(IphoneAccountEntry()->node().active_self());
    platform::Node* panel = CashOutManager::Find()->View("iphonePanel");
    ASSERT_NE(panel, nullptr);
    panel->set_active(true);
    MessageCenter::DispatchMessage(CashOutInfo::OnClickRedeemBtn);
    EXPECT_TRUE(IphoneAccountEntry()->node().active_self());
    EXPECT_TRUE(IphoneAccountEntry()->IPhoneMode());
    panel->set_active(false);
    MessageCenter::DispatchMessage(CashOutInfo::OpenShoppingView);
    const double credited = pieces();
    MessageCenter::DispatchMessage(CashOutInfo::OpenShoppingView);
    EXPECT_DOUBLE_EQ(pieces(), credited) << "the welcome pieces are granted once";
    EXPECT_EQ(IphoneAccountEntry()->RdmItemIndex(), 0);
    EXPECT_FALSE(model().PrizeOrder().started);
    adverts(5);
    EXPECT_EQ(model().PrizeOrder().adverts, 0) << "nothing counts before an order";

    record_orders();
    give(120);
    ASSERT_EQ(model().Order(kCase, "me@example.com", "me@example.com"), IphoneOrder::Sent);
    EXPECT_FALSE(model().PrizeOrder().started) << "another prize does not start the panel prize's delivery";
    ASSERT_EQ(model().Order(0, "me@example.com", "me@example.com"), IphoneOrder::Sent);
    IphonePrizeOrder o = model().PrizeOrder();
    EXPECT_TRUE(o.started);
    EXPECT_EQ(o.target, 50);
    EXPECT_EQ(o.timeLeft, 3 * 86400);
    adverts(20);
    pass(3 * 86400);
    o = model().PrizeOrder();
    EXPECT_EQ(o.adverts, 0) << "a new round";
    EXPECT_EQ(o.timeLeft, 3 * 86400);
    adverts(49);
    EXPECT_FALSE(model().PrizeOrder().fulfilled);
    adverts(1);
    o = model().PrizeOrder();
    EXPECT_TRUE(o.fulfilled);
    EXPECT_EQ(PlayerPrefs::GetInt(M::kFulfilledKey), 1);
    adverts(3);
    EXPECT_EQ(model().PrizeOrder().adverts, 50);
    EXPECT_EQ(log_count("tip: Congratulation！The iPhone 12 Pro will deliver after 30 working days."), 1u);
    EXPECT_EQ(recorded.size(), 2u);
}

// The entries on a host node: one per item, collapsed until ordered, the open layout with its hint
// and timer while a task runs, the completed layout with the pending view; the column grows.
TEST_F(IphoneRedeem, TheEntryViewsFollowTheModelOnAHostNode) {
    record_orders();
    platform::Node& host = ctx().tree().scene_root().create_child("RedeemContent");
    host.set_size({660, 100});
    Iphone13_RedeemList* list = BuildIphoneRedeemEntries(host);
    ASSERT_NE(list, nullptr);
    frames(1);
    ASSERT_EQ(host.child_count(), 4u);
    Iphone13_RedeemPre* phoneCase = list->EntryOf(kCase);
    ASSERT_NE(phoneCase, nullptr);
    EXPECT_FALSE(phoneCase->Open());
    const float collapsed = host.size().y;
    EXPECT_FLOAT_EQ(collapsed, 4 * Iphone13_RedeemPre::kCollapsedHeight + 3 * Iphone13_RedeemList::kSpacing);
    auto text = [&](const char* name) {
        return phoneCase->node().find_descendant(name)->get<platform::Text>()->text();
    };
    auto shown = [&](const char* name) { return phoneCase->node().find_descendant(name)->active_in_hierarchy(); };

    phoneCase->OnClickRedeem();  // 0 pieces
    EXPECT_EQ(log_count("tip: Have not reach the goal yet."), 1u);
    EXPECT_FALSE(IphoneAccountEntry()->node().active_self());
    give(20);
    phoneCase->Refresh();
    EXPECT_EQ(text("valueText"), "20.00/20");
    phoneCase->OnClickRedeem();
    CurrencyCashView* entry = IphoneAccountEntry();
    ASSERT_TRUE(entry->node().active_self());
    entry->node().find_descendant("field1")->get<platform::InputField>()->set_text("me@example.com");
    entry->node().find_descendant("field2")->get<platform::InputField>()->set_text("me@example.com");
    entry->OnClickRedeem();
    frames(2);
    EXPECT_TRUE(phoneCase->Open());
    EXPECT_EQ(text("hintText"), "You must watch more <color=#FFD563>3</color> videos to active order");
    EXPECT_EQ(text("timeText"), "Order Delivery Time: 24h0m0s");
    EXPECT_TRUE(shown("timeText"));
    EXPECT_FALSE(shown("timeText2"));
    EXPECT_FALSE(phoneCase->node().find_descendant("redeemBtn")->get<platform::Button>()->interactable());
    EXPECT_FLOAT_EQ(host.size().y, collapsed - Iphone13_RedeemPre::kCollapsedHeight + Iphone13_RedeemPre::kOpenHeight);
    advance(1.1);
    EXPECT_EQ(text("timeText"), "Order Delivery Time: 23h59m59s");

    adverts(3);
    phoneCase->Refresh();
    EXPECT_EQ(text("hintText"), "Watch <color=#FF7B00>80</color> videos to apply directly without waiting");
    EXPECT_EQ(text("targetText"), "0/80");
    EXPECT_TRUE(shown("timeText2"));
    EXPECT_FALSE(shown("timeText"));
    adverts(80);
    phoneCase->Refresh();
    frames(1);
    EXPECT_EQ(PlayerPrefs::GetInt(M::Key(M::kStateKey, kCase)), 3) << "shown as complete";
    EXPECT_TRUE(shown("pendingArea"));
    EXPECT_FALSE(shown("hintText"));
    EXPECT_EQ(shown("CurrencyPendingView"), OfferFlow::IsCountDown());
    EXPECT_TRUE(OfferFlow::PendingLeft(Iphone13_RedeemPre::key, kCase).has_value());
    if (OfferFlow::IsCountDown()) {
        frames(1);
        EXPECT_EQ(text("countDown").rfind("Your prize will be sent out in\n", 0), 0u) << text("countDown");
    }
    EXPECT_FLOAT_EQ(host.size().y, collapsed - Iphone13_RedeemPre::kCollapsedHeight + Iphone13_RedeemPre::kDoneHeight);
}

}  // namespace
}  // namespace Velmora::CashOut
