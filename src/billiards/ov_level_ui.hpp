#pragma once
// OV_LevelUI: a label with the player's level number (the stored normal level index + 1, in
// decimal). It shows the number when created and again each time it is shown, and the game manager
// refreshes every label after a level change, so the HUD never shows a stale number.
//
// Depends on: OV_Info, the interface toolkit's Text on the same node. Never: changes the level.

#include "platform/core/behaviour.hpp"

namespace billiards {

/// The level number label. Owned by its node.
class OV_LevelUI : public platform::Behaviour {
public:
    /// Engine lifecycle: once, when created.
    void awake() override;
    /// Engine lifecycle: each time it is shown.
    void on_enable() override;
    /// Text ← OV_Info.Level + 1.
    void Refresh();
};

}  // namespace billiards
