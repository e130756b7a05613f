/*
 * Keeps the prize panel's rules as plain state that the caller drives with presses, advert answers
 * and elapsed seconds. The wheel goes from idle, through an advert when the day's free spin is
 * used, to the light walk and the hold, after which Tick() hands out the prize; bubbles and tasks
 * only name a prize for the caller to open. A pop-up lives from Open() until End() clears its
 * ticket, and its reward is paid through Pay() alone. The last free spin and the task claims are
 * kept in PlayerPrefs, everything else in memory.
 */
#include "cashout/iphone12_model.hpp"

#include <algorithm>
#include <cassert>
#include <numeric>

#include <fmt/format.h>

#include "cashout/cash_text.hpp"
#include "foundation/player_prefs.hpp"
#include "platform/core/random.hpp"
#include "platform/log/log.hpp"
#include "redeem/rdm_config.hpp"

namespace Velmora::CashOut {

using Velmora::ToolUtil::PlayerPrefs;

namespace {
constexpr const char* kTag = "<Velmora> Iphone12Panel";
}

const char* ToString(WheelPhase p) {
    switch (p) {
        case WheelPhase::Idle: return "idle";
        case WheelPhase::Advert: return "advert";
        case WheelPhase::Spinning: return "spinning";
        case WheelPhase::Holding: return "holding";
    }
    // Reached only by a value outside the enum; with no default case, compilers that check enum
    // switches can report a phase added without a name.
    return "idle";
}

const char* ToString(PopupOpen o) {
    switch (o) {
        case PopupOpen::Ignored: return "ignored";
        case PopupOpen::Refused: return "refused";
        case PopupOpen::Shown: return "shown";
        case PopupOpen::Credited: return "credited";
    }
    return "ignored";
}

// ---- spin wheel ----

int SpinWheel::ImageOf(int position) {
    assert(position >= 0 && position < kPositions);
    // Positions 1 and 6 swap pictures, so a walk that stops on position 1 pays the prize of image
    // 6.
    if (position == 1) return 6;
    if (position == 6) return 1;
    return position;
}

IphonePrize SpinWheel::PrizeOf(int image) {
    switch (image) {
        case 0:
        case 4: return {"Amazon", "FreeAM"};
        case 1:
        case 2: return {"PayPal", "FreePP"};
        case 3:
        case 7: return {"BTC", "FreeBT"};
        default: return {"Puzzle", "SpinPZ"};  // 5 and 6
    }
}

bool SpinWheel::FreeAt(platform::DateTime now) {
    // A missing or unreadable date counts as free, so a damaged entry cannot lock the player out;
    // the next free press overwrites it.
    if (!PlayerPrefs::HasKey(kLastSpinKey)) return true;
    const std::string text = PlayerPrefs::GetString(kLastSpinKey);
    const auto last = platform::DateTime::parse(text);
    if (!last) {
        platform::log_warnf("{}: \"{}\" holds \"{}\", not a date; the spin counts as free", kTag, kLastSpinKey, text);
        return true;
    }
    // Calendar dates, not day-of-month numbers: the first of a month follows the last of the one
    // before, and 1 January follows 31 December.
    return now.date() > last->date();
}

SpinWheel::Press SpinWheel::OnPress(platform::DateTime now, int lights, uint64_t* ticket) {
    assert(lights >= kMinLights && lights <= kMaxLights);
    if (_phase != WheelPhase::Idle) return Press::Ignored;
    if (FreeAt(now)) {
        // The day is stored and flushed before the light walk, so a kill during the spin loses
        // that spin instead of granting a second one. Spins paid for with an advert leave the date
        // alone.
        PlayerPrefs::SetString(kLastSpinKey, now.format());
        PlayerPrefs::Save();
        Begin(lights);
        return Press::Free;
    }
    _phase = WheelPhase::Advert;
    // The light count drawn at the press is kept until the advert answers, because Begin() needs
    // it only then.
    _pendingLights = lights;
    _advertTicket = ++_tickets;
    if (ticket) *ticket = _advertTicket;
    return Press::Advert;
}

bool SpinWheel::AdvertSucceeded(uint64_t ticket) {
    if (ticket == 0 || ticket != _advertTicket || _phase != WheelPhase::Advert) return false;
    // Clearing the ticket makes a second callback for the same advert fail the check above.
    _advertTicket = 0;
    Begin(_pendingLights);
    return true;
}

bool SpinWheel::AdvertFailed(uint64_t ticket) {
    if (ticket == 0 || ticket != _advertTicket || _phase != WheelPhase::Advert) return false;
    _advertTicket = 0;
    _phase = WheelPhase::Idle;
    return true;
}

void SpinWheel::Begin(int lights) {
    _phase = WheelPhase::Spinning;
    _lights = lights;
    // Position 0 is lit at once and counts as the first light, so _step, the number of lights
    // shown, starts at 1.
    _step = 1;
    _lit = 0;
    _left = DelayOf(0);
    _backWait = 0;
}

// Spends dt across as many lights as it covers, so a long frame ends on the same light as many
// short ones. While idle or waiting for an advert it only runs down the back button's delay.
std::optional<IphonePrize> SpinWheel::Tick(double dt) {
    if (dt <= 0) return std::nullopt;
    if (_phase == WheelPhase::Idle || _phase == WheelPhase::Advert) {
        _backWait = std::max(0.0, _backWait - dt);
        return std::nullopt;
    }
    while (dt > 0) {
        if (dt < _left) {
            _left -= dt;
            return std::nullopt;
        }
        dt -= _left;
        if (_phase == WheelPhase::Spinning) {
            // The previous light goes off as the next one comes on.
            _lit = _step % kPositions;
            ++_step;
            // With 26 lights the last one has index 25 and sits on position 25 % 8 = 1, as
            // FinalPosition() says; it stays on for the hold time instead of its own delay.
            if (_step == _lights) {
                _phase = WheelPhase::Holding;
                _left = kHoldSeconds;
            } else {
                _left = DelayOf(_step - 1);
            }
            continue;
        }
        // The hold is over: the prize of the lit image, the light off, the button back.
        const int image = ImageOf(_lit);
        _lastImage = image;
        _lit = -1;
        _phase = WheelPhase::Idle;
        // Time left over from this frame already counts toward the back button's delay: 0.3 s left
        // over leaves 1.7 s to wait.
        _backWait = std::max(0.0, kBackDelay - dt);
        ++_spins;
        return PrizeOf(image);
    }
    return std::nullopt;
}

// ---- bubbles ----

IphonePrize AwardBubbles::PrizeOf(int image) {
    if (image == 9) return {"Amazon", "HitAM"};
    if (image == 8) return {"PayPal", "HitPP"};
    return {"Puzzle", "CardPZ"};
}

// Draws from a shuffled order that lasts over several calls and is dealt again when used up or
// cleared. Pictures on screen are passed over and stay spent until the next shuffle.
int AwardBubbles::Next(platform::Random& random) {
    // Ten pictures and six bubbles: at least four are free, so two passes always find one.
    for (int guard = 0; guard < 2 * kImages + 1; ++guard) {
        if (_at >= _order.size()) {
            _order.resize(kImages);
            std::iota(_order.begin(), _order.end(), 0);
            std::shuffle(_order.begin(), _order.end(), random.engine());
            _at = 0;
        }
        const int candidate = _order[_at++];
        if (std::find(_image.begin(), _image.end(), candidate) == _image.end()) return candidate;
    }
    assert(false && "no free bubble picture");
    return 0;
}

void AwardBubbles::Reshuffle(platform::Random& random) {
    // Old pictures are released first; otherwise Next() would still treat them as on screen and
    // pass them over.
    _image.fill(-1);
    _tapped.fill(false);
    _order.clear();
    _at = 0;
    for (int b = 0; b < kBubbles; ++b) _image[static_cast<size_t>(b)] = Next(random);
}

std::optional<IphonePrize> AwardBubbles::Tap(int bubble) {
    assert(bubble >= 0 && bubble < kBubbles);
    const auto b = static_cast<size_t>(bubble);
    // A bubble gives its prize once; it stays marked until Renew(), and before the first
    // Reshuffle() it has no picture to give.
    if (_tapped[b] || _image[b] < 0) return std::nullopt;
    _tapped[b] = true;
    return PrizeOf(_image[b]);
}

void AwardBubbles::Renew(int bubble, platform::Random& random) {
    assert(bubble >= 0 && bubble < kBubbles);
    const auto b = static_cast<size_t>(bubble);
    if (!_tapped[b]) return;
    // The bubble gives up its own picture before the draw, so that picture may come straight back
    // if it is next in a new shuffle.
    _image[b] = -1;
    _image[b] = Next(random);
    _tapped[b] = false;
}

std::vector<int> AwardBubbles::InUse() const {
    std::vector<int> out;
    for (int i : _image)
        if (i >= 0) out.push_back(i);
    return out;
}

// ---- reward pop-up ----

PopupOpen PuzzlePopup::Open(const std::string& currency, const std::string& state, std::function<void()> succeCall,
                            std::function<void()> noAdCall, bool featureOpen, bool formOpen) {
    if (!featureOpen) return PopupOpen::Ignored;
    // Tested before IsOpen(), so an open form runs noAdCall even while another pop-up is up, and
    // that pop-up is left untouched.
    if (formOpen) {
        if (noAdCall) noAdCall();
        return PopupOpen::Refused;
    }
    if (IsOpen()) return PopupOpen::Ignored;
    _del = std::move(succeCall);
    _noAdCall = std::move(noAdCall);
    _currency = currency;
    _state = state;
    _result = _query(currency, state);
    _ticket = ++_tickets;
    _closing = _advertPlaying = false;
    if (!_result.canShow) {
        platform::log_infof("{}: no pop-up for ({}, {}): {}", kTag, currency, state, _result.reason);
        // The callback is moved out because End() clears it, and it runs last so that it finds the
        // pop-up closed and may open another.
        auto noAd = std::move(_noAdCall);
        End();
        if (noAd) noAd();
        return PopupOpen::Refused;
    }
    if (_result.pickCondition == RdmNS::PickCondition::nopop) {
        Pay(_ticket, 1);
        return PopupOpen::Credited;
    }
    // Under doubleRule this holds the advert's amount; taking without the advert still pays once,
    // and Pay() then records the multiple really used.
    _multiple = _result.pickCondition == RdmNS::PickCondition::doubleRule ? 2 : 1;
    _visible = true;
    _sinceShown = 0;
    return PopupOpen::Shown;
}

bool PuzzlePopup::AdvertButton() const {
    return _visible && (_result.pickCondition == RdmNS::PickCondition::ad ||
                        _result.pickCondition == RdmNS::PickCondition::doubleRule);
}

bool PuzzlePopup::TakeButton() const {
    return _visible && (_result.pickCondition == RdmNS::PickCondition::direct ||
                        _result.pickCondition == RdmNS::PickCondition::doubleRule);
}

bool PuzzlePopup::Pay(uint64_t ticket, int multiple) {
    if (ticket == 0 || ticket != _ticket) return false;
    // The result is copied and the ticket cleared before any callback runs, so a callback that
    // opens a new pop-up cannot change this reward, and a repeated answer is already stale.
    const RdmNS::CanShowResult result = _result;
    auto del = std::move(_del);
    End();
    // The caller's mark (a task's claim) first, then the pieces: a kill in between loses the
    // reward instead of paying it twice.
    if (del) del();
    _multiple = multiple;
    _credit(result, multiple);
    ++_credits;
    _creditedValue += result.value * multiple;
    return true;
}

void PuzzlePopup::End() {
    _ticket = 0;
    _visible = _advertPlaying = _closing = false;
    _del = nullptr;
    _noAdCall = nullptr;
}

bool PuzzlePopup::Take(uint64_t ticket) {
    if (ticket != _ticket || !TakeButton() || _advertPlaying || _closing) return false;
    return Pay(ticket, 1);
}

bool PuzzlePopup::AdvertStarted(uint64_t ticket) {
    if (ticket == 0 || ticket != _ticket || !AdvertButton() || _advertPlaying || _closing) return false;
    _advertPlaying = true;
    // Hiding the panel also turns off the take and close buttons, since both depend on _visible;
    // from here only the advert's answer can end the pop-up.
    _visible = false;
    return true;
}

bool PuzzlePopup::AdvertSucceeded(uint64_t ticket) {
    if (ticket == 0 || ticket != _ticket || !_advertPlaying) return false;
    // With doubleRule a result of value 3 credits 6 here, while Take() would credit 3.
    const int multiple = _result.pickCondition == RdmNS::PickCondition::doubleRule ? 2 : 1;
    return Pay(ticket, multiple);
}

bool PuzzlePopup::AdvertFailed(uint64_t ticket) {
    if (ticket == 0 || ticket != _ticket || !_advertPlaying) return false;
    auto noAd = std::move(_noAdCall);
    End();
    if (noAd) noAd();
    return true;
}

bool PuzzlePopup::Close(uint64_t ticket) {
    if (ticket == 0 || ticket != _ticket || !CloseShown() || _closing) return false;
    // Dropping the success callback leaves the task unmarked, so it can be claimed later. The
    // ticket stays until Closed(), so Open() ignores new requests during the interstitial.
    _del = nullptr;
    _closing = true;
    return true;
}

bool PuzzlePopup::Closed(uint64_t ticket) {
    if (ticket == 0 || ticket != _ticket || !_closing) return false;
    auto noAd = std::move(_noAdCall);
    End();
    if (noAd) noAd();
    return true;
}

void PuzzlePopup::Tick(double dt) {
    // Only time on screen counts toward the close button, not time spent in the advert.
    if (_visible && dt > 0) _sinceShown += dt;
}

// ---- level tasks ----

int IphoneTasks::Level() { return std::max(0, PlayerPrefs::GetInt(kLevelKey, 0)); }

IphonePrize IphoneTasks::PrizeOf(int task) {
    switch (task) {
        case 0: return {"PayPal", "TaskPP"};
        case 1: return {"Amazon", "TaskAM"};
        case 2: return {"Puzzle", "TaskiP3"};
        case 3: return {"Puzzle", "TaskiP4"};
        default: return {"Puzzle", "TaskiP5"};
    }
}

bool IphoneTasks::Claimed(int task) { return PlayerPrefs::GetInt(kClaimKey + std::to_string(task), 0) == 1; }

bool IphoneTasks::Pressable(int task, int level) {
    assert(task >= 0 && task < kTasks);
    return !Claimed(task) && level >= kLevels[static_cast<size_t>(task)];
}

float IphoneTasks::BarWidth(int task, int level) {
    assert(task >= 0 && task < kTasks);
    // A level of 3 toward 7 gives 730 × 3 / 7, about 313 units; level 10 would pass the full width
    // and is cut to 730. Negative levels count as 0.
    const float w = kBarWidth * static_cast<float>(std::max(0, level)) / static_cast<float>(kLevels[static_cast<size_t>(task)]);
    return std::min(w, kBarWidth);
}

bool IphoneTasks::MarkClaimed(int task) {
    assert(task >= 0 && task < kTasks);
    // The caller must heed a false return: the task then still counts as unclaimed and can be
    // pressed again.
    if (!PlayerPrefs::SetInt(kClaimKey + std::to_string(task), 1)) {
        platform::log_warnf("{}: the store refused the claim mark of level task {}", kTag, task);
        return false;
    }
    PlayerPrefs::Save();
    return true;
}

// ---- prize rows ----

std::string PuzzleText(double value) { return CashText::ShowIphoneText(value, 2); }

std::vector<PrizeRow> PrizeRows(const std::vector<RdmNS::RdmItem>& items, double balance, size_t images) {
    if (images != items.size())
        platform::log_errorf("{}: {} \"Puzzle\" items but {} prize pictures; rows follow the items", kTag, items.size(),
                             images);
    std::vector<PrizeRow> rows;
    rows.reserve(items.size());
    for (const auto& item : items) {
        PrizeRow r;
        r.name = item.name;
        r.price = item.value;
        // An item without a positive price shows a full bar, which also avoids dividing by zero; a
        // balance of 3.5 toward 10 fills 0.35.
        r.fill = item.value > 0 ? static_cast<float>(std::clamp(balance / item.value, 0.0, 1.0)) : 1.0f;
        r.text = PuzzleText(balance) + "/" + fmt::format("{:.0f}", item.value);
        rows.push_back(std::move(r));
    }
    return rows;
}

}  // namespace Velmora::CashOut
