#include "foundation/ui_helpers/tips_view.hpp"

#include "foundation/ui_helpers/localized_text.hpp"
#include "foundation/ui_helpers/ui_clone.hpp"
#include "platform/core/context.hpp"
#include "platform/core/node.hpp"
#include "platform/log/log.hpp"
#include "platform/tween/tween_manager.hpp"
#include "platform/ui/image.hpp"
#include "platform/ui/text.hpp"
#include "platform/ui_tween/ui_tween.hpp"

namespace Velmora::ToolUtil {

void TipsView::awake() {
    platform::Node& self = node();
    _tipsUI = self.child("TipsUI");
    if (platform::Node* t = _tipsUI.get()) {
        _tipsText = t->get_in_children<platform::Text>(true);
        t->set_active(false);  // a template, never shown itself
    }
    _loadUI = self.child("LoadUI");
    if (platform::Node* l = _loadUI.get()) _loading = l->child("loading");
    if (!_tipsUI || !_tipsText)
        platform::log_warn("TipsView: the overlay has no toast template \"TipsUI\" with a text");
    if (!_loadUI || !_loading)
        platform::log_warn("TipsView: the overlay has no \"LoadUI\"/\"loading\" spinner");
}

platform::Node* TipsView::OpenTipsView(std::string_view tips) {
    std::string text = LocalizedText(tips);
    platform::Node* tmpl = _tipsUI.get();
    if (!tmpl || !_tipsText) {
        platform::log_warnf("TipsView: toast \"{}\" not shown: no toast template", text);
        return nullptr;
    }
    platform::Node& toast = CloneUiNode(*tmpl, node());
    toast.set_local_position(_startPos);
    toast.set_active(true);
    auto* background = toast.get<platform::Image>();
    auto* label = toast.get_in_children<platform::Text>();
    if (label) label->set_text(text);

    auto& tweens = platform::tweens_of(toast);
    if (background) {
        platform::fade(*background, kBackgroundAlpha, kFadeInSeconds);
        platform::fade(*background, 0.0f, kFadeOutSeconds, {.delay = kFadeOutDelay});
    }
    if (label) {
        platform::fade(*label, 1.0f, kFadeInSeconds);
        platform::fade(*label, 0.0f, kFadeOutSeconds, {.delay = kFadeOutDelay});
    }
    tweens.move_local(toast, _endPos, {.duration = kMoveSeconds, .ease = platform::Ease::OutQuad});
    // The end of the fade-out: stop whatever still runs on the toast and remove it. A wait targeted
    // at the toast dies with it if the overlay goes first.
    platform::Ref<platform::Node> ref(&toast);
    tweens.wait(
        {.duration = kFadeOutDelay + kFadeOutSeconds, .target = toast.id(), .on_complete = [ref, &tweens] {
             platform::Node* n = ref.get();
             if (!n) return;
             tweens.kill_target(n->id());
             for (auto* t : n->get_all_in_children<platform::Text>(true)) tweens.kill_target(t->node().id());
             n->destroy();
         }});
    return &toast;
}

void TipsView::OpenLoadUI() {
    platform::Node* load = _loadUI.get();
    if (!load) {
        platform::log_warn("TipsView: OpenLoadUI without a \"LoadUI\"");
        return;
    }
    load->set_active(true);
    _loadingAnim = true;
}

void TipsView::CloseLoadUI() {
    _loadingAnim = false;
    if (platform::Node* load = _loadUI.get()) load->set_active(false);
}

void TipsView::update() {
    if (!_loadingAnim) return;
    platform::Node* spinner = _loading.get();
    if (!spinner) return;
    _loadingZ += kSpinnerDegreesPerSecond * static_cast<float>(context().clock().delta_time());
    spinner->set_local_euler({0, 0, _loadingZ});
}

}  // namespace Velmora::ToolUtil
