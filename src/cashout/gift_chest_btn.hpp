#pragma once
// CashOutChestBtn: the gift chest on the main screen, over the GiftChest model. The button's node
// follows "IsCashOutBool" (the cash-out button base); its child "chest" (picture, button, the
// countdown ring "chest/ring" and text "chest/countDownText") shows only while the model says so.
// Each frame feeds the clock service's frame time to the model, paused while a rewarded or
// interstitial advert plays or a cash-out form is open. A press opens the claim view of the prize
// (through the claim broker: not ignoring open forms, the hub restored); its success advances the
// rotation and posts "CashOutAwardMarqueeAddTarget" [1].
//
// The chest wiggles while shown: it tilts to 5° in 0.1 s, rocks between −5° and 5° ten times and
// returns to 0° in 0.1 s, then rests 2 s; it grows to 1.5 × its scale in 0.5 s and back in 0.3 s
// each time it shows up. The ring runs to the seconds left ÷ 20 over 1 s.
//
// Depends on: GiftChest, the claim broker, the advert hooks' playing flag, the cash-out form count.

#include <cstdint>

#include "cashout/cash_out_btn.hpp"
#include "cashout/gift_chest.hpp"
#include "platform/core/connection.hpp"

namespace Velmora::CashOut {

/// The gift chest button. Owned by its node on the cash-out canvas.
class CashOutChestBtn : public CashOutBtn {
public:
    /// Seconds of one tilt step of the wiggle; rocks per wiggle; rest between wiggles; tilt, degrees.
    static constexpr double kTiltSeconds = 0.1, kWiggleRest = 2.0;
    static constexpr int kRocks = 10;
    static constexpr float kTiltDegrees = 5.0f;
    /// The appearance's growth: peak scale factor, seconds up, seconds down.
    static constexpr float kPopScale = 1.5f, kPopUpSeconds = 0.5f, kPopDownSeconds = 0.3f;
    /// Seconds the ring takes to its next fill.
    static constexpr float kRingSeconds = 1.0f;

    /// Engine lifecycle: the base's binding and flag, the chest's button.
    void start() override;
    /// Engine lifecycle: the model's clock, the wiggle, the ring.
    void update() override;
    /// Engine lifecycle: the handlers go.
    void on_destroy() override;
    /// "IsCashOutBool": the base's showing, and the model's schedule.
    void IsCashOutBool(const Velmora::ToolUtil::MessageEntity* entity) override;
    /// The chest was pressed: the claim view of the prize.
    void OnClick() override;

    /// The model (for the driver and tests).
    GiftChest& Model() { return _model; }
    /// Whether the countdown is held now (an advert plays or a cash-out form is open).
    static bool Held();
    /// Claims opened and claims credited in this run.
    int ClaimsOpened() const { return _opened; }
    int ClaimsCredited() const { return _credited; }

private:
    void Sync(bool appeared);

    GiftChest _model;
    platform::Connection _chestClick;
    double _anim = 0;     // seconds since the chest showed up
    float _ring = 1.0f;   // fill shown now
    float _ringFrom = 1.0f, _ringTo = 1.0f;
    double _ringAt = 0;   // seconds into the ring's run
    int _shownTime = -1;
    int _opened = 0, _credited = 0;
    uint64_t _ticket = 0;  // the claim last opened
};

}  // namespace Velmora::CashOut
