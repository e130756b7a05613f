// The particle mover: particles wait out the delay, then close in on the target's origin.

#include "foundation/ui_helpers/par_move.hpp"

#include "ui_helpers_fixture.hpp"

using namespace platform;
using Velmora::ToolUtil::ParMove;

namespace {

class ParMoveTest : public ui_helpers_testing::UiHelpersTest {
  protected:
    void SetUp() override {
        UiHelpersTest::SetUp();
        Node& hud = canvas("HUD");
        target = &element(hud, "GoldCounter", {200, 500}, {100, 40});
        Node& fx = element(hud, "CoinFx", {-200, -300}, {10, 10});
        emitter = &fx.add<ParticleEmitter>();
        // One burst of 20 particles with no speed of their own and a lifetime longer than any test
        // here, so whatever movement is seen comes from the mover.
        emitter->def() = {.looping = false,
                          .play_on_awake = false,
                          .start_lifetime = {10, 10},
                          .start_speed = {0, 0},
                          .rate = 0,
                          .burst = 20,
                          .radius = 50};
        mover = &fx.add<ParMove>();
        // The delay in seconds before the pull begins; the two speeds below are the least and
        // greatest share of the remaining distance closed in one step.
        mover->time = 0.5f;
        mover->minSpeed = 0.05f;
        mover->maxSpeed = 0.1f;
        // This switches the emitter to simulate in the target's space. Particle positions are then
        // relative to the target, and their length is the distance to it.
        mover->SetTarget(target);
    }
    // Distances of the particles to the target's origin, in the target's space.
    std::vector<float> distances() const {
        std::vector<float> d;
        for (const auto& p : emitter->particles()) d.push_back(p.position.length());
        return d;
    }
    Node* target = nullptr;
    ParticleEmitter* emitter = nullptr;
    ParMove* mover = nullptr;
};

TEST_F(ParMoveTest, ParticlesWaitOutTheDelayThenFlyToTheTarget) {
    EXPECT_EQ(emitter->simulation_space(), SimulationSpace::Custom);
    EXPECT_EQ(emitter->custom_space(), target);
    mover->Play();
    frames(2);
    ASSERT_EQ(emitter->particle_count(), 20u);
    auto before = distances();
    // Emitter and counter are 400 apart across and 800 in height, about 894 units, so a burst
    // radius of 50 cannot bring a particle near 100.
    EXPECT_GT(before[0], 100.0f) << "emitted at the emitter, far from the counter";
    run_until(0.4);
    EXPECT_EQ(distances(), before) << "nothing moves during the delay";
    run_until(1.5);
    auto after = distances();
    ASSERT_EQ(after.size(), before.size());
    // Even at the lowest speed a step keeps 95 percent of the distance, and 0.95 to the power of
    // 32 is about 0.19. So 32 steps are enough to get below a fifth.
    for (size_t i = 0; i < after.size(); ++i) EXPECT_LT(after[i], before[i] * 0.2f) << "particle " << i;
}

TEST_F(ParMoveTest, EachStepClosesAFractionBetweenMinAndMaxSpeed) {
    mover->time = 0;
    mover->Play();
    frames(1);
    auto before = distances();
    ASSERT_FALSE(before.empty());
    // Called by hand between the two samples, with no frame in between, so exactly one step is
    // measured.
    mover->Step();
    auto after = distances();
    for (size_t i = 0; i < after.size(); ++i) {
        // With speeds from 0.05 to 0.1, a step keeps between 0.9 and 0.95 of the distance; the
        // small margin is for float rounding.
        float kept = after[i] / before[i];
        EXPECT_GE(kept, 1 - mover->maxSpeed - 1e-4f) << i;
        EXPECT_LE(kept, 1 - mover->minSpeed + 1e-4f) << i;
    }
}

TEST_F(ParMoveTest, WithoutATargetOrAfterTheTargetIsGoneNothingIsPulled) {
    mover->time = 0;
    mover->Play();
    frames(1);
    target->destroy();
    frames(1);
    // Sampled after the target is gone, so the comparison sees only what this one step does.
    auto before = distances();
    mover->Step();
    EXPECT_EQ(distances(), before);
}

TEST_F(ParMoveTest, TheStepsEndWithTheMover) {
    mover->Play();
    frames(1);
    size_t pending = ctx().scheduler().size();
    mover->node().destroy();
    frames(1);
    // A smaller scheduler shows that the mover's repeating step was taken out; left in, it would
    // outlive the mover.
    EXPECT_LT(ctx().scheduler().size(), pending);
}

}  // namespace
