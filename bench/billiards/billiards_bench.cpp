// Speed of the billiards game: one frame of a table with 16 moving balls (physics sub-steps, ball
// rules, the settle check) against the bare Bullet sub-steps of the same scene in the same run; one
// sphere cast across the table; and autoplay, as game seconds per wall second.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <ctime>
#include <memory>
#include <vector>

#include <btBulletDynamicsCommon.h>

#include "billiards/autoplay.hpp"
#include "billiards/billiards.hpp"
#include "billiards/ov_ball.hpp"
#include "billiards/ov_create_map.hpp"
#include "platform/core/context.hpp"
#include "platform/core/node.hpp"
#include "platform/physics3d/physics_world_3d.hpp"
#include "platform/physics3d_nodes/collider.hpp"
#include "platform/physics3d_nodes/physics.hpp"
#include "platform/physics3d_nodes/physics_scene_3d.hpp"
#include "platform/physics3d_nodes/rigidbody.hpp"
#include "support/table_context.hpp"

namespace {

using platform::Vec3;
constexpr double kFrame = 1.0 / 60.0;

// 16 balls in a 4 × 4 grid on the shipped table (no pockets, so both benchmarks simulate the same
// bodies throughout), all launched at once.
struct Table16 : bench_support::SixteenBalls {
    Table16() { kick(); }
    bool settle_check() const {
        for (auto* b : balls)
            if (b->GetIsMove()) return false;
        return true;
    }
};

void BM_LevelFrame16Balls(benchmark::State& state) {
    Table16 t;
    int n = 0;
    for (auto _ : state) {
        t.ctx->tree().frame(kFrame);
        benchmark::DoNotOptimize(t.settle_check());
        if (++n % 120 == 0) t.kick();
    }
    state.counters["sub_steps_per_frame"] =
        static_cast<double>(t.ctx->service<platform::PhysicsScene3D>().stats().sub_steps) / static_cast<double>(n);
}
BENCHMARK(BM_LevelFrame16Balls);

// The same bodies straight in a btDiscreteDynamicsWorld, built with the settings the engine's world
// uses (solver, split impulse, thresholds, sub-step length, layer filter bits, body flags): what
// Bullet alone costs per frame, with no engine object, event list or node sync in between.
struct BareBulletTable {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
    std::vector<std::unique_ptr<btCollisionShape>> shapes;
    std::vector<std::unique_ptr<btRigidBody>> bodies;
    std::vector<btRigidBody*> balls;
    platform::physics3d::WorldDef def;  // the defaults the game scene's world is built with

    BareBulletTable() {
        btContactSolverInfo& info = world.getSolverInfo();
        info.m_numIterations = def.solver_iterations;
        info.m_splitImpulse = true;
        info.m_splitImpulsePenetrationThreshold = def.split_impulse_penetration_threshold;
        info.m_restitutionVelocityThreshold = def.restitution_velocity_threshold;
        world.setGravity(btVector3(def.gravity.x, def.gravity.y, def.gravity.z));
    }
    ~BareBulletTable() {
        for (auto& b : bodies) world.removeRigidBody(b.get());
    }

