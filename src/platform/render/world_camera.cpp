#include "platform/render/world_camera.hpp"

namespace platform {

Vec2 WorldCamera::world_to_screen(Vec3 w) const {
    float ppu = pixels_per_unit();
    return {kCanvasWidth * 0.5f + (w.x - center_.x) * ppu, kCanvasHeight * 0.5f - (w.y - center_.y) * ppu};
}

Vec3 WorldCamera::screen_to_world(Vec2 s, float plane_z) const {
    float ppu = pixels_per_unit();
    return {center_.x + (s.x - kCanvasWidth * 0.5f) / ppu, center_.y - (s.y - kCanvasHeight * 0.5f) / ppu, plane_z};
}

CameraRay WorldCamera::screen_ray(Vec2 s) const { return {screen_to_world(s, z_), {0, 0, 1}}; }

}  // namespace platform
