// Cost of one frame of table physics and of the aiming casts; and of one frame of falling coins.

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "platform/log/log.hpp"
#include "platform/physics2d/physics_world_2d.hpp"
#include "platform/physics3d/physics_world_3d.hpp"

namespace {

namespace p3 = platform::physics3d;
namespace p2 = platform::physics2d;

// A table with four cushions and 16 balls scattered over it, all moving, as during a break.
struct TableScene {
    TableScene() {
        const int wall = world.layer_index("Wall"), ball = world.layer_index("Ball");
        auto cushion = [&](p3::Vec3 at, p3::Vec3 half) {
            world.create_body({.shape = p3::Box{half}, .position = at, .restitution = 1, .friction = 0,
                               .layer = wall, .tag = "wall"});
        };
        cushion({0, 9.25f, 0}, {6, 0.25f, 1});
        cushion({0, -9.25f, 0}, {6, 0.25f, 1});
        cushion({5.25f, 0, 0}, {0.25f, 10, 1});
        cushion({-5.25f, 0, 0}, {0.25f, 10, 1});
        for (int i = 0; i < 16; ++i) {
            const float x = -3.5f + (i % 4) * 2.3f, y = -6 + (i / 4) * 4.0f;
            balls.push_back(world.create_body({.shape = p3::Sphere{0.5f}, .position = {x, y, 0}, .mass = 1,
                                               .restitution = 0.95f, .friction = 0, .linear_damping = 0.05f,
                                               .linear_factor = {1, 1, 0},
                                               .linear_velocity = {(i % 3 - 1) * 30.0f, (i % 5 - 2) * 20.0f, 0},
                                               .layer = ball, .tag = "ball"}));
        }
        mask = world.layer_mask({"Ball", "Wall"});
    }
    p3::PhysicsWorld3D world{{.layers = {"Default", "Ball", "Wall"}}};
    std::vector<p3::BodyHandle> balls;
    uint32_t mask = 0;
};

void BM_TableFrame16Balls(benchmark::State& state) {
    TableScene scene;
    int frame = 0;
    for (auto _ : state) {
        // Keep them moving: relaunch every two seconds so the frame never becomes a resting table.
        if (++frame % 120 == 0)
            for (size_t i = 0; i < scene.balls.size(); ++i)
                scene.world.set_linear_velocity(scene.balls[i], {(i % 3 - 1.0f) * 30, (i % 5 - 2.0f) * 20, 0});
        for (p3::BodyHandle b : scene.balls) scene.world.add_force(b, {0, 0, 1});
        benchmark::DoNotOptimize(scene.world.step(1.0f / 60.0f));
        benchmark::DoNotOptimize(scene.world.events().size());
    }
}
BENCHMARK(BM_TableFrame16Balls);

void BM_AimSphereCast(benchmark::State& state) {
    TableScene scene;
    const p3::Vec3 from = scene.world.position(scene.balls[0]);
    float angle = 0;
    for (auto _ : state) {
        angle += 0.01f;
        auto hit = scene.world.sphere_cast(from, 0.42f, {std::cos(angle), std::sin(angle), 0}, 50, scene.mask);
        benchmark::DoNotOptimize(hit);
    }
}
BENCHMARK(BM_AimSphereCast);

void BM_PointerRayCast(benchmark::State& state) {
    TableScene scene;
    float angle = 0;
    for (auto _ : state) {
        angle += 0.01f;
        auto hit = scene.world.ray_cast({0, 0, 0}, {std::cos(angle), std::sin(angle), 0}, 50, scene.mask);
        benchmark::DoNotOptimize(hit);
    }
}
BENCHMARK(BM_PointerRayCast);

void BM_CoinRainFrame(benchmark::State& state) {
    p2::PhysicsWorld2D world;
    world.create_body({.shape = p2::Box{{360, 20}}, .type = p2::BodyType::Static, .position = {0, -20}});
    std::vector<p2::BodyHandle> coins;
    for (int i = 0; i < state.range(0); ++i)
        coins.push_back(world.create_body({.shape = p2::Circle{30}, .position = {-330.0f + (i * 67) % 660, 100.0f + i * 40}}));
    int frame = 0;
    for (auto _ : state) {
        if (++frame % 180 == 0)  // put them back on top so they keep falling
            for (size_t i = 0; i < coins.size(); ++i) world.set_position(coins[i], {-330.0f + (i * 67) % 660, 100.0f + i * 40});
        benchmark::DoNotOptimize(world.step(1.0f / 60.0f));
    }
}
BENCHMARK(BM_CoinRainFrame)->Arg(10)->Arg(40);

}  // namespace

int main(int argc, char** argv) {
    platform::Log quiet(std::nullopt, false);  // keep bad-data warnings out of the timings
    platform::install_log(&quiet);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    platform::install_log(nullptr);
    return 0;
}
