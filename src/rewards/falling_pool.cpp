#include "rewards/falling_pool.hpp"

#include <algorithm>
#include <cassert>

#include "platform/ui/graphic.hpp"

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

}  // namespace Velmora::CashOutGame
