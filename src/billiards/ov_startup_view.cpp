#include "billiards/ov_startup_view.hpp"

#include "platform/core/node.hpp"
#include "platform/log/log.hpp"
#include "platform/ui/button.hpp"
#include "platform/ui/canvas.hpp"
#include "platform/ui_tween/ui_tween.hpp"

namespace billiards {

void OV_StartupView::awake() {
    platform::Node* n = node().find_descendant("StartBtn");
    if (auto* b = n ? n->get<platform::Button>() : nullptr)
        _start = b->on_click().connect([this] { OnClickStart(); });
    else
        platform::log_warnf("billiards: the start overlay '{}' has no \"StartBtn\" button", node().path());
}

void OV_StartupView::on_enable() {
    _closing = false;
    if (auto* group = node().get<platform::CanvasGroup>()) {
        platform::tweens_of(node()).kill_target(node().id());
        group->set_alpha(1.0f);
        group->set_blocks_raycasts(true);
    }
    // The start button breathes to invite a tap.
    if (platform::Node* btn = node().find_descendant("StartBtn")) {
        auto& tw = platform::tweens_of(*btn);
        tw.kill_target(btn->id());
        btn->set_local_scale({1, 1, 1});
        tw.scale(*btn, 1.08f, {.duration = 0.6, .ease = platform::Ease::InOutSine, .loops = -1,
                               .loop_type = platform::LoopType::Yoyo});
    }
}

void OV_StartupView::OnClickStart() {
    if (_closing) return;
    _closing = true;
    auto* group = node().get<platform::CanvasGroup>();
    if (!group) {
        node().set_active(false);
        return;
    }
    // Taps go through to the table while it fades.
    group->set_blocks_raycasts(false);
    platform::Ref<platform::Node> self(&node());
    platform::fade(*group, 0.0f, kFadeSeconds, {.on_complete = [self] {
                       if (platform::Node* n = self.get()) n->set_active(false);
                   }});
}

}  // namespace billiards
