#include "cashout/ribbon.hpp"

#include <cmath>

#include "platform/core/context.hpp"
#include "platform/core/node.hpp"
#include "platform/core/template_values.hpp"

namespace Velmora::CashOut {

void CashOutRibbon::configure(const platform::TemplateValues& v) { v.read("speed", _speed); }

void CashOutRibbon::update() {
    // Kept inside one turn, so the angle never loses precision over a long session.
    _angle = std::fmod(_angle + _speed * static_cast<float>(context().clock().unscaled_delta_time()), 360.0f);
    if (_angle < 0) _angle += 360.0f;
    node().set_local_rotation(platform::Quat::from_euler({0, 0, _angle}));
}

}  // namespace Velmora::CashOut
