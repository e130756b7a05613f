#pragma once
// AwardMarquee: the three-day mission of the award marquee as a model with no widgets. On each of
// three consecutive 24-hour days the player pockets balls, opens gift chests and stays online; when
// all three days are complete one claim pays the mission's prize, once.
//
// Day index: the whole 24-hour periods between the stored start "CashOutAwardMarqueeDay" (network
// time, "yyyy-MM-dd HH:mm:ss") and now plus the test offset `Day` (days). The first computation
// stores now as the start. A start after now (a clock set back) counts as day 0; an unreadable start
// is logged and replaced by now. Index 3 ends the mission: "CashOutAwardMarqueeFinish" = 1.
//
// Store keys (all ints but the start): "CashOut_TaskType1|2|3" + day (balls, chests, online minutes
// of that day), "CashOutAwardMarqueeFinish" + day (1 once that day's three targets were met) and
// "CashOutAwardMarqueeFinish" (1 once the mission is over: claimed or expired). Progress keys are
// per day, so each day starts from zero; nothing here ever deletes one (a restart keeps the day's
// online minutes).
//
// The claim: allowed only while the mission runs and all three days are done. `BeginClaim` hands out
// a ticket; only the open ticket's first success ends the mission, so a second tap or a late or
// repeated answer credits nothing more.
//
// Depends on: the store, DateTime. Never: opens a view, posts a message or credits anything itself.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/core/date_time.hpp"

namespace Velmora::CashOut {

/// The mission's task types, as "CashOutAwardMarqueeAddTarget" carries them.
enum class MarqueeTask : int {
    Pocket = 0,  ///< an object ball was pocketed
    Chest = 1,   ///< a gift chest's claim succeeded
    Online = 2,  ///< one more minute online
};

/// What one progress message did.
enum class MarqueeAdd {
    Counted,      ///< added to the day's key
    DayFinished,  ///< added, and it completed the day's three targets
    Ignored,      ///< the mission is over, or the type is unknown
    Expired,      ///< this message found day 3: the mission ended now
};

/// The award marquee's mission (one per marquee view; the store holds the whole state).
class AwardMarquee {
public:
    /// Mission days and tasks per day.
    static constexpr int kDays = 3, kTasks = 3;
    /// Targets per day and task (balls, chests, online minutes).
    static constexpr std::array<std::array<int, kTasks>, kDays> kTargets = {{{20, 8, 20}, {50, 15, 20}, {60, 20, 20}}};
    /// Localization keys of the task titles; "*" stands for the target.
    static constexpr std::array<const char*, kTasks> kTaskNames = {"Hit ball into hole *", "Open * chests",
                                                                    "Online * mins"};
    /// Store key of the mission's start (network time text).
    static constexpr const char* kStartKey = "CashOutAwardMarqueeDay";
    /// Store key of the mission's end, and (with the day appended) of each day's completion.
    static constexpr const char* kFinishKey = "CashOutAwardMarqueeFinish";
    /// Store key prefixes of the progress of task 0, 1, 2 (the day is appended).
    static constexpr std::array<const char*, kTasks> kProgressKeys = {"CashOut_TaskType1", "CashOut_TaskType2",
                                                                       "CashOut_TaskType3"};
    /// The redeem events of the claim: PayPal variant, bitcoin variant.
    static constexpr const char* kPayPalEvent = "FixTaskPP";
    static constexpr const char* kBtcEvent = "AwardMarqueeBTC";
    /// The tip of a withdraw pressed before all three days are done (a localization key).
    static constexpr const char* kTipNotReached = "Have not reach the goal yet.";

    /// Whole 24-hour periods from `start` to `now` (0 when `now` is before `start`).
    static int DaysBetween(const platform::DateTime& start, const platform::DateTime& now);

    /// Test offset in days added to now (0 in the game).
    int Day = 0;

    /// The day index now (0…3), storing now as the start when none is stored. Finds day 3: the
    /// mission ends (`*expiredNow` true when this call ended it). Also marks the day finished when
    /// its targets are met. Nothing changes once the mission is over (returns kDays then).
    int ComputeDay(const platform::DateTime& now, bool* expiredNow = nullptr);
    /// The day index last computed (0 before the first).
    int Index() const { return _index; }
    /// One progress message of `type` (0, 1, 2) at `now`.
    MarqueeAdd AddTarget(int type, const platform::DateTime& now);

    /// Whether the mission is over (claimed or expired).
    static bool Over();
    /// The stored start, if any.
    static std::optional<platform::DateTime> Start();
    /// Progress of `task` on `day` (0 when absent).
    static int Progress(int day, int task);
    /// The target of `task` on `day`.
    static int Target(int day, int task) { return kTargets[static_cast<size_t>(day)][static_cast<size_t>(task)]; }
    /// Whether `day`'s three targets were met (its finish key).
    static bool DayDone(int day);
    /// All three days done and the mission not over: the withdraw button may open the claim.
    static bool WithdrawAllowed();

    /// A withdraw press: a ticket for the claim when allowed and no claim is open; nothing otherwise.
    std::optional<uint64_t> BeginClaim();
    /// The claim of `ticket` succeeded: the mission ends. False (nothing changes) for a stale ticket
    /// or one already answered.
    bool ClaimSucceeded(uint64_t ticket);
    /// The claim of `ticket` ended without success: another press may open a claim.
    void ClaimEnded(uint64_t ticket);
    /// Whether a claim is open.
    bool ClaimOpen() const { return _openTicket != 0; }
    /// Claims that ended the mission in this run (0 or 1).
    int Credited() const { return _credited; }

private:
    void CheckDayDone(int day);

    int _index = 0;
    uint64_t _tickets = 0;
    uint64_t _openTicket = 0;
    int _credited = 0;
};

}  // namespace Velmora::CashOut
