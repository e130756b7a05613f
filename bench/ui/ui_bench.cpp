// A frame of a screen of 500 interface nodes: headless (the frame loop only, nothing painted) and
// rendered into the 720 x 1334 offscreen target with the software renderer.
//
// Targets: headless ≤ 0.5 ms per frame, rendered ≤ 8 ms per frame.

#include <SDL.h>
#include <benchmark/benchmark.h>

#include "platform/core/context.hpp"
#include "platform/core/node.hpp"
#include "platform/render/display.hpp"
#include "platform/ui/button.hpp"
#include "platform/ui/canvas.hpp"
#include "platform/ui/image.hpp"
#include "platform/ui/layout_group.hpp"
#include "platform/ui/slider.hpp"
#include "platform/ui/text.hpp"
#include "platform/ui/ui_system.hpp"

using namespace platform;

namespace {

struct Screen {
    std::unique_ptr<AppContext> ctx;
    size_t nodes = 0;
};

size_t count_nodes(const Node& n) {
    size_t c = 1;
    for (size_t i = 0; i < n.child_count(); ++i) c += count_nodes(*n.child(i));
    return c;
}

// 45 list rows of 11 nodes (panel, icon, title, amount, a button with its label, a progress bar with
// track and fill, a badge with its text, a divider) plus a header: about 500 nodes.
Screen make_screen() {
    ContextOptions o;
    o.assets_dir = VELMORA_UI_TEST_DATA;
    o.seed = 1;
    o.log_to_stderr = false;
    Screen s;
    s.ctx = std::make_unique<AppContext>(o);
    install_ui(*s.ctx);
    Node& canvas = s.ctx->tree().create_node("CashOutCanvas");
    canvas.add<Canvas>();
    Node& list = canvas.create_child("List");
    list.set_size({700, 1300});
    auto& lg = list.add<LayoutGroup>();
    lg.set_spacing({0, 2});
    lg.set_child_alignment(TextAnchor::UpperCenter);
    for (int i = 0; i < 45; ++i) {
        Node& row = list.create_child("Row" + std::to_string(i));
        row.set_size({680, 26});
        row.add<Image>().set_color({0.95f, 0.93f, 0.88f, 1});
        auto child = [&](Node& parent, const char* name, Vec2 pos, Vec2 size) -> Node& {
            Node& n = parent.create_child(name);
            n.set_local_position({pos.x, pos.y, 0});
            n.set_size(size);
            return n;
        };
        child(row, "Icon", {-320, 0}, {28, 28}).add<Image>().set_picture("Imgs/En/Coin");
        auto& title = child(row, "Title", {-180, 0}, {240, 30}).add<Text>();
        title.set_text("Amazon card " + std::to_string(i));
        title.set_font_size(18);
        auto& amount = child(row, "Amount", {0, 0}, {100, 30}).add<Text>();
        amount.set_text("<size=20>$</size> " + std::to_string(i * 5) + ".00");
        amount.set_font_size(16);
        Node& btn = child(row, "Btn", {250, 0}, {120, 26});
        btn.add<Image>().set_color({0.2f, 0.7f, 0.3f, 1});
        btn.add<Button>();
        child(btn, "Label", {0, 0}, {110, 26}).add<Text>().set_text("Redeem");
        Node& bar = child(row, "Bar", {110, 0}, {100, 10});
        bar.add<Image>().set_color({0.3f, 0.3f, 0.3f, 1});
        auto& fill = child(bar, "Fill", {0, 0}, {100, 10}).add<Image>();
        fill.set_type(ImageType::Filled);
        fill.set_fill_amount(static_cast<float>(i % 10) / 10.0f);
        Node& badge = child(row, "Badge", {-250, 10}, {30, 14});
        badge.add<Image>().set_color({1, 0.2f, 0.2f, 1});
        child(badge, "Num", {0, 0}, {30, 14}).add<Text>().set_text("x2");
        child(row, "Divider", {0, -15}, {680, 1}).add<Image>().set_color({0.8f, 0.8f, 0.8f, 1});
    }
    s.nodes = count_nodes(canvas);
    s.ctx->tree().frame(1.0 / 60.0);
    return s;
}

void BM_UiFrameHeadless(benchmark::State& state) {
    Screen s = make_screen();
    for (auto _ : state) s.ctx->tree().frame(1.0 / 60.0);
    state.counters["nodes"] = static_cast<double>(s.nodes);
}
BENCHMARK(BM_UiFrameHeadless)->Unit(benchmark::kMicrosecond);

void BM_UiFrameRendered(benchmark::State& state) {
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
    state.counters["draw_calls"] = painter.draw_calls();
}
BENCHMARK(BM_UiFrameRendered)->Unit(benchmark::kMillisecond);

void BM_UiCapture(benchmark::State& state) {
    Screen s = make_screen();
    auto& display = s.ctx->service<Display>();
    for (auto _ : state) benchmark::DoNotOptimize(display.capture());
}
BENCHMARK(BM_UiCapture)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
