#include "foundation/ui_helpers/check_click_ui_obj.hpp"

#include <algorithm>

#include "platform/core/context.hpp"
#include "platform/core/node.hpp"
#include "platform/input/pointer_input.hpp"
#include "platform/log/log.hpp"
#include "platform/ui/canvas.hpp"
#include "platform/ui/ui_system.hpp"

namespace Velmora::ToolUtil {

namespace {
struct RaycasterList {
    explicit RaycasterList(platform::AppContext&) {}
    std::vector<platform::Ref<platform::Canvas>> items;
};
}  // namespace

std::vector<platform::Ref<platform::Canvas>>& UIObjectMask::GraphicRaycasters() {
    return platform::AppContext::current().service<RaycasterList>().items;
}

void UIObjectMask::awake() {
    auto* canvas = get<platform::Canvas>();
    if (!canvas) {
        platform::log_warnf("UIObjectMask: '{}' has no Canvas to register", node().path());
        return;
    }
    canvas_ = canvas;
    auto& list = GraphicRaycasters();
    if (std::find(list.begin(), list.end(), canvas_) == list.end()) list.push_back(canvas_);
    registered_ = true;
}

void UIObjectMask::on_destroy() {
    if (!registered_) return;
    auto* list = context().find_service<RaycasterList>();
    if (!list) return;
    std::erase_if(list->items,
                  [this](const platform::Ref<platform::Canvas>& c) { return c == canvas_ || !c.valid(); });
}

bool CheckClickUIObj::CheckGuiRaycastObjects() {
    auto& ctx = platform::AppContext::current();
    auto* list = ctx.find_service<RaycasterList>();
    if (!list || list->items.empty()) return false;
    return CheckGuiRaycastObjects(ctx.service<platform::PointerInput>().position());
}

bool CheckClickUIObj::CheckGuiRaycastObjects(platform::Vec2 screen) {
    auto& ctx = platform::AppContext::current();
    auto* list = ctx.find_service<RaycasterList>();
    if (!list || list->items.empty()) return false;
    auto& ui = ctx.service<platform::UiSystem>();
    for (const auto& ref : list->items)
        if (const platform::Canvas* canvas = ref.get())
            if (canvas->is_active_and_enabled() && ui.raycast_in(*canvas, screen)) return true;
    return false;
}

}  // namespace Velmora::ToolUtil
