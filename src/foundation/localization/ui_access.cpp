#include "foundation/localization/ui_access.hpp"

#include "platform/core/node.hpp"
#include "platform/render/pictures.hpp"
#include "platform/ui/graphic.hpp"
#include "platform/ui/image.hpp"
#include "platform/ui/text.hpp"

namespace Velmora::ToolUtil::ui_access {

bool HasText(platform::Node& node) { return node.get<platform::Text>() != nullptr; }

bool SetText(platform::Node& node, std::string_view text) {
    auto* t = node.get<platform::Text>();
    if (!t) return false;
    t->set_text(std::string(text));
    return true;
}

bool HasImage(platform::Node& node) { return node.get<platform::Image>() != nullptr; }

bool SetImage(platform::Node& node, const platform::Picture& picture, bool native_size) {
    auto* img = node.get<platform::Image>();
    if (!img) return false;
    img->set_picture(picture.key);
    if (native_size) img->set_native_size();
    return true;
}

bool SetTextColor(platform::Node& node, platform::Color color) {
    auto* t = node.get<platform::Text>();
    if (!t) return false;
    t->set_color(color);
    return true;
}

bool SetOutlineColor(platform::Node& node, platform::Color color) {
    auto* o = node.get<platform::Outline>();
    if (!o) return false;
    o->set_effect_color(color);
    return true;
}

bool SetImageTint(platform::Node& node, platform::Color color) {
    // An image's colour is its tint; Graphic::tint belongs to button transitions.
    auto* img = node.get<platform::Image>();
    if (!img) return false;
    img->set_color(color);
    return true;
}

}  // namespace Velmora::ToolUtil::ui_access
