// Speed of the cue controls: a whole headless frame of a table with 16 moving balls while the cue arm
// is shown (its per-frame step: the drag check, the aiming guide's sphere cast and three lines, the
// scrolling dashes, the tap check), with and without the UI toolkit gathering the frame's graphics;
// and the guide's step alone. The budget for the whole frame with the guide is 0.3 ms.

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "billiards/billiards.hpp"
#include "billiards/ov_ball.hpp"
#include "billiards/ov_ball_arm.hpp"
#include "platform/core/context.hpp"
#include "platform/core/node.hpp"
#include "support/table_context.hpp"

namespace {

constexpr double kFrame = 1.0 / 60.0;

// The shipped table (pockets off, so every ball stays in play), 16 balls in a 4 × 4 grid kicked
// every two seconds, and the cue arm shown on the first of them.
struct GuideTable : bench_support::SixteenBalls {
    billiards::OV_BallArm* arm = show_guide();

    GuideTable() { kick(); }
};

void BM_FrameWithGuide16Balls(benchmark::State& state) {
    GuideTable t;
    int n = 0;
    for (auto _ : state) {
        t.ctx->tree().frame(kFrame);
        if (++n % 120 == 0) t.kick();
    }
    state.counters["guide_shown"] = t.arm->node().active_in_hierarchy() ? 1 : 0;
}
BENCHMARK(BM_FrameWithGuide16Balls)->Unit(benchmark::kMicrosecond);

// The same frame with the UI toolkit gathering every graphic (lines, ghost circle, cue stick) as
// the render phase does before painting.
void BM_FrameWithGuide16BallsAndGraphics(benchmark::State& state) {
    GuideTable t;
    auto& ui = t.ctx->service<platform::UiSystem>();
    int n = 0;
    for (auto _ : state) {
        t.ctx->tree().frame(kFrame);
        benchmark::DoNotOptimize(ui.collect());
        if (++n % 120 == 0) t.kick();
    }
}
BENCHMARK(BM_FrameWithGuide16BallsAndGraphics)->Unit(benchmark::kMicrosecond);

// The guide's step alone (one sphere cast, three lines), with the balls where the frame left them.
void BM_GuideStep(benchmark::State& state) {
    GuideTable t;
    t.ctx->tree().frame(kFrame);
    for (auto _ : state) {
        t.arm->DrawGuide();
        benchmark::DoNotOptimize(t.arm->endPosition);
    }
}
BENCHMARK(BM_GuideStep)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
