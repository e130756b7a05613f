#include "billiards/ov_level_ui.hpp"

#include <string>

#include "billiards/ov_info.hpp"
#include "platform/core/node.hpp"
#include "platform/log/log.hpp"
#include "platform/ui/text.hpp"

namespace billiards {

void OV_LevelUI::awake() { Refresh(); }
void OV_LevelUI::on_enable() { Refresh(); }

void OV_LevelUI::Refresh() {
    auto* t = get<platform::Text>();
    if (!t) {
        platform::log_warnf("billiards: the level label '{}' has no Text", node().path());
        return;
    }
    t->set_text(std::to_string(OV_Info::Instance().Level() + 1));
}

}  // namespace billiards