    // The body a collider of the shipped scene made, rebuilt from the same values.
    void add(const platform::Collider& c, const platform::physics3d::PhysicsWorld3D& src) {
        const platform::ColliderDef& cd = c.def();
        const platform::physics3d::BodyHandle h = c.body();
        std::unique_ptr<btCollisionShape> shape;
        switch (cd.shape) {
            case platform::ColliderShape::Sphere: shape = std::make_unique<btSphereShape>(cd.radius); break;
            case platform::ColliderShape::Box:
                shape = std::make_unique<btBoxShape>(btVector3(cd.size.x, cd.size.y, cd.size.z) * 0.5f);
                break;
            case platform::ColliderShape::Cylinder:
                shape = std::make_unique<btCylinderShapeZ>(btVector3(cd.radius, cd.radius, cd.height * 0.5f));
                break;
        }
        const platform::Rigidbody* rb = c.attached_rigidbody();
        const bool kinematic = rb && rb->def().is_kinematic;
        const float mass = rb && !kinematic ? src.mass(h) : 0.0f;
        btVector3 inertia(0, 0, 0);
        if (mass > 0) shape->calculateLocalInertia(mass, inertia);
        const Vec3 p = src.position(h);
        const platform::Quat q = src.rotation(h);
        btRigidBody::btRigidBodyConstructionInfo ci(mass, nullptr, shape.get(), inertia);
        ci.m_friction = cd.material.friction;
        ci.m_rollingFriction = cd.material.rolling_friction;
        ci.m_restitution = cd.material.bounciness;
        if (rb) {
            ci.m_linearDamping = rb->def().drag;
            ci.m_angularDamping = rb->def().angular_drag;
        }
        ci.m_startWorldTransform = btTransform(btQuaternion(q.x, q.y, q.z, q.w).normalized(), btVector3(p.x, p.y, p.z));
        auto body = std::make_unique<btRigidBody>(ci);
        if (rb) {
            const Vec3 lf = rb->def().linear_factor, af = rb->def().angular_factor;
            body->setLinearFactor(btVector3(lf.x, lf.y, lf.z));
            body->setAngularFactor(btVector3(af.x, af.y, af.z));
        }
        body->setContactProcessingThreshold(0);
        int flags = body->getCollisionFlags();
        if (kinematic) flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
        if (cd.is_trigger) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
        body->setCollisionFlags(flags);
        if (mass > 0 || kinematic) body->forceActivationState(DISABLE_DEACTIVATION);
        const bool enabled = src.enabled(h);
        const int layer = src.layer(h);
        // Every pair of layers collides in the game's world; a disabled collider pairs with nothing.
        world.addRigidBody(body.get(), enabled ? 1 << layer : 0, enabled ? -1 : 0);
        if (mass > 0) {
            const Vec3 v = src.linear_velocity(h);
            body->setLinearVelocity(btVector3(v.x, v.y, v.z));
            balls.push_back(body.get());
        }
        shapes.push_back(std::move(shape));
        bodies.push_back(std::move(body));
    }
};

void BM_BareBulletFrame16Balls(benchmark::State& state) {
    Table16 t;  // read the shipped scene's bodies, then rebuild them in a bare Bullet world
    const auto& src = t.ctx->service<platform::PhysicsScene3D>().world();
    BareBulletTable bare;
    for (auto* c : t.ctx->tree().scene_root().get_all_in_children<platform::Collider>(false))
        if (src.alive(c->body())) bare.add(*c, src);
    int n = 0;
    int64_t sub_steps = 0;
    const btScalar fixed = bare.def.fixed_step;
    const btScalar slow = 4.0f * static_cast<btScalar>(kFrame);  // the balls' cloth resistance, as the scene applies it
    for (auto _ : state) {
        for (btRigidBody* b : bare.balls) {
            const btVector3 v = b->getLinearVelocity();
            const btScalar speed = v.length();
            b->setLinearVelocity(speed > slow ? v * ((speed - slow) / speed) : btVector3(0, 0, 0));
        }
        // Bullet's own fixed-step mode: the same sub-step length and cap as the engine's world.
        sub_steps += bare.world.stepSimulation(static_cast<btScalar>(kFrame), bare.def.max_sub_steps, fixed);
        benchmark::DoNotOptimize(bare.dispatcher.getNumManifolds());
        if (++n % 120 == 0)
            for (size_t i = 0; i < bare.balls.size(); ++i) {
                const float a = 0.7f + 2.3f * static_cast<float>(i);
                bare.balls[i]->setLinearVelocity(btVector3(std::cos(a) * 80.0f, std::sin(a) * 80.0f, 0));
            }
    }
    state.counters["bodies"] = static_cast<double>(bare.bodies.size());
    state.counters["sub_steps_per_frame"] = static_cast<double>(sub_steps) / static_cast<double>(n);
}
BENCHMARK(BM_BareBulletFrame16Balls);

void BM_SphereCastAcrossTheTable(benchmark::State& state) {
    Table16 t;
    t.ctx->tree().frame(kFrame);
    uint32_t mask = platform::Physics::GetMask({"table", "Wall"});
    for (auto _ : state) {
        auto hit = platform::Physics::SphereCast({0, -8.5f, 0}, 0.42f, {0.1f, 1, 0}, 50, mask);
        benchmark::DoNotOptimize(hit);
    }
}
BENCHMARK(BM_SphereCastAcrossTheTable);

// Autoplay from a fresh start; the counter "x_real_time" is game seconds played per wall second,
// "x_cpu_time" the same per second of this process's processor time (steadier on a busy machine).
void BM_Autoplay(benchmark::State& state) {
    for (auto _ : state) {
        auto ctx = bench_support::table_context();
        Velmora::CashOut::create_cash_out_manager(*ctx);
        billiards::build_game_scene(ctx->tree());
        auto& ap = ctx->tree().create_node("Autoplay").add<billiards::Autoplay>();
        ap.set_levels(static_cast<int>(state.range(0)));
        auto t0 = std::chrono::steady_clock::now();
        std::clock_t c0 = std::clock();
        while (!ap.finished() && ctx->clock().game_time() < 7200) ctx->tree().frame(kFrame);
        double cpu = static_cast<double>(std::clock() - c0) / CLOCKS_PER_SEC;
        double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        state.counters["x_real_time"] = ctx->clock().game_time() / wall;
        state.counters["x_cpu_time"] = ctx->clock().game_time() / cpu;
        state.counters["game_seconds"] = ctx->clock().game_time();
    }
}
BENCHMARK(BM_Autoplay)->Arg(10)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
