// The spin pad (shown by its button, the knob clamped to its ring, the spin growing with the
// pointer's distance to full length at 300 pixels, kept on release; a tutorial's pad handing its
// release to the tutorial) and the fine-angle dial (smoothed horizontal motion turning the arm, ticks
// wrapping at the strip's ends, only for presses that begin on the dial).

#include <gtest/gtest.h>

#include <cmath>

#include "controls_fixture.hpp"
#include "platform/ui/button.hpp"

namespace billiards_test {
namespace {

using platform::Vec2;
using platform::Vec3;

class SpinPad : public ControlsTest {
protected:
    void SetUp() override {
        ControlsTest::SetUp();
        start_level(3);
        keep_balls(1);
        place(1, {60, 60, 0});
        frames(1);
    }
    void open_pad() {
        platform::Node* btn = pad().node().find("SpinBtn");
        ASSERT_NE(btn, nullptr);
        down(screen_of(*btn));
        up(screen_of(*btn));
        ASSERT_TRUE(pad().PadShown());
    }
};

TEST_F(SpinPad, TheSpinFollowsThePointerAndReachesFullLengthAt300Pixels) {
    struct Case {
        const char* name;
        Vec2 offset;  // screen pixels from the pad's centre (y down)
        Vec2 dir;     // spin (y up)
    };
    const float r = 1.0f / std::sqrt(2.0f);
    for (Case c : {Case{"far right, beyond 300 px", {400, 0}, {1, 0}}, Case{"exactly 300 px down", {0, 300}, {0, -1}},
                   Case{"150 px up: half top spin", {0, -150}, {0, 0.5f}},
                   Case{"424 px diagonally", {300, 300}, {r, -r}}, Case{"50 px inside the ring", {30, 40}, {0.1f, -0.1333f}}}) {
        SCOPED_TRACE(c.name);
        open_pad();
        Vec2 centre = screen_of(*pad().bigRect());
        down(centre);
        EXPECT_TRUE(pad().IsTracking());
        EXPECT_EQ(pad().GetDir(), (Vec2{})) << "a press near the centre starts from no spin";
        move(centre + c.offset);
        Vec2 d = pad().GetDir();
        EXPECT_NEAR(d.x, c.dir.x, 1e-3f);
        EXPECT_NEAR(d.y, c.dir.y, 1e-3f);
        EXPECT_LE(d.length(), 1.0f + 1e-6f);
        // The knob stays on the ring: at most _maxDis from the centre.
        Vec3 knob = pad().smallRect()->local_position();
        float want_knob = std::min(c.offset.length(), pad().MaxDis());
        EXPECT_NEAR(std::hypot(knob.x, knob.y), want_knob, 1e-2f);
        EXPECT_NEAR(arm().Stick()->local_position().x, d.x * 0.3f, 1e-4f) << "the stick shows the side spin";
        up(centre + c.offset);
        EXPECT_FALSE(pad().IsTracking());
        EXPECT_FALSE(pad().PadShown()) << "the pad hides on release";
        EXPECT_EQ(pad().smallRect()->local_position().x, 0.0f);
        EXPECT_EQ(pad().GetDir(), d) << "the spin is kept";
        Vec3 ind = pad().SmallRect()->local_position();
        EXPECT_NEAR(ind.x, d.x * 35, 1e-3f);
        EXPECT_NEAR(ind.y, d.y * 35, 1e-3f);
    }
}

TEST_F(SpinPad, ThePadOnlyTracksWhileShownAndInitDirClearsTheSpin) {
    Vec2 centre = screen_of(*pad().bigRect());
    down(centre + Vec2{0, -100});
    move(centre + Vec2{0, -200});
    EXPECT_FALSE(pad().IsTracking());
    EXPECT_EQ(pad().GetDir(), (Vec2{}));
    up(centre);
    pad().SetDir({0.3f, 0.4f});
    EXPECT_NEAR(pad().SmallRect()->local_position().y, 14.0f, 1e-4f);
    pad().InitDir();
    EXPECT_EQ(pad().GetDir(), (Vec2{}));
    EXPECT_EQ(pad().SmallRect()->local_position().y, 0.0f);
}

// A stand-in for the joystick tutorial: it records the release and answers with back spin.
class FakeSpinTutorial : public platform::Behaviour, public SpinTutorial {
public:
    Vec2 IsEnd(Vec2 pos) override {
        released_at = pos;
        ++calls;
        return {0, -0.6f};
    }
    Vec2 released_at{};
    int calls = 0;
};

TEST_F(SpinPad, ATutorialPadHandsItsReleaseToTheTutorial) {
    auto& tut = ctx().tree().create_node("Guide4Overlay").add<FakeSpinTutorial>();
    nlohmann::ordered_json def = {
        {"name", "TutorialPad"},
        {"behaviours", {{{"type", "Canvas"}}, {{"type", "VirtualJoystick"}, {"values", {{"Guide4", "Guide4Overlay"}}}}}},
        {"children",
         {{{"name", "bigRect"},
           {"size", {460, 460}},
           {"behaviours", {{{"type", "Image"}}}},
           {"children", {{{"name", "mask"}}, {{"name", "smallRect"}}}}}}}};
    platform::Node* n = ctx().templates().instantiate(def, nullptr);
    ASSERT_NE(n, nullptr);
    auto* tpad = n->get<VirtualJoystick>();
    ASSERT_TRUE(tpad->IsTutorialPad());
    EXPECT_EQ(VirtualJoystick::Find(), &pad()) << "the game's pad is found, not the tutorial's";
    Vec2 centre = screen_of(*tpad->bigRect());
    down(centre);
    move(centre + Vec2{0, -300});
    up(centre + Vec2{0, -300});
    EXPECT_EQ(tut.calls, 1);
    EXPECT_NEAR(tut.released_at.y, 1.0f, 1e-4f);
    EXPECT_EQ(pad().GetDir(), (Vec2{0, -0.6f})) << "the tutorial shot always uses back spin";
    EXPECT_NEAR(pad().SmallRect()->local_position().y, -21.0f, 1e-4f);
}

class Dial : public ControlsTest {
protected:
    void SetUp() override {
        ControlsTest::SetUp();
        start_level(3);
        keep_balls(1);
        place(1, {60, 60, 0});
        aim_at(map().CueBall()->node().world_position() + Vec3{0, 1, 0});
        frames(1);
        dial_node = dial().node().find("AdjustAngularView/AdjustDirectionImg");
        ASSERT_NE(dial_node, nullptr);
    }
    platform::Node* dial_node = nullptr;
};

TEST_F(Dial, AHorizontalDragOnTheDialTurnsTheArmAndScrollsTheTicks) {
    float start = arm().Angle();
    std::vector<float> ticks0 = dial().TickPositions();
    ASSERT_EQ(ticks0.size(), 48u);
    Vec2 p = screen_of(*dial_node);
    down(p);
    EXPECT_TRUE(dial().IsAdjusting());
    // The expected motion, from the rule: each frame the smoothed value moves 50 × dt of the way to
    // the pointer's motion in world units; the arm turns by a tenth of it, the ticks by ten times it.
    float ppu = ctx().service<platform::WorldCamera>().pixels_per_unit();
    float x = 0, sum = 0;
    std::vector<float> want = ticks0;
    for (int i = 1; i <= 8; ++i) {
        move(p + Vec2{35.0f * static_cast<float>(i), 0});
        x += (35.0f / ppu - x) * (50.0f / 60.0f);
        sum += x;
        for (float& t : want) {
            t += 10.0f * x;
            if (t > OV_AdjustDirection::kTickMax) t = OV_AdjustDirection::kTickMin;
        }
    }
    EXPECT_NEAR(dial().XValue().x, x, 1e-4f);
    EXPECT_NEAR(angle_diff(arm().Angle(), start), 0.1f * sum, 1e-3f);
    std::vector<float> ticks = dial().TickPositions();
    for (size_t i = 0; i < ticks.size(); ++i) EXPECT_NEAR(ticks[i], want[i], 0.05f) << "tick " << i;
    up(p);
    EXPECT_FALSE(dial().IsAdjusting());
    float after = arm().Angle();
    move(p + Vec2{400, 0});
    EXPECT_NEAR(angle_diff(arm().Angle(), after), 0.0f, 1e-4f) << "moving after the release turns nothing";
}

TEST_F(Dial, TicksWrapAtBothEndsOfTheStrip) {
    platform::Node* strip = dial_node->child(0);
    strip->child(0)->set_local_position({1869, 0, 0});
    strip->child(1)->set_local_position({-45, 0, 0});
    Vec2 p = screen_of(*dial_node);
    down(p);
    move(p + Vec2{40, 0});  // rightwards
    EXPECT_EQ(strip->child(0)->local_position().x, OV_AdjustDirection::kTickMin);
    move(p);
    move(p + Vec2{-120, 0});  // and well back to the left
    EXPECT_EQ(strip->child(1)->local_position().x, OV_AdjustDirection::kTickMax);
    up(p);
}

TEST_F(Dial, APressOffTheDialAdjustsNothing) {
    std::vector<float> ticks0 = dial().TickPositions();
    Vec2 p = screen_of(*dial_node) + Vec2{0, -400};
    down(p);
    EXPECT_FALSE(dial().IsAdjusting());
    move(p + Vec2{200, 0});
    up(p + Vec2{200, 0});
    EXPECT_EQ(dial().TickPositions(), ticks0);
}

TEST_F(Dial, TheAngleButtonOpensAndClosesTheDialsPanel) {
    platform::Node* view = dial().node().find("AdjustAngularView");
    auto* btn = dial().node().find("AdjustAngularBtn")->get<platform::Button>();
    ASSERT_TRUE(view && btn);
    EXPECT_TRUE(view->active_self());
    btn->click();
    EXPECT_FALSE(view->active_self());
    btn->click();
    EXPECT_TRUE(view->active_self());
}

TEST_F(Dial, TurningTheArmAsTheDialDoesReorientsIt) {
    ASSERT_TRUE(OV_AdjustDirection::TurnArmTo(123.0f));
    EXPECT_NEAR(arm().Angle(), 123.0f, 1e-3f);
    EXPECT_EQ(arm().ModelPos, screen_of(arm().node().world_position()));
    EXPECT_EQ(arm().Stick()->local_position(), OV_BallArm::kStickRest);
}

}  // namespace
}  // namespace billiards_test
