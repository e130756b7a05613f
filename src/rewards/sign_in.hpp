#pragma once
// The sign-in rules without a view: the seven-day track and the online-time track, over the store
// and the times a caller hands in (the views pass the network clock, a simulator its own days).
//
// Seven-day track. Keys: "SignViewDayIndex" (days claimed this week, 0-7) and "SignViewDay" (the
// network time of the last claim, "yyyy-MM-dd HH:mm:ss"). D is the number of calendar days from the
// date of the last claim to the date of (now + offset days): a claim at 23:59:59 seen at 00:00:01 is
// D = 1, and so is a claim on the 31st seen on the 1st (dates, never day-of-month numbers, are
// compared). D = 1: the day after the claimed ones is claimable (a complete week starts again at day
// 1); D <= 0: today is claimed; D > 1, or no readable last claim: the week restarts at day 1.
//
// Online track. Stages at 5, 10, 15 and 20 minutes of online time; "AMClaimIndex" counts the stages
// claimed in the cycle (mirrored to "CashOutGame_SignViewDayIndex", the key the reward counter's
// badge reads). The running target moves 5 -> 10 -> ... -> 25 minutes as the online time reaches it
// (one target per update); a stage may be claimed once its target is passed, in order (the next
// claim needs the mark 5 x claimed + 6 minutes, `AmIndex`); the fourth claim ends the cycle and the
// caller resets the online time.
//
// Claims are asynchronous (a claim view, an advert first). `ClaimGate` lets one claim of a track be
// in flight and accepts its answer once: a second tap, a doubled or late callback finds it closed.
//
// Depends on: the key-value store, the date-time types. Never: reads a clock itself.

#include <array>
#include <cstdint>
#include <optional>

#include "platform/core/date_time.hpp"

namespace Velmora::CashOutGame {

/// How one day button of the week stands.
enum class SignDay { Locked, Claimable, Claimed };

/// The week as the panel shows it.
struct SignWeek {
    std::array<SignDay, 7> days{};  ///< day 1 ... day 7
    int index = 0;                  ///< days claimed this week (0-7)
    bool claimedToday = false;      ///< today's day is taken
    bool restarted = false;         ///< showing it restarts the week (a day missed, or a new week)
    /// The claimable day (1-7), 0 when none.
    int claimable() const;
};

/// The seven-day track's rules (static: the store is the whole state).
class SignInDays {
public:
    static constexpr const char* kDayIndexKey = "SignViewDayIndex";  ///< days claimed this week
    static constexpr const char* kDayKey = "SignViewDay";            ///< network time of the last claim
    static constexpr int kDays = 7;                                  ///< days of a week

    /// Calendar days from the last claim's date to the date of `now` + `offsetDays` days; nothing
    /// without a readable last claim.
    static std::optional<int64_t> DaysSinceClaim(platform::DateTime now, int offsetDays = 0);
    /// The week at `now`, the store unchanged.
    static SignWeek Peek(platform::DateTime now, int offsetDays = 0);
    /// The week when the panel is shown at `now`: a restart is written to the store.
    static SignWeek Show(platform::DateTime now, int offsetDays = 0);
    /// Records the claim of the claimable day at `now` (after applying a due restart); the day
    /// recorded (1-7), or 0 when today is already claimed (nothing written).
    static int RecordClaim(platform::DateTime now, int offsetDays = 0);
};

/// One stage of the online track.
enum class SignStage { Locked, Claimable, Claimed };

/// What one update of the online track did.
struct SignOnlineStep {
    bool running = false;           ///< a target was running at the update
    bool reached = false;           ///< the running target was reached in this update
    int litStage = -1;              ///< stage (0-3) that became claimable in this update, -1 none
    bool over = false;              ///< the 25-minute target was reached: nothing more to count
    platform::TimeSpan left{};      ///< time left to the running target (when not reached)
    double fill = 0;                ///< bar fill: online time / 20 minutes, at most 1
};

/// What a recorded online claim changes on the panel.
struct SignOnlineClaim {
    int stage = 0;           ///< stage (0-3) just claimed
    bool hideButton = false; ///< no further stage is claimable now
    bool cycleDone = false;  ///< the fourth stage: the cycle starts again (reset the online time)
};

/// The online track of one panel (targets live with the panel; the claimed count in the store).
class SignOnlineTrack {
public:
    static constexpr const char* kStageKey = "AMClaimIndex";                      ///< stages claimed this cycle
    static constexpr const char* kBadgeKey = "CashOutGame_SignViewDayIndex";      ///< mirror the badge reads
    static constexpr int kStages = 4;        ///< stages of a cycle
    static constexpr int kStageMinutes = 5;  ///< minutes between two stages
    static constexpr int kFullMinutes = 20;  ///< online minutes of a full bar

    /// First frame: targets from 5 minutes, `AmIndex` from the store, the target running.
    void Start();
    /// One update (every 0.1 s) with the accumulated online time.
    SignOnlineStep Update(platform::TimeSpan online);
    /// Whether the next stage may be claimed now.
    bool CanClaim() const { return _targetMins >= _amIndex; }
    /// Records a claim; nothing when no stage is claimable (a late or repeated answer).
    std::optional<SignOnlineClaim> RecordClaim();
    /// Lets the targets run again (one second after a completed cycle).
    void Resume() { _isOrderTime = true; }

    /// Stages claimed this cycle (the store).
    static int Claimed();
    /// How stage `i` (0-3) stands.
    SignStage Stage(int i) const;
    int TargetMins() const { return _targetMins; }  ///< minute mark of the running target
    int AmIndex() const { return _amIndex; }        ///< minute mark the next claim needs
    bool Running() const { return _isOrderTime; }   ///< a target is running

private:
    int _amIndex = 6;
    int _targetMins = 5;
    bool _isOrderTime = false;
};

/// One claim in flight at a time, its answer taken once (see the file comment).
class ClaimGate {
public:
    /// A ticket for a new claim, or 0 while another is in flight.
    uint64_t Begin();
    /// Takes the answer of `ticket`: true once for the claim in flight, false for anything else.
    bool Finish(uint64_t ticket);
    /// Whether a claim is in flight.
    bool Pending() const { return _pending != 0; }

private:
    uint64_t _next = 0;
    uint64_t _pending = 0;
};

}  // namespace Velmora::CashOutGame
