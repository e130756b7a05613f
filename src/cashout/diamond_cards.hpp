#pragma once
// DiamondCards: the two diamond offers as a model with no widgets. Each offer counts rewarded
// adverts within a period of 1 or 7 days on the network clock: stage 1 counts to the offer's item
// target ("show_ad_number"), stage 2 carries the count on to 200, then the offer is unlocked and
// can be redeemed once. A period that runs out restarts a stage-1 or stage-2 offer at stage 1 with
// a count of 0; unlocked and redeemed offers keep their state.
//
// Persisted per offer i: "CashOutDiamondViewTime"+i (deadline, "yyyy-MM-dd HH:mm:ss" network local
// time), "CashOutDiamondCount"+i, "CashOutDiamondState"+i (absent/0 stage 1, 1 stage 2, 2 unlocked,
// 3 redeemed). Deadlines are stored moments compared as whole date-times, so a period runs while
// the game is closed and a month or year boundary inside it changes nothing. An unreadable deadline
// is logged and starts a new period.
//
// Every stage-1 and stage-2 offer is checked against its deadline each second, also one whose state
// key a new period deleted (otherwise a fresh period could never run out in the same run).
//
// Depends on: the store, the redeem configuration's items (targets). Never: reads a clock itself
// (the caller passes the network time), or credits a balance.

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/date_time.hpp"
#include "redeem/rdm_config.hpp"

namespace Velmora::CashOut {

/// Stage of one diamond offer (the stored state value).
enum class DiamondStage { Stage1 = 0, Stage2 = 1, Unlocked = 2, Redeemed = 3 };
/// "Stage1", "Stage2", "Unlocked" or "Redeemed".
const char* ToString(DiamondStage s);

/// What a press of an offer's redeem button led to.
enum class DiamondRedeem {
    NotReached,  ///< not unlocked: the tip "Have not reach the goal yet."
    FormOpened,  ///< unlocked: the account form opens for this offer
    Redeemed,    ///< already redeemed: nothing (the button is unclickable)
};

/// The two diamond offers of one view.
class DiamondCards {
public:
    /// Number of offers.
    static constexpr int kOffers = 2;
    /// Period length of each offer, days.
    static constexpr std::array<int, kOffers> kPeriodDays = {1, 7};
    /// Adverts stage 2 needs in total (the stage-1 count carries over).
    static constexpr int kStage2Target = 200;
    /// Stage-1 target when the configuration has none for the offer.
    static constexpr int kFallbackTarget = 30;
    /// Persisted key prefixes (the offer's index is appended).
    static constexpr const char* kTimeKey = "CashOutDiamondViewTime";
    static constexpr const char* kCountKey = "CashOutDiamondCount";
    static constexpr const char* kStateKey = "CashOutDiamondState";
    /// Currency of the offers' items.
    static constexpr const char* kCurrency = "Diamond";
    /// Tip of a redeem press before the offer is unlocked.
    static constexpr const char* kTipNotReached = "Have not reach the goal yet.";

    /// Stage-1 targets of the offers from the items (item i's last "show_ad_number" condition);
    /// a missing item or condition is logged and gets kFallbackTarget.
    static std::array<int, kOffers> TargetsFromItems(const std::vector<RdmNS::RdmItem>* items);

    /// Once: reads the stored states; an offer whose deadline is missing, unreadable or earlier
    /// than `now` (stage 1 or 2) starts a new period. Later calls do nothing.
    void Init(const platform::DateTime& now, const std::array<int, kOffers>& stage1Targets);
    /// Whether Init ran.
    bool IsInit() const { return _isInit; }
    /// The once-a-second update: stage-1/2 offers whose deadline is reached start a new period.
    /// Returns the offers restarted.
    int Update(const platform::DateTime& now);
    /// One watched rewarded advert for every stage-1/2 offer (before Init: nothing).
    void AddDamondCount();
    /// Redeem button of offer `i`.
    DiamondRedeem Redeem(int i);
    /// The account form's save for offer `i`: the offer becomes redeemed (flushed, before its order
    /// leaves). False (nothing changes) unless it is unlocked (a second save, a stale form).
    bool Save(int i);
    /// The order of a redeemed offer `i` was refused: the offer is unlocked again, so the player
    /// can try once more. False (nothing changes) unless it is redeemed.
    bool Refused(int i);

    /// Stage of offer `i`.
    static DiamondStage Stage(int i);
    /// Adverts counted for offer `i` in its period.
    static int Count(int i);
    /// The advert target of offer `i` in its stage.
    int Target(int i) const;
    /// Deadline of offer `i`'s period (nothing before Init or when unreadable).
    static std::optional<platform::DateTime> Deadline(int i);
    /// Whole seconds left of offer `i`'s period (0 once reached; nothing without a deadline).
    static std::optional<int64_t> SecondsLeft(int i, const platform::DateTime& now);
    /// The time-left text after the label: H "h" M "m" S "s" (H counts whole days as 24 h).
    static std::string TimeLeftText(int64_t seconds);
    /// The progress bar's fill for offer `i`: 0.3 stage 1, 0.6 stage 2, 1 unlocked or redeemed.
    static float Fill(int i);

private:
    void NewPeriod(int i, const platform::DateTime& now);
    static std::string Key(const char* prefix, int i);

    bool _isInit = false;
    std::array<int, kOffers> _stage1Targets = {kFallbackTarget, kFallbackTarget};
};

}  // namespace Velmora::CashOut
