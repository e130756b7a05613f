#include "foundation/ui_helpers/ca_tool.hpp"

#include <cmath>
#include <memory>

#include "platform/core/context.hpp"
#include "platform/core/node.hpp"
#include "platform/log/log.hpp"
#include "platform/render/display_size.hpp"
#include "platform/tween/tween_manager.hpp"
#include "platform/ui/image.hpp"
#include "platform/ui_tween/ui_tween.hpp"
#include "sound/music_util.hpp"
#include "sound/sound_clips.hpp"

namespace Velmora::ToolUtil {

namespace {

// ±ceil(r × extent), the sign drawn after the value: negative when ceil(2 r') = 1.
float signed_offset(platform::Random& random, float extent) {
    float v = static_cast<float>(std::ceil(random.uniform01() * extent));
    if (std::ceil(2.0 * random.uniform01()) == 1.0) v = -v;
    return v;
}

}  // namespace

platform::Node* CATool::CreatorGoldEffect(platform::Node& parent, const std::string& tex,
                                          std::function<void()> call, platform::Node* target) {
    auto& ctx = parent.tree().context();
    MusicUtil::Instance().PlayEffectMusic(Clips::kGoldShow);

    platform::Node& layer = parent.create_child("GoldEffectMask");
    layer.set_size({kBlockerSize, kBlockerSize});
    auto& blocker = layer.add<platform::Image>();
    blocker.set_color({0, 0, 0, 0});
    blocker.set_raycast_target(true);

    platform::Vec3 goal = target ? target->world_position() : layer.world_position();
    if (!target)
        platform::log_warn("CATool: CreatorGoldEffect without a target; the coins return to the centre");

    auto& tweens = platform::tweens_of(layer);
    auto& random = ctx.random();
    const float w = static_cast<float>(platform::kCanvasWidth),
                h = static_cast<float>(platform::kCanvasHeight);
    const double e = EffectTime;
    // Shared by the coins' callbacks; the layer handle tells whether the effect was torn down.
    struct State {
        int arrived = 0;
        std::function<void()> call;
        platform::Ref<platform::Node> layer;
    };
    auto state = std::make_shared<State>(State{.call = std::move(call), .layer = &layer});

    for (int i = 0; i < kCoinCount; ++i) {
        platform::Node& coin = layer.create_child("Coin" + std::to_string(i));
        coin.set_size({kCoinSize, kCoinSize});
        auto& img = coin.add<platform::Image>();
        img.set_picture(tex);
        img.set_raycast_target(false);
        float x = signed_offset(random, w * 0.5f);
        float y = signed_offset(random, h * 0.5f);

        platform::TweenId seq = tweens.sequence({.target = coin.id()});
        tweens.append(seq,
                      tweens.move_local(coin, {x, y, 0},
                                        {.duration = (0.2 + 0.01 * i) * e, .ease = platform::Ease::OutBack}));
        tweens.append(seq, tweens.scale(coin, 1.0f, {.duration = 0.2 * e}));
        tweens.append(
            seq, tweens.move(coin, goal, {.duration = (0.2 + 0.02 * i) * e, .ease = platform::Ease::InBack}));
        platform::Ref<platform::Node> coin_ref(&coin);
        tweens.append_callback(seq, [state, coin_ref] {
            if (platform::Node* c = coin_ref.get()) c->destroy();
            if (++state->arrived != kCoinCount) return;
            platform::Node* l = state->layer.get();
            if (!l || l->destroying()) return;  // torn down with its parent: the effect never finished
            if (auto fn = std::move(state->call)) fn();
            if ((l = state->layer.get())) l->destroy();
        });
    }
    return &layer;
}

int CATool::CreateRibbonEffect(platform::Node& parent, const std::vector<std::string>& tex,
                               std::function<void()> /*call*/, platform::Node* /*target*/) {
    if (tex.empty()) {
        platform::log_warn("CATool: CreateRibbonEffect without pictures");
        return 0;
    }
    auto& ctx = parent.tree().context();
    auto& tweens = ctx.service<platform::TweenManager>();
    auto& random = ctx.random();
    const float w = static_cast<float>(platform::kCanvasWidth),
                h = static_cast<float>(platform::kCanvasHeight);
    for (int i = 0; i < kRibbonCount; ++i) {
        platform::Node& ribbon = parent.create_child("Ribbon" + std::to_string(i));
        auto& img = ribbon.add<platform::Image>();
        img.set_picture(tex[static_cast<size_t>(random.range(0, static_cast<int64_t>(tex.size()) - 1))]);
        img.set_native_size();
        img.set_raycast_target(false);
        float s = random.range_float(0.3f, 0.8f);
        ribbon.set_local_scale({s, s, s});
        float x = signed_offset(random, w / 1.7f);
        float y = signed_offset(random, h / 3.0f);
        platform::Ref<platform::Node> ref(&ribbon);
        tweens.move_local(ribbon, {x, y, 0},
                          {.duration = 1.5, .ease = platform::Ease::OutQuint, .on_complete = [ref] {
                               if (platform::Node* n = ref.get()) n->destroy();
                           }});
        tweens.scale(ribbon, 0.0f, {.duration = random.range_float(0.3f, 0.7f), .delay = 0.7});
    }
    return kRibbonCount;
}

}  // namespace Velmora::ToolUtil
