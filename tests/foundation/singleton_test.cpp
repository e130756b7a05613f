/*
 * Exercises singletons whose instances belong to the current engine context: one kind sits on a
 * node of the loaded scene, one under the persistent root, and one is a plain object with no node.
 * The probe classes record what Instance() answers from inside awake, or count constructions in
 * statics, so the tests can tell a cached object from a fresh one. A destroyed object is gone for
 * lookups at once but leaves the tree at the end of the frame, so several tests step a frame
 * before they look. The last tests use a delayed-action runner, itself reached through Instance(),
 * whose callbacks run on later frames as game time passes.
 */
#include <gtest/gtest.h>

#include "foundation/singleton.hpp"
#include "foundation/wait_to_do_something.hpp"
#include "support/test_context.hpp"

using namespace Velmora::ToolUtil;

namespace {

class SceneMgr : public Singleton<SceneMgr> {
public:
    int awakes = 0;
    SceneMgr* seen_in_awake = nullptr;
    // Runs while the outer Instance() call is still making the object. If the instance became
    // known only after creation, the inner call would make another node and the checks for one
    // awake and one node would fail.
    void awake() override {
        ++awakes;
        seen_in_awake = &Instance();  // the usual "instance = this" access from awake
    }
};

class PersistentMgr : public SingletonMono<PersistentMgr> {
public:
    PersistentMgr* seen_in_awake = nullptr;
    void awake() override { seen_in_awake = &Instance(); }
};

struct Pool : SingletonNormal<Pool> {
    // The counters are static, so they outlive every context and carry over between tests in one
    // process. Compare them with a baseline, not with absolute numbers.
    static inline int constructed = 0;
    static inline int destroyed = 0;
    Pool() { ++constructed; }
    ~Pool() { ++destroyed; }
    int value = 0;
};

class SingletonTest : public testing_support::EngineTest {
protected:
    // Both scenes build nothing, so after a load the scene holds just what the test itself adds.
    void on_context_created() override {
        ctx().tree().register_scene("Loader", [](platform::SceneTree&) {});
        ctx().tree().register_scene("Game", [](platform::SceneTree&) {});
    }
};

TEST_F(SingletonTest, SingletonCreatesANodeNamedAfterItsClassOnce) {
    // exists() must only ask: if it created the instance, this first check would already fail.
    EXPECT_FALSE(SceneMgr::exists());
    SceneMgr& a = SceneMgr::Instance();
    EXPECT_TRUE(SceneMgr::exists());
    EXPECT_EQ(&SceneMgr::Instance(), &a);
    EXPECT_EQ(a.node().name(), "SceneMgr");
    EXPECT_EQ(a.node().parent(), &ctx().tree().scene_root());
    EXPECT_EQ(a.awakes, 1);
    EXPECT_EQ(a.seen_in_awake, &a) << "an access from awake answers the instance being created";
    EXPECT_EQ(ctx().tree().find_all("SceneMgr").size(), 1u);
}

TEST_F(SingletonTest, SingletonFindsAnExistingObjectInTheScene) {
    platform::Node& holder = ctx().tree().create_node("Holder");
    platform::Node& child = holder.create_child("Deep");
    child.set_active(false);  // found even when inactive
    SceneMgr& placed = child.add<SceneMgr>();
    EXPECT_FALSE(SceneMgr::exists()) << "nothing is cached before the first access";
    EXPECT_EQ(&SceneMgr::Instance(), &placed);
    // A created instance would sit on a node of this name, so an empty result shows that the
    // placed behaviour was adopted.
    EXPECT_TRUE(ctx().tree().find_all("SceneMgr").empty());
}

TEST_F(SingletonTest, ADestroyedInstanceCountsAsAbsentAndANewDistinctOneFollows) {
    ctx().tree().load_scene("Game");
    SceneMgr& first = SceneMgr::Instance();
    platform::ObjectId first_id = first.id();
    first.node().destroy();
    // Still in memory until the end of the frame, but already counted as gone.
    EXPECT_FALSE(SceneMgr::exists());
    SceneMgr& second = SceneMgr::Instance();
    EXPECT_NE(second.id(), first_id);
    // The end of the frame removes the first node for real. That late removal must not clear the
    // cache, which already holds the second instance.
    frames(1);
    EXPECT_EQ(&SceneMgr::Instance(), &second);
    EXPECT_EQ(ctx().tree().find_all("SceneMgr").size(), 1u);
}

TEST_F(SingletonTest, ASceneSingletonDiesWithItsScene) {
    ctx().tree().load_scene("Game");
    // The id is copied because the object dies with the load. Its address may be reused by the
    // next instance, so comparing pointers would prove nothing.
    platform::ObjectId old_id = SceneMgr::Instance().id();
    ctx().tree().load_scene("Loader");
    EXPECT_FALSE(SceneMgr::exists());
    EXPECT_NE(SceneMgr::Instance().id(), old_id);
}

TEST_F(SingletonTest, RemoveInstanceDestroysAndClears) {
    SceneMgr& made = SceneMgr::Instance();
    platform::ObjectId made_id = made.id();
    SceneMgr::RemoveInstance();
    EXPECT_FALSE(SceneMgr::exists());
    frames(1);
    EXPECT_TRUE(ctx().tree().find_all("SceneMgr").empty()) << "the node made for it goes with it";
    // One placed on a shared node: only the behaviour goes.
    platform::Node& shared = ctx().tree().create_node("Shared");
    shared.add<SceneMgr>();
    // This access also caches the behaviour placed on the shared node. Without it RemoveInstance
    // below would have no known instance to remove.
    EXPECT_NE(SceneMgr::Instance().id(), made_id);
    SceneMgr::RemoveInstance();
    frames(1);
    EXPECT_NE(ctx().tree().find("Shared"), nullptr);
    EXPECT_EQ(shared.get<SceneMgr>(), nullptr);
    SceneMgr::RemoveInstance();  // none: no effect
}

TEST_F(SingletonTest, SingletonMonoLivesOnAPersistentObjectAndSurvivesSceneLoads) {
    ctx().tree().load_scene("Loader");
    PersistentMgr& p = PersistentMgr::Instance();
    EXPECT_EQ(p.seen_in_awake, &p);
    EXPECT_EQ(p.node().name(), "PersistentMgr");
    EXPECT_EQ(p.node().parent(), &ctx().tree().persistent_root());
    // A scene load clears what hangs under the scene root; the instance stays because its node
    // hangs under the persistent root.
    ctx().tree().load_scene("Game");
    frames(1);
    EXPECT_TRUE(PersistentMgr::exists());
    EXPECT_EQ(&PersistentMgr::Instance(), &p);
    platform::ObjectId id = p.id();
    p.node().destroy();
    frames(1);
    EXPECT_FALSE(PersistentMgr::exists());
    EXPECT_NE(PersistentMgr::Instance().id(), id);
}

TEST_F(SingletonTest, EachContextHasItsOwnInstances) {
    SceneMgr& outer = SceneMgr::Instance();
    Pool& outer_pool = Pool::Instance();
    outer_pool.value = 7;
    {
        // While the inner context lives, the same static calls answer from it. When it goes at the
        // closing brace, the outer context is current again with its instances untouched, so the
        // pool's 7 is read back.
        platform::AppContext inner(testing_support::test_options({}));
        EXPECT_FALSE(SceneMgr::exists());
        EXPECT_NE(&SceneMgr::Instance(), &outer);
        EXPECT_EQ(Pool::Instance().value, 0);
    }
    EXPECT_EQ(&SceneMgr::Instance(), &outer);
    EXPECT_EQ(Pool::Instance().value, 7);
}

TEST_F(SingletonTest, SingletonNormalIsMadeOnceUntilDes) {
    // Baselines, since other tests may already have made and destroyed pools.
    int made = Pool::constructed, gone = Pool::destroyed;
    EXPECT_FALSE(Pool::exists());
    Pool& a = Pool::Instance();
    EXPECT_EQ(&Pool::Instance(), &a);
    EXPECT_EQ(Pool::constructed, made + 1);
    a.value = 5;
    Pool::Des();
    EXPECT_EQ(Pool::destroyed, gone + 1);
    EXPECT_FALSE(Pool::exists());
    // The 5 written above is gone, so this is a new object and not the old one handed out again.
    EXPECT_EQ(Pool::Instance().value, 0);
    EXPECT_EQ(Pool::constructed, made + 2);
    Pool::Des();
    Pool::Des();  // nothing to forget: no effect
    EXPECT_EQ(Pool::destroyed, gone + 2);
}

// --- the delayed-action runner ------------------------------------------------------------------

class Asker : public platform::Behaviour {
public:
    bool* done = nullptr;
    void start() override {
        // The lambda copies the pointer instead of capturing this, because the Asker is destroyed
        // with its scene before the second is over.
        WaitToDoSomething::Instance().WaitForTimeToDo(1.0f, [d = done] { *d = true; });
    }
};

TEST_F(SingletonTest, AZeroSecondActionRunsOnALaterFrameNeverInsideTheCall) {
    int runs = 0;
    WaitToDoSomething::Instance().WaitForTimeToDo(0.0f, [&] { ++runs; });
    // The weights 1 and 10 let one sum tell the two actions apart: 11 means that each ran once. A
    // negative delay behaves like zero.
    WaitToDoSomething::Instance().WaitForTimeToDo(-3.0f, [&] { runs += 10; });
    EXPECT_EQ(runs, 0);
    frames(1);
    EXPECT_EQ(runs, 11);
    frames(5);
    EXPECT_EQ(runs, 11) << "each action runs once";
}

TEST_F(SingletonTest, ActionsWaitGameTimeIndependently) {
    std::string order;
    auto& w = WaitToDoSomething::Instance();
    // The longer wait is scheduled first, so "ab" can only come from the due times and not from
    // the order of the calls.
    w.WaitForTimeToDo(0.5f, [&] { order += "b"; });
    w.WaitForTimeToDo(0.2f, [&] { order += "a"; });
    w.WaitForTimeToDo(0.3f, nullptr);  // waits, then does nothing
    EXPECT_EQ(w.Pending(), 3u);
    advance(0.25);
    EXPECT_EQ(order, "a");
    ctx().clock().set_time_scale(0);  // game time stopped: nothing is due
    advance(2.0);
    EXPECT_EQ(order, "a");
    ctx().clock().set_time_scale(1);
    // Game time now stands at 0.25 + 0 + 0.3 = 0.55 s, past both 0.3 and 0.5, so the empty action
    // and "b" are due.
    advance(0.3);
    EXPECT_EQ(order, "ab");
    EXPECT_EQ(w.Pending(), 0u);
}

TEST_F(SingletonTest, APendingActionRunsAfterTheSceneThatAskedIsGone) {
    bool done = false;
    ctx().tree().load_scene("Game");
    ctx().tree().create_node("Asker").add<Asker>().done = &done;
    frames(1);  // Asker starts and schedules
    ASSERT_TRUE(WaitToDoSomething::exists());
    EXPECT_EQ(WaitToDoSomething::Instance().node().parent(), &ctx().tree().persistent_root());
    ctx().tree().load_scene("Loader");
    EXPECT_EQ(ctx().tree().find("Asker"), nullptr);
    // The Asker is gone, but the runner under the persistent root still holds the action. The flag
    // is a local of this test and outlives both.
    advance(1.0);
    EXPECT_TRUE(done);
}

}  // namespace
