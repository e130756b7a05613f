#pragma once
// CashoutRain: the red-packet rain view ("Diamond Time!") on the currency manager's overlay, over the
// view-free `RainModel`. Each showing runs one countdown and one rain of exactly ten seconds after
// "GO!"; a tapped packet drops a diamond pickup ("Diamond", "FixDA") where it was and goes back to
// the pool; two seconds after " OVER! " the view raises `HideRedpackRainView` (the manager hides it
// and re-arms the button) and asks the manager for the diamond claim ("Diamond", "RainDA"), not
// ignoring open cash-out forms; the claim's outcome is not used. One claim is asked per showing.
//
// Packets are the nodes "RedpackParent/Redpack<slot>" (one per pooled slot, made as the pool grows,
// never removed), each with the localized picture "Rain/CentreLogo" and a `FallingPieceTap` that
// reports the pointer press with the serial the node showed, so a second press on the same packet in
// one frame (or on a packet that fell out) pays nothing.
//
// RainBtnAnim: the rain button's idle animation (tilt and rock, growth, the diamonds' orbit).
//
// Template values: {"RedpackParent": "RedpackParent", "ReadyText": "ReadyText",
//   "CashOutSmall": "CashOutSmall" (child paths), "packetSize": [96, 112] (units)}; the rain falls
//   through the view's own rectangle (720 x 1334 when it has none), which the template keeps clear
//   of the controls above and below; packets fade in and out at its edges.
// RainBtnAnim: {"RainBtn": "" (the node itself), "DiamondsParent": "Diamonds", "speed": 200
//   (degrees per second of the diamonds' orbit)}; the diamonds are the parent's children.
//
// Depends on: RainModel, the currency manager (claim, events), the coin pickups, localization,
// tweens. Never: asks for two claims in a showing, credits a packet twice.

#include <memory>
#include <string>
#include <vector>

#include "platform/core/behaviour.hpp"
#include "platform/core/object.hpp"
#include "platform/tween/tween_manager.hpp"
#include "rewards/cashout_rain_model.hpp"
#include "rewards/currency_faces.hpp"
#include "rewards/falling_pool.hpp"

namespace platform {
class AppContext;
class Node;
class Text;
}  // namespace platform

namespace Velmora::CashOutGame {

/// The red-packet rain view. Owned by its node under the currency manager; created once, re-shown.
class CashoutRain : public platform::Behaviour, public RainViewFace {
  public:
    /// The live rain view (the last one shown), or nullptr.
    static CashoutRain* instance();

    void configure(const platform::TemplateValues& v) override;
    /// Engine lifecycle: finds its parts, makes the pool's first packets.
    void awake() override;
    /// Engine lifecycle: each showing starts a countdown and a rain.
    void on_enable() override;
    /// Engine lifecycle: advances the rain by the frame's game time and shows it.
    void update() override;
    void on_disable() override;
    void on_destroy() override;

    /// Whether the rain is on screen (counts as an open view for the manager).
    bool IsOpen() const override;
    /// A press on the packet of `slot` that showed `serial`; true when it paid (a pickup was asked).
    bool Tap(int slot, uint32_t serial);

    /// The model (read-only: tests and the driver).
    const RainModel& Model() const { return *_model; }
    /// The packet node of a slot, or nullptr.
    platform::Node* PacketNode(int slot) const;
    /// The countdown text element, or nullptr.
    platform::Text* ReadyTextElement() const;
    /// Diamond claims asked for ("Diamond", "RainDA"), and pickups asked for, since the view was built.
    int ClaimsAsked() const { return _claims; }
    int PickupsAsked() const { return _pickups; }
    /// Pickups the coin view accepted (made a coin) since the view was built.
    int PickupsMade() const { return _pickupsMade; }

  private:
    void ShowCue(RainCue cue);
    void Finish();

    std::string _parentPath = "RedpackParent", _textPath = "ReadyText", _smallPath = "CashOutSmall";
    platform::Vec2 _packetSize{96, 112};
    std::unique_ptr<RainModel> _model;
    platform::Ref<platform::Node> RedpackParent, ReadyText, CashOutSmall;
    std::unique_ptr<FallingPieces> _packets;
    RainCue _shownCue = RainCue::None;
    RainPhase _lastPhase = RainPhase::Idle;
    std::string _picture;
    int _claims = 0, _pickups = 0, _pickupsMade = 0;
};

/// The rain button's animation. Owned by the button's node.
class RainBtnAnim : public platform::Behaviour {
  public:
    void configure(const platform::TemplateValues& v) override;
    void awake() override;
    /// Engine lifecycle: starts a cycle when shown.
    void on_enable() override;
    /// Engine lifecycle: the diamonds' orbit.
    void update() override;
    void on_disable() override;

    /// Cycles started since the button was built.
    int Cycles() const { return _cycles; }

  private:
    void Cycle();

    std::string _btnPath, _diamondsPath = "Diamonds";
    float _speed = 200.0f;
    platform::Ref<platform::Node> RainBtn, DiamondsParent;
    int _cycles = 0;
};

/// Registers the rain's behaviours and the driver query "rain.state".
void install_rain(platform::AppContext& ctx);

}  // namespace Velmora::CashOutGame
