#include "platform/ui/ui_geometry.hpp"

#include <cmath>

#include "platform/core/node.hpp"

namespace platform {

std::optional<Affine2> Affine2::inverse() const {
    float det = a * d - b * c;
    if (std::fabs(det) < 1e-12f) return std::nullopt;
    float ia = d / det, ib = -b / det, ic = -c / det, id = a / det;
    return Affine2{ia, ib, ic, id, -(ia * tx + ic * ty), -(ib * tx + id * ty)};
}

Affine2 local_affine(const Node& n) {
    Quat q = n.local_rotation();
    Vec3 s = n.local_scale();
    Vec3 p = n.local_position();
    Vec3 ex = q.rotate({s.x, 0, 0});
    Vec3 ey = q.rotate({0, s.y, 0});
    return {ex.x, ex.y, ey.x, ey.y, p.x, p.y};
}

Affine2 world_affine(const Node& n) {
    Affine2 m = local_affine(n);
    // The tree's hidden roots have no parent and an identity transform.
    for (const Node* p = n.parent(); p && p->parent(); p = p->parent()) m = local_affine(*p) * m;
    return m;
}

Rect local_rect(const Node& n) {
    Vec2 s = n.size(), pv = n.pivot();
    return {-pv.x * s.x, -pv.y * s.y, s.x, s.y};
}

}  // namespace platform
