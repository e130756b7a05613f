#pragma once
// CashOutAwardRainView: the award rain on the cash-out canvas, over the view-free `AwardRainModel`.
// Each showing counts down 3, 2, 1 ("thud" on each beat), says "GO!" (a medium haptic impact, the
// sound "go", a short punch of the world camera), then showers Amazon coins for six seconds; five
// seconds after the last coin the view hides, posts "CloseAwardRainView" and asks for the Amazon cash
// claim ("Amazon", "RainBT"; no callbacks, open forms respected, the hub restored). A tapped coin
// stops, hides, goes back to the pool and drops a pickup ("Amazon", "FixRainBT") where it was.
// When "GO!" fades to half, the view's backdrop (its first child) and the countdown text hide.
//
// Coins are "CoinParent/AwardRain<slot>" (one per pooled slot, never removed), each with the localized
// picture "P2/Coin" and a `FallingPieceTap` that reports the press with the serial the node showed, so
// a second press on one coin pays nothing.
//
// CashOutAwardRainBtn: the cash-out canvas's button that offers the rain. It starts hidden; on
// "IsCashOutBool" or "CloseAwardRainView" while the feature is open it offers itself 60 s (game time) later:
// shown while the feature is open, it wiggles (tilt, ten rocks, back) every 5 s and grows to 1.5 times its
// scale and back. A click plays "DL_Btn", posts "OpenAwardRainView", hides it and cancels a pending
// offer.
//
// Template values: {"reciprocal": "reciprocal", "CoinParent": "CoinParent", "coinSize": [80, 80]};
//   the shower covers the view's own rectangle (720 x 1334 when it has none).
//
// Depends on: AwardRainModel, the cash-out manager (open flag, posts), CashOutInstance (the cash
// claim), the coin pickups, localization, sound and haptics, the world camera, tweens.

#include <memory>
#include <string>
#include <vector>

#include "cashout/award_rain_model.hpp"
#include "cashout/cash_out_btn.hpp"
#include "platform/core/behaviour.hpp"
#include "platform/core/connection.hpp"
#include "platform/core/object.hpp"

namespace platform {
class AppContext;
class Node;
class Text;
}  // namespace platform

namespace Velmora::CashOut {

/// The award rain view. Owned by its node on the cash-out canvas; created once, re-shown.
class CashOutAwardRainView : public platform::Behaviour {
  public:
    /// Seconds of the camera's punch, and its largest offset per axis (world units).
    static constexpr double kPunchSeconds = 0.2;
    static constexpr float kPunchOffset = 0.5f;

    /// The live view (the last one built), or nullptr.
    static CashOutAwardRainView* instance();

    void configure(const platform::TemplateValues& v) override;
    /// Engine lifecycle: finds its parts, makes the pool's first coins.
    void awake() override;
    /// Engine lifecycle: each showing starts a countdown and a shower.
    void on_enable() override;
    /// Engine lifecycle: advances the rain by the frame's game time and shows it.
    void update() override;
    void on_disable() override;
    void on_destroy() override;

    /// A press on the coin of `slot` that showed `serial`; true when it paid (a pickup was asked).
    bool Tap(int slot, uint32_t serial);

    /// The model (read-only: tests and the driver).
    const AwardRainModel& Model() const { return *_model; }
    /// The coin node of a slot, or nullptr.
    platform::Node* CoinNode(int slot) const;
    /// The countdown text element, or nullptr.
    platform::Text* Reciprocal() const;
    /// Cash claims asked for, and pickups asked for, since the view was built.
    int ClaimsAsked() const { return _claims; }
    int PickupsAsked() const { return _pickups; }

  private:
    void Beat(int number);
    void Go();
    void Finish();

    std::string _textPath = "reciprocal", _coinParentPath = "CoinParent";
    platform::Vec2 _coinSize{80, 80};
    std::unique_ptr<AwardRainModel> _model;
    platform::Ref<platform::Node> _reciprocal, CoinParent;
    std::unique_ptr<Velmora::CashOutGame::FallingPieces> _coins;
    std::string _picture;
    int _claims = 0, _pickups = 0;
};

/// The hub's award rain button. Owned by its node.
class CashOutAwardRainBtn : public CashOutBtn {
  public:
    /// Seconds before the button offers itself, and between two wiggles while it is shown.
    static constexpr double kOfferSeconds = 60.0, kWiggleSeconds = 5.0;

    /// Engine lifecycle: remembers its scale, listens to "CloseAwardRainView", hides.
    void start() override;
    void on_destroy() override;
    /// "IsCashOutBool": offer the button 60 s later while the feature is open.
    void IsCashOutBool(const Velmora::ToolUtil::MessageEntity* entity) override;
    /// Plays "DL_Btn", posts "OpenAwardRainView", hides, cancels a pending offer.
    void OnClick() override;
    /// Whether an offer is pending.
    bool OfferPending() const;

  private:
    void Offer();
    void Wiggle();

    platform::Vec3 _scale{1, 1, 1};
    platform::Connection _close;
};

/// Registers the award rain's behaviours and the driver query "awardRain.state".
void install_award_rain(platform::AppContext& ctx);

}  // namespace Velmora::CashOut
