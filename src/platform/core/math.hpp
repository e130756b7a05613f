#pragma once
// Small value types for positions, rotations, colours and rectangles shared by every module.
// Header-only, no dependencies; never allocates.

#include <cmath>
#include <cstdint>

namespace platform {

/// A 2D vector (pixels for interface elements, world units elsewhere).
struct Vec2 {
    float x = 0, y = 0;
    friend constexpr Vec2 operator+(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
    friend constexpr Vec2 operator-(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
    friend constexpr Vec2 operator*(Vec2 a, float s) { return {a.x * s, a.y * s}; }
    friend constexpr bool operator==(Vec2 a, Vec2 b) = default;
    /// Euclidean length.
    float length() const { return std::sqrt(x * x + y * y); }
};

/// A 3D vector in world units; the table plane is z = 0 and the camera looks along +z.
struct Vec3 {
    float x = 0, y = 0, z = 0;
    friend constexpr Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
    friend constexpr Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
    friend constexpr Vec3 operator-(Vec3 a) { return {-a.x, -a.y, -a.z}; }
    friend constexpr Vec3 operator*(Vec3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
    friend constexpr Vec3 operator*(float s, Vec3 a) { return a * s; }
    friend constexpr Vec3 operator/(Vec3 a, float s) { return {a.x / s, a.y / s, a.z / s}; }
    Vec3& operator+=(Vec3 b) { return *this = *this + b; }
    Vec3& operator-=(Vec3 b) { return *this = *this - b; }
    friend constexpr bool operator==(Vec3 a, Vec3 b) = default;
    /// Dot product.
    friend constexpr float dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
    /// Cross product.
    friend constexpr Vec3 cross(Vec3 a, Vec3 b) {
        return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    }
    /// Euclidean length.
    float length() const { return std::sqrt(dot(*this, *this)); }
    /// This vector scaled to length 1 (the zero vector stays zero).
    Vec3 normalized() const {
        float l = length();
        return l > 1e-12f ? *this / l : Vec3{};
    }
};

/// A unit quaternion rotation.
struct Quat {
    float x = 0, y = 0, z = 0, w = 1;
    /// Rotation from Euler angles in degrees, applied z, then x, then y (the phone engine's order).
    static Quat from_euler(Vec3 deg);
    /// Euler angles in degrees (each in [0, 360)).
    Vec3 euler() const;
    /// Rotation of `deg` degrees about the axis `axis` (need not be normalised).
    static Quat angle_axis(float deg, Vec3 axis);
    friend Quat operator*(Quat a, Quat b) {
        return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
                a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
    }
    /// The vector `v` rotated by this rotation.
    Vec3 rotate(Vec3 v) const {
        Vec3 u{x, y, z};
        Vec3 t = 2.0f * cross(u, v);
        return v + w * t + cross(u, t);
    }
    /// The inverse rotation.
    Quat inverse() const { return {-x, -y, -z, w}; }
    friend constexpr bool operator==(Quat a, Quat b) = default;
};

/// An RGBA colour, each channel 0…1.
struct Color {
    float r = 1, g = 1, b = 1, a = 1;
    friend constexpr bool operator==(Color a, Color b) = default;
    /// From 0xRRGGBB (alpha 1).
    static constexpr Color rgb(uint32_t hex) {
        return {((hex >> 16) & 0xff) / 255.0f, ((hex >> 8) & 0xff) / 255.0f, (hex & 0xff) / 255.0f, 1.0f};
    }
};

/// An axis-aligned rectangle: `x`, `y` its lower-left corner, `w`, `h` its size.
struct Rect {
    float x = 0, y = 0, w = 0, h = 0;
    /// Whether the point lies inside (edges included).
    constexpr bool contains(Vec2 p) const { return p.x >= x && p.x <= x + w && p.y >= y && p.y <= y + h; }
    friend constexpr bool operator==(Rect a, Rect b) = default;
};

inline constexpr float kPi = 3.14159265358979323846f;
/// Degrees to radians.
constexpr float deg2rad(float d) { return d * kPi / 180.0f; }
/// Radians to degrees.
constexpr float rad2deg(float r) { return r * 180.0f / kPi; }

inline Quat Quat::angle_axis(float deg, Vec3 axis) {
    Vec3 n = axis.normalized();
    float h = deg2rad(deg) * 0.5f, s = std::sin(h);
    return {n.x * s, n.y * s, n.z * s, std::cos(h)};
}

inline Quat Quat::from_euler(Vec3 deg) {
    // z first, then x, then y: q = qy * qx * qz.
    return angle_axis(deg.y, {0, 1, 0}) * angle_axis(deg.x, {1, 0, 0}) * angle_axis(deg.z, {0, 0, 1});
}

inline Vec3 Quat::euler() const {
    auto wrap = [](float d) {
        d = std::fmod(d, 360.0f);
        if (d < 0) d += 360.0f;
        if (d >= 360.0f - 1e-4f) d = 0;
        return d;
    };
    float sinx = 2.0f * (w * x - y * z);
    float ex, ey, ez;
    if (std::fabs(sinx) >= 0.99999f) {
        ex = std::copysign(kPi / 2, sinx);
        ey = 2.0f * std::atan2(y, w);
        ez = 0;
    } else {
        ex = std::asin(sinx);
        ey = std::atan2(2.0f * (w * y + x * z), 1 - 2.0f * (x * x + y * y));
        ez = std::atan2(2.0f * (w * z + x * y), 1 - 2.0f * (x * x + z * z));
    }
    return {wrap(rad2deg(ex)), wrap(rad2deg(ey)), wrap(rad2deg(ez))};
}

}  // namespace platform
