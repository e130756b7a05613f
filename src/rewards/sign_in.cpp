/*
 * Decides which sign-in day and which online-time stage may be claimed, and writes claims to
 * PlayerPrefs. For the week, DaysSinceClaim feeds Peek, Peek feeds Show, and RecordClaim goes
 * through Show so that a due restart is stored before the new day. The online track keeps its
 * target and claim mark in the object and reads its claimed count from the store; Update does
 * nothing until Start has run. ClaimGate is independent of both.
 */
#include "rewards/sign_in.hpp"

#include <algorithm>

#include "foundation/player_prefs.hpp"
#include "platform/log/log.hpp"

namespace Velmora::CashOutGame {

using Velmora::ToolUtil::PlayerPrefs;

namespace {

constexpr const char* kTag = "<Velmora>  SignView";
constexpr int64_t kDayMs = 86400000;

// Days claimed this week as stored; a value outside 0-7 is bad data, read as the nearest bound.
int stored_index() {
    const int raw = PlayerPrefs::GetInt(SignInDays::kDayIndexKey, 0);
    const int index = std::clamp(raw, 0, SignInDays::kDays);
    if (index != raw) platform::log_warnf("{}: \"{}\" holds {}; read as {}", kTag, SignInDays::kDayIndexKey, raw, index);
    return index;
}

}  // namespace

int SignWeek::claimable() const {
    for (int i = 0; i < SignInDays::kDays; ++i)
        if (days[static_cast<size_t>(i)] == SignDay::Claimable) return i + 1;
    return 0;
}

std::optional<int64_t> SignInDays::DaysSinceClaim(platform::DateTime now, int offsetDays) {
    if (!PlayerPrefs::HasKey(kDayKey)) return std::nullopt;
    const std::string text = PlayerPrefs::GetString(kDayKey);
    const auto last = platform::DateTime::parse(text);
    if (!last) {
        platform::log_warnf("{}: \"{}\" holds \"{}\", not a time; the week restarts", kTag, kDayKey, text);
        return std::nullopt;
    }
    // Midnights of the two civil readings: whole calendar days, whatever the month lengths.
    const platform::DateTime today = now.add_days(offsetDays).date();
    // Both values are midnights, so the division leaves no remainder. A last claim dated after
    // today gives a negative count, which Peek treats like 0.
    return (today.civil_ms() - last->date().civil_ms()) / kDayMs;
}

SignWeek SignInDays::Peek(platform::DateTime now, int offsetDays) {
    SignWeek w;
    w.index = stored_index();
    std::optional<int64_t> d = DaysSinceClaim(now, offsetDays);
    // A complete week is over on the next day, a missed day restarts the week, and so does a
    // week without a readable last claim.
    const bool restart = !d || *d > 1 || (w.index >= kDays && *d == 1);
    if (restart) {
        // Stays false on an empty store, where there is nothing to erase; that also makes a second
        // Show write nothing.
        w.restarted = PlayerPrefs::HasKey(kDayKey) || w.index != 0;
        w.index = 0;
        w.days.fill(SignDay::Locked);
        w.days[0] = SignDay::Claimable;
        return w;
    }
    for (int i = 0; i < kDays; ++i) w.days[static_cast<size_t>(i)] = i < w.index ? SignDay::Claimed : SignDay::Locked;
    // An index of 7 with D = 1 has already taken the restart path, so in this branch w.index is at
    // most 6.
    if (*d == 1)
        w.days[static_cast<size_t>(w.index)] = SignDay::Claimable;
    else
        w.claimedToday = true;  // D <= 0: claimed today (or the network time went back)
    return w;
}

SignWeek SignInDays::Show(platform::DateTime now, int offsetDays) {
    SignWeek w = Peek(now, offsetDays);
    if (w.restarted) {
        PlayerPrefs::DeleteKey(kDayKey);
        PlayerPrefs::SetInt(kDayIndexKey, 0);
    }
    return w;
}

int SignInDays::RecordClaim(platform::DateTime now, int offsetDays) {
    const SignWeek w = Show(now, offsetDays);
    const int day = w.claimable();
    if (day == 0) {
        platform::log_infof("{}: today's day is already claimed; nothing recorded", kTag);
        return 0;
    }
    // The claimable day is one past the stored count, so it becomes the new count: index 2 makes
    // day 3 claimable, and 3 is stored.
    PlayerPrefs::SetInt(kDayIndexKey, day);
    PlayerPrefs::SetString(kDayKey, now.format());
    return day;
}

void SignOnlineTrack::Start() {
    // With 2 stages claimed the mark is 16, while the target starts at 5 again and climbs back as
    // Update runs.
    _amIndex = Claimed() * kStageMinutes + 6;
    _targetMins = kStageMinutes;
    _isOrderTime = true;
}

int SignOnlineTrack::Claimed() {
    const int raw = PlayerPrefs::GetInt(kStageKey, 0);
    // The upper bound is 3, since the fourth claim stores 0 instead of 4.
    const int claimed = std::clamp(raw, 0, kStages - 1);
    if (claimed != raw) platform::log_warnf("{}: \"{}\" holds {}; read as {}", kTag, kStageKey, raw, claimed);
    return claimed;
}

SignOnlineStep SignOnlineTrack::Update(platform::TimeSpan online) {
    SignOnlineStep s;
    if (!_isOrderTime) return s;
    s.running = true;
    s.fill = std::min(1.0, online.total_seconds() / (kFullMinutes * 60.0));
    const platform::TimeSpan target = platform::TimeSpan::from_seconds(_targetMins * 60.0);
    s.left = target - online;
    if (s.left.ms > 0) return s;
    s.reached = true;
    s.left = {};
    _isOrderTime = false;
    // Only the 25-minute target passes this test; returning here leaves _isOrderTime false, so the
    // track stands still.
    if (_targetMins > 24) {
        s.over = true;
        s.fill = 1.0;
        return s;
    }
    _targetMins += kStageMinutes;
    // Reaching 5 moves the target to 10, giving stage 0; reaching 20 moves it to 25, giving stage
    // 3.
    const int stage = _targetMins / kStageMinutes - 2;
    if (stage >= Claimed()) s.litStage = stage;
    _isOrderTime = true;
    return s;
}

SignStage SignOnlineTrack::Stage(int i) const {
    const int claimed = Claimed();
    if (i < claimed) return SignStage::Claimed;
    return _targetMins >= (i + 2) * kStageMinutes ? SignStage::Claimable : SignStage::Locked;
}

std::optional<SignOnlineClaim> SignOnlineTrack::RecordClaim() {
    if (!CanClaim()) {
        platform::log_infof("{}: no online stage is claimable (mark {}, target {}); nothing recorded", kTag, _amIndex,
                            _targetMins);
        return std::nullopt;
    }
    SignOnlineClaim c;
    // A mark of 6 gives stage 0 and 21 gives stage 3; this must be read before the mark moves on.
    c.stage = (_amIndex - 1) / kStageMinutes - 1;
    int claimed = Claimed() + 1;
    _amIndex += kStageMinutes;
    c.hideButton = _targetMins < _amIndex;
    if (_amIndex >= 25) {
        c.cycleDone = true;
        c.hideButton = true;
        claimed = 0;
        _amIndex = 6;
        _targetMins = kStageMinutes;
        _isOrderTime = false;  // runs again after a second (Resume)
    }
    PlayerPrefs::SetInt(kStageKey, claimed);
    PlayerPrefs::SetInt(kBadgeKey, claimed);
    return c;
}

uint64_t ClaimGate::Begin() {
    if (_pending != 0) return 0;
    // Counting up first keeps 0 free to mean no claim, and a new number per claim stops a late
    // answer to an old one from closing the current one.
    _pending = ++_next;
    return _pending;
}

bool ClaimGate::Finish(uint64_t ticket) {
    if (ticket == 0 || ticket != _pending) return false;
    _pending = 0;
    return true;
}

}  // namespace Velmora::CashOutGame
