// A gift order when a later run cannot reach the server and its clock falls back to the device
// clock: the device clock set days ahead neither ends the stage nor deletes the order (it shows no
// time left), and once a run has the server's time again the order shows the time it really has.

#include <gtest/gtest.h>

#include "currency_fixture.hpp"

#include "cashout/cash_out_manager.hpp"
#include "foundation/localization/language_tool.hpp"
#include "foundation/player_prefs.hpp"
#include "platform/core/node.hpp"
#include "platform/ui/text.hpp"
#include "platform/ui/ui_system.hpp"
#include "redeem/rdm_api.hpp"
#include "rewards/currency.hpp"
#include "rewards/gift_orders.hpp"
#include "rewards/init_cash_out_game.hpp"
#include "rewards/packet_view.hpp"
#include "rewards/rewards.hpp"

namespace Velmora::CashOutGame {
namespace {

using platform::Automation;
using Velmora::ToolUtil::PlayerPrefs;

class GiftOrderClock : public currency_test::CurrencyLayerTest {
protected:
    // Shows the view whether or not the features are on (without a server they stay off).
    PacketView& show() {
        query("packet.show");
        settle(5);
        PacketView* v = PacketView::instance();
        EXPECT_NE(v, nullptr);
        v->node().set_active(true);
        settle(30);
        return *v;
    }
    Automation::Json tier() { return query("packet.state")["pages"][0]["tiers"][0]; }
};

TEST_F(GiftOrderClock, ARunOnTheDeviceClockKeepsTheOrderAndTheServersTimeShowsItsRealTimeLeft) {
    const std::string server_url = url;
    ASSERT_EQ(open_client(), RdmNS::RdmStatus::RDM_OPEN);
    ASSERT_TRUE(settle_until([] { return GiftOrders::ClockKnown(); }));
    show().ClaimStartTask(0, 0);
    seconds(600);
    EXPECT_NEAR(static_cast<double>(tier()["remaining"].get<int64_t>()), 86400 - 600, 3);

    // The next run reaches no server: the device clock stands in, and the player sets it 3 days ahead.
    url = "http://127.0.0.1:1";
    restart();
    show();
    ASSERT_FALSE(GiftOrders::ClockKnown());
    ctx().clock().shift(3 * 86400);
    seconds(5);
    auto t = tier();
    EXPECT_EQ(t["stage"], 1);
    EXPECT_EQ(t["remaining"], 0) << "shown as run out";
    EXPECT_FALSE(t["runOut"].get<bool>()) << "but not ended on the device clock";
    EXPECT_TRUE(t["countdown"].get<bool>());
    EXPECT_TRUE(PlayerPrefs::HasKey("Game0G0"));
    EXPECT_FALSE(PlayerPrefs::HasKey("Game0G0Device")) << "the start was stamped on the server's clock";

    // A run with the server again, whose clock has run 700 s since the order began: the order has
    // the day minus those, whatever the device clock said meanwhile.
    server_ms_->store(server_ms_->load() + 700 * 1000);
    url = server_url;
    restart();
    ASSERT_EQ(open_client(), RdmNS::RdmStatus::RDM_OPEN);
    ASSERT_TRUE(settle_until([] { return GiftOrders::ClockKnown(); }));
    show();
    seconds(2);
    t = tier();
    EXPECT_EQ(t["stage"], 1);
    EXPECT_NEAR(static_cast<double>(t["remaining"].get<int64_t>()), 86400 - 700, 10);
}

}  // namespace
}  // namespace Velmora::CashOutGame
