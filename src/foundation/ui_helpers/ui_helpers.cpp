#include "foundation/ui_helpers/ui_helpers.hpp"

#include "foundation/ui_helpers/check_click_ui_obj.hpp"
#include "foundation/ui_helpers/par_move.hpp"
#include "foundation/ui_helpers/time_reciprocal.hpp"
#include "foundation/ui_helpers/tips_view.hpp"
#include "foundation/ui_helpers/ui_template.hpp"
#include "platform/core/context.hpp"
#include "platform/tween/tween_manager.hpp"

namespace Velmora::ToolUtil {

void RegisterUiHelperBehaviours(platform::BehaviourRegistry& r) {
    r.add<TipsView>("TipsView");
    r.add<UITemplate>("UITemplate");
    r.add<UIObjectMask>("UIObjectMask");
    r.add<ParMove>("ParMove");
    r.add<TimeReciprocal>("TimeReciprocal");
}

void InstallUiHelpers(platform::AppContext& ctx) {
    RegisterUiHelperBehaviours(ctx.behaviours());
    // Made now so that its frame hook exists before the first toast or window animates.
    ctx.service<platform::TweenManager>();
}

}  // namespace Velmora::ToolUtil
