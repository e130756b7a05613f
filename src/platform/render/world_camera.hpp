#pragma once
// The world camera: orthographic, looking along +z at the table plane z = 0, x to the right and y up
// on screen. Converts between world points and screen pixels of the reference canvas (origin
// top-left, y down). Pure arithmetic: usable headless and in tests without a window.

#include "platform/core/math.hpp"
#include "platform/render/display_size.hpp"

namespace platform {

class AppContext;

/// A ray in world space.
struct CameraRay {
    Vec3 origin{};     ///< on the camera's near plane
    Vec3 direction{};  ///< unit length; (0, 0, 1) for this camera
    /// The point at distance `t` along the ray.
    Vec3 at(float t) const { return origin + direction * t; }
};

/// The main world camera (a service of the application context).
class WorldCamera {
public:
    explicit WorldCamera(AppContext&) {}
    WorldCamera() = default;

    /// World point seen at the screen centre (x, y; z is ignored).
    Vec2 center() const { return center_; }
    void set_center(Vec2 c) { center_ = c; }
    /// Half the visible height in world units (the orthographic size).
    float half_height() const { return half_height_; }
    /// Sets the orthographic size; values below 1e-4 are clamped.
    void set_half_height(float h) { half_height_ = h < 1e-4f ? 1e-4f : h; }
    /// The camera's z (rays start there).
    float z() const { return z_; }
    void set_z(float z) { z_ = z; }

    /// Screen pixels per world unit.
    float pixels_per_unit() const { return (kCanvasHeight * 0.5f) / half_height_; }
    /// The screen point (pixels, origin top-left) of a world point; z does not matter.
    Vec2 world_to_screen(Vec3 world) const;
    /// The world point on the plane at `plane_z` seen at a screen point.
    Vec3 screen_to_world(Vec2 screen, float plane_z = 0) const;
    /// The ray from the camera through a screen point.
    CameraRay screen_ray(Vec2 screen) const;

private:
    Vec2 center_{0, 0};
    float half_height_ = 5.0f;
    float z_ = -10.0f;
};

}  // namespace platform
