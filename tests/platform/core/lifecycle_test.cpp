#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/core/context.hpp"
#include "support/test_context.hpp"

using namespace platform;

namespace {

std::vector<std::string>* g_trace = nullptr;

// Records every lifecycle call as "<node>.<call>".
class Tracer : public Behaviour {
public:
    void awake() override { rec("awake"); }
    void on_enable() override { rec("enable"); }
    void start() override { rec("start"); }
    void update() override {
        rec("update");
        if (on_update) on_update(*this);
    }
    void on_disable() override { rec("disable"); }
    void on_destroy() override { rec("destroy"); }
    void configure(const platform::TemplateValues& v) override { v.read("value", value); }
    std::function<void(Tracer&)> on_update;
    int value = 0;

private:
    void rec(const char* what) { g_trace->push_back(node().name() + "." + what); }
};

class LifecycleTest : public testing_support::EngineTest {
protected:
    void SetUp() override {
        g_trace = &trace;
        ctx().behaviours().add<Tracer>("Tracer");
    }
    // The context outlives this fixture's members; its teardown records into a sink instead.
    void TearDown() override {
        static std::vector<std::string> sink;
        g_trace = &sink;
    }
    std::vector<std::string> take() { return std::exchange(trace, {}); }
    std::vector<std::string> trace;
};

using V = std::vector<std::string>;

TEST_F(LifecycleTest, OrderFromCreationToDestruction) {
    Node& n = ctx().tree().create_node("A");
    n.add<Tracer>();
    EXPECT_EQ(take(), (V{"A.awake", "A.enable"}));
    frames(2);
    EXPECT_EQ(take(), (V{"A.start", "A.update", "A.update"}));
    n.destroy();
    EXPECT_EQ(take(), V{}) << "destruction waits for the end of the frame";
    frames(1);
    EXPECT_EQ(take(), (V{"A.disable", "A.destroy"})) << "a node destroyed between frames still goes at the next frame's end";
}

TEST_F(LifecycleTest, DestroyDuringUpdateIsDeferredToFrameEnd) {
    Node& a = ctx().tree().create_node("A");
    Node& b = ctx().tree().create_node("B");
    a.add<Tracer>().on_update = [&](Tracer&) { b.destroy(); };
    b.add<Tracer>();
    Ref<Node> bref(&b);
    take();
    frames(1);
    // B is skipped once destruction was requested, and goes at the end of the frame.
    EXPECT_EQ(take(), (V{"A.start", "B.start", "A.update", "B.disable", "B.destroy"}));
    EXPECT_FALSE(bref.valid());
}

TEST_F(LifecycleTest, CreatedDuringUpdateStartsNextFrame) {
    Node& a = ctx().tree().create_node("A");
    bool made = false;
    a.add<Tracer>().on_update = [&](Tracer&) {
        if (!made) {
            made = true;
            ctx().tree().create_node("C").add<Tracer>();
        }
    };
    take();
    frames(1);
    EXPECT_EQ(take(), (V{"A.start", "A.update", "C.awake", "C.enable"}));
    frames(1);
    EXPECT_EQ(take(), (V{"C.start", "A.update", "C.update"}));
}

TEST_F(LifecycleTest, InactiveParentDefersAwakeAndDisablesChildren) {
    Node& p = ctx().tree().create_node("P");
    p.set_active(false);
    Node& c = p.create_child("C");
    c.add<Tracer>();
    EXPECT_EQ(take(), V{}) << "no awake while not active in the hierarchy";
    p.set_active(true);
    EXPECT_EQ(take(), (V{"C.awake", "C.enable"}));
    p.set_active(false);
    EXPECT_EQ(take(), (V{"C.disable"}));
    EXPECT_TRUE(c.active_self());
    EXPECT_FALSE(c.active_in_hierarchy());
    frames(1);
    EXPECT_EQ(take(), V{});
}

TEST_F(LifecycleTest, DisabledBehaviourIsAwokenButNotEnabled) {
    Node& n = ctx().tree().create_node("N");
    n.set_active(false);
    auto& t = n.add<Tracer>();
    t.set_enabled(false);
    n.set_active(true);
    EXPECT_EQ(take(), (V{"N.awake"}));
    t.set_enabled(true);
    EXPECT_EQ(take(), (V{"N.enable"}));
}

TEST_F(LifecycleTest, DestroyedNeverAwokenGetsNoDestroyCallback) {
    Node& n = ctx().tree().create_node("N");
    n.set_active(false);
    n.add<Tracer>();
    n.destroy();
    frames(1);
    EXPECT_EQ(take(), V{});
}

TEST_F(LifecycleTest, HandlesTellADestroyedObjectEvenWhenTheSlotIsReused) {
    Node& n = ctx().tree().create_node("Old");
    Ref<Node> old(&n);
    Ref<Tracer> beh(&n.add<Tracer>());
    n.destroy();
    frames(1);
    EXPECT_FALSE(old.valid());
    EXPECT_FALSE(beh.valid());
    Node& fresh = ctx().tree().create_node("New");
    Ref<Node> now(&fresh);
    EXPECT_EQ(old.get(), nullptr) << "a reused slot must not resurrect the old handle";
    EXPECT_EQ(now.get(), &fresh);
}

TEST_F(LifecycleTest, TemplateValuesExistBeforeAnyAwakeParentFirst) {
    auto def = nlohmann::ordered_json::parse(R"({
        "name": "Root", "behaviours": [{"type": "Tracer", "values": {"value": 7}}],
        "children": [{"name": "Kid", "position": [1, 2, 3], "tag": "ball",
                      "behaviours": [{"type": "Tracer", "values": {"value": 9}}]},
                     {"name": "Off", "active": false, "behaviours": [{"type": "Tracer"}]}]})");
    int seen_kid_value = -1;
    ctx().behaviours().add("Probe", [&](Node& n) -> Behaviour& { return n.add<Tracer>(); });
    Node* root = ctx().templates().instantiate(def);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(take(), (V{"Root.awake", "Root.enable", "Kid.awake", "Kid.enable"}));
    Node* kid = root->find("Kid");
    ASSERT_NE(kid, nullptr);
    seen_kid_value = kid->get<Tracer>()->value;
    EXPECT_EQ(seen_kid_value, 9);
    EXPECT_EQ(kid->tag(), "ball");
    EXPECT_EQ(kid->local_position(), (Vec3{1, 2, 3}));
    EXPECT_EQ(root->get<Tracer>()->value, 7);
    EXPECT_FALSE(root->find("Off")->active_self());
}

