#include "rewards/falling_pool.hpp"

#include <algorithm>
#include <cassert>

#include "platform/core/node.hpp"
#include "platform/ui/graphic.hpp"
#include "platform/ui/image.hpp"

namespace Velmora::CashOutGame {

FallingPool::FallingPool(int initial) {
    assert(initial >= 0);
    _slots.reserve(static_cast<size_t>(initial));
    for (int i = 0; i < initial; ++i) {
        _slots.push_back({.slot = i});
        _waiting.push_back(i);
    }
}

int FallingPool::Take(platform::Vec2 at) {
    if (_waiting.empty()) {
        const int slot = static_cast<int>(_slots.size());
        _slots.push_back({.slot = slot});
        _waiting.push_back(slot);
    }
    const int slot = _waiting.front();
    _waiting.pop_front();
    FallingPiece& p = _slots[static_cast<size_t>(slot)];
    ++p.serial;
    p.onScreen = true;
    p.age = 0;
    p.start = at;
    p.position = at;
    _onScreen.push_back(slot);
    return slot;
}

void FallingPool::Recycle(size_t onScreenIndex) {
    assert(onScreenIndex < _onScreen.size());
    const int slot = _onScreen[onScreenIndex];
    _onScreen.erase(_onScreen.begin() + static_cast<std::ptrdiff_t>(onScreenIndex));
    _slots[static_cast<size_t>(slot)].onScreen = false;
    _waiting.push_back(slot);
}

void FallingPool::RecycleAll() {
    while (!_onScreen.empty()) Recycle(_onScreen.size() - 1);
}

bool FallingPool::Release(int slot, uint32_t serial) {
    if (slot < 0 || static_cast<size_t>(slot) >= _slots.size()) return false;
    const FallingPiece& p = _slots[static_cast<size_t>(slot)];
    if (!p.onScreen || p.serial != serial) return false;
    auto it = std::find(_onScreen.begin(), _onScreen.end(), slot);
    assert(it != _onScreen.end());
    Recycle(static_cast<size_t>(it - _onScreen.begin()));
    return true;
}

void ShowInside(platform::Graphic& g, float y, float height, float areaHeight) {
    const float top = areaHeight * 0.5f, bottom = -top;
    const float in = std::clamp((top - (y - height * 0.5f)) / height, 0.0f, 1.0f);
    const float out = std::clamp((y + height * 0.5f - bottom) / height, 0.0f, 1.0f);
    const float a = std::min(in, out);
    g.set_alpha(a);
    g.set_raycast_target(a >= 0.5f);
}

void FallingPieceTap::on_pointer_down(const platform::PointerEvent&) {
    if (pressed) pressed(slot, serial);
}

FallingPieces::FallingPieces(platform::Node& parent, std::string prefix, platform::Vec2 size,
                             std::function<void(int slot, uint32_t serial)> pressed)
    : _parent(&parent), _prefix(std::move(prefix)), _size(size), _pressed(std::move(pressed)) {}

void FallingPieces::Make() {
    platform::Node* parent = _parent.get();
    assert(parent);
    const int slot = static_cast<int>(_nodes.size());
    platform::Node& n = parent->create_child(_prefix + std::to_string(slot));
    n.set_size(_size);
    n.add<platform::Image>();
    auto& tap = n.add<FallingPieceTap>();
    tap.pressed = _pressed;
    tap.slot = slot;
    n.set_active(false);
    _nodes.emplace_back(&n);
}

platform::Node* FallingPieces::Node(int slot) const {
    return slot >= 0 && static_cast<size_t>(slot) < _nodes.size() ? _nodes[static_cast<size_t>(slot)].get()
                                                                  : nullptr;
}

void FallingPieces::Sync(const std::vector<FallingPiece>& slots, const std::string& picture,
                         float areaHeight) {
    if (!_parent.valid()) return;
    while (_nodes.size() < slots.size()) Make();
    for (const FallingPiece& p : slots) {
        platform::Node* n = _nodes[static_cast<size_t>(p.slot)].get();
        if (!n) continue;
        auto* tap = n->get<FallingPieceTap>();
        auto* img = n->get<platform::Image>();
        if (!p.onScreen) {
            if (n->active_self()) n->set_active(false);
            continue;
        }
        if (!n->active_self() || (tap && tap->serial != p.serial)) {
            // Freshly taken from the pool: the current picture at scale 1.
            if (img) img->set_picture(picture);
            n->set_local_scale({1, 1, 1});
            n->set_active(true);
        }
        if (tap) tap->serial = p.serial;
        n->set_local_position({p.position.x, p.position.y, 0});
        if (img) ShowInside(*img, p.position.y, _size.y, areaHeight);
    }
}

}  // namespace Velmora::CashOutGame
