/*
 * Runs a three-day task mission on counters and flags in the key-value store. Each progress
 * message enters through AddTarget, where ComputeDay first places the time on a mission day or
 * ends the mission; then that day's counter rises and CheckDayDone turns met targets into a stored
 * flag. Those flags decide whether BeginClaim gives out a ticket, which stays open until
 * ClaimSucceeded or ClaimEnded answers it.
 */
#include "cashout/award_marquee.hpp"

#include <string>

#include "foundation/player_prefs.hpp"
#include "platform/log/log.hpp"

namespace Velmora::CashOut {

using Velmora::ToolUtil::PlayerPrefs;

namespace {

constexpr const char* kTag = "<Velmora> AwardMarquee";
constexpr int64_t kDayMs = 86400000;

// The task indexes the array unchecked, so callers check its range first. Task 1 on day 2 gives
// "CashOut_TaskType22".
std::string ProgressKey(int day, int task) {
    return std::string(AwardMarquee::kProgressKeys[static_cast<size_t>(task)]) + std::to_string(day);
}
std::string DayFinishKey(int day) { return std::string(AwardMarquee::kFinishKey) + std::to_string(day); }

}  // namespace

int AwardMarquee::DaysBetween(const platform::DateTime& start, const platform::DateTime& now) {
    const int64_t ms = (now - start).ms;
    if (ms <= 0) return 0;
    // Division drops the started day: 47 hours give 1, 48 give 2. The cap is applied before the
    // cast, so a very old start cannot overflow int.
    const int64_t days = ms / kDayMs;
    return days > kDays ? kDays : static_cast<int>(days);
}

bool AwardMarquee::Over() { return PlayerPrefs::GetInt(kFinishKey, 0) == 1; }

std::optional<platform::DateTime> AwardMarquee::Start() {
    if (!PlayerPrefs::HasKey(kStartKey)) return std::nullopt;
    return platform::DateTime::parse(PlayerPrefs::GetString(kStartKey));
}

int AwardMarquee::Progress(int day, int task) {
    if (day < 0 || day >= kDays || task < 0 || task >= kTasks) return 0;
    return PlayerPrefs::GetInt(ProgressKey(day, task), 0);
}

bool AwardMarquee::DayDone(int day) { return PlayerPrefs::GetInt(DayFinishKey(day), 0) == 1; }

bool AwardMarquee::WithdrawAllowed() {
    if (Over()) return false;
    for (int d = 0; d < kDays; ++d)
        if (!DayDone(d)) return false;
    return true;
}

int AwardMarquee::ComputeDay(const platform::DateTime& now, bool* expiredNow) {
    if (expiredNow) *expiredNow = false;
    if (Over()) return _index = kDays;
    const platform::DateTime at = now.add_days(Day);
    std::optional<platform::DateTime> start;
    if (PlayerPrefs::HasKey(kStartKey)) {
        const std::string text = PlayerPrefs::GetString(kStartKey);
        start = platform::DateTime::parse(text);
        if (!start) platform::log_warnf("{}: the stored start \"{}\" is no date; the mission starts now", kTag, text);
    }
    if (!start) {
        // The mission starts now (day 0); the start is stamped without the test offset, so that the
        // offset moves the later days from it.
        PlayerPrefs::SetString(kStartKey, now.format());
        PlayerPrefs::Save();
        _index = 0;
    } else {
        _index = DaysBetween(*start, at);
    }
    // Also ends a mission whose three days are done but unclaimed; a ticket already open can still
    // succeed.
    if (_index >= kDays) {
        PlayerPrefs::SetInt(kFinishKey, 1);
        PlayerPrefs::Save();
        if (expiredNow) *expiredNow = true;
        platform::log_infof("{}: the three days are over; the mission ends unclaimed", kTag);
        return _index;
    }
    // Only the current day is checked, so a day missed cannot be completed later.
    CheckDayDone(_index);
    return _index;
}

void AwardMarquee::CheckDayDone(int day) {
    if (DayDone(day)) return;
    for (int t = 0; t < kTasks; ++t)
        if (Progress(day, t) < Target(day, t)) return;
    PlayerPrefs::SetInt(DayFinishKey(day), 1);
    PlayerPrefs::Save();
}

MarqueeAdd AwardMarquee::AddTarget(int type, const platform::DateTime& now) {
    if (Over()) return MarqueeAdd::Ignored;
    bool expired = false;
    const int day = ComputeDay(now, &expired);
    if (expired) return MarqueeAdd::Expired;
    // Must precede ProgressKey, which indexes by type.
    if (type < 0 || type >= kTasks) {
        platform::log_warnf("{}: progress of unknown type {} ignored", kTag, type);
        return MarqueeAdd::Ignored;
    }
    // Taken before counting, so only the message that completes the day returns DayFinished: with
    // the other targets met, ball 20 of day 0 does, ball 21 returns Counted.
    const bool wasDone = DayDone(day);
    PlayerPrefs::SetInt(ProgressKey(day, type), Progress(day, type) + 1);
    CheckDayDone(day);
    return !wasDone && DayDone(day) ? MarqueeAdd::DayFinished : MarqueeAdd::Counted;
}

std::optional<uint64_t> AwardMarquee::BeginClaim() {
    if (_openTicket != 0 || !WithdrawAllowed()) return std::nullopt;
    // Pre-increment makes the first ticket 1, leaving 0 to mean that no claim is open.
    _openTicket = ++_tickets;
    return _openTicket;
}

bool AwardMarquee::ClaimSucceeded(uint64_t ticket) {
    if (ticket == 0 || ticket != _openTicket) return false;
    _openTicket = 0;
    // The claim view has paid by now; a day 3 that arrived while it was open changes nothing.
    PlayerPrefs::SetInt(kFinishKey, 1);
    PlayerPrefs::Save();
    ++_credited;
    return true;
}

void AwardMarquee::ClaimEnded(uint64_t ticket) {
    // A late end of ticket 1 leaves an open ticket 2 untouched.
    if (ticket != 0 && ticket == _openTicket) _openTicket = 0;
}

}  // namespace Velmora::CashOut
