#pragma once
// VirtualJoystick: the spin control's value, read by the cue ball in flight. This is the value side
// only (GetDir/SetDir/InitDir); the pad, knob and pointer tracking belong to the cue-control UI.

#include "platform/core/behaviour.hpp"
#include "platform/core/math.hpp"

namespace billiards {

/// The chosen spin: each component in −1…1, length at most 1. Owned by its node.
class VirtualJoystick : public platform::Behaviour {
public:
    /// The spin vector (x side spin, y top/back spin).
    platform::Vec2 GetDir() const { return _dir; }
    /// Sets the spin vector (clamped to length 1).
    void SetDir(platform::Vec2 v);
    /// Clears the spin (after every settled shot).
    void InitDir() { _dir = {}; }

private:
    platform::Vec2 _dir{};
};

}  // namespace billiards
