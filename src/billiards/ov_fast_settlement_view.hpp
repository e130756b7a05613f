#pragma once
// OV_FastSettlementView: the level-end overlay. `Show(del)` shows it; its animation reaches the
// hand-over point after `finishAfter` seconds (`Finish` runs the action) and ends `endAfter` seconds
// later (`End` hides the view). A second `Show` while it runs replaces the pending action, so one
// level end never changes the level twice.
//
// Template values: {"finishAfter": 0.6, "endAfter": 0.4}

#include <functional>

#include "platform/core/behaviour.hpp"

namespace billiards {

/// The level-end overlay. Owned by its node in the game scene.
class OV_FastSettlementView : public platform::Behaviour {
public:
    /// Reads the template values listed at the top of this file.
    void configure(const nlohmann::ordered_json& values) override;
    /// Shows the view; `del` runs at the animation's hand-over point.
    void Show(std::function<void()> del);
    /// The hand-over point: runs the action.
    void Finish();
    /// The animation's end: hides the view.
    void End();
    /// Whether an action waits for the hand-over.
    bool Pending() const { return static_cast<bool>(_del); }

    double finishAfter = 0.6;  ///< seconds from Show to Finish
    double endAfter = 0.4;     ///< seconds from Finish to End

private:
    std::function<void()> _del;
};

}  // namespace billiards
