// Hit testing front to back, blocking layers, buttons, canvas groups and the automation's tap.

#include <gtest/gtest.h>

#include "platform/ui/button.hpp"
#include "platform/ui/image.hpp"
#include "platform/ui/text.hpp"
#include "platform/ui/ui_query.hpp"
#include "platform/ui/ui_fixture.hpp"

using namespace platform;
using ui_testing::UiFixture;

namespace {

class HitTest : public UiFixture {
protected:
    // A 200 x 100 button at the screen centre with a label, under canvas "Main".
    void SetUp() override {
        main = &canvas("Main");
        btn_node = &element(*main, "Btn", {0, 0}, {200, 100});
        btn_node->add<Image>();
        btn = &btn_node->add<Button>();
        btn->on_click().listen([this] { ++clicks; });
        label = &element(*btn_node, "Label", {0, 0}, {180, 80});
        label->add<Text>().set_text("OK");
    }
    Node* main = nullptr;
    Node* btn_node = nullptr;
    Node* label = nullptr;
    Button* btn = nullptr;
    int clicks = 0;
};

TEST_F(HitTest, LaterSiblingsAndDeeperElementsAreInFront) {
    EXPECT_EQ(ui().raycast(screen(0, 0)), label) << "the label is drawn over the button";
    EXPECT_EQ(ui().raycast(screen(95, 45)), btn_node) << "outside the label, inside the button";
    EXPECT_EQ(ui().raycast(screen(150, 0)), nullptr);
    Node& later = element(*main, "Later", {50, 0}, {100, 100});
    later.add<Image>();
    EXPECT_EQ(ui().raycast(screen(60, 0)), &later);
    auto all = ui().raycast_all(screen(60, 0));
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0], &later);
    EXPECT_EQ(all[1], label);
    EXPECT_EQ(all[2], btn_node);
}

TEST_F(HitTest, CanvasSortOrderBeatsTreeOrder) {
    // Created later but sorted behind: the main canvas stays in front.
    Node& back = canvas("Back", -5);
    element(back, "Wall", {0, 0}, {720, 1334}).add<Image>();
    EXPECT_EQ(ui().raycast(screen(0, 0)), label);
    back.get<Canvas>()->set_sort_order(5);
    EXPECT_EQ(ui().raycast(screen(0, 0))->name(), "Wall");
    // A nested canvas with its own sorting goes in front of its parent's later siblings too.
    Node& nested = element(*main, "Popup", {0, 0}, {300, 300});
    nested.add<Canvas>().set_override_sorting(true);
    nested.get<Canvas>()->set_sort_order(10);
    element(nested, "Panel", {0, 0}, {300, 300}).add<Image>();
    EXPECT_EQ(ui().raycast(screen(0, 0))->name(), "Panel");
}

TEST_F(HitTest, TransparentBlockingLayerSwallowsTaps) {
    Node& blocker = element(*main, "Blocker", {0, 0}, {5000, 5000});
    blocker.add<Image>().set_color({0, 0, 0, 0});
    press(screen(0, 0));
    release(screen(0, 0));
    EXPECT_EQ(clicks, 0);
    TapResult r = UiQuery::tap(ctx(), *btn_node);
    EXPECT_TRUE(r.ok);
    EXPECT_FALSE(r.reached);
    EXPECT_EQ(r.hit, "Main/Blocker");
    EXPECT_EQ(clicks, 0);
    blocker.destroy();
    frames(1);
    r = UiQuery::tap(ctx(), *btn_node);
    EXPECT_TRUE(r.reached);
    EXPECT_EQ(clicks, 1);
}

TEST_F(HitTest, ElementsThatLetThePointerThrough) {
    Node& cover = element(*main, "Cover", {0, 0}, {400, 400});
    auto& img = cover.add<Image>();
    struct Case {
        const char* what;
        std::function<void()> set;
        bool passes;
    };
    const std::vector<Case> cases = {
        {"raycast target", [&] {}, false},
        {"raycast target off", [&] { img.set_raycast_target(false); }, true},
        {"image disabled", [&] { img.set_enabled(false); }, true},
        {"node hidden", [&] { cover.set_active(false); }, true},
        {"group not blocking", [&] { cover.add<CanvasGroup>().set_blocks_raycasts(false); }, true},
        {"group alpha 0 still blocks", [&] { cover.add<CanvasGroup>().set_alpha(0); }, false},
    };
    for (const auto& c : cases) {
        img.set_raycast_target(true);
        img.set_enabled(true);
        cover.set_active(true);
        for (auto* g : cover.get_all_in_children<CanvasGroup>(true)) g->destroy();
        ctx().tree().flush_destroyed();
        c.set();
        clicks = 0;
        press(screen(0, 0));
        release(screen(0, 0));
        EXPECT_EQ(clicks, c.passes ? 1 : 0) << c.what;
    }
}

