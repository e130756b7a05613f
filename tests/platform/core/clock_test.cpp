#include <gtest/gtest.h>

#include "platform/core/clock.hpp"

using namespace platform;

namespace {

TEST(ClockTest, SimulatedClocksMoveOnlyWithFrames) {
    Clock c(Clock::Mode::Simulated, 1'000'000'000'000LL);
    EXPECT_EQ(c.wall_unix_ms(), 1'000'000'000'000LL);
    c.begin_frame(0.5);
    c.begin_frame(0.25);
    EXPECT_DOUBLE_EQ(c.game_time(), 0.75);
    EXPECT_DOUBLE_EQ(c.real_time(), 0.75);
    EXPECT_EQ(c.wall_unix_ms(), 1'000'000'000'750LL);
    c.set_time_scale(2);
    c.begin_frame(0.25);
    EXPECT_DOUBLE_EQ(c.delta_time(), 0.5);
    EXPECT_DOUBLE_EQ(c.unscaled_delta_time(), 0.25);
    EXPECT_DOUBLE_EQ(c.real_time(), 1.0) << "real time is unscaled";
}

TEST(ClockTest, DeviceClockCanBeSetAndShiftedLikeAPhone) {
    Clock c(Clock::Mode::Simulated, 0);
    c.shift(-3600);
    EXPECT_EQ(c.wall_unix_ms(), -3'600'000);
    auto local = DateTime::from_civil(2030, 1, 1, 0, 0, 0, 0, DateTimeKind::Local);
    c.set_local(local);
    EXPECT_EQ(c.now_local().format(), "2030-01-01 00:00:00");
    EXPECT_DOUBLE_EQ(c.game_time(), 0) << "moving the device clock is not game time";
}

TEST(ClockTest, RealModeCapsALongFrame) {
    Clock c(Clock::Mode::Real);
    c.begin_frame(1.0 / 60);
    EXPECT_LE(c.unscaled_delta_time(), 0.25);
}

}  // namespace
