#pragma once
// GiftChest: the gift chest of the main screen as a model with no widgets. While the cash-out
// feature is open it waits 30 s, shows up for 20 s with a countdown, hides and waits again. A press
// while it is shown names the claim to open (currency and event by the persisted claim counter); a
// claim that succeeds advances the counter once, whatever arrives late or twice.
//
// Time comes in through Tick(dt) with the clock service's frame time. Countdown steps fall every
// second from 1 s after the appearance; a step that falls while an advert plays or a cash-out form
// is open is skipped, so the chest's 20 seconds stand still meanwhile. Both timers start over with
// each run (nothing about them is stored).
//
// Claim counter "CashOutChestCount": 0 → PayPal/FreePP, 1 → Amazon/GiftAM, 2 → BTC/GiftBT,
// 3 → PayPal/GiftPP; after 3 it goes back to 1 (so PayPal/FreePP is the first claim only). An
// unreadable value (outside 0…3) is logged and offers nothing, and the next success writes 1.
//
// Every third successful claim also opens the treasure-chest pick (the chest's bonus round):
// "CashOutChestPickClaims" counts the claims since the pick last opened, across runs.
//
// Depends on: the store. Never: opens a view or credits anything itself.

#include <cstdint>
#include <optional>
#include <string>

namespace Velmora::CashOut {

/// Where the gift chest stands.
enum class GiftChestPhase {
    Off,      ///< the cash-out feature is closed: nothing scheduled
    Waiting,  ///< hidden; shows up when the wait runs out
    Shown,    ///< on screen with its countdown
};
/// "Off", "Waiting" or "Shown".
const char* ToString(GiftChestPhase p);

/// A claim the gift chest opens.
struct GiftChestPrize {
    std::string currency;  ///< "PayPal", "Amazon" or "BTC"
    std::string event;     ///< redeem event name
};

/// The gift chest's timers and claim counter (one per button).
class GiftChest {
public:
    /// Seconds hidden before each appearance.
    static constexpr double kAwaitSeconds = 30.0;
    /// Countdown seconds of one appearance.
    static constexpr int kSustainSeconds = 20;
    /// Seconds between two countdown steps (the first falls this long after the appearance).
    static constexpr double kStepSeconds = 1.0;
    /// Persisted claim counter.
    static constexpr const char* kCountKey = "CashOutChestCount";
    /// Successful claims that open the chest pick as their bonus (every third one).
    static constexpr int kClaimsPerPick = 3;
    /// Persisted successful claims since the chest pick last opened.
    static constexpr const char* kPickKey = "CashOutChestPickClaims";

    /// The claim a counter value offers; nothing outside 0…3.
    static std::optional<GiftChestPrize> PrizeOf(int count);
    /// The counter after a successful claim at `count` (1 when it would pass 3).
    static int NextCount(int count);

    /// The feature opened: schedules the first appearance unless one is scheduled.
    void Enable();
    /// The feature closed: hidden, nothing scheduled, an open claim forgotten.
    void Disable();
    /// Advances by `dt` seconds. `paused`: an advert plays or a cash-out form is open (countdown
    /// steps that fall now are skipped). Returns true when the chest showed up or hid.
    bool Tick(double dt, bool paused);
    /// A press: the claim to open while shown and no claim of this chest is open (its ticket in
    /// `ticket`); nothing otherwise (hidden, second tap, unreadable counter).
    std::optional<GiftChestPrize> Press(uint64_t* ticket);
    /// The claim of `ticket` succeeded: the counter advances, the chest hides and waits again.
    /// False (nothing changes) for a stale ticket or one already answered.
    bool ClaimSucceeded(uint64_t ticket);
    /// Whether the claims since the last chest pick reached kClaimsPerPick; if so the count starts
    /// over (flushed) and the caller opens the pick. Counted by ClaimSucceeded, so a kill between
    /// the claim and the pick opens it after the next claim instead.
    static bool TakePickDue();
    /// Successful claims since the chest pick last opened.
    static int ClaimsTowardsPick();
    /// The claim of `ticket` ended without success (closed, skipped): the chest stays as it is.
    void ClaimEnded(uint64_t ticket);

    /// Where it stands.
    GiftChestPhase Phase() const { return _phase; }
    /// Countdown seconds left (the text shows them followed by "s").
    int TimeLeft() const { return _time; }
    /// Seconds until it shows up (0 unless waiting).
    double WaitLeft() const { return _phase == GiftChestPhase::Waiting ? _wait : 0.0; }
    /// The countdown ring's fill, 0…1.
    float Fill() const { return static_cast<float>(_time) / kSustainSeconds; }
    /// Whether a claim of this chest is open.
    bool ClaimOpen() const { return _openTicket != 0; }
    /// The persisted claim counter (0 when absent).
    static int Count();
    /// The claim a press would open now (by the counter).
    static std::optional<GiftChestPrize> NextPrize() { return PrizeOf(Count()); }

private:
    void Hide();

    GiftChestPhase _phase = GiftChestPhase::Off;
    double _wait = 0;
    double _step = 0;
    int _time = 0;
    uint64_t _tickets = 0;
    uint64_t _openTicket = 0;
};

}  // namespace Velmora::CashOut
