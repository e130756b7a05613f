// The look's cost: one whole frame of a table with 16 moving balls (physics, ball rules, the world
// camera's paint of cloth, cushions, rail, pockets, shadows and rolling balls) drawn by the software
// renderer into the 720 × 1334 reference canvas. Also the paint alone, its two halves, the paint with
// the read-back a screenshot adds, and the frame with the cue and its aiming guide shown.
//
// The baseline, in the same program: a bare SDL software renderer drawing the same pictures as plain
// textured sprites (the cloth and the rail at their own size, then as many small sprites as the
// project's frame has further draw calls). The budget of the frame with the guide is 4 ms and at
// most 1.5 times that baseline.

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include <SDL.h>

#include "platform/core/node.hpp"
#include "platform/render/display.hpp"
#include "platform/render/pictures.hpp"
#include "support/bench_support.hpp"
#include "support/table_context.hpp"

namespace {

constexpr double kFrame = 1.0 / 60.0;

struct LookTable : bench_support::SixteenBalls {
    billiards::OV_BallArm* arm = nullptr;
    explicit LookTable(bool guide = false) {
        if (guide) arm = show_guide();
        kick();
        ctx->tree().frame(kFrame);
        paint();  // pictures, textures and number texts are made once
    }
    void paint() { bench_support::paint_offscreen(*ctx); }
};

void BM_LookFrame16MovingBalls(benchmark::State& state) {
    LookTable t;
    int n = 0;
    for (auto _ : state) {
        t.ctx->tree().frame(kFrame);
        t.paint();
        if (++n % 120 == 0) t.kick();
    }
    state.counters["draw_calls"] = t.ctx->service<platform::Display>().offscreen_painter().draw_calls();
}
BENCHMARK(BM_LookFrame16MovingBalls)->Unit(benchmark::kMillisecond);

void BM_LookPaintOnly(benchmark::State& state) {
    LookTable t;
    for (auto _ : state) t.paint();
}
BENCHMARK(BM_LookPaintOnly)->Unit(benchmark::kMillisecond);

void BM_LookCapture(benchmark::State& state) {
    LookTable t;
    for (auto _ : state) benchmark::DoNotOptimize(t.ctx->service<platform::Display>().capture());
}
BENCHMARK(BM_LookCapture)->Unit(benchmark::kMillisecond);

// The two halves of the paint: the balls (with shadows) on a table without its look, and the table alone.
void BM_LookPaintBallsOnly(benchmark::State& state) {
    LookTable t;
    t.ctx->tree().find("Table1/Look")->set_active(false);
    for (auto _ : state) t.paint();
}
BENCHMARK(BM_LookPaintBallsOnly)->Unit(benchmark::kMillisecond);

void BM_LookPaintTableOnly(benchmark::State& state) {
    LookTable t;
    t.ctx->tree().find("Lab")->set_active(false);
    for (auto _ : state) t.paint();
}
BENCHMARK(BM_LookPaintTableOnly)->Unit(benchmark::kMillisecond);

// The frame the budget is about: table, 16 rolling balls, the cue and its aiming guide.
void BM_LookFrameWithGuide(benchmark::State& state) {
    LookTable t(true);
    int n = 0;
    for (auto _ : state) {
        t.ctx->tree().frame(kFrame);
        t.paint();
        if (++n % 120 == 0) t.kick();
    }
    state.counters["draw_calls"] = t.ctx->service<platform::Display>().offscreen_painter().draw_calls();
    state.counters["guide_shown"] = t.arm->node().active_in_hierarchy() ? 1 : 0;
}
BENCHMARK(BM_LookFrameWithGuide)->Unit(benchmark::kMillisecond);

void BM_LookPaintWithGuide(benchmark::State& state) {
    LookTable t(true);
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        t.ctx->tree().frame(kFrame);
        if (++n % 120 == 0) t.kick();
        state.ResumeTiming();
        t.paint();
    }
}
BENCHMARK(BM_LookPaintWithGuide)->Unit(benchmark::kMillisecond);

// The bare baseline: SDL's software renderer on a surface of the canvas's size, no engine. It clears,
// copies the cloth and the rail pictures blended at their own size, and then draws one sprite at its
// own size (a ball's skin made at a ball's size, shadows and highlights, in turn) for every other
// picture the guide frame shows: per ball its body, number, reflection and shadow, the six pockets,
// the cue, and the guide's three lines and ghost ball.
constexpr int kBareSprites = 16 * 4 + 6 + 1 + 4;
void BM_BareSdlSprites(benchmark::State& state) {
    const int sprites = kBareSprites;
    std::vector<SDL_Surface*> pics;
    {
        LookTable t(true);
        pics = bench_support::copy_pictures(t.ctx->service<platform::Pictures>(),
                                            {"Imgs/En/Table/ClothFit", "Imgs/En/Table/RailFit", "Imgs/En/Balls/Skin9",
                                             "Imgs/En/Balls/Shadow", "Imgs/En/Balls/Highlight"});
        if (pics.empty()) {
            state.SkipWithError("a picture is missing");
            return;
        }
        pics[2] = bench_support::resized(pics[2], 60, 60);  // the skin made once at a ball's size
    }
    bench_support::BareSdl bare(pics);
    for (auto _ : state) {
        bare.clear();
        for (size_t i = 0; i < 2; ++i) bare.copy_centred(i);
        for (int i = 0; i < sprites; ++i)  // each at its own size
            bare.copy(2 + static_cast<size_t>(i % 3), {90 + (i % 8) * 70, 200 + (i / 8) * 90, 0, 0});
        benchmark::DoNotOptimize(bare.pixels());
    }
    state.counters["draw_calls"] = sprites + 2;
}
BENCHMARK(BM_BareSdlSprites)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
