#pragma once
// The game screen's frame around the table, for the strip the advert banner keeps at the canvas's
// bottom. Without a banner the table is drawn at kPixelsPerUnit, centred, with room above it for the
// HUD and below it for the control row. While a banner is asked for, the control row (and the
// tutorial parts that lie on it) rises by the strip's height and the table shrinks and moves up to
// fit between the HUD and the risen row, so nothing of the game lies under the banner; when the
// banner goes, everything goes back.
//
// Depends on: the advert facade (where the banner is), the world camera. Never: moves a node that
// does not carry OV_KeepAboveBanner; changes the table's physics (only how it is framed).

#include "billiards/billiards.hpp"
#include "platform/core/behaviour.hpp"
#include "platform/core/math.hpp"

namespace platform {
class AppContext;
}

namespace billiards {

/// How the world camera frames the table, and how far the bottom controls rise.
struct ScreenFrame {
    float pixelsPerUnit = kPixelsPerUnit;  ///< canvas pixels per world unit
    platform::Vec2 center{};               ///< world point at the canvas centre
    float lift = 0;                        ///< canvas pixels the bottom controls rise
};

/// Canvas pixels between the canvas's top edge and the table's outer edge (the HUD's room), which
/// the frame keeps in every case.
inline constexpr float kTableTopMargin = 139.0f;
/// Height of the whole table with its rail, world units.
inline constexpr float kTableOuterHeight = 19.2f;

/// The frame for `bottomReserve` canvas pixels kept free at the bottom (0: no banner).
ScreenFrame FrameFor(float bottomReserve);

/// Canvas pixels the game keeps free at the bottom now: the banner's strip while one is asked for
/// (0 without the advert layer).
float BottomReserve(platform::AppContext& ctx);

/// Puts the world camera on `frame`.
void ApplyFrame(platform::AppContext& ctx, const ScreenFrame& frame);

/// Keeps its node above the banner's strip: the node's height is the one its template gave it,
/// raised by the frame's lift. For the controls and tutorial parts anchored to the canvas's bottom.
class OV_KeepAboveBanner : public platform::Behaviour {
public:
    void awake() override;
    /// Engine lifecycle: follows the current reserve (before the frame is drawn).
    void late_update() override;
    /// Canvas pixels the node is raised now.
    float Lift() const { return _lift; }

private:
    float _baseY = 0, _lift = 0;
};

}  // namespace billiards
