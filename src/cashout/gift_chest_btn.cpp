/*
 * Turns the gift chest model's phase and countdown into a child node that appears, wiggles and
 * runs a ring, and turns a press into a prize claim. Each frame update() ticks the model first,
 * then Sync() copies its phase and seconds to the nodes, and only then are tilt, scale and ring
 * computed from _anim and _ringAt, which Sync() restarts. OnClick() opens a claim under a ticket,
 * and that ticket ties the success callback, or the end noticed in update(), to the press.
 */
#include "cashout/gift_chest_btn.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "cashout/cash_out_info.hpp"
#include "cashout/cash_out_instance.hpp"
#include "cashout/cash_out_manager.hpp"
#include "cashout/claim_adverts.hpp"
#include "foundation/message_name.hpp"
#include "cashout/currency_view.hpp"
#include "foundation/message_center.hpp"
#include "platform/core/context.hpp"
#include "platform/core/node.hpp"
#include "platform/core/object.hpp"
#include "platform/log/log.hpp"
#include "platform/ui/button.hpp"
#include "platform/ui/image.hpp"
#include "platform/ui/text.hpp"

namespace Velmora::CashOut {

using Velmora::ToolUtil::MessageEntity;

namespace {
constexpr const char* kTag = "<Velmora> CashOutChestBtn";
}

// The advert hook may be unset, so it is tested before it is called; without it only open forms
// hold the countdown.
bool CashOutChestBtn::Held() {
    const auto& hooks = ClaimAdvertHooks::Get();
    return CashOutManager::FormCount() > 0 || (hooks.advert_playing && hooks.advert_playing());
}

void CashOutChestBtn::start() {
    CashOutBtn::start();
    platform::Node* chest = node().find("chest");
    if (auto* b = chest ? chest->get<platform::Button>() : nullptr)
        _chestClick = b->on_click().connect([this] { OnClick(); });
    else
        platform::log_warnf("{} {} has no \"chest\" button", kTag, node().path());
    if (chest) chest->set_active(false);
    // On the first frame: the feature may have opened before this button existed.
    if (CashOutManager::CashOutBool()) {
        node().set_active(true);
        _model.Enable();
    }
}

void CashOutChestBtn::on_destroy() {
    // The click handler captures a bare this, so its connection goes before the base is torn down.
    _chestClick = {};
    CashOutBtn::on_destroy();
}

void CashOutChestBtn::IsCashOutBool(const MessageEntity* entity) {
    CashOutBtn::IsCashOutBool(entity);
    if (CashOutManager::CashOutBool()) _model.Enable();
    else _model.Disable();
    Sync(false);
}

void CashOutChestBtn::OnClick() {
    uint64_t ticket = 0;
    auto prize = _model.Press(&ticket);
    // Without a prize the press ends here, before the base's click handling, the counter and the
    // claim view.
    if (!prize) return;
    CashOutBtn::OnClick();
    ++_opened;
    _ticket = ticket;
    // The answer may come when the button is gone, so the callback reaches it through a Ref and
    // checks that for null.
    platform::Ref<CashOutChestBtn> self(this);
    CashOutInstance::Instance().OpenRecvieView(
        prize->currency, prize->event,
        [self, ticket] {
            CashOutChestBtn* me = self.get();
            if (!me || !me->_model.ClaimSucceeded(ticket)) return;
            ++me->_credited;
            MessageEntity one = MessageEntity::Of(1);
            CashOutManager::Post(Velmora::ToolUtil::MessageName::CashOutAwardMarqueeAddTarget, &one);
            // Every third claim ends in the chest pick as its bonus round.
            if (GiftChest::TakePickDue()) CashOutManager::Post(CashOutInfo::ReasureChestsAnim);
            me->Sync(false);
        },
        nullptr, false, true);
    // A request the broker refused or did not start leaves no claim open on the chest.
    if (!CashOutInstance::Instance().IsRecvieView()) _model.ClaimEnded(ticket);
}

void CashOutChestBtn::update() {
    const double dt = context().clock().delta_time();
    // A claim that ended without success (closed, no advert) frees the chest for another press.
    if (_model.ClaimOpen() && !CashOutInstance::Instance().IsRecvieView()) _model.ClaimEnded(_ticket);
    const bool changed = _model.Tick(dt, Held());
    Sync(changed && _model.Phase() == GiftChestPhase::Shown);
    if (_model.Phase() != GiftChestPhase::Shown) return;
    platform::Node* chest = node().find("chest");
    if (!chest) return;
    // Takes the whole frame time even while Held() is true, so the chest keeps moving while its
    // countdown stands still.
    _anim += dt;
    // Wiggle: 0.1 s out, 10 rocks of 0.2 s, 0.1 s back, 2 s rest; then again.
    const double cycle = kTiltSeconds * (2 + 2 * kRocks) + kWiggleRest;
    // One cycle is 0.1 × 22 + 2 = 4.2 s: tilt out until 0.1, rocks until 2.1, back until 2.2, then
    // rest at 0°.
    const double t = std::fmod(_anim, cycle);
    float deg = 0;
    if (t < kTiltSeconds) deg = static_cast<float>(t / kTiltSeconds) * kTiltDegrees;
    else if (t < kTiltSeconds * (1 + 2 * kRocks)) {
        // The cosine starts and ends each rock at +5°, so it joins both ramps without a jump; at t
        // = 0.2, r is 0.5 and the tilt is −5°.
        const double r = std::fmod(t - kTiltSeconds, 2 * kTiltSeconds) / (2 * kTiltSeconds);  // 0…1
        deg = kTiltDegrees * static_cast<float>(std::cos(r * 2 * M_PI));
    } else if (t < kTiltSeconds * (2 + 2 * kRocks))
        deg = kTiltDegrees * static_cast<float>(1 - (t - kTiltSeconds * (1 + 2 * kRocks)) / kTiltSeconds);
    chest->set_local_rotation(platform::Quat::from_euler({0, 0, deg}));
    float s = 1.0f;
    // Uses _anim itself, not the wrapped t, so the growth plays once per appearance: 1.25 at 0.25
    // s, 1.5 at 0.5 s, 1 from 0.8 s on.
    if (_anim < kPopUpSeconds) s = 1 + (kPopScale - 1) * static_cast<float>(_anim / kPopUpSeconds);
    else if (_anim < kPopUpSeconds + kPopDownSeconds)
        s = kPopScale - (kPopScale - 1) * static_cast<float>((_anim - kPopUpSeconds) / kPopDownSeconds);
    chest->set_local_scale({s, s, 1});
    // The ring runs linearly to its target over a second.
    _ringAt = std::min<double>(_ringAt + dt, kRingSeconds);
    _ring = _ringFrom + (_ringTo - _ringFrom) * static_cast<float>(_ringAt / kRingSeconds);
    if (platform::Node* ring = node().find("chest/ring"))
        if (auto* img = ring->get<platform::Image>()) img->set_fill_amount(_ring);
}

void CashOutChestBtn::Sync(bool appeared) {
    platform::Node* chest = node().find("chest");
    if (!chest) return;
    const bool shown = _model.Phase() == GiftChestPhase::Shown;
    if (chest->active_self() != shown) chest->set_active(shown);
    if (appeared) {
        _anim = 0;
        _ring = _ringFrom = _ringTo = 1.0f;
        _ringAt = kRingSeconds;
        // No countdown value equals -1, so the block below rewrites the text even when the chest
        // returns with the seconds it last showed.
        _shownTime = -1;
    }
    if (shown && _model.TimeLeft() != _shownTime) {
        _shownTime = _model.TimeLeft();
        SetNodeText(node().find("chest/countDownText"), fmt::format("{}s", _shownTime));
        // Starts from the fill on screen, not the old target, so a run cut short by the next
        // second does not jump.
        _ringFrom = _ring;
        _ringTo = _model.Fill();
        _ringAt = appeared ? kRingSeconds : 0;
    }
}

}  // namespace Velmora::CashOut
