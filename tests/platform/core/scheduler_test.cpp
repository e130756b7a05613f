#include <gtest/gtest.h>

#include "platform/core/context.hpp"
#include "support/test_context.hpp"

using namespace platform;

namespace {

class SchedulerTest : public testing_support::EngineTest {};

class Host : public Behaviour {};

TEST_F(SchedulerTest, ZeroDelayRunsOnALaterFrameNeverInsideTheCall) {
    int runs = 0;
    ctx().scheduler().after(0, [&] { ++runs; });
    EXPECT_EQ(runs, 0);
    frames(1);
    EXPECT_EQ(runs, 1);
    // Scheduled from inside a timer: waits for the next pass.
    ctx().scheduler().after(0, [&] { ctx().scheduler().after(0, [&] { runs += 10; }); });
    frames(1);
    EXPECT_EQ(runs, 1);
    frames(1);
    EXPECT_EQ(runs, 11);
}

TEST_F(SchedulerTest, DueOrderIsByTimeThenBySchedulingOrder) {
    std::string order;
    ctx().scheduler().after(0.5, [&] { order += "b"; });
    ctx().scheduler().after(0.2, [&] { order += "a"; });
    ctx().scheduler().after(0.5, [&] { order += "c"; });
    advance(1.0);
    EXPECT_EQ(order, "abc");
}

TEST_F(SchedulerTest, RepeatingCallKeepsItsCadenceAndCancelsByName) {
    auto& h = ctx().tree().create_node("H").add<Host>();
    int ticks = 0;
    h.invoke_repeating("Tick", 0.1, 0.1, [&] { ++ticks; });
    EXPECT_TRUE(h.is_invoking("Tick"));
    advance(1.0);
    EXPECT_EQ(ticks, 10);
    h.cancel_invoke("Tick");
    EXPECT_FALSE(h.is_invoking("Tick"));
    advance(1.0);
    EXPECT_EQ(ticks, 10);
}

TEST_F(SchedulerTest, CallsEndWithTheirOwner) {
    Node& n = ctx().tree().create_node("H");
    auto& h = n.add<Host>();
    int runs = 0;
    h.invoke("Later", 1.0, [&] { ++runs; });
    n.destroy();
    advance(2.0);
    EXPECT_EQ(runs, 0);
}

TEST_F(SchedulerTest, GameTimeStopsWithTimeScaleRealTimeDoesNot) {
    int game = 0, real = 0;
    ctx().scheduler().schedule({.delay = 0.5}, [&] { ++game; });
    ctx().scheduler().schedule({.delay = 0.5, .base = TimeBase::Real}, [&] { ++real; });
    ctx().clock().set_time_scale(0);
    advance(1.0);
    EXPECT_EQ(game, 0);
    EXPECT_EQ(real, 1);
    ctx().clock().set_time_scale(1);
    advance(1.0);
    EXPECT_EQ(game, 1);
}

TEST_F(SchedulerTest, ACallbackMayCancelItselfAndOthers) {
    auto& h = ctx().tree().create_node("H").add<Host>();
    int a = 0, b = 0;
    h.invoke_repeating("A", 0, 0.1, [&] {
        ++a;
        h.cancel_invoke();
    });
    h.invoke_repeating("B", 0, 0.1, [&] { ++b; });
    advance(0.5);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 0) << "B was due in the same pass but cancelled before it ran";
}

}  // namespace
