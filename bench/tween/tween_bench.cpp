// Cost of one frame's tween tick with 100 running tweens of the kinds the views use: node moves,
// scales and rotations (some endless yoyo swings), colour fades and three-step sequences.

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "platform/core/context.hpp"
#include "platform/core/node.hpp"
#include "platform/tween/tween_manager.hpp"

namespace {

platform::ContextOptions bench_options() {
    platform::ContextOptions o;
    o.log_to_stderr = false;
    o.log_to_file = false;
    o.seed = 1;
    return o;
}

void start_mix(platform::TweenManager& tm, std::vector<platform::Node*>& nodes, std::vector<platform::Color>& colours) {
    using platform::Ease;
    using platform::LoopType;
    for (size_t i = 0; i < nodes.size(); ++i) {
        platform::Node& n = *nodes[i];
        switch (i % 5) {
            case 0: tm.move_local(n, {100, 50, 0}, {.duration = 1.5, .ease = Ease::OutQuad, .loops = -1, .loop_type = LoopType::Yoyo}); break;
            case 1: tm.scale(n, 1.3f, {.duration = 0.5, .ease = Ease::OutBack, .loops = -1, .loop_type = LoopType::Yoyo}); break;
            case 2: tm.rotate_local(n, {0, 0, 5}, {.duration = 0.1, .ease = Ease::Linear, .loops = -1, .loop_type = LoopType::Yoyo}); break;
            case 3: {
                platform::Color* c = &colours[i];
                tm.fade({[c] { return *c; }, [c](platform::Color v) { *c = v; }}, 0.0f,
                        {.duration = 0.5, .ease = Ease::Linear, .loops = -1, .loop_type = LoopType::Yoyo, .target = n.id()});
                break;
            }
            default: {
                auto seq = tm.sequence({.loops = -1});
                tm.append(seq, tm.move_local(n, {0, 200, 0}, {.duration = 0.3, .ease = Ease::OutQuad}));
                tm.append(seq, tm.move_local(n, {0, 0, 0}, {.duration = 0.4, .ease = Ease::InQuad}));
                tm.join(seq, tm.scale(n, 0.8f, {.duration = 0.4}));
                tm.append_interval(seq, 0.2);
                break;
            }
        }
    }
}

void BM_Tick100Tweens(benchmark::State& state) {
    platform::AppContext ctx(bench_options());
    auto& tm = ctx.service<platform::TweenManager>();
    std::vector<platform::Node*> nodes;
    std::vector<platform::Color> colours(100);
    for (int i = 0; i < 100; ++i) nodes.push_back(&ctx.tree().create_node(fmt::format("N{}", i)));
    start_mix(tm, nodes, colours);
    for (auto _ : state) {
        tm.tick(1.0 / 60, 1.0 / 60);
        benchmark::ClobberMemory();
    }
    state.counters["tweens"] = static_cast<double>(tm.running());
}
BENCHMARK(BM_Tick100Tweens);

// The same through a whole frame of the scene tree (hook dispatch and clock included).
void BM_Frame100Tweens(benchmark::State& state) {
    platform::AppContext ctx(bench_options());
    auto& tm = ctx.service<platform::TweenManager>();
    std::vector<platform::Node*> nodes;
    std::vector<platform::Color> colours(100);
    for (int i = 0; i < 100; ++i) nodes.push_back(&ctx.tree().create_node(fmt::format("N{}", i)));
    start_mix(tm, nodes, colours);
    for (auto _ : state) ctx.tree().frame(1.0 / 60);
}
BENCHMARK(BM_Frame100Tweens);

// Creating and finishing short tweens every frame (coin-fly effects start 50 at once).
void BM_Start50ShortTweensPerFrame(benchmark::State& state) {
    platform::AppContext ctx(bench_options());
    auto& tm = ctx.service<platform::TweenManager>();
    std::vector<platform::Node*> nodes;
    for (int i = 0; i < 50; ++i) nodes.push_back(&ctx.tree().create_node(fmt::format("C{}", i)));
    for (auto _ : state) {
        for (auto* n : nodes) tm.move_local(*n, {1, 1, 0}, {.duration = 1.0 / 120});
        tm.tick(1.0 / 60, 1.0 / 60);
    }
}
BENCHMARK(BM_Start50ShortTweensPerFrame);

}  // namespace

BENCHMARK_MAIN();
