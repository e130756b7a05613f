// The power slider: a drag pulls the cue stick back with haptic pulses at most every 0.1 s, letting go
// shoots through the level builder (never at 0, never a second shot), the cue sound follows the power
// with its exact thresholds, and a tutorial's slider shoots with its own power.

#include <gtest/gtest.h>

#include "controls_fixture.hpp"
#include "platform/automation/automation.hpp"
#include "platform/haptics/haptics.hpp"

namespace billiards_test {
namespace {

using platform::Vec2;
using platform::Vec3;

class PowerSlider : public ControlsTest {
protected:
    void SetUp() override {
        ControlsTest::SetUp();
        start_level(3);
        keep_balls(1);
        place(1, {60, 60, 0});
        // Straight into the bottom-left pocket: every shot ends quickly, in a foul.
        place(0, {-3.0f, -7.0f, 0});
        aim_at({-4.55f, -8.55f, 0});
        frames(1);
    }
    size_t haptics(const std::string& kind) {
        size_t n = 0;
        for (auto& r : ctx().service<platform::Haptics>().records_since(haptics_from_))
            if (r.kind == kind) ++n;
        return n;
    }
    void mark_haptics() { haptics_from_ = ctx().service<platform::Haptics>().last_seq(); }
    const std::string& last_sound() { return ctx().service<SoundCues>().played.back(); }
    float launch_speed() { return map().CueBall()->LaunchVelocity().length(); }
    uint64_t haptics_from_ = 0;
};

TEST_F(PowerSlider, ReleasingAtZeroDoesNothing) {
    mark_haptics();
    size_t sounds_before = ctx().service<SoundCues>().played.size();
    slider().ReleaseAt(0);
    frames(10);
    EXPECT_FALSE(map().IsShoot());
    EXPECT_EQ(map().ShotCount(), 0);
    EXPECT_EQ(ctx().service<SoundCues>().played.size(), sounds_before);
    EXPECT_EQ(haptics("rigid-impact"), 0u);
    EXPECT_TRUE(arm().node().active_self());
}

TEST_F(PowerSlider, CueSoundThresholdsAreExact) {
    struct Case {
        float power;
        const char* sound;
    };
    for (Case c : {Case{0.29f, "Audio_Cue_With_Ball_1"}, Case{0.3f, "Audio_Cue_With_Ball_2"},
                   Case{0.59f, "Audio_Cue_With_Ball_2"}, Case{0.6f, "Audio_Cue_With_Ball_3"},
                   Case{1.0f, "Audio_Cue_With_Ball_3"}}) {
        SCOPED_TRACE(c.power);
        place(0, {-3.0f, -7.0f, 0});
        aim_at({-4.55f, -8.55f, 0});
        slider().ReleaseAt(c.power);
        EXPECT_TRUE(map().IsShoot());
        EXPECT_FLOAT_EQ(slider().Control()->value(), 0.0f) << "the slider goes back to 0 at once";
        frames(8);  // the stick's 0.1 s stroke
        EXPECT_EQ(last_sound(), c.sound);
        EXPECT_NEAR(launch_speed(), 100.0f * c.power, 1e-3f);
        ASSERT_TRUE(settle());
    }
}

TEST_F(PowerSlider, ReleasingDuringARunningShotChangesNothingButResetsTheSlider) {
    slider().ReleaseAt(0.2f);
    frames(8);
    ASSERT_TRUE(map().IsShoot());
    Vec3 launch = map().CueBall()->LaunchVelocity();
    slider().ReleaseAt(0.8f);
    EXPECT_FLOAT_EQ(slider().Control()->value(), 0.0f);
    frames(8);
    EXPECT_EQ(map().ShotCount(), 1);
    EXPECT_EQ(map().CueBall()->LaunchVelocity(), launch);
}

TEST_F(PowerSlider, ADragPullsTheStickWithPacedPulsesAndTheReleaseShoots) {
    platform::Node* track = slider().node().find("slider");
    ASSERT_NE(track, nullptr);
    Vec2 top = screen_of(*track) - Vec2{0, track->size().y * 0.5f};
    mark_haptics();
    float angle = arm().Angle();
    down(top);
    for (int i = 1; i <= 12; ++i) move(top + Vec2{0, 20.0f * static_cast<float>(i)});
    float v = slider().Control()->value();
    EXPECT_NEAR(v, 240.0f / track->size().y, 0.01f);
    EXPECT_NEAR(arm().Stick()->local_position().y, v * 5 + 8, 1e-4f) << "the stick is pulled back by the value";
    // Twelve frames of changes in 0.2 s: a pulse at the first, the next one 0.1 s later.
    EXPECT_EQ(haptics("transient"), 2u);
    EXPECT_FALSE(map().IsShoot()) << "nothing shoots while the slider is held";
    EXPECT_NEAR(angle_diff(arm().Angle(), angle), 0.0f, 1e-4f) << "a drag on the slider does not turn the arm";
    up(top + Vec2{0, 240});
    EXPECT_TRUE(map().IsShoot());
    EXPECT_FLOAT_EQ(slider().Control()->value(), 0.0f);
    EXPECT_EQ(haptics("rigid-impact"), 1u);
    frames(8);
    EXPECT_NEAR(launch_speed(), 100.0f * v, 1e-2f);
    EXPECT_FALSE(arm().node().active_self()) << "the arm hides with the stroke";
}

TEST_F(PowerSlider, ATutorialSliderRemovesItsOverlayShowsTheRealOneAndUsesItsOwnPower) {
    platform::Node& overlay = ctx().tree().create_node("GuideOverlay");
    platform::Node* guide_node = ctx().templates().instantiate(std::string_view("CtrlSlider"), &overlay);
    ASSERT_NE(guide_node, nullptr);
    auto* guide = guide_node->get<OV_MySlider>();
    guide->Guide = true;
    guide->Value = 0.4f;
    slider().node().set_active(false);  // the tutorial hides the HUD's slider
    EXPECT_EQ(OV_MySlider::Find(), &slider()) << "the game's slider is found, not the tutorial's";
    EXPECT_EQ(OV_MySlider::FindInHand(), guide) << "a player takes the tutorial's slider while it is shown";
    guide->ReleaseAt(0.9f);
    EXPECT_TRUE(overlay.destroying());
    EXPECT_TRUE(slider().node().active_self());
    frames(8);
    EXPECT_NEAR(launch_speed(), 40.0f, 1e-3f);
}

TEST_F(PowerSlider, TheDriversShotAndAimGoThroughTheSliderAndTheDial) {
    auto& automation = ctx().service<platform::Automation>();
    auto query = [&](const char* name, nlohmann::ordered_json args) {
        auto* q = automation.query(name);
        EXPECT_NE(q, nullptr) << name;
        return q ? (*q)(args) : nlohmann::ordered_json();
    };
    query("level.aim", nlohmann::ordered_json::array({200}));
    auto a = query("level.arm", nlohmann::ordered_json::array());
    EXPECT_NEAR(a["angle"].get<float>(), 200.0f, 1e-3f);
    EXPECT_EQ(a["shown"], true);
    mark_haptics();
    query("level.shoot", nlohmann::ordered_json::array({0.5}));
    EXPECT_TRUE(map().IsShoot());
    EXPECT_EQ(haptics("rigid-impact"), 1u) << "released as the slider is";
    EXPECT_EQ(haptics("transient"), 1u) << "after one pull of the stick";
    frames(8);
    EXPECT_NEAR(launch_speed(), 50.0f, 1e-3f);
    EXPECT_EQ(query("level.arm", nlohmann::ordered_json::array())["shown"], false);
}

}  // namespace
}  // namespace billiards_test
