#pragma once
// The portrait reference canvas every screen coordinate is measured in. Header-only.

namespace platform {

/// Width of the reference canvas in pixels.
inline constexpr int kCanvasWidth = 720;
/// Height of the reference canvas in pixels.
inline constexpr int kCanvasHeight = 1334;

}  // namespace platform
