#pragma once
// The pointer-over-interface test. Every canvas that carries a `UIObjectMask` adds its hit-tester
// (the Canvas on the same node) to `GraphicRaycasters` when it is created and removes it when it is
// destroyed; `CheckClickUIObj::CheckGuiRaycastObjects()` hit-tests the pointer's current position
// against each registered canvas. The cue arm ignores presses for which it answers true. The list
// is per application context (the design's static list), so tests never share it.

#include <vector>

#include "platform/core/behaviour.hpp"
#include "platform/core/math.hpp"
#include "platform/core/object.hpp"

namespace platform {
class AppContext;
class Canvas;
}  // namespace platform

namespace Velmora::ToolUtil {

/// Registers its node's canvas as an interface hit-tester while it lives.
class UIObjectMask : public platform::Behaviour {
  public:
    /// The registered hit-testers of the current context, in order of registration. Entries of
    /// canvases that are gone are skipped by the check and removed with their mask.
    static std::vector<platform::Ref<platform::Canvas>>& GraphicRaycasters();

    void awake() override;
    void on_destroy() override;

  private:
    platform::Ref<platform::Canvas> canvas_;
    bool registered_ = false;
};

/// The pointer-over-interface test.
class CheckClickUIObj {
  public:
    /// Whether the pointer's current position is over a raycast target of a registered canvas;
    /// false when no canvas is registered.
    static bool CheckGuiRaycastObjects();
    /// The same test at a given screen point (pixels of the reference canvas, origin top-left).
    static bool CheckGuiRaycastObjects(platform::Vec2 screen);
};

}  // namespace Velmora::ToolUtil
