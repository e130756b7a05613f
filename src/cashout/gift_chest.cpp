#include "cashout/gift_chest.hpp"

#include <algorithm>

#include "foundation/player_prefs.hpp"
#include "platform/log/log.hpp"

namespace Velmora::CashOut {

using Velmora::ToolUtil::PlayerPrefs;

const char* ToString(GiftChestPhase p) {
    switch (p) {
        case GiftChestPhase::Off: return "Off";
        case GiftChestPhase::Waiting: return "Waiting";
        case GiftChestPhase::Shown: return "Shown";
    }
    return "Off";
}

std::optional<GiftChestPrize> GiftChest::PrizeOf(int count) {
    switch (count) {
        case 0: return GiftChestPrize{"PayPal", "FreePP"};
        case 1: return GiftChestPrize{"Amazon", "GiftAM"};
        case 2: return GiftChestPrize{"BTC", "GiftBT"};
        case 3: return GiftChestPrize{"PayPal", "GiftPP"};
        default: return std::nullopt;
    }
}

int GiftChest::NextCount(int count) {
    const int next = count + 1;
    return next > 3 || next < 1 ? 1 : next;
}

int GiftChest::Count() { return PlayerPrefs::GetInt(kCountKey, 0); }

void GiftChest::Enable() {
    if (_phase != GiftChestPhase::Off) return;
    _phase = GiftChestPhase::Waiting;
    _wait = kAwaitSeconds;
}

void GiftChest::Disable() {
    _phase = GiftChestPhase::Off;
    _time = 0;
    _openTicket = 0;
}

void GiftChest::Hide() {
    _phase = GiftChestPhase::Waiting;
    _wait = kAwaitSeconds;
    _time = 0;
}

bool GiftChest::Tick(double dt, bool paused) {
    if (dt <= 0) return false;
    if (_phase == GiftChestPhase::Waiting) {
        _wait -= dt;
        if (_wait > 0) return false;
        // Whatever is left of a long frame is not carried into the countdown: it starts full.
        _phase = GiftChestPhase::Shown;
        _time = kSustainSeconds;
        _step = kStepSeconds;
        return true;
    }
    if (_phase != GiftChestPhase::Shown) return false;
    _step -= dt;
    while (_step <= 0) {
        _step += kStepSeconds;
        if (paused) continue;
        if (--_time <= 0) {
            Hide();
            return true;
        }
    }
    return false;
}

std::optional<GiftChestPrize> GiftChest::Press(uint64_t* ticket) {
    if (_phase != GiftChestPhase::Shown || _openTicket != 0) return std::nullopt;
    const int count = Count();
    auto prize = PrizeOf(count);
    if (!prize) {
        platform::log_warnf("<Velmora> GiftChest: claim counter {} is not 0…3; no claim is offered", count);
        return std::nullopt;
    }
    _openTicket = ++_tickets;
    if (ticket) *ticket = _openTicket;
    return prize;
}

bool GiftChest::ClaimSucceeded(uint64_t ticket) {
    if (ticket == 0 || ticket != _openTicket) return false;
    _openTicket = 0;
    PlayerPrefs::SetInt(kCountKey, NextCount(Count()));
    PlayerPrefs::SetInt(kPickKey, std::max(0, ClaimsTowardsPick()) + 1);
    PlayerPrefs::Save();
    if (_phase == GiftChestPhase::Shown) Hide();
    return true;
}

void GiftChest::ClaimEnded(uint64_t ticket) {
    if (ticket != 0 && ticket == _openTicket) _openTicket = 0;
}

int GiftChest::ClaimsTowardsPick() { return PlayerPrefs::GetInt(kPickKey, 0); }

bool GiftChest::TakePickDue() {
    if (ClaimsTowardsPick() < kClaimsPerPick) return false;
    PlayerPrefs::SetInt(kPickKey, 0);
    PlayerPrefs::Save();
    return true;
}

}  // namespace Velmora::CashOut
