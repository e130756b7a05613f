// The pointer-over-interface test: registered canvases only, false with none.

#include "foundation/ui_helpers/check_click_ui_obj.hpp"

#include "platform/input/pointer_input.hpp"
#include "platform/ui/image.hpp"
#include "ui_helpers_fixture.hpp"

using namespace platform;
using Velmora::ToolUtil::CheckClickUIObj;
using Velmora::ToolUtil::UIObjectMask;

namespace {

class CheckClickTest : public ui_helpers_testing::UiHelpersTest {
  protected:
    // The check without an argument reads the current pointer position, so the move is pushed and
    // a frame is run to deliver it.
    void point_at(Vec2 screen) {
        ctx().service<PointerInput>().push({.phase = PointerPhase::Move, .position = screen});
        frames(1);
    }
    static constexpr Vec2 kOverButton{360, 667};  // the middle of the screen
    static constexpr Vec2 kBesideIt{60, 100};
};

TEST_F(CheckClickTest, WithNoCanvasRegisteredEveryPressGoesThrough) {
    Node& hud = canvas("HUD");
    element(hud, "Button", {0, 0}, {200, 100}).add<Image>();
    point_at(kOverButton);
    // Shows that the button can be hit at this point, so the false below comes from the missing
    // registration and not from a wrong position.
    EXPECT_NE(ctx().service<UiSystem>().raycast(kOverButton), nullptr) << "the button is there";
    EXPECT_FALSE(CheckClickUIObj::CheckGuiRaycastObjects()) << "but its canvas is not registered";
    EXPECT_TRUE(UIObjectMask::GraphicRaycasters().empty());
}

TEST_F(CheckClickTest, ARegisteredCanvasAnswersForItsElementsUntilItIsDestroyed) {
    Node& hud = canvas("HUD");
    element(hud, "Button", {0, 0}, {200, 100}).add<Image>();
    hud.add<UIObjectMask>();
    Node& other = canvas("Other");
    // Offsets start at the middle of the canvas with y upwards, while screen y runs downwards: 360
    // - 300 = 60 and 667 - 567 = 100.
    element(other, "Panel", {-300, 567}, {100, 100}).add<Image>();  // at kBesideIt, not registered
    EXPECT_EQ(UIObjectMask::GraphicRaycasters().size(), 1u);

    point_at(kOverButton);
    EXPECT_TRUE(CheckClickUIObj::CheckGuiRaycastObjects());
    point_at(kBesideIt);
    EXPECT_FALSE(CheckClickUIObj::CheckGuiRaycastObjects()) << "over an unregistered canvas only";

    // The pointer goes back over the button first; left beside it, the check would be false even
    // with the canvas alive.
    point_at(kOverButton);
    hud.destroy();
    frames(1);
    EXPECT_TRUE(UIObjectMask::GraphicRaycasters().empty());
    EXPECT_FALSE(CheckClickUIObj::CheckGuiRaycastObjects());
}

TEST_F(CheckClickTest, HiddenOrTransparentElementsAreNotHits) {
    Node& hud = canvas("HUD");
    hud.add<UIObjectMask>();
    Node& deco = element(hud, "Decoration", {0, 0}, {200, 100});
    // Both elements cover the tested point, one drawn but not a raycast target, the other a target
    // but inactive.
    deco.add<Image>().set_raycast_target(false);
    Node& hidden = element(hud, "Hidden", {0, 0}, {200, 100});
    hidden.add<Image>();
    hidden.set_active(false);
    EXPECT_FALSE(CheckClickUIObj::CheckGuiRaycastObjects(kOverButton));
    // Only the active flag changes here, so the hit must come from this element.
    hidden.set_active(true);
    EXPECT_TRUE(CheckClickUIObj::CheckGuiRaycastObjects(kOverButton));
}

TEST_F(CheckClickTest, AMaskWithoutACanvasRegistersNothing) {
    Node& plain = ctx().tree().create_node("Plain");
    // The mask needs a canvas on its node; without one it logs the problem and adds nothing to the
    // list.
    plain.add<UIObjectMask>();
    EXPECT_TRUE(UIObjectMask::GraphicRaycasters().empty());
    EXPECT_GE(log_count("has no Canvas"), 1u);
}

}  // namespace
