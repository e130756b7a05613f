#include <gtest/gtest.h>

#include "platform/core/context.hpp"
#include "support/test_context.hpp"

using namespace platform;

namespace {

class SceneTest : public testing_support::EngineTest {};

class Marker : public Behaviour {
public:
    void on_destroy() override { ++*destroyed; }
    int* destroyed = nullptr;
};

TEST_F(SceneTest, PathsFindNodesFromTheirTopLevelObject) {
    Node& canvas = ctx().tree().create_node("CashOutCanvas");
    Node& view = canvas.create_child("CashOutView");
    Node& btn = view.create_child("PayPalBtn");
    EXPECT_EQ(ctx().tree().find("CashOutCanvas/CashOutView/PayPalBtn"), &btn);
    EXPECT_EQ(btn.path(), "CashOutCanvas/CashOutView/PayPalBtn");
    EXPECT_EQ(ctx().tree().find("CashOutCanvas/Nope"), nullptr);
    EXPECT_EQ(ctx().tree().find(""), nullptr);
    view.create_child("PayPalBtn");
    EXPECT_EQ(ctx().tree().find_all("PayPalBtn").size(), 2u);
}

TEST_F(SceneTest, SceneChangeDestroysSceneObjectsButNotPersistentOnes) {
    // Static: the persistent object is destroyed with the context, after this function returns.
    static int destroyed;
    destroyed = 0;
    ctx().tree().register_scene("Loader", [&](SceneTree& t) { t.create_node("LoaderObj").add<Marker>().destroyed = &destroyed; });
    ctx().tree().register_scene("Game", [&](SceneTree& t) { t.create_node("GameObj"); });
    ASSERT_TRUE(ctx().tree().load_scene(0));
    Node& keeper = ctx().tree().create_node("Keeper");
    keeper.add<Marker>().destroyed = &destroyed;
    ctx().tree().dont_destroy_on_load(keeper);
    ASSERT_TRUE(ctx().tree().load_scene("Game"));
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(ctx().tree().current_scene(), "Game");
    EXPECT_NE(ctx().tree().find("Keeper"), nullptr);
    EXPECT_NE(ctx().tree().find("GameObj"), nullptr);
    EXPECT_EQ(ctx().tree().find("LoaderObj"), nullptr);
}

TEST_F(SceneTest, LoadRequestedDuringAFrameHappensAtItsEnd) {
    ctx().tree().register_scene("A", [](SceneTree& t) { t.create_node("InA"); });
    ctx().tree().register_scene("B", [](SceneTree& t) { t.create_node("InB"); });
    ctx().tree().load_scene("A");
    ctx().scheduler().after(0, [&] {
        ctx().tree().load_scene("B");
        EXPECT_NE(ctx().tree().find("InA"), nullptr);
    });
    frames(1);
    EXPECT_EQ(ctx().tree().find("InA"), nullptr);
    EXPECT_NE(ctx().tree().find("InB"), nullptr);
    QuietLog quiet;
    EXPECT_FALSE(ctx().tree().load_scene("Missing"));
}

TEST_F(SceneTest, WorldTransformsComposeAndInvert) {
    Node& p = ctx().tree().create_node("P");
    p.set_local_position({10, 0, 0});
    p.set_local_euler({0, 0, 90});
    p.set_local_scale({2, 2, 2});
    Node& c = p.create_child("C");
    c.set_local_position({1, 0, 0});
    Vec3 w = c.world_position();
    EXPECT_NEAR(w.x, 10, 1e-4);
    EXPECT_NEAR(w.y, 2, 1e-4);
    c.set_world_position({0, 0, 0});
    Vec3 back = c.world_position();
    EXPECT_NEAR(back.x, 0, 1e-4);
    EXPECT_NEAR(back.y, 0, 1e-4);
    EXPECT_NEAR(c.local_euler().z, 0, 1e-3);
    EXPECT_NEAR(c.world_rotation().euler().z, 90, 1e-3);
}

TEST_F(SceneTest, ReparentingMovesActivityWithTheNewParent) {
    Node& off = ctx().tree().create_node("Off");
    off.set_active(false);
    Node& n = ctx().tree().create_node("N");
    n.set_parent(off);
    EXPECT_FALSE(n.active_in_hierarchy());
    EXPECT_EQ(ctx().tree().find("Off/N"), &n);
    n.set_sibling_index(0);
    EXPECT_EQ(n.sibling_index(), 0u);
}

TEST_F(SceneTest, ResourcePathsCannotLeaveTheAssetsFolder) {
    QuietLog quiet;
    EXPECT_FALSE(ctx().resources().locate("../CMakeLists.txt"));
    EXPECT_FALSE(ctx().resources().locate("/etc/passwd"));
}

}  // namespace
