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

#include "billiards/billiards.hpp"
#include "cashout/cash_out_manager.hpp"
#include "foundation/localization/language_automation.hpp"
#include "foundation/ui_helpers/ui_helpers.hpp"
#include "platform/core/context.hpp"
#include "platform/core/node.hpp"
#include "platform/physics3d_nodes/physics.hpp"
#include "platform/render/display.hpp"
#include "platform/render/display_size.hpp"
#include "platform/render/pictures.hpp"
#include "platform/ui/canvas.hpp"
#include "platform/ui/ui_system.hpp"
#include "rewards/cashout_rain.hpp"

namespace {

constexpr double kFrame = 1.0 / 60.0;
using Velmora::CashOutGame::CashoutRain;
using Velmora::CashOutGame::RainPhase;

struct RainScene {
    std::unique_ptr<platform::AppContext> ctx;
    platform::Node* view = nullptr;
    CashoutRain* rain = nullptr;

    RainScene() {
        platform::ContextOptions o;
        o.seed = 7;
        o.log_to_stderr = false;
        o.log_to_file = false;
        ctx = std::make_unique<platform::AppContext>(o);
        platform::install_physics3d(*ctx);
        platform::install_ui(*ctx);
        Velmora::ToolUtil::InstallUiHelpers(*ctx);
        Velmora::ToolUtil::InstallLocalization(*ctx);
        Velmora::CashOut::install(*ctx);
        billiards::install(*ctx);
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
    void paint() {
        auto& display = ctx->service<platform::Display>();
        platform::Painter& p = display.offscreen_painter();
        p.begin({0.08f, 0.09f, 0.11f, 1});
        display.paint_layers(p);
        p.end();
    }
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
        auto& lib = s.ctx->service<platform::Pictures>();
        for (const char* key : {"Imgs/En/Table/ClothFit", "Imgs/En/Table/RailFit", "Imgs/En/Rain/CentreLogo"}) {
            const platform::Picture* p = lib.find(key);
            if (!p || !p->surface) {
                state.SkipWithError("a picture is missing");
                return;
            }
            pics.push_back(SDL_DuplicateSurface(p->surface));
        }
        // The packet made once at the packets' size, as a sprite game ships its art.
        SDL_Surface* packet = SDL_CreateRGBSurfaceWithFormat(0, 96, 112, 32, SDL_PIXELFORMAT_ARGB8888);
        SDL_SetSurfaceBlendMode(pics[2], SDL_BLENDMODE_NONE);
        SDL_BlitScaled(pics[2], nullptr, packet, nullptr);
        SDL_FreeSurface(pics[2]);
        pics[2] = packet;
    }
    SDL_Surface* target = SDL_CreateRGBSurfaceWithFormat(0, platform::kCanvasWidth, platform::kCanvasHeight, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Renderer* r = SDL_CreateSoftwareRenderer(target);
    SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_BLEND);
    std::vector<SDL_Texture*> tex;
    for (SDL_Surface* s : pics) {
        tex.push_back(SDL_CreateTextureFromSurface(r, s));
        SDL_SetTextureBlendMode(tex.back(), SDL_BLENDMODE_BLEND);
        SDL_FreeSurface(s);
    }
    int frame = 0;
    for (auto _ : state) {
        SDL_SetRenderDrawColor(r, 20, 23, 28, 255);
        SDL_RenderClear(r);
        for (int i = 0; i < 2; ++i) {
            int w = 0, h = 0;
            SDL_QueryTexture(tex[static_cast<size_t>(i)], nullptr, nullptr, &w, &h);
            SDL_Rect dst{(platform::kCanvasWidth - w) / 2, (platform::kCanvasHeight - h) / 2, w, h};
            SDL_RenderCopy(r, tex[static_cast<size_t>(i)], nullptr, &dst);
        }
        ++frame;
        for (int i = 0; i < kBarePackets; ++i) {
            SDL_Rect dst{20 + (i * 97) % 600, 160 + ((i * 131 + frame * 3) % 1000), 96, 112};
            SDL_RenderCopy(r, tex[2], nullptr, &dst);
        }
        benchmark::DoNotOptimize(target->pixels);
    }
    state.counters["draw_calls"] = kBarePackets + 2;
    for (SDL_Texture* x : tex) SDL_DestroyTexture(x);
    SDL_DestroyRenderer(r);
    SDL_FreeSurface(target);
}
BENCHMARK(BM_BareSdlRain)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
