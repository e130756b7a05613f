#pragma once
// CashOutRibbon: a decoration that turns about the screen axis at a fixed speed, on the clock
// service's unscaled frame time (it keeps turning under a form that stops game time).
//
// Template values: {"speed": 100} (degrees per second). Depends on: the clock service.

#include "platform/core/behaviour.hpp"

namespace Velmora::CashOut {

/// The turning decoration. Owned by its node.
class CashOutRibbon : public platform::Behaviour {
public:
    /// Reads {"speed": degrees per second}.
    void configure(const platform::TemplateValues& v) override;
    /// Engine lifecycle: turns by this frame's time.
    void update() override;
    /// Degrees per second.
    float Speed() const { return _speed; }
    /// The angle now, degrees (0…360).
    float Angle() const { return _angle; }

private:
    float _speed = 100.0f;
    float _angle = 0;
};

}  // namespace Velmora::CashOut
