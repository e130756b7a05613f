// Coin pickups against the real redeem client (its pop rules and balances) on the reference server:
// the coin's road from where it was earned to its hub button, and the one credit at the end of it.

#include "cashout/cash_out_small_view.hpp"

#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

#include "cash_out_client_fixture.hpp"
#include "cashout/cash_out_info.hpp"
#include "platform/core/node.hpp"
#include "platform/render/world_camera.hpp"
#include "platform/ui/image.hpp"

namespace Velmora::CashOut {
namespace {

class Pickups : public cashout_test::CashOutClientTest {
protected:
    void SetUp() override {
        CashOutClientTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(view());
    }
    CashOutSmallView* view() { return CashOutSmallView::instance(); }
    static double cash(const char* c) { return RdmNS::RdmApi::GetCash(c); }
    // "RefreshCash" posts of the cash-out layer after `since`.
    static size_t refreshes(uint64_t since) {
        const auto& posts = CashOutManager::State().posts;
        return static_cast<size_t>(std::count_if(posts.begin(), posts.end(), [since](const CashOutPost& p) {
            return p.seq > since && p.message == CashOutInfo::RefreshCash;
        }));
    }
    static uint64_t last_post() {
        const auto& posts = CashOutManager::State().posts;
        return posts.empty() ? 0 : posts.back().seq;
    }
    // A point of the view's local space as the world position the API takes.
    platform::Vec3 at(float x, float y) { return view()->node().transform_point({x, y, 0}); }
    size_t coin_nodes() { return ctx().tree().find_all("cashOutSmall").size(); }
    PickupInfo only_coin() {
        auto coins = view()->Coins();
        EXPECT_EQ(coins.size(), 1u);
        return coins.empty() ? PickupInfo{} : coins.front();
    }
};

TEST_F(Pickups, TheCoinIsCreditedOnceWhenItArrivesAndNotBefore) {
    const double before = cash("PayPal");
    const uint64_t since = last_post();
    const PickupId a = view()->CreateCashOutSmall("PayPal", "FreePP", at(-100, 0));
    const PickupId b = view()->CreateCashOutSmall("PayPal", "FreePP", at(200, 100));
    ASSERT_TRUE(a.assigned() && b.assigned());
    auto coins = view()->Coins();
    ASSERT_EQ(coins.size(), 2u);
    const double value = coins[0].value + coins[1].value;
    EXPECT_GT(value, 0);
    EXPECT_EQ(coins[0].currency, "PayPal");
    EXPECT_EQ(coins[0].eventName, "FreePP");
    EXPECT_EQ(view()->node().find("cashOutSmall")->get<platform::Image>()->picture(), "Imgs/En/P1/Coin");
    // 1.7 s turn + 0.5 s flight + 0.5 s shrink: still in flight shortly before 2.7 s.
    advance(2.6);
    EXPECT_TRUE(view()->InFlight(a));
    EXPECT_DOUBLE_EQ(cash("PayPal"), before);
    EXPECT_EQ(refreshes(since), 0u);
    EXPECT_EQ(view()->Credited(), 0);
    advance(0.2);
    EXPECT_FALSE(view()->InFlight(a));
    EXPECT_FALSE(view()->InFlight(b));
    EXPECT_NEAR(cash("PayPal"), before + value, 1e-9);
    EXPECT_EQ(refreshes(since), 2u);
    EXPECT_EQ(view()->Credited(), 2);
    advance(3);
    EXPECT_NEAR(cash("PayPal"), before + value, 1e-9);
    EXPECT_EQ(refreshes(since), 2u);
    EXPECT_EQ(coin_nodes(), 0u);
}

// The road: up, down to the floor by 0.7 s, three bounces of shrinking height, then at the hub
// button when the flight ends.
TEST_F(Pickups, TheCoinRisesFallsToTheFloorBouncesAndFliesToItsButton) {
    ASSERT_TRUE(view()->CreateCashOutSmall("Amazon", "FreeAM", at(100, -200)).assigned());
    const float floor = view()->DropY();
    float highest = -1e9f;
    for (int f = 0; f < 18; ++f) {  // to 0.3 s
        frames(1);
        highest = std::max(highest, only_coin().position.y);
    }
    EXPECT_GE(highest, -200.0f);
    EXPECT_LE(highest, -200.0f + 199 * CashOutSmallView::kUnit + 0.01f);
    advance(0.41);  // the fall ends at 0.7 s
    EXPECT_NEAR(only_coin().position.y, floor, 3.0f);
    EXPECT_EQ(only_coin().phase, PickupPhase::Floor);
    // The first bounce peaks 0.15 s later at 45 layout units (30 local units) above the floor.
    float peak = floor;
    for (int f = 0; f < 18; ++f) {
        frames(1);
        peak = std::max(peak, only_coin().position.y);
    }
    EXPECT_NEAR(peak, floor + 45 * CashOutSmallView::kUnit, 1.5f);
    advance(1.22);  // the flight ends at 2.2 s
    ASSERT_EQ(only_coin().phase, PickupPhase::Shrink);
    platform::Node* button = view()->Target("Amazon");
    ASSERT_TRUE(button);
    const platform::Vec3 to = view()->node().inverse_transform_point(button->world_position());
    EXPECT_NEAR(only_coin().position.x, to.x, 1.0f);
    EXPECT_NEAR(only_coin().position.y, to.y, 1.0f);
}

TEST_F(Pickups, ACoinBelowTheFloorFirstRisesTwoHundredLayoutUnitsAboveIt) {
    ASSERT_TRUE(view()->CreateCashOutSmall("BTC", "FreeBT", at(-50, -620)).assigned());
    advance(0.3);
    EXPECT_NEAR(only_coin().position.y, view()->DropY() + 200 * CashOutSmallView::kUnit, 1.0f);
    advance(0.4);
    EXPECT_NEAR(only_coin().position.y, view()->DropY(), 3.0f);
}

// While the view is hidden a coin (under another parent) lies on the floor without bouncing.
TEST_F(Pickups, ACoinOfAHiddenViewDoesNotBounce) {
    platform::Node& scene = ctx().tree().create_node("RainLayer");
    ASSERT_TRUE(view()->CreateCashOutSmall("PayPal", "FreePP", at(-30, 0), &scene).assigned());
    view()->node().set_active(false);
    advance(0.72);
    for (int f = 0; f < 50; ++f) {  // to 1.55 s, before the flight
        frames(1);
        EXPECT_NEAR(only_coin().position.y, view()->DropY(), 0.01f) << f;
    }
    view()->node().set_active(true);
}

// Nothing is made, nothing is credited: the feature closed (also for gold and diamonds), an event
// the rules refuse or do not know, a currency outside the coin table.
TEST_F(Pickups, RefusedPickupsMakeNoCoinAndCreditNothing) {
    struct Case {
        const char* currency;
        const char* event;
        bool closed;
    };
    const Case cases[] = {
        {"PayPal", "FreePP", true}, {"Diamond", "FreeDA", true}, {"Gold", "FreeDA", true},
        {"PayPal", "NoSuchEvent", false}, {"Ruby", "FreePP", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.currency) + " " + c.event + (c.closed ? " closed" : ""));
        CashOutManager::SetCashOutBool(!c.closed);
        const double before = cash(c.currency);
        const uint64_t since = last_post();
        EXPECT_FALSE(view()->CreateCashOutSmall(c.currency, c.event, at(0, 0)).assigned());
        // A direct credit is refused too, except for an event the rules merely block (it pays
        // what the caller showed).
        if (c.closed || std::string(c.currency) == "Ruby") {
            EXPECT_EQ(view()->CollectCash(c.currency, c.event, 5.0), 0.0);
        }
        advance(c.closed ? 0.5 : 3);  // (the open check would reopen a closed feature within 10 s)
        EXPECT_EQ(coin_nodes(), 0u);
        EXPECT_DOUBLE_EQ(cash(c.currency), before);
        EXPECT_EQ(refreshes(since), 0u);
    }
    CashOutManager::SetCashOutBool(true);
    // An interval rule of 1 lets one query through and refuses the next.
    EXPECT_TRUE(view()->CreateCashOutSmall("BTC", "DoubleBT", at(0, 0)).assigned());
    EXPECT_FALSE(view()->CreateCashOutSmall("BTC", "DoubleBT", at(0, 0)).assigned());
    EXPECT_EQ(view()->Coins().size(), 1u);
    EXPECT_TRUE(has_line("<Velmora>  CashOutSmallView CreateCashOutSmall BTC DoubleBT: value 0 canShow false "
                         "reason \"block by interval 1\" pick direct"));
}

TEST_F(Pickups, ACoinDestroyedOnTheWayCreditsNothing) {
    platform::Node& scene = ctx().tree().create_node("RainLayer");
    const double before = cash("PayPal");
    const uint64_t since = last_post();
    const PickupId id = view()->CreateCashOutSmall("PayPal", "FreePP", at(0, 0), &scene);
    ASSERT_TRUE(id.assigned());
    advance(1.9);  // in flight to the button
    EXPECT_EQ(only_coin().phase, PickupPhase::Fly);
    scene.destroy();  // the scene goes with its coins
    advance(2);
    EXPECT_FALSE(view()->InFlight(id));
    EXPECT_EQ(view()->Lost(), 1);
    EXPECT_EQ(view()->Credited(), 0);
    EXPECT_DOUBLE_EQ(cash("PayPal"), before);
    EXPECT_EQ(refreshes(since), 0u);
}

// A view that goes while its coin flies under another parent: the coin goes too, unpaid, and its
// tweens' callbacks find no view.
TEST_F(Pickups, ACoinOutlivingItsViewIsRemovedAndCreditsNothing) {
    platform::Node& scene = ctx().tree().create_node("RainLayer");
    platform::Node& other = ctx().tree().create_node("SecondPickupView");
    auto& second = other.add<CashOutSmallView>();
    frames(1);
    EXPECT_EQ(CashOutSmallView::instance(), view());  // the first view stays the instance
    const double before = cash("PayPal");
    ASSERT_TRUE(second.CreateCashOutSmall("PayPal", "FreePP", at(0, 0), &scene).assigned());
    advance(0.5);
    other.destroy();
    advance(3);
    EXPECT_EQ(coin_nodes(), 0u);
    EXPECT_DOUBLE_EQ(cash("PayPal"), before);
}

TEST_F(Pickups, AWorldPointIsPlacedWhereTheCameraSeesIt) {
    auto& cam = ctx().service<platform::WorldCamera>();
    const platform::Vec2 screen = cam.world_to_screen({1, -2, 0});
    const auto expected = ctx().service<platform::UiSystem>().screen_to_local(view()->node(), screen);
    ASSERT_TRUE(expected);
    ASSERT_TRUE(view()->CreateCashOutSmall("PayPal", "FreePP", {1, -2, 0}, nullptr, true).assigned());
    EXPECT_NEAR(only_coin().position.x, expected->x, 0.01f);
    EXPECT_NEAR(only_coin().position.y, expected->y, 0.01f);
    EXPECT_NEAR(expected->x, cam.pixels_per_unit(), 1.0f);  // one world unit right of the centre
}

TEST_F(Pickups, CollectCashCreditsTheGivenAmountOnce) {
    const double before = cash("Amazon");
    const uint64_t since = last_post();
    EXPECT_DOUBLE_EQ(view()->GetCollectCash("Amazon", "FreeAM") > 0 ? 1 : 0, 1);
    EXPECT_DOUBLE_EQ(cash("Amazon"), before);  // asking credits nothing
    EXPECT_DOUBLE_EQ(view()->CollectCash("Amazon", "FreeAM", 0.25), 0.25);
    EXPECT_NEAR(cash("Amazon"), before + 0.25, 1e-9);
    EXPECT_EQ(refreshes(since), 1u);
    EXPECT_EQ(view()->CollectCash("Amazon", "FreeAM", std::nan("")), 0.0);
    EXPECT_EQ(view()->CollectCash("Amazon", "FreeAM", -1), 0.0);
    EXPECT_NEAR(cash("Amazon"), before + 0.25, 1e-9);
}

}  // namespace
}  // namespace Velmora::CashOut
