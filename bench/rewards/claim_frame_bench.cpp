// A rendered frame of the reward layer: the cash claim view open for ("PayPal", "BoxPP1", a claim
// after a rewarded video that the bundled economy always offers) over the
// cash-out hub and the currency overlay, with 30 coins flying on the effect layer, updated and drawn
// by the software renderer into the 720 × 1334 reference canvas. The claim comes from the real redeem
// client against the reference server on loopback, as in the game. Also the paint alone, and the
// frame without the coins (what the 30 flights add).
//
// The baseline, in the same program: a bare SDL software renderer on a surface of the canvas's size
// that clears, copies the claim view's frame picture at its size, and then draws one 100 × 100 coin
// sprite per coin plus one small sprite per further draw call of the project's frame. The budget of
// the frame is 6 ms.

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <SDL.h>

#include "cashout/cash_out_instance.hpp"
#include "cashout/cash_out_manager.hpp"
#include "foundation/localization/language_automation.hpp"
#include "foundation/ui_helpers/ui_helpers.hpp"
#include "platform/core/context.hpp"
#include "platform/core/node.hpp"
#include "platform/http/network.hpp"
#include "platform/render/display.hpp"
#include "platform/render/display_size.hpp"
#include "platform/render/pictures.hpp"
#include "platform/tween/tween_manager.hpp"
#include "platform/ui/image.hpp"
#include "platform/ui/ui_system.hpp"
#include "redeem/rdm_api.hpp"
#include "redeem/redeem.hpp"
#include "rewards/currency.hpp"
#include "rewards/effect_mgr.hpp"
#include "rewards/rewards.hpp"
#include "server/redeem_server.hpp"
#include "support/bench_support.hpp"

namespace {

constexpr double kFrame = 1.0 / 60.0;
constexpr int kCoins = 30;
constexpr const char* kCoinPicture = "Imgs/En/P1/EffectCoin";

struct ClaimScene {
    std::unique_ptr<server::RedeemServer> server;
    std::unique_ptr<platform::AppContext> ctx;
    bool ready = false;

    explicit ClaimScene(bool coins) {
        server::ServerDef def;
        def.economy_path = std::string(VELMORA_ASSET_DIR) + "/Configs/redeem_economy.json";
        server = server::RedeemServer::start(std::move(def));
        ctx = std::make_unique<platform::AppContext>(bench_support::quiet_options());
        ctx->set_setting("redeem.url", server->base_url());
        ctx->set_setting("redeem.key", std::string(server::kBundledSharedKey));
        ctx->service<platform::Network>();
        platform::install_ui(*ctx);
        Velmora::ToolUtil::InstallUiHelpers(*ctx);
        Velmora::ToolUtil::InstallLocalization(*ctx);
        redeem::install(*ctx);
        redeem::start(*ctx);
        Velmora::CashOutGame::install(*ctx);
        Velmora::CashOut::install(*ctx);
        Velmora::CashOutGame::install_currency(*ctx);
        Velmora::CashOut::create_cash_out_manager(*ctx);
        Velmora::CashOutGame::create_currency_overlay(*ctx);
        // The client opens, the manager's open check shows the hub, then the claim is asked for.
        for (int i = 0; i < 600 && !Velmora::CashOut::CashOutManager::CashOutBool(); ++i) settle();
        Velmora::CashOut::CashOutInstance::Instance().OpenRecvieView("PayPal", "BoxPP1", nullptr, nullptr, true, false);
        for (int i = 0; i < 120; ++i) settle();  // the claim view's opening animation ends
        ready = Velmora::CashOut::CashOutInstance::Instance().IsRecvieView();
        if (coins) fly_coins();
        ctx->tree().frame(kFrame);
        paint();  // pictures, textures and texts are made once
    }
    void settle() {
        ctx->service<platform::Network>().client().wait_all(20.0);
        ctx->tree().frame(kFrame);
    }
    // 30 coins on the effect layer, each flying back and forth between two points for good.
    void fly_coins() {
        auto* fx = Velmora::CashOutGame::EffectMgr::instance();
        if (!fx) return;
        auto& tweens = ctx->service<platform::TweenManager>();
        for (int i = 0; i < kCoins; ++i) {
            platform::Node& coin = fx->node().create_child("Coin" + std::to_string(i));
            coin.set_size({100, 100});
            auto& img = coin.add<platform::Image>();
            img.set_picture(kCoinPicture);
            img.set_raycast_target(false);
            const float a = 0.9f + 2.1f * static_cast<float>(i);
            coin.set_local_position({300 * std::cos(a), 560 * std::sin(a), 0});
            platform::TweenDef d;
            d.duration = 0.6 + 0.02 * i;
            d.loops = -1;
            d.loop_type = platform::LoopType::Yoyo;
            tweens.move_local(coin, {-280.0f, 600.0f, 0}, d);
        }
    }
    void paint() { bench_support::paint_offscreen(*ctx); }
    int draw_calls() { return ctx->service<platform::Display>().offscreen_painter().draw_calls(); }
};

void frame_bench(benchmark::State& state, bool coins) {
    ClaimScene s(coins);
    if (!s.ready) {
        state.SkipWithError("the claim view did not open");
        return;
    }
    for (auto _ : state) {
        s.ctx->tree().frame(kFrame);
        s.paint();
    }
    state.counters["draw_calls"] = s.draw_calls();
}

// The frame of the budget: the claim view open and 30 coins flying.
void BM_ClaimFrame30Coins(benchmark::State& state) { frame_bench(state, true); }
BENCHMARK(BM_ClaimFrame30Coins)->Unit(benchmark::kMillisecond);

void BM_ClaimFrameNoCoins(benchmark::State& state) { frame_bench(state, false); }
BENCHMARK(BM_ClaimFrameNoCoins)->Unit(benchmark::kMillisecond);

void BM_ClaimPaintOnly30Coins(benchmark::State& state) {
    ClaimScene s(true);
    for (auto _ : state) s.paint();
}
BENCHMARK(BM_ClaimPaintOnly30Coins)->Unit(benchmark::kMillisecond);

// The bare baseline: SDL's software renderer, no engine. It clears, copies the claim view's frame
// picture at its own size, draws the 30 coins at 100 × 100 and one 60 × 60 sprite for every other
// draw call the project's frame makes.
void BM_BareSdlClaimFrame(benchmark::State& state) {
    int others = 0;
    std::vector<SDL_Surface*> pics;
    {
        ClaimScene s(true);
        others = std::max(0, s.draw_calls() - kCoins - 1);
        pics = bench_support::copy_pictures(s.ctx->service<platform::Pictures>(), {"Imgs/En/UI/PopupFrame", kCoinPicture});
        if (pics.empty()) {
            state.SkipWithError("a picture is missing");
            return;
        }
    }
    bench_support::BareSdl bare(pics);
    int frame = 0;
    for (auto _ : state) {
        bare.clear();
        bare.copy_centred(0);
        ++frame;
        for (int i = 0; i < kCoins; ++i) {
            const int x = (i * 97 + frame * 3) % (platform::kCanvasWidth - 100);
            const int y = (i * 211 + frame * 5) % (platform::kCanvasHeight - 100);
            bare.copy(1, {x, y, 100, 100});
        }
        for (int i = 0; i < others; ++i) bare.copy(1, {60 + (i % 9) * 66, 160 + (i / 9) * 80, 60, 60});
        benchmark::DoNotOptimize(bare.pixels());
    }
    state.counters["draw_calls"] = 1 + kCoins + others;
}
BENCHMARK(BM_BareSdlClaimFrame)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
