// The red packet view on its real templates against the reference server, opened, counted and
// driven by the real currency manager on the overlay: pages rewritten from the redeem items, the gift-order stages on the network clock (moving the device clock changes
// nothing), a stage that runs out, a restart keeping the stage, the device clock as a stand-in, and
// a gift redeemed through its buttons.

#include "rewards/packet_view.hpp"

#include <gtest/gtest.h>

#include "cashout/cash_out_manager.hpp"
#include "foundation/localization/language_tool.hpp"
#include "foundation/player_prefs.hpp"
#include "platform/core/node.hpp"
#include "platform/ui/button.hpp"
#include "platform/ui/input_field.hpp"
#include "platform/ui/text.hpp"
#include "platform/ui/ui_system.hpp"
#include "redeem/rdm_api.hpp"
#include "rewards/currency.hpp"
#include "rewards/currency_fixture.hpp"
#include "rewards/dsdk_manager.hpp"
#include "rewards/init_cash_out_game.hpp"
#include "rewards/my_timer.hpp"
#include "rewards/rewards.hpp"
#include "rewards/timestamp_network.hpp"

namespace Velmora::CashOutGame {
namespace {

using platform::Automation;
using Velmora::ToolUtil::PlayerPrefs;

class Packet : public currency_test::CurrencyLayerTest {
protected:
    // Opens the client, lets the network clock take the server's time, opens the view on page 0.
    PacketView& open() {
        EXPECT_EQ(open_client(), RdmNS::RdmStatus::RDM_OPEN);
        InitCashOutGame::Instance().IsInitCashOut();  // as on "IsCashOutBool": the features are on
        settle_until([] { return GiftOrders::ClockKnown(); });
        EXPECT_TRUE(query("packet.show").get<bool>());
        settle(30);  // the 0.001 s set-up and the 0.3 s slide
        return *PacketView::instance();
    }
    Automation::Json tier(int page, int t) { return query("packet.state")["pages"][page]["tiers"][t]; }
};

TEST_F(Packet, PagesTakeTheirPricesExchangeOffersAndTargetsFromTheRedeemItems) {
    open();
    auto s = query("packet.state");
    EXPECT_EQ(s["page"], 0);
    EXPECT_FALSE(s["isWait"].get<bool>());
    EXPECT_EQ(s["adTargets"], Automation::Json({30, 60, 40, 80, 50, 100, 30, 60, 40, 80, 60, 120}));
    ASSERT_EQ(s["pages"].size(), 3u);
    auto t0 = s["pages"][0]["tiers"][0];
    EXPECT_EQ(t0["price"], 1000);
    EXPECT_EQ(t0["priceText"], "1,000.00");
    EXPECT_EQ(t0["countText"], "+100");
    EXPECT_TRUE(t0["input"].get<bool>() && t0["redeem"].get<bool>());
    EXPECT_FALSE(t0["countdown"].get<bool>() || t0["finish"].get<bool>());
    EXPECT_EQ(s["pages"][1]["tiers"][1]["price"], 5000);
    auto o0 = s["pages"][0]["offers"][0];
    EXPECT_EQ(o0["gold"], 20);
    EXPECT_EQ(o0["diamonds"], 200);  // "ExDia1"
    EXPECT_EQ(o0["diamondText"], "200 Diamonds");
    EXPECT_EQ(o0["priceText"], "20.00");
    EXPECT_EQ(s["pages"][1]["offers"][0]["gold"], 30);  // "PayPal" item 6
    EXPECT_EQ(s["pages"][1]["offers"][0]["diamonds"], 300);  // "ExDia3"
}

TEST_F(Packet, StagesRunOnTheNetworkClockAndTheDeviceClockChangesNothing) {
    PacketView& v = open();
    v.ClaimStartTask(0, 0);
    seconds(1);
    auto t = tier(0, 0);
    EXPECT_EQ(t["stage"], 1);
    EXPECT_EQ(t["time"], "Order Delivery Time:<color=#B2842F>23h:59m:59s</color>");
    EXPECT_EQ(t["text"], "Activating the order need to watch ads for <color=#FF7B00>30</color> times.");
    EXPECT_EQ(t["ad"], "0/30");
    EXPECT_TRUE(t["countdown"].get<bool>());
    EXPECT_FALSE(t["input"].get<bool>() || t["redeem"].get<bool>());
    // One countdown task, under the order's id.
    int tasks = 0;
    for (const TimerTask& task : MyTimer::Instance().Tasks()) tasks += task.Id == GiftOrders::TimerId(0, 0);
    EXPECT_EQ(tasks, 1);

    // The player moves the device clock two days ahead, then a year back: the order does not move.
    ctx().clock().shift(2 * 86400);
    seconds(1);
    EXPECT_EQ(tier(0, 0)["remaining"], 86400 - 2);
    EXPECT_EQ(tier(0, 0)["stage"], 1);
    ctx().clock().shift(-400 * 86400);
    seconds(1);
    EXPECT_EQ(tier(0, 0)["remaining"], 86400 - 3);

    // 30 adverts: stage 2 with 0 adverts, 3 days (72 hours) and target 80.
    for (int i = 0; i < 30; ++i) query("packet.addAdTimes");
    t = tier(0, 0);
    EXPECT_EQ(t["stage"], 2);
    EXPECT_EQ(t["ads"], 0);
    EXPECT_EQ(t["ad"], "0/80");
    EXPECT_EQ(t["time"], "The daily limit is 30 orders. All orders have been sent out today and will be reset in "
                         "<color=#B2842F>72h:0m:0s</color>.");
    EXPECT_EQ(t["text"], "Watch <color=#FF7B00>80</color> videos to apply directly without waiting");
    seconds(26 * 3600 + 1);  // 1 day 2 hours later: 45 hours left
    EXPECT_EQ(tier(0, 0)["remaining"], 46 * 3600 - 1);

    // 80 adverts: delivered, the finish panel for good, also after a restart.
    for (int i = 0; i < 80; ++i) query("packet.addAdTimes");
    t = tier(0, 0);
    EXPECT_EQ(t["stage"], 3);
    EXPECT_TRUE(t["finish"].get<bool>());
    EXPECT_EQ(t["finishText"], "The gift are processing.");
    EXPECT_FALSE(t["countdown"].get<bool>() || t["input"].get<bool>());
    EXPECT_EQ(PlayerPrefs::GetInt("Game0G0Finish"), 2);
    restart();
    open();
    t = tier(0, 0);
    EXPECT_EQ(t["stage"], 3);
    EXPECT_TRUE(t["finish"].get<bool>());
    EXPECT_EQ(tier(0, 1)["stage"], 0);  // the other tier is untouched
}

TEST_F(Packet, AStageThatRunsOutDeletesTheOrderAndTheRedeemControlsReturn) {
    PacketView& v = open();
    v.ClaimStartTask(0, 1);
    for (int i = 0; i < 5; ++i) query("packet.addAdTimes");
    seconds(86400 - 2);
    EXPECT_EQ(tier(0, 1)["stage"], 1);
    EXPECT_EQ(tier(0, 1)["ad"], "5/60");
    seconds(4);
    auto t = tier(0, 1);
    EXPECT_EQ(t["stage"], 0);
    EXPECT_TRUE(t["input"].get<bool>() && t["redeem"].get<bool>());
    EXPECT_FALSE(t["countdown"].get<bool>());
    for (const char* k : {"Game0G1", "Game0G1_ad", "Game0G1Finish"}) EXPECT_FALSE(PlayerPrefs::HasKey(k)) << k;
    for (const TimerTask& task : MyTimer::Instance().Tasks()) EXPECT_NE(task.Id, GiftOrders::TimerId(0, 1));
}

TEST_F(Packet, ChoosingTheChosenPageOrAnyPageDuringTheSlideDoesNothing) {
    PacketView& v = open();
    v.ChoosePage(1);
    EXPECT_TRUE(v.IsWait());
    EXPECT_EQ(PacketView::State().CurrChoseGame, 1);
    v.ChoosePage(2);  // during the slide
    EXPECT_EQ(PacketView::State().CurrChoseGame, 1);
    settle(30);
    EXPECT_FALSE(v.IsWait());
    EXPECT_NEAR(v.node().find("Pages")->local_position().x, -800 - 375, 0.01);
    v.ChoosePage(1);
    EXPECT_FALSE(v.IsWait());
    EXPECT_EQ(PacketView::GetGameIndex(), 2);
}

TEST_F(Packet, AGiftRedeemedThroughItsButtonsSpendsTheDiamondsAndStartsItsOrder) {
    PacketView& v = open();
    platform::Node& page = *v.PageNode(0);
    auto press = [&](const char* path) { page.find(path)->get<platform::Button>()->on_click().emit(); };
    RdmNS::RdmApi::AddCashWithType(RdmNS::CoinRuleType::Fixed, "Diamond", 1500);
    press("G0/RedeemBtn");  // no ID: refused with a tip
    settle(3);
    EXPECT_EQ(tier(0, 0)["stage"], 0);
    page.find("G0/InputField")->get<platform::InputField>()->set_text("player-77");
    EXPECT_EQ(PacketView::State().ID1, "player-77");
    press("G1/RedeemBtn");  // tier 1 costs 3000 and has no ID either
    press("G0/RedeemBtn");
    settle(5);
    EXPECT_EQ(tier(0, 0)["stage"], 1);
    EXPECT_EQ(tier(0, 1)["stage"], 0);
    EXPECT_DOUBLE_EQ(RdmNS::RdmApi::GetCash("Diamond"), 500);
    EXPECT_EQ(PacketView::State().ID1, "");
    EXPECT_EQ(query("packet.state")["diamondText"], "500.00");
}

TEST_F(Packet, ThePriceCheckPassesAtExactlyTheBalanceAndTheAdTargetsAreFilledOnce) {
    open();
    DSDKManager& m = *DSDKManager::instance();
    const size_t targets = DSDKManager::ADTarget().size();
    m.SetAdTarget();
    EXPECT_EQ(DSDKManager::ADTarget().size(), targets);  // a second call adds nothing
    RdmNS::RdmApi::AddCashWithType(RdmNS::CoinRuleType::Fixed, "Diamond", 999);
    EXPECT_FALSE(m.CheckRdmItemEnough("Diamond", 0));  // tier 0 of page 0 costs 1000
    RdmNS::RdmApi::AddCashWithType(RdmNS::CoinRuleType::Fixed, "Diamond", 1);
    EXPECT_TRUE(m.CheckRdmItemEnough("Diamond", 0));
    EXPECT_FALSE(m.CheckRdmItemEnough("Diamond", 2));  // no such tier
    EXPECT_FALSE(m.CheckRdmItemEnough("Amazon", 0));   // not a currency of the page
}

class PacketWithoutServerTime : public Packet {
protected:
    PacketWithoutServerTime() { url = "http://127.0.0.1:1"; }
};

TEST_F(PacketWithoutServerTime, OnTheDeviceClockAStageNeverRunsOutAndKeepsItsTimeOnceTheServerAnswers) {
    // No redeem server: the view opens hidden, but its orders still run on the device clock.
    query("packet.show");
    settle(5);
    PacketView& v = *PacketView::instance();
    v.node().set_active(true);
    settle(30);
    ASSERT_FALSE(GiftOrders::ClockKnown());
    v.ClaimStartTask(0, 0);
    EXPECT_TRUE(PlayerPrefs::HasKey("Game0G0Device"));
    seconds(3600);
    ctx().clock().shift(3 * 86400);  // the device clock is set ahead: shown as 0 left, not deleted
    seconds(2);
    EXPECT_EQ(tier(0, 0)["stage"], 1);
    EXPECT_EQ(tier(0, 0)["remaining"], 0);
    ctx().clock().shift(-3 * 86400);
    seconds(1);
    EXPECT_NEAR(tier(0, 0)["remaining"].get<double>(), 86400 - 3603, 1);
    // The server's time arrives, two hours off the device's: the stage keeps what it had run. The
    // stamp moves at once, not when the countdown next reads it (with the manager's rain task
    // before it in the timer list, a one-second countdown at one frame a second runs every other
    // frame, and the phase can leave the next second without a read).
    TimestampNetwork::Instance().OnTimestamp(static_cast<int32_t>(ctx().clock().now_local().add_hours(2).to_unix_ms() / 1000));
    EXPECT_FALSE(PlayerPrefs::HasKey("Game0G0Device"));
    seconds(1);
    EXPECT_NEAR(tier(0, 0)["remaining"].get<double>(), 86400 - 3604, 2);
}

}  // namespace
}  // namespace Velmora::CashOutGame
