#pragma once
// IphoneRedeemEntries: the iPhone prize's redeem entries and the panel's prize order, with no view,
// so that every rewarded advert counts whether or not the panel was ever built (a context service
// created by `install`, fed by CashOutInstance::AddAdCount).
//
// One entry per "Puzzle" item i (a physical prize priced in pieces). Its whole state is in the store:
//
//   "Iphone13_RedeemPreState"+i  absent = not ordered; 0 = first advert task running; 1 = second task
//                                (80 adverts in 3 days) running; 2 = tasks done; 3 = complete (shown)
//   "Iphone13_RedeemPreCount"+i  adverts counted for the running task
//   "Iphone13_RedeemPreTime"+i   deadline of the running task, "yyyy-MM-dd HH:mm:ss" network time
//
// The first task needs the item's "show_ad_number" condition (3 without one) within its
// "active_day" condition in days (1 without one). Deadlines read the network clock only: while it
// is unknown no order is placed and nothing expires. A task past its deadline clears the entry's
// three keys whenever the entry is next looked at (view, advert, driver), so one that ran out while
// the game was closed is gone at the next look.
//
// Ordering: the account entry in iPhone mode calls Order. The entry's keys (state 0 with its
// deadline) are written and flushed before the review leaves, so a double tap or a kill before the
// answer never sends a second order; the order itself goes through the redeem client's one money
// path (RdmApi::SendReviewByItem: kept in the client's queue across a kill, the pieces deducted only
// when the server accepts). A definite refusal in the same run puts the entry back to not ordered.
//
// The panel's prize order ("OrderDeliveryTime", "OrderDeliveryShowAD", "IPhone12RdmItem") starts
// with the first order of the run of the prize (the first sent order while none runs or is
// fulfilled). Every rewarded advert while it runs counts one; reaching the "show_ad_number" of item
// 0 (3 without one) fulfils it: "IPhone12RdmItem" = 1 and the tip "Congratulation！The iPhone 12 Pro
// will deliver after 30 working days.". Its countdown runs 3 days; one that runs out starts a new
// 3-day round with its count at 0 (the order stays with the server, nothing is sent again).
//
// Depends on: the store, the network clock (through the cash-out manager), the redeem client
// (items, balance, review), the message center ("Iphone12UpdatePuzzleAmount" out), the tips view.
// Main thread only.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "redeem/rdm_callback_manager.hpp"
#include "redeem/rdm_config.hpp"

namespace platform {
class AppContext;
}

namespace Velmora::CashOut {

/// What a redeem press of an entry (the account entry's send) led to.
enum class IphoneOrder {
    Sent,            ///< the entry's first task started and the review was sent
    AlreadyOrdered,  ///< the entry has a state: nothing sent (double tap, restart)
    NotEnough,       ///< the piece balance is below the price: the tip "Have not reach the goal yet."
    NoItem,          ///< no "Puzzle" item at that index (logged)
    ClientClosed,    ///< the redeem client is not open: the tip
    NoTime,          ///< the network time is not known yet: the tip
};
/// The outcome's name ("Sent", ...), as the driver reports it.
const char* ToString(IphoneOrder r);

/// One entry as a view or the driver shows it (read after any expiry).
struct IphoneEntry {
    int index = 0;                        ///< item index
    std::string name;                     ///< the item's name
    double price = 0;                     ///< price in pieces
    int firstTarget = 3;                  ///< adverts of the first task
    int firstDays = 1;                    ///< days of the first task
    std::optional<int> state;             ///< nothing = not ordered; else 0 to 3
    int count = 0;                        ///< adverts counted in the running task
    int target = 3;                       ///< target of the running task (the first task's when idle)
    std::optional<int64_t> timeLeft;      ///< whole seconds to the deadline (states 0 and 1)
    std::string deadline;                 ///< stored deadline text ("" without one)
    float progress = 0;                   ///< three-step bar: 0 idle, 0.3 state 0, 0.6 state 1, 1 done
};

/// The panel's prize order as the driver shows it.
struct IphonePrizeOrder {
    bool started = false;              ///< "OrderDeliveryTime" is stored
    bool fulfilled = false;            ///< "IPhone12RdmItem" is 1
    int adverts = 0;                   ///< "OrderDeliveryShowAD"
    int target = 3;                    ///< adverts that fulfil it
    std::string start;                 ///< start of the running round ("" when none)
    std::optional<int64_t> timeLeft;   ///< whole seconds of the 3-day round
};

/// The redeem entries and the prize order of one application context (a context service).
class IphoneRedeemEntries {
public:
    /// Persisted key prefixes of an entry (its item index appended).
    static constexpr const char* kStateKey = "Iphone13_RedeemPreState";
    static constexpr const char* kCountKey = "Iphone13_RedeemPreCount";
    static constexpr const char* kTimeKey = "Iphone13_RedeemPreTime";
    /// The prize order's keys.
    static constexpr const char* kOrderTimeKey = "OrderDeliveryTime";
    static constexpr const char* kOrderAdsKey = "OrderDeliveryShowAD";
    static constexpr const char* kFulfilledKey = "IPhone12RdmItem";
    /// Set once the account entry credited the "iPhone12Rv" pieces of the panel prize.
    static constexpr const char* kPanelCreditKey = "IPhone12RvCredited";
    /// The currency of the prizes.
    static constexpr const char* kCurrency = "Puzzle";
    /// The pending view's currency name for entry i (it names the pending keys).
    static constexpr const char* kPendingName = "Iphone13_RedeemPre";
    /// First-task defaults when the item has no condition; the second task; the prize order's round.
    static constexpr int kDefaultTarget = 3, kDefaultDays = 1, kSecondTarget = 80, kSecondDays = 3,
                         kOrderDays = 3;
    /// Tips.
    static constexpr const char* kTipNotReached = "Have not reach the goal yet.";
    static constexpr const char* kTipClosed = "Network error, please try again later.";
    static constexpr const char* kTipFulfilled =
        "Congratulation！The iPhone 12 Pro will deliver after 30 working days.";

