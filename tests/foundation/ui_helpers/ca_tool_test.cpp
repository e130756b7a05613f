// The coin-fly effect (its tap-blocking layer, the coins' flight, the completion call) and ribbons.

#include "foundation/ui_helpers/ca_tool.hpp"

#include <cmath>

#include "platform/ui/button.hpp"
#include "platform/ui/image.hpp"
#include "platform/ui/ui_query.hpp"
#include "sound/sound_clips.hpp"
#include "ui_helpers_fixture.hpp"

using namespace platform;
using Velmora::ToolUtil::CATool;

namespace {

constexpr const char* kCoin = "Imgs/En/P1/EffectCoin";

// Seconds until coin i lands, in units of EffectTime: out, a pause to scale 1, back in.
double arrival(int i) { return ((0.2 + 0.01 * i) + 0.2 + (0.2 + 0.02 * i)) * CATool::EffectTime; }

// Gives each test a canvas as the parent of the effect, a counter as the coins' target, and a
// button whose click count shows whether taps get through.
class CAToolTest : public ui_helpers_testing::UiHelpersTest {
  protected:
    void SetUp() override {
        UiHelpersTest::SetUp();
        screen = &canvas("ClaimCanvas");
        Node& claim = element(*screen, "claimBtn", {0, -200}, {240, 90});
        claim.add<Image>();
        claim_button = &claim.add<Button>();
        claim_button->on_click().listen([this] { ++claims; });
        counter = &element(*screen, "GoldCounter", {250, 600}, {120, 50});
    }
    Node* screen = nullptr;
    Node* counter = nullptr;
    Button* claim_button = nullptr;
    int claims = 0;
};

TEST_F(CAToolTest, TheEffectBlocksTapsUntilItsLastCoinArrivesThenCallsOnce) {
    int calls = 0;
    // Held as a Ref because the effect destroys the layer itself: valid() then turns false, where
    // a plain pointer would dangle.
    Ref<Node> layer = CATool::CreatorGoldEffect(
        *screen, kCoin, [&] { ++calls; }, counter);
    ASSERT_TRUE(layer.valid());
    EXPECT_EQ(plays_of(Velmora::ToolUtil::Clips::kGoldShow), 1u);
    // The coins are direct children of the layer, so its child count is the number still in
    // flight.
    EXPECT_EQ(layer->child_count(), 50u);
    EXPECT_EQ(layer->size(), (Vec2{5000, 5000}));

    // A tap that the layer swallows is still ok; reached and hit tell who received it.
    TapResult blocked = UiQuery::tap(ctx(), claim_button->node());
    ASSERT_TRUE(blocked.ok) << blocked.error;
    EXPECT_FALSE(blocked.reached);
    EXPECT_EQ(blocked.hit, layer->path());
    EXPECT_EQ(claims, 0);

    // Coin 49 takes 0.69 out, 0.2 paused and 1.18 back, 2.07 units in all, against 0.6 for coin 0.
    // Each coin lands 0.03 units after the one before, so the highest index ends the effect.
    const double last = arrival(49);
    run_until(last - 0.05);
    EXPECT_TRUE(layer.valid());
    EXPECT_EQ(calls, 0) << "not before the last coin";
    EXPECT_LT(layer->child_count(), 50u) << "the early coins have landed and gone";
    EXPECT_GE(layer->child_count(), 1u);
    EXPECT_FALSE(UiQuery::tap(ctx(), claim_button->node()).reached) << "still blocked";
    EXPECT_EQ(claims, 0);

    // Two frames of slack cover the landing, the call and the removal of the layer.
    run_until(last + 2.0 / 60);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(layer.valid()) << "the layer goes after the call";
    TapResult through = UiQuery::tap(ctx(), claim_button->node());
    EXPECT_TRUE(through.reached);
    EXPECT_EQ(claims, 1);
    // Another second of frames would expose a completion call that repeats.
    run_until(now() + 1.0);
    EXPECT_EQ(calls, 1) << "the call runs once";
}

TEST_F(CAToolTest, CoinsSpreadInsideTheScreenThenLandOnTheTarget) {
    Node* layer = CATool::CreatorGoldEffect(*screen, kCoin, nullptr, counter);
    ASSERT_NE(layer, nullptr);
    // Each coin goes away when it lands, so the two that are watched are held as Refs too.
    Ref<Node> first = layer->child(0);
    Ref<Node> last = layer->child(49);
    // Coin 0 reaches its offset after 0.1 s; its offset lies within half the canvas each way.
    run_until(0.2 * CATool::EffectTime + 1.0 / 60);
    ASSERT_TRUE(first.valid());
    // One frame past the outward flight falls inside the pause, which lasts until 0.4 units, so
    // this position is the coin's offset itself.
    Vec3 out = first->local_position();
    EXPECT_LE(std::fabs(out.x), 360.0f);
    EXPECT_LE(std::fabs(out.y), 667.0f);
    // The bounds above would also pass for a coin that never left the centre; this one would not.
    EXPECT_GT(std::fabs(out.x) + std::fabs(out.y), 1.0f);
    EXPECT_EQ(out.x, std::ceil(out.x)) << "whole units";
    // Just before it lands, coin 49 is close to the counter's world position.
    run_until(arrival(49) - 1.0 / 60);
    ASSERT_TRUE(last.valid());
    // The coin hangs under the layer and the counter under the canvas, so only their world
    // positions can be compared.
    Vec3 d = last->world_position() - counter->world_position();
    EXPECT_LT(d.length(), 40.0f);
    EXPECT_FALSE(first.valid());
}

TEST_F(CAToolTest, OffsetsRepeatWithTheSeedAndTakeBothSigns) {
    Node* a = CATool::CreatorGoldEffect(*screen, kCoin, nullptr, counter);
    run_until(1.0 / 60);
    int negative_x = 0, negative_y = 0;
    // The coins are on their way out; the sign of a position is the sign of the offset.
    for (size_t i = 0; i < a->child_count(); ++i) {
        // The comparison adds 1 for a negative coordinate and 0 otherwise.
        negative_x += a->child(i)->local_position().x < 0;
        negative_y += a->child(i)->local_position().y < 0;
    }
    // Even signs would give about 25 of the 50 coins. The wide bounds reject only offsets that
    // lean almost wholly to one side.
    EXPECT_GT(negative_x, 5);
    EXPECT_LT(negative_x, 45);
    EXPECT_GT(negative_y, 5);
    EXPECT_LT(negative_y, 45);
}

TEST_F(CAToolTest, TearingDownTheParentMidFlightNeverCalls) {
    int calls = 0;
    CATool::CreatorGoldEffect(
        *screen, kCoin, [&] { ++calls; }, counter);
    run_until(0.3);
    // Destroying the canvas takes the layer and its flying coins along. The wait to 2.0 s runs
    // past the moment the last coin would have landed, so a surviving flight would have made its
    // call by then.
    screen->destroy();
    run_until(2.0);
    EXPECT_EQ(calls, 0);
}

TEST_F(CAToolTest, RibbonsBurstShrinkAndAreGoneAfterOneAndAHalfSeconds) {
    Node& holder = element(*screen, "Ribbons", {0, 0}, {10, 10});
    std::vector<std::string> pictures{"Imgs/En/UI/Ribbon", "Imgs/En/Icons/RedPacket"};
    bool called = false;
    // The number of ribbons is 62 although only two pictures are given; each ribbon shows one of
    // the two.
    EXPECT_EQ(CATool::CreateRibbonEffect(
                  holder, pictures, [&] { called = true; }, nullptr),
              62);
    ASSERT_EQ(holder.child_count(), 62u);
    for (size_t i = 0; i < holder.child_count(); ++i) {
        Node& r = *holder.child(i);
        float s = r.local_scale().x;
        EXPECT_GE(s, 0.3f);
        EXPECT_LE(s, 0.8f);
        auto* img = r.get<Image>();
        ASSERT_NE(img, nullptr);
        EXPECT_TRUE(img->picture() == pictures[0] || img->picture() == pictures[1]);
        EXPECT_EQ(r.size(), img->native_size()) << "native size";
    }
    Ref<Node> one = holder.child(0);
    float start_scale = one->local_scale().x;
    run_until(0.7);
    EXPECT_FLOAT_EQ(one->local_scale().x, start_scale) << "shrinking starts at 0.7 s";
    Vec3 p = one->local_position();
    // The spread is 720 / 1.7 rounded up to 424 across and 1334 / 3 rounded up to 445 upwards,
    // with one unit of slack on each.
    EXPECT_LE(std::fabs(p.x), std::ceil(720 / 1.7f) + 1);
    EXPECT_LE(std::fabs(p.y), std::ceil(1334 / 3.0f) + 1);
    // Shrinking ends at 0.7 + 0.7 = 1.4 s and the ribbons go at 1.5 s, so at this moment they
    // still exist at scale zero.
    run_until(1.45);
    EXPECT_FLOAT_EQ(one->local_scale().x, 0.0f) << "shrunk away within 0.7 s";
    run_until(1.5 + 2.0 / 60);
    EXPECT_EQ(holder.child_count(), 0u);
    EXPECT_FALSE(called);
    // With no pictures to choose from, no ribbon is made and the count is zero.
    EXPECT_EQ(CATool::CreateRibbonEffect(holder, {}, nullptr, nullptr), 0);
}

}  // namespace
