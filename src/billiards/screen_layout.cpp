#include "billiards/screen_layout.hpp"

#include <algorithm>

#include "ads/c_ad.hpp"
#include "platform/core/context.hpp"
#include "platform/core/node.hpp"
#include "platform/render/display_size.hpp"
#include "platform/render/world_camera.hpp"

namespace billiards {

namespace {

// Room the table keeps below it for the control row, as above it for the HUD.
constexpr float kTableRoom = static_cast<float>(platform::kCanvasHeight) - 2 * kTableTopMargin;
// The table never shrinks below half its height, whatever a strip asks for.
constexpr float kMaxReserve = kTableRoom / 2;

}  // namespace

ScreenFrame FrameFor(float bottomReserve) {
    ScreenFrame f;
    const float r = std::clamp(bottomReserve, 0.0f, kMaxReserve);
    if (r <= 0) return f;
    // The table's top edge stays under the HUD; its bottom edge rises with the control row.
    f.lift = r;
    f.pixelsPerUnit = (kTableRoom - r) / kTableOuterHeight;
    // The table's centre (the world origin) sits r / 2 above the canvas centre.
    f.center = {0, -(r / 2) / f.pixelsPerUnit};
    return f;
}

float BottomReserve(platform::AppContext& ctx) {
    const auto* ad = ctx.find_service<Velmora::Ad::CAd>();
    return ad ? ad->BottomReserve() : 0.0f;
}

void ApplyFrame(platform::AppContext& ctx, const ScreenFrame& frame) {
    auto& cam = ctx.service<platform::WorldCamera>();
    cam.set_center(frame.center);
    cam.set_half_height(static_cast<float>(platform::kCanvasHeight) * 0.5f / frame.pixelsPerUnit);
}

void OV_KeepAboveBanner::awake() { _baseY = node().local_position().y; }

void OV_KeepAboveBanner::late_update() {
    const float lift = FrameFor(BottomReserve(context())).lift;
    if (lift == _lift) return;
    _lift = lift;
    platform::Vec3 p = node().local_position();
    node().set_local_position({p.x, _baseY + lift, p.z});
}

}  // namespace billiards
