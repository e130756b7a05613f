#pragma once
// OV_StartupView: the start overlay shown when the game scene opens; its start button ("StartBtn")
// hides it. It only covers the table: the level is built and running behind it.
//
// Depends on: the interface toolkit and its tweens. Never: changes the game's state.

#include "platform/core/behaviour.hpp"
#include "platform/core/connection.hpp"

namespace billiards {

/// The start overlay. Owned by its node in the game scene.
class OV_StartupView : public platform::Behaviour {
public:
    /// Seconds the overlay takes to fade out after the start button.
    static constexpr float kFadeSeconds = 0.25f;

    /// Engine lifecycle: once, when created.
    void awake() override;
    /// Engine lifecycle: each time it is shown.
    void on_enable() override;
    /// The start button: fades the overlay out and hides it.
    void OnClickStart();

private:
    platform::Connection _start;
    bool _closing = false;
};

}  // namespace billiards
