#include "platform/ui/ui_query.hpp"

#include "platform/core/context.hpp"
#include "platform/core/node.hpp"
#include "platform/input/pointer_input.hpp"
#include "platform/render/display_size.hpp"
#include "platform/ui/button.hpp"
#include "platform/ui/dropdown.hpp"
#include "platform/ui/image.hpp"
#include "platform/ui/input_field.hpp"
#include "platform/ui/slider.hpp"
#include "platform/ui/text.hpp"
#include "platform/ui/ui_system.hpp"

namespace platform {

namespace {
template <class T>
T* live(const Node& n) {
    for (const auto& b : n.behaviours())
        if (auto* p = dynamic_cast<T*>(b.get()); p && !p->destroying()) return p;
    return nullptr;
}
}  // namespace

void UiQuery::inspect(const Node& n, Json& out) {
    if (auto* f = live<InputField>(n))
        out["text"] = f->text();
    else if (auto* t = live<Text>(n))
        out["text"] = t->text();
    else if (auto* d = live<Dropdown>(n))
        out["text"] = d->options().empty() ? std::string() : d->options()[static_cast<size_t>(d->value())];
    if (auto* s = live<Selectable>(n)) out["interactable"] = s->is_interactable();
    if (auto* img = live<Image>(n)) {
        if (img->type() == ImageType::Filled) out["fill"] = img->fill_amount();
        out["image"] = img->picture();
    }
    if (auto* sl = live<Slider>(n))
        out["value"] = sl->value();
    else if (auto* d = live<Dropdown>(n))
        out["value"] = d->value();
}

TapResult UiQuery::tap(AppContext& ctx, Node& n) {
    TapResult r;
    if (!n.active_in_hierarchy() || n.destroying()) {
        r.error = "the node is hidden";
        return r;
    }
    if (auto* s = live<Selectable>(n); s && !s->is_interactable()) {
        r.error = "the node is not interactable";
        return r;
    }
    auto& ui = ctx.service<UiSystem>();
    auto& pointer = ctx.service<PointerInput>();
    Vec2 at = ui.screen_center(n);
    r.ok = true;
    Node* hit = pointer.raycast(at);
    r.hit = hit ? hit->path() : "";
    Node* receiver = PointerInput::receiver_for(hit);
    r.reached = hit && (hit->is_self_or_ancestor(n) || receiver == &n);
    if (!r.reached)
        log_infof("ui: tap on '{}' at ({:.0f}, {:.0f}) landed on '{}'", n.path(), at.x, at.y, r.hit.empty() ? "nothing" : r.hit);
    pointer.dispatch_now({.phase = PointerPhase::Down, .position = at});
    pointer.dispatch_now({.phase = PointerPhase::Up, .position = at});
    return r;
}

std::string UiQuery::type(Node& n, std::string_view text) {
    auto* f = live<InputField>(n);
    if (!f) return "the node has no input field";
    if (!n.active_in_hierarchy()) return "the node is hidden";
    if (!f->type_text(text)) return "the input field is not interactable";
    return {};
}

}  // namespace platform
