// The red-packet rain's frame: the rain view over a table, in the middle of its ten seconds with its
// whole pool of packets falling (about 60 on screen), one frame of the model and the view, painted by
// the software renderer into the 720 × 1334 reference canvas. Also the paint alone.
//
// The baseline, in the same program: a bare SDL software renderer on a surface of the canvas's size
// (as the table's look bench does) that clears, copies the cloth and the rail at their own size and
// one packet sprite at the packets' size for every packet on screen. The frame's budget is 6 ms.
// The rain's backdrop only catches taps (it is fully transparent, so the painter skips it): a dimmed
// backdrop blended over the whole rain area cost about as much again as all the packets.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include <SDL.h>

#include "platform/core/context.hpp"
#include "platform/core/node.hpp"
#include "platform/render/display.hpp"
#include "platform/render/display_size.hpp"
#include "platform/render/pictures.hpp"
#include "platform/ui/canvas.hpp"
#include "platform/ui/ui_system.hpp"
#include "rewards/cashout_rain.hpp"
#include "support/bench_support.hpp"
#include "support/table_context.hpp"

namespace {

constexpr double kFrame = 1.0 / 60.0;
using Velmora::CashOutGame::CashoutRain;
using Velmora::CashOutGame::RainPhase;

struct RainScene {
    std::unique_ptr<platform::AppContext> ctx;
    platform::Node* view = nullptr;
    CashoutRain* rain = nullptr;

    RainScene() {
        ctx = bench_support::table_context();
        Velmora::CashOutGame::install_rain(*ctx);
        ctx->templates().instantiate(std::string_view("Table1"), nullptr);
        // The rain's overlay as the currency manager holds it: a canvas of the reference size.
        platform::Node& canvas = ctx->tree().create_node("CommonCanvas");
        canvas.add<platform::Canvas>();
        platform::Node& manager = canvas.create_child("DSDKManager");
        manager.set_size({static_cast<float>(platform::kCanvasWidth), static_cast<float>(platform::kCanvasHeight)});
        view = ctx->templates().instantiate(std::string_view("RedpackRainView"), &manager);
        rain = view ? view->get<CashoutRain>() : nullptr;
        Restart();
        paint();  // pictures and texts are made once
    }
    // A fresh showing, run to six seconds after "GO!": the pool is full and falling.
    void Restart() {
        view->set_active(false);
        view->set_active(true);
        while (rain->Model().Phase() != RainPhase::Running || rain->Model().Time() < 6.0) ctx->tree().frame(kFrame);
    }
    void frame() {
        ctx->tree().frame(kFrame);
        if (rain->Model().Time() > 9.5) Restart();
    }
    void paint() { bench_support::paint_offscreen(*ctx); }
};

void BM_RainFrameFullPool(benchmark::State& state) {
    RainScene s;
    if (!s.rain) {
        state.SkipWithError("the rain view was not built");
        return;
    }
    size_t shown = 0, frames = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (s.rain->Model().Time() > 9.5) s.Restart();
        state.ResumeTiming();
        s.ctx->tree().frame(kFrame);
        s.paint();
        shown += s.rain->Model().OnScreen().size();
        ++frames;
    }
    state.counters["packets_on_screen"] = frames ? static_cast<double>(shown) / static_cast<double>(frames) : 0;
    state.counters["pool"] = static_cast<double>(s.rain->Model().Slots().size());
    state.counters["draw_calls"] = s.ctx->service<platform::Display>().offscreen_painter().draw_calls();
}
BENCHMARK(BM_RainFrameFullPool)->Unit(benchmark::kMillisecond);

void BM_RainPaintOnly(benchmark::State& state) {
    RainScene s;
    if (!s.rain) {
        state.SkipWithError("the rain view was not built");
        return;
    }
    for (auto _ : state) s.paint();
    state.counters["packets_on_screen"] = static_cast<double>(s.rain->Model().OnScreen().size());
}
BENCHMARK(BM_RainPaintOnly)->Unit(benchmark::kMillisecond);

// The bare baseline (see the file comment): as many packet sprites as the rain frame shows.
constexpr int kBarePackets = 60;
void BM_BareSdlRain(benchmark::State& state) {
    std::vector<SDL_Surface*> pics;
    {
        RainScene s;
        pics = bench_support::copy_pictures(s.ctx->service<platform::Pictures>(),
                                            {"Imgs/En/Table/ClothFit", "Imgs/En/Table/RailFit", "Imgs/En/Rain/CentreLogo"});
        if (pics.empty()) {
            state.SkipWithError("a picture is missing");
            return;
        }
        pics[2] = bench_support::resized(pics[2], 96, 112);  // the packet made once at the packets' size
    }
    bench_support::BareSdl bare(pics);
    SDL_SetRenderDrawBlendMode(bare.renderer(), SDL_BLENDMODE_BLEND);
    int frame = 0;
    for (auto _ : state) {
        bare.clear();
        for (size_t i = 0; i < 2; ++i) bare.copy_centred(i);
        ++frame;
        for (int i = 0; i < kBarePackets; ++i)
            bare.copy(2, {20 + (i * 97) % 600, 160 + ((i * 131 + frame * 3) % 1000), 96, 112});
        benchmark::DoNotOptimize(bare.pixels());
    }
    state.counters["draw_calls"] = kBarePackets + 2;
}
BENCHMARK(BM_BareSdlRain)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
