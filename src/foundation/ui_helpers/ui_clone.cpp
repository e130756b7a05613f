#include "foundation/ui_helpers/ui_clone.hpp"

#include <set>
#include <string>
#include <typeinfo>

#include "platform/core/context.hpp"
#include "platform/core/node.hpp"
#include "platform/log/log.hpp"
#include "platform/ui/canvas.hpp"
#include "platform/ui/graphic.hpp"
#include "platform/ui/image.hpp"
#include "platform/ui/text.hpp"

namespace Velmora::ToolUtil {

namespace {

// Behaviour types already reported as not copied, per context.
struct UncopiedTypes {
    explicit UncopiedTypes(platform::AppContext&) {}
    std::set<std::string> names;
};

void copy_graphic(const platform::Graphic& from, platform::Graphic& to) {
    to.set_color(from.color());
    to.set_raycast_target(from.raycast_target());
    to.set_enabled(from.enabled());
}

void copy_behaviours(const platform::Node& from, platform::Node& to) {
    auto& warned = from.tree().context().service<UncopiedTypes>().names;
    for (const auto& b : from.behaviours()) {
        if (b->destroying()) continue;
        if (auto* img = dynamic_cast<const platform::Image*>(b.get())) {
            auto& c = to.add<platform::Image>();
            copy_graphic(*img, c);
            c.set_picture(img->picture());
            c.set_type(img->type());
            c.set_fill_method(img->fill_method());
            c.set_fill_amount(img->fill_amount());
            c.set_fill_origin(img->fill_origin());
            c.set_fill_clockwise(img->fill_clockwise());
            c.set_preserve_aspect(img->preserve_aspect());
        } else if (auto* txt = dynamic_cast<const platform::Text*>(b.get())) {
            auto& c = to.add<platform::Text>();
            copy_graphic(*txt, c);
            c.set_text(txt->text());
            c.set_font_size(txt->font_size());
            c.set_alignment(txt->alignment());
            c.set_rich_text(txt->rich_text());
            c.set_wrap(txt->wrap());
            c.set_line_spacing(txt->line_spacing());
            c.set_bold(txt->bold());
        } else if (auto* grp = dynamic_cast<const platform::CanvasGroup*>(b.get())) {
            auto& c = to.add<platform::CanvasGroup>();
            c.set_alpha(grp->alpha());
            c.set_interactable(grp->interactable());
            c.set_blocks_raycasts(grp->blocks_raycasts());
            c.set_ignore_parent_groups(grp->ignore_parent_groups());
            c.set_enabled(grp->enabled());
        } else if (auto* out = dynamic_cast<const platform::Outline*>(b.get())) {
            auto& c = to.add<platform::Outline>();
            c.set_effect_color(out->effect_color());
            c.set_effect_distance(out->effect_distance());
            c.set_use_graphic_alpha(out->use_graphic_alpha());
            c.set_enabled(out->enabled());
        } else {
            std::string type = typeid(*b).name();
            if (warned.insert(type).second)
                platform::log_warnf("CloneUiNode: behaviour {} on '{}' is not copied", type, from.name());
        }
    }
}

void copy_node(const platform::Node& from, platform::Node& to) {
    to.set_tag(from.tag());
    to.set_layer(from.layer());
    to.set_local_position(from.local_position());
    to.set_local_rotation(from.local_rotation());
    to.set_local_scale(from.local_scale());
    to.set_size(from.size());
    to.set_pivot(from.pivot());
    copy_behaviours(from, to);
    for (size_t i = 0; i < from.child_count(); ++i) {
        const platform::Node& child = *from.child(i);
        if (child.destroying()) continue;
        platform::Node& copy = to.create_child(child.name());
        copy.set_active(false);
        copy_node(child, copy);
        copy.set_active(child.active_self());
    }
}

}  // namespace

platform::Node& CloneUiNode(const platform::Node& source, platform::Node& parent) {
    // Built inactive so that no behaviour wakes up before its siblings and children exist.
    platform::Node& copy = parent.create_child(source.name());
    copy.set_active(false);
    copy_node(source, copy);
    copy.set_active(source.active_self());
    return copy;
}

}  // namespace Velmora::ToolUtil