    explicit IphoneRedeemEntries(platform::AppContext& ctx);
    /// The entries of the current context.
    static IphoneRedeemEntries& Current();

    /// The first task's advert target of `item`: its "show_ad_number" condition, else kDefaultTarget.
    static int FirstTarget(const RdmNS::RdmItem& item);
    /// The first task's days of `item`: its "active_day" condition (at least 1), else kDefaultDays.
    static int FirstDays(const RdmNS::RdmItem& item);
    /// Network time now, Unix seconds; nothing while it is unknown.
    static std::optional<int64_t> Now();
    /// The stored date text of a moment (network time).
    static std::string DateText(int64_t unixSeconds);
    /// Reads a stored date text; nothing when unreadable.
    static std::optional<int64_t> ParseDate(std::string_view text);

    /// Number of entries (the "Puzzle" items; 0 while the client is not open).
    static int Count();
    /// Entry `i`; a passed deadline clears its keys first. Nothing for an unknown index.
    std::optional<IphoneEntry> Entry(int i);
    /// The per-second check of every entry: running tasks past their deadline fail. Returns how
    /// many failed.
    int ExpireAll();
    /// Rewarded adverts: counts `count` into every entry in state 0 or 1 (after expiry) and into the
    /// running prize order.
    void AddRedeemCount(int count);
    /// The account entry's send for item `i` with the checked account. On Sent the entry runs its
    /// first task and the prize order runs.
    IphoneOrder Order(int i, const std::string& email, const std::string& account);
    /// The view showed the completed entry: state 2 becomes 3. Starts (once) the pending period of
    /// ("Iphone13_RedeemPre", i) when IsCountDown; false when the entry is not done.
    bool MarkShown(int i);

    /// The prize order (a round past its 3 days restarts first).
    IphonePrizeOrder PrizeOrder();

    /// Reviews sent in this run.
    int ReviewsSent() const { return _reviewsSent; }
    /// Replaces the review sender (tests of refusals); empty goes back to the redeem client.
    void SetReviewSender(std::function<void(const std::string&, const std::string&, const RdmNS::RdmItem&,
                                            RdmNS::ReviewSuccessDelegate, RdmNS::ReviewFailDelegate)>
                             sender) {
        _send = std::move(sender);
    }

    /// Key of entry `i` under `prefix`.
    static std::string Key(const char* prefix, int i);

private:
    bool ExpireEntry(int i, int64_t now);
    void Clear(int i);
    void StartPrizeOrder(int64_t now);
    void AdvancePrizeOrder(int count);

    std::function<void(const std::string&, const std::string&, const RdmNS::RdmItem&, RdmNS::ReviewSuccessDelegate,
                       RdmNS::ReviewFailDelegate)>
        _send;
    int _reviewsSent = 0;
};

}  // namespace Velmora::CashOut
