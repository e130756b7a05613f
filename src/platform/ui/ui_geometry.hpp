#pragma once
// 2D geometry of interface nodes: the affine map of a node's rectangle to the screen, and back.
// A node's transform projected onto the screen plane is an affine map; the rectangle of a node spans
// [-pivot * size, (1 - pivot) * size] in its local units, y up. Screen pixels have y down.

#include <optional>

#include "platform/core/math.hpp"

namespace platform {

class Node;

/// x' = a x + c y + tx,  y' = b x + d y + ty.
struct Affine2 {
    float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
    /// The image of a point.
    Vec2 apply(Vec2 p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    /// This map after `o` (first `o`, then this).
    Affine2 operator*(const Affine2& o) const {
        return {a * o.a + c * o.b, b * o.a + d * o.b, a * o.c + c * o.d, b * o.c + d * o.d, a * o.tx + c * o.ty + tx,
                b * o.tx + d * o.ty + ty};
    }
    /// The inverse map; nothing when the map is degenerate (a scale of 0).
    std::optional<Affine2> inverse() const;
    /// A translation.
    static Affine2 translate(Vec2 t) { return {1, 0, 0, 1, t.x, t.y}; }
};

/// The node's local transform (position, rotation, scale) projected onto the xy plane.
Affine2 local_affine(const Node& n);
/// The node's world transform projected onto the xy plane.
Affine2 world_affine(const Node& n);
/// The node's rectangle in its own local units (x, y lower-left).
Rect local_rect(const Node& n);

}  // namespace platform
