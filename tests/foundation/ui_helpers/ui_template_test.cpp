// The pop-up window base: grow on enable, shrink and hide on close, the close button's click sound.

#include "foundation/ui_helpers/ui_template.hpp"

#include "platform/core/templates.hpp"
#include "platform/ui/button.hpp"
#include "platform/ui/ui_query.hpp"
#include "sound/sound_clips.hpp"
#include "ui_helpers_fixture.hpp"

using namespace platform;
using Velmora::ToolUtil::UITemplate;

namespace {

// One frame: the end of an animation is checked a frame after its nominal time, since 18 frames of
// 1/60 s may add up to a hair under 0.3 s.
constexpr double kFrame = 1.0 / 60;

const char* kWindow = R"({
  "name": "SampleCanvas",
  "behaviours": [{"type": "Canvas"}],
  "children": [{
    "name": "SampleView",
    "behaviours": [{"type": "UITemplate"}],
    "children": [{
      "name": "all", "size": [600, 800],
      "behaviours": [{"type": "Image", "values": {"picture": "Imgs/En/UI/PopupFrame"}}],
      "children": [{
        "name": "colseBtn", "position": [250, 350, 0], "size": [80, 80],
        "behaviours": [{"type": "Image", "values": {"picture": "Imgs/En/Icons/Close"}}, {"type": "Button"}]
      }]
    }]
  }]
})";

class UITemplateTest : public ui_helpers_testing::UiHelpersTest {
  protected:
    void SetUp() override {
        UiHelpersTest::SetUp();
        Node* root = ctx().templates().instantiate(nlohmann::ordered_json::parse(kWindow));
        ASSERT_NE(root, nullptr);
        view = root->child("SampleView");
        window = view->get<UITemplate>();
        ASSERT_NE(window, nullptr);
        all = view->child("all");
    }
    float scale() const { return all->local_scale().x; }
    Node* view = nullptr;
    UITemplate* window = nullptr;
    Node* all = nullptr;
};

TEST_F(UITemplateTest, EnablingGrowsTheContentFromHalfToFullInPointThreeSeconds) {
    EXPECT_EQ(window->All(), all);
    EXPECT_FLOAT_EQ(scale(), 0.5f);
    for (double t : {0.05, 0.15, 0.25}) {
        run_until(t);
        EXPECT_NEAR(scale(), 0.5f + 0.5f * eased(Ease::InOutBack, t / 0.3), 1e-3) << "at " << t;
    }
    run_until(0.3 + kFrame);
    EXPECT_FLOAT_EQ(scale(), 1.0f);

    // Every enable starts again from half size.
    view->set_active(false);
    view->set_active(true);
    EXPECT_FLOAT_EQ(scale(), 0.5f);
}

TEST_F(UITemplateTest, TheCloseButtonClicksShrinksAndThenHidesTheWindow) {
    run_until(0.5);
    ASSERT_NE(window->CloseButton(), nullptr);
    size_t clicks = plays_of(Velmora::ToolUtil::Clips::kButton);
    TapResult tap = UiQuery::tap(ctx(), *window->CloseButton());
    ASSERT_TRUE(tap.ok) << tap.error;
    EXPECT_TRUE(tap.reached);
    EXPECT_EQ(plays_of(Velmora::ToolUtil::Clips::kButton), clicks + 1);
    EXPECT_TRUE(window->IsClosing());

    double t0 = now();
    run_until(t0 + 0.15);
    EXPECT_NEAR(scale(), 1.0f - 0.5f * eased(Ease::InOutBack, (now() - t0) / 0.3), 1e-3);
    EXPECT_TRUE(view->active_self()) << "still shown while shrinking";
    run_until(t0 + 0.3 + kFrame);
    EXPECT_FALSE(view->active_self()) << "hidden once the shrink has ended";
    EXPECT_FLOAT_EQ(scale(), 0.5f);

    // Shown again, it opens normally and can be closed again.
    view->set_active(true);
    EXPECT_FALSE(window->IsClosing());
    run_until(now() + 0.3 + kFrame);
    EXPECT_FLOAT_EQ(scale(), 1.0f);
    window->Close();
    run_until(now() + 0.3 + kFrame);
    EXPECT_FALSE(view->active_self());
}

TEST_F(UITemplateTest, ClosingDuringTheOpeningTakesOverFromWhereItGot) {
    run_until(0.2);
    float mid = scale();
    double t0 = now();
    window->Close();
    window->Close();  // a second close while closing changes nothing
    // Only the shrink drives the scale now: from `mid` towards 0.5, the opening is gone.
    run_until(t0 + 0.15);
    EXPECT_NEAR(scale(), mid + (0.5f - mid) * eased(Ease::InOutBack, (now() - t0) / 0.3), 1e-3);
    run_until(t0 + 0.3 + kFrame);
    EXPECT_FALSE(view->active_self());
    EXPECT_FLOAT_EQ(scale(), 0.5f);
}

}  // namespace
