#include "platform/input/pointer_input.hpp"

#include "platform/core/context.hpp"
#include "platform/core/node.hpp"

namespace platform {

namespace {

// Delivers one event to every live behaviour of `target`, through handles: a callback may destroy
// the node or other behaviours of it.
template <class Fn>
void deliver(Node* target, Fn&& fn) {
    if (!target) return;
    std::vector<Ref<Behaviour>> refs;
    for (const auto& b : target->behaviours()) refs.emplace_back(b.get());
    for (auto& r : refs)
        if (Behaviour* b = r.get(); b && b->is_active_and_enabled()) fn(*b);
}

}  // namespace

PointerInput::PointerInput(AppContext& ctx) : ctx_(ctx) {
    hook_ = ctx.tree().add_hook(FramePhase::Input, [this] { begin_frame(); });
}

void PointerInput::push(const PointerSample& sample) { queue_.push_back(sample); }

void PointerInput::dispatch_now(const PointerSample& sample) { apply(sample, false); }

const PointerState& PointerInput::state(int id) const {
    static const PointerState none{};
    auto it = states_.find(id);
    return it == states_.end() ? none : it->second;
}

Connection PointerInput::set_raycaster(Raycaster r) {
    raycaster_ = std::move(r);
    uint64_t id = ++raycaster_id_;
    return Connection([this, id] {
        if (raycaster_id_ == id) raycaster_ = nullptr;
    });
}

Node* PointerInput::raycast(Vec2 screen) const { return raycaster_ ? raycaster_(screen) : nullptr; }

Node* PointerInput::pressed_node(int id) const {
    auto it = pressed_.find(id);
    return it == pressed_.end() ? nullptr : it->second.get();
}

Node* PointerInput::receiver_for(Node* hit) {
    for (Node* n = hit; n; n = n->parent())
        for (const auto& b : n->behaviours())
            if (!b->destroying() && b->is_active_and_enabled() && dynamic_cast<PointerReceiver*>(b.get())) return n;
    return hit;
}

void PointerInput::begin_frame() {
    for (auto& [id, s] : states_) s.pressed = s.released = false;
    // A sample may make a callback queue another; those wait for the next frame.
    auto samples = std::move(queue_);
    queue_.clear();
    for (const auto& s : samples) apply(s, true);
}

void PointerInput::apply(const PointerSample& s, bool set_flags) {
    PointerState& st = states_[s.pointer_id];
    PointerEvent ev{.position = s.position, .pointer_id = s.pointer_id};
    bool moved = !(st.position == s.position);
    st.position = s.position;
    switch (s.phase) {
        case PointerPhase::Down: {
            if (st.held) {
                // A down without an up (a lost release): finish the old press first.
                apply({.phase = PointerPhase::Up, .position = s.position, .pointer_id = s.pointer_id}, set_flags);
                return apply(s, set_flags);
            }
            st.held = true;
            if (set_flags) st.pressed = true;
            Node* target = receiver_for(raycast(s.position));
            pressed_[s.pointer_id] = Ref<Node>(target);
            deliver(target, [&](Behaviour& b) { b.on_pointer_down(ev); });
            break;
        }
        case PointerPhase::Move: {
            if (!st.held || !moved) break;
            deliver(pressed_node(s.pointer_id), [&](Behaviour& b) { b.on_drag(ev); });
            break;
        }
        case PointerPhase::Up: {
            if (!st.held) break;
            st.held = false;
            if (set_flags) st.released = true;
            if (moved) deliver(pressed_node(s.pointer_id), [&](Behaviour& b) { b.on_drag(ev); });
            Ref<Node> pressed = pressed_[s.pointer_id];
            pressed_.erase(s.pointer_id);
            Node* target = pressed.get();
            if (!target) break;
            deliver(target, [&](Behaviour& b) { b.on_pointer_up(ev); });
            // The up callbacks may have hidden or destroyed the element.
            target = pressed.get();
            if (target && target->active_in_hierarchy() && receiver_for(raycast(s.position)) == target)
                deliver(target, [&](Behaviour& b) { b.on_pointer_click(ev); });
            break;
        }
    }
}

}  // namespace platform