TEST_F(LifecycleTest, UnknownBehaviourTypeIsLoggedAndTheRestBuilds) {
    QuietLog quiet;
    auto def = nlohmann::ordered_json::parse(
        R"({"name": "R", "behaviours": [{"type": "NoSuchThing"}, {"type": "Tracer"}]})");
    Node* root = ctx().templates().instantiate(def);
    ASSERT_NE(root, nullptr);
    EXPECT_NE(root->get<Tracer>(), nullptr);
    EXPECT_EQ(log_count("unknown behaviour type 'NoSuchThing'"), 1u);
}

TEST_F(LifecycleTest, AbandonedContextRunsNoBehaviourCode) {
    ctx().tree().create_node("K").add<Tracer>();
    take();
    restart(/*graceful=*/false);
    EXPECT_EQ(take(), V{});
    ctx().tree().create_node("G").add<Tracer>();
    take();
    restart(/*graceful=*/true);
    EXPECT_EQ(take(), (V{"G.disable", "G.destroy"}));
}

}  // namespace

// A worker thread's own context is current there only: the process-wide one stays current on
// every other thread, each worker logs into its own context, and the worker's previous state
// comes back when its context goes.
TEST(ThreadContext, AThreadCurrentContextHidesTheProcessWideOneOnlyOnItsThread) {
    ContextOptions main_options;
    main_options.log_to_stderr = false;
    AppContext main_ctx(main_options);
    std::atomic<int> wrong{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t)
        workers.emplace_back([&, t] {
            if (&AppContext::current() != &main_ctx) ++wrong;  // before: the process-wide one
            {
                ContextOptions o;
                o.thread_current = true;
                o.log_to_stderr = false;
                AppContext own(o);
                for (int i = 0; i < 200; ++i) {
                    if (&AppContext::current() != &own || &platform::log() != &own.log()) ++wrong;
                    platform::log_info("worker " + std::to_string(t));
                }
                if (own.log().since(0, "worker ").size() != 200) ++wrong;
            }
            if (&AppContext::current() != &main_ctx || &platform::log() != &main_ctx.log()) ++wrong;
        });
    for (auto& w : workers) w.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(&AppContext::current(), &main_ctx);
    EXPECT_TRUE(main_ctx.log().since(0, "worker ").empty()) << "a worker's lines reached the process-wide log";
}
