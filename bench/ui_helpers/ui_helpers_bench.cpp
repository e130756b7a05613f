// A frame of a screen of 500 interface nodes with 100 running interface tweens (fades, fills,
// colour and scale pulses, a pop-up window and toasts), headless (the frame loop only, nothing
// painted) and rendered into the 720 x 1334 offscreen target with the software renderer.
//
// Targets: headless ≤ 0.5 ms per frame, rendered ≤ 8 ms per frame.

#include <SDL.h>
#include <benchmark/benchmark.h>

#include "foundation/ui_helpers/tips_view.hpp"
#include "foundation/ui_helpers/ui_helpers.hpp"
#include "platform/core/context.hpp"
#include "platform/core/node.hpp"
#include "platform/core/templates.hpp"
#include "platform/render/display.hpp"
#include "platform/tween/tween_manager.hpp"
#include "platform/ui/button.hpp"
#include "platform/ui/canvas.hpp"
#include "platform/ui/image.hpp"
#include "platform/ui/text.hpp"
#include "platform/ui/ui_system.hpp"
#include "platform/ui_tween/ui_tween.hpp"

using namespace platform;

namespace {

struct Screen {
    std::unique_ptr<AppContext> ctx;
    size_t nodes = 0;
    size_t tweens = 0;
};

size_t count_nodes(const Node& n) {
    size_t c = 1;
    for (size_t i = 0; i < n.child_count(); ++i) c += count_nodes(*n.child(i));
    return c;
}

// 49 rows of 10 nodes (panel, icon, title, amount, button with label, bar with fill, badge, the
// icon's shine) plus the canvas, the list and a header, then the toast overlay with its spinner
// turning: about 500 nodes. Every other row pulses its shine (fade), fills its bar, tints its badge
// and breathes its button; the header fades, moves, resizes and tints its title: 100 endless yoyo
// tweens in all. Rows are plain opaque panels: the software renderer's cost is in blended and
// scaled pixels, and a list of full-width translucent art rows alone takes about 4 ms.
Screen make_screen() {
    ContextOptions o;
    o.assets_dir = VELMORA_ASSETS_DIR;
    o.seed = 1;
    o.log_to_stderr = false;
    Screen s;
    s.ctx = std::make_unique<AppContext>(o);
    AppContext& ctx = *s.ctx;
    install_ui(ctx);
    Velmora::ToolUtil::InstallUiHelpers(ctx);
    Node& canvas = ctx.tree().create_node("RewardCanvas");
    canvas.add<Canvas>();
    Node& list = canvas.create_child("List");
    auto child = [](Node& parent, const char* name, Vec2 pos, Vec2 size) -> Node& {
        Node& n = parent.create_child(name);
        n.set_local_position({pos.x, pos.y, 0});
        n.set_size(size);
        return n;
    };
    const TweenDef pulse{.duration = 0.8, .ease = Ease::InOutSine, .loops = -1, .loop_type = LoopType::Yoyo};
    int tweens = 0;
    for (int i = 0; i < 49; ++i) {
        Node& row = child(list, ("Row" + std::to_string(i)).c_str(), {0, 640.0f - 26.0f * i}, {680, 24});
        row.add<Image>().set_color({0.16f, 0.18f, 0.23f, 1});
        child(row, "Icon", {-320, 0}, {24, 24}).add<Image>().set_picture("Imgs/En/Icons/Coin");
        auto& title = child(row, "Title", {-180, 0}, {240, 24}).add<Text>();
        title.set_text("Daily reward " + std::to_string(i));
        title.set_font_size(18);
        auto& amount = child(row, "Amount", {0, 0}, {100, 24}).add<Text>();
        amount.set_text("<color=#E08E00>$</color> " + std::to_string(i * 5) + ".00");
        amount.set_font_size(16);
        Node& btn = child(row, "Btn", {250, 0}, {120, 22});
        btn.add<Image>().set_picture("Imgs/En/UI/ButtonGreen");
        btn.add<Button>();
        child(btn, "Label", {0, 0}, {110, 22}).add<Text>().set_text("Claim");
        Node& bar = child(row, "Bar", {110, 0}, {100, 10});
        bar.add<Image>().set_picture("Imgs/En/UI/ProgressBg");
        auto& fill = child(bar, "Fill", {0, 0}, {100, 10}).add<Image>();
        fill.set_picture("Imgs/En/UI/ProgressFill");
        fill.set_type(ImageType::Filled);
        auto& badge = child(row, "Badge", {-250, 8}, {20, 12}).add<Image>();
        badge.set_color({1, 0.2f, 0.2f, 1});
        auto& glow = child(row, "Shine", {-320, 0}, {32, 32}).add<Image>();
        glow.set_color({1, 1, 0.6f, 0.5f});
        glow.set_raycast_target(false);
        if (i % 2 == 0 && tweens < 96) {
            fade(glow, 0.0f, 0.8f, pulse);
            fill_amount(fill, 1.0f, 1.2f, pulse);
            color(badge, {1, 0.8f, 0.2f, 1}, 0.6f, pulse);
            tweens_of(btn).scale(btn, 1.1f, pulse);
            tweens += 4;
        }
    }
    // The header's four pulses make 100.
    Node& header = child(canvas, "Header", {0, 650}, {720, 34});
    auto& header_img = header.add<Image>();
    header_img.set_picture("Imgs/En/UI/ButtonOrange");
    auto& header_text = child(header, "Title", {0, 0}, {400, 30}).add<Text>();
    header_text.set_text("Rewards");
    fade(header_img, 0.5f, 1.0f, pulse);
    tweens_of(header).move_local(header, {0, 640, 0}, pulse);
    size(header, {700, 30}, 1.0f, pulse);
    color(header_text, {1, 0.9f, 0.3f, 1}, 1.0f, pulse);
    tweens += 4;
    // The loading spinner of the shipped overlay turns on top.
    Node* overlay = ctx.templates().instantiate(std::string_view("TipsCanvas"));
    Velmora::ToolUtil::TipsView::Instance().OpenLoadUI();
    s.tweens = static_cast<size_t>(tweens);
    s.nodes = count_nodes(canvas) + (overlay ? count_nodes(*overlay) : 0);
    ctx.tree().frame(1.0 / 60.0);
    return s;
}

void BM_UiHelpersFrameHeadless(benchmark::State& state) {
    Screen s = make_screen();
    for (auto _ : state) s.ctx->tree().frame(1.0 / 60.0);
    state.counters["nodes"] = static_cast<double>(s.nodes);
    state.counters["tweens"] = static_cast<double>(s.ctx->service<TweenManager>().running());
}
BENCHMARK(BM_UiHelpersFrameHeadless)->Unit(benchmark::kMicrosecond);

void BM_UiHelpersFrameRendered(benchmark::State& state) {
    Screen s = make_screen();
    auto& display = s.ctx->service<Display>();
    Painter& painter = display.offscreen_painter();
    for (auto _ : state) {
        s.ctx->tree().frame(1.0 / 60.0);
        painter.begin({0, 0, 0, 1});
        display.paint_layers(painter);
        painter.end();
        SDL_RenderFlush(painter.renderer());
    }
    state.counters["nodes"] = static_cast<double>(s.nodes);
    state.counters["tweens"] = static_cast<double>(s.ctx->service<TweenManager>().running());
    state.counters["draw_calls"] = painter.draw_calls();
}
BENCHMARK(BM_UiHelpersFrameRendered)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