TEST_F(HitTest, ButtonClicksOnlyOnPressAndReleaseInside) {
    struct Case {
        Vec2 down, up;
        int clicks;
    };
    const std::vector<Case> cases = {
        {screen(0, 0), screen(90, 40), 1},    // both inside (the label counts as the button)
        {screen(0, 0), screen(150, 0), 0},    // dragged off before release
        {screen(150, 0), screen(0, 0), 0},    // pressed outside
    };
    for (const auto& c : cases) {
        clicks = 0;
        press(c.down);
        move(c.up);
        release(c.up);
        EXPECT_EQ(clicks, c.clicks) << c.down.x << "," << c.down.y << " -> " << c.up.x << "," << c.up.y;
    }
}

TEST_F(HitTest, PressedStateTintsTheButtonWhileHeld) {
    auto* img = btn_node->get<Image>();
    press(screen(0, 0));
    frames(10);
    EXPECT_TRUE(btn->is_pressed());
    EXPECT_NEAR(img->tint().r, 0.784f, 1e-3f);
    release(screen(0, 0));
    frames(10);
    EXPECT_NEAR(img->tint().r, 1.0f, 1e-3f);
    btn->set_interactable(false);
    frames(10);
    EXPECT_NEAR(img->tint().a, 0.5f, 1e-3f) << "disabled tint";
}

TEST_F(HitTest, NonInteractableButtonsAndGroupsRefuseClicks) {
    btn->set_interactable(false);
    press(screen(0, 0));
    release(screen(0, 0));
    EXPECT_EQ(clicks, 0);
    TapResult r = UiQuery::tap(ctx(), *btn_node);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "the node is not interactable");

    btn->set_interactable(true);
    auto& group = main->add<CanvasGroup>();
    group.set_interactable(false);
    EXPECT_FALSE(btn->is_interactable());
    EXPECT_FALSE(UiQuery::tap(ctx(), *btn_node).ok);
    group.set_interactable(true);
    EXPECT_TRUE(UiQuery::tap(ctx(), *btn_node).ok);
    EXPECT_EQ(clicks, 1);
}

TEST_F(HitTest, TapFailsOnHiddenNodes) {
    main->set_active(false);
    TapResult r = UiQuery::tap(ctx(), *btn_node);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "the node is hidden");
    EXPECT_EQ(clicks, 0);
}

TEST_F(HitTest, TapUsesTheTransformedCentre) {
    // Moved, scaled and rotated: the tap still lands in the middle of the element.
    Node& holder = element(*main, "Holder", {-200, 300}, {10, 10});
    holder.set_local_scale({2, 2, 1});
    holder.set_local_euler({0, 0, 90});
    Node& b = element(holder, "Small", {30, 0}, {20, 40});
    b.add<Image>();
    int hits = 0;
    b.add<Button>().on_click().listen([&] { ++hits; });
    Vec2 c = ui().screen_center(b);
    EXPECT_NEAR(c.x, 360 - 200, 1e-3);
    EXPECT_NEAR(c.y, 667 - 300 - 60, 1e-3);
    EXPECT_TRUE(UiQuery::tap(ctx(), b).reached);
    EXPECT_EQ(hits, 1);
    // The rotated 20 x 40 element is 80 x 40 on screen (scaled 2, turned 90°).
    EXPECT_EQ(ui().raycast({c.x + 35, c.y}), &b);
    EXPECT_NE(ui().raycast({c.x, c.y + 35}), &b);
}

TEST_F(HitTest, PerCanvasRaycastIgnoresOtherCanvases) {
    Node& front = canvas("Front", 3);
    element(front, "Sheet", {0, 0}, {720, 1334}).add<Image>();
    EXPECT_EQ(ui().raycast(screen(0, 0))->name(), "Sheet");
    EXPECT_EQ(main->get<Canvas>()->raycast(screen(0, 0)), label);
    EXPECT_EQ(main->get<Canvas>()->raycast(screen(300, 500)), nullptr);
}

TEST_F(HitTest, InspectReportsTheDriverFields) {
    UiQuery::Json out;
    UiQuery::inspect(*label, out);
    EXPECT_EQ(out["text"], "OK");
    EXPECT_FALSE(out.contains("interactable"));
    out = UiQuery::Json::object();
    UiQuery::inspect(*btn_node, out);
    EXPECT_EQ(out["interactable"], true);
    EXPECT_EQ(out["image"], "");
    EXPECT_FALSE(out.contains("fill")) << "only filled images report a fill";
    auto* img = btn_node->get<Image>();
    img->set_picture("Imgs/En/Bar");
    img->set_type(ImageType::Filled);
    img->set_fill_amount(0.25f);
    out = UiQuery::Json::object();
    UiQuery::inspect(*btn_node, out);
    EXPECT_EQ(out["image"], "Imgs/En/Bar");
    EXPECT_FLOAT_EQ(out["fill"].get<float>(), 0.25f);
}

}  // namespace
