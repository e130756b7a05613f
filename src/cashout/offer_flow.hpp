#pragma once
// OfferFlow: the withdrawal offers' state machine, kept apart from every view so that it runs (and
// is tested, and driven by scripts) with no page on screen. An offer is (currency C, index i into
// the redeem client's items of C), or index 1000 for the PayPal all-balance offer. Its state lives
// in the key-value store, so every stage survives a restart:
//
//   "CashOut"+C+i                     int: absent/0 idle, 2 review sent and conditions running, 1 met
//   "CurrencyCountDownTimeleft"+C+i   stage marker: a date text while the 12-hour advert window
//                                     runs, "10" order request, "9" order request met, "1" complete,
//                                     "5" pending over (in review), "2" delivered (no longer listed)
//   "CashShowADKeys"                  list of window counters ("CashShowADKeys" + window start text);
//                                     each counter is a redeem-store int that every rewarded advert
//                                     raises (CashOutInstance::AddAdCount)
//   "CurrencyOrderRequestTime"+C+i, "CurrencyOrderRequestAdCount"+C+i: the order request (80
//                                     adverts within 3 days)
//   "SendReviewByItemTime"+C+i        last completion notice (30-day delivery when not IsCountDown)
//   "CurrencyCountDownTimeleft"+C+i+"CountDownKey": pending seconds left (seven days, counted down
//                                     and shortened by the online-time service)
//
// Deadlines (window, order request, delivery) read the network clock only: while it is unknown no
// window opens and nothing expires or completes, so moving the device clock changes nothing. The
// speed-up cooldowns of the pending period use the device's local clock on purpose (they only
// pace the buttons).
//
// A review request goes out at most once per offer run: "CashOut"+C+i = 2 is written and flushed
// before the request is sent, so a second tap, a double tap or a restart before the server has
// answered finds the offer running and sends nothing. The redeem client deducts the value once,
// when the server accepts the order.
//
// Accounts are compared as a person would: both fields are trimmed of surrounding white space, and
// an e-mail address (a text with "@") matches regardless of letter case; other accounts (bitcoin
// addresses) must match exactly. The trimmed first field is what is stored.
//
// Depends on: the key-value store, the redeem client (items, balances, review orders, the window
// counters), the network clock, the online-time service (pending countdowns), analytics.
// Main thread only.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/date_time.hpp"
#include "redeem/rdm_callback_manager.hpp"
#include "redeem/rdm_config.hpp"

namespace platform {
class AppContext;
}

namespace Velmora::CashOut {

/// What a tap on an offer led to.
enum class OfferTap {
    NotEnough,     ///< balance below the value: the tip "Have not reach the goal yet.", nothing stored
    NeedAccount,   ///< no bound account: the account entry opens ("OnClickRedeemBtn")
    Running,       ///< review sent; the advert window runs (the list is rebuilt)
    OrderRequest,  ///< the order request's 3 days are running
    Completed,     ///< the window's advert target was reached: the offer is complete
    Unknown,       ///< no such offer (logged)
};
/// The tap result's name ("NotEnough", ...), as the driver reports it.
const char* ToString(OfferTap t);

/// Why an account entry was refused, or `Ok`.
enum class AccountCheck {
    Ok,
    FirstEmpty,     ///< field 1 is empty (field 1 tinted)
    NotAnAddress,   ///< iPhone mode: field 1 is not an e-mail address (tip "Please input the real account")
    SecondEmpty,    ///< field 2 is empty (field 2 tinted)
    Mismatch,       ///< field 2 differs from field 1 (field 2 tinted)
};
/// The check's name ("Ok", "Mismatch", ...).
const char* ToString(AccountCheck c);

/// The cooldown-paced speed-up buttons of the pending period.
enum class SpeedUpButton { Minutes30, Minutes120 };

/// What pressing a speed-up button did.
enum class SpeedUpPress {
    SpedUp,       ///< the pending time was shortened and the button's cooldown started
    Counted,      ///< one more advert counted toward the 120-minute button
    CoolingDown,  ///< the button is cooling down: nothing, no advert
    NeedAdvert,   ///< the press needs a rewarded advert first (call again with `advertWatched`)
    NotPending,   ///< the offer has no pending period
};

/// How a list shows and keeps its offers: the withdrawal pages' list (NewCurrencyTypeView) or the
/// plain list (CurrencyTypeView), which lists the same offers under the same keys.
struct OfferListRules {
    int maxItems = 0;            ///< items listed at most (0: OfferFlow::ListSize of the currency)
    bool allBalance = true;      ///< the PayPal all-balance offer (1000) takes part
    bool countDownGate = true;   ///< with IsCountDown there is no delivery check and no completion time
    bool deliveryEvent = true;   ///< a delivery logs "CashOut_Food_Items_Success"
    bool activityKey = true;     ///< the first PayPal completion sets "CashOuTActivityBeginKey"
    bool pending = true;         ///< complete offers resume their pending period when listed
    /// The withdrawal pages' list.
    static OfferListRules Offers() { return {}; }
    /// The plain list: the first 4 items, none of the extras above.
    static OfferListRules Plain() {
        return {.maxItems = 4, .allBalance = false, .countDownGate = false, .deliveryEvent = false,
                .activityKey = false, .pending = false};
    }
};

/// The offers' state machine of one application context (a context service).
class OfferFlow {
public:
    /// Sends a review order for `item` (the default goes to the redeem client).
    using ReviewSender = std::function<void(const std::string& email, const std::string& account,
                                            const RdmNS::RdmItem& item, RdmNS::ReviewSuccessDelegate success,
                                            RdmNS::ReviewFailDelegate fail)>;
    /// Index of the PayPal all-balance offer.
    static constexpr int kAllBalance = 1000;
    /// Hours an advert window runs.
    static constexpr int kWindowHours = 12;
    /// Advert target of the all-balance offer's window.
    static constexpr int kAllBalanceTarget = 30;
    /// Adverts the order request needs.
    static constexpr int kOrderTarget = 80;
    /// Days the order request runs.
    static constexpr int kOrderDays = 3;
    /// Days after the completion notice that an offer counts as delivered (without IsCountDown).
    static constexpr int kDeliveryDays = 30;
    /// Seconds of the pending period (seven days).
    static constexpr int kPendingSeconds = 604800;
    /// The tip of a refused tap or a failed stage.
    static constexpr const char* kTipNotReached = "Have not reach the goal yet.";

    explicit OfferFlow(platform::AppContext& ctx);
    /// The flow of the current context.
    static OfferFlow& Current();

    // --- the clock --------------------------------------------------------------------------
    /// Network now in Unix seconds, or nothing while the network clock is unknown.
    std::optional<int64_t> Now() const;
    /// Replaces the clock (tests); an empty one goes back to the network clock.
    void SetClock(std::function<std::optional<int64_t>()> now) { _clock = std::move(now); }

    // --- keys and state ---------------------------------------------------------------------
    /// `base` + C + i, the per-offer key.
    static std::string Key(std::string_view base, std::string_view currency, int index);
    /// "CashOut"+C+i (0 when absent).
    static int CashOut(const std::string& currency, int index);
    /// The stage marker ("" when absent).
    static std::string Marker(const std::string& currency, int index);
    /// Whether a marker is a date text (4 or more characters).
    static bool IsDateMarker(std::string_view marker) { return marker.size() >= 4; }
    /// The offer's item, or nothing (also for 1000, which has none).
    static std::optional<RdmNS::RdmItem> Item(const std::string& currency, int index);
    /// How many offers a list of `currency` shows at most (bitcoin 2, others 4).
    static int ListSize(std::string_view currency) { return currency == "BTC" ? 2 : 4; }

    // --- advert window ------------------------------------------------------------------------
    /// Opens a window now unless one is open; returns the marker ("" when none and no clock).
    std::string InitStamp(const std::string& currency, int index);
    /// Opens a window at network now (registers its counter under "CashShowADKeys").
    void SetStamp(const std::string& currency, int index);
    /// True when the marker's 12 hours are over (the marker is then deleted and "SetRdmitemList"
    /// posted); false while it runs, for markers that are no date, and while the clock is unknown.
    bool SetTime(const std::string& currency, int index);
    /// Seconds left in the window (nothing without a date marker or clock).
    std::optional<int64_t> WindowLeft(const std::string& currency, int index) const;
    /// The window's advert counter (0 without a date marker).
    static int WindowCount(const std::string& currency, int index);
    /// The window's advert target (the last "show_ad_number" condition; 30 for 1000; 0 when none).
    static int WindowTarget(const std::string& currency, int index);

    // --- order request ------------------------------------------------------------------------
    /// Starts or resumes the order request; true while its 3 days run. When they are over the
    /// offer is idle again (its four keys deleted) and the tip is shown.
    bool InitOrder(const std::string& currency, int index);
    /// Counts `count` adverts toward the order request; 80 sets the marker to "9". After the
    /// 3 days the offer is reset silently instead.
    void AddOrderAD(const std::string& currency, int index, int count);
    /// Adverts counted in the order request.
    static int OrderCount(const std::string& currency, int index);
    /// Seconds left of the order request (nothing without one or without clock).
    std::optional<int64_t> OrderLeft(const std::string& currency, int index) const;

    // --- the paths ----------------------------------------------------------------------------
    /// The click path of an offer (sends the review at most once per offer run).
    OfferTap Tap(const std::string& currency, int index);
    /// The advert path of an offer whose "CashOut" is 2 (after every rewarded advert).
    void AdvertPath(const std::string& currency, int index);
    /// A rewarded advert was watched `count` times: the order requests of `currency` count them,
    /// finished windows expire, every running offer goes through the advert path, pending periods
    /// that reached 0 end.
    void OnAdverts(const std::string& currency, int count);

    // --- the list -----------------------------------------------------------------------------
    /// Rebuilds the list of `currency`: delivery check, the all-balance offer when due (made once),
    /// then the first ListSize items whose marker is not "2". Returns the listed indices in order.
    std::vector<int> BuildList(const std::string& currency, const OfferListRules& rules = OfferListRules::Offers());
    /// "IsTimeType": expires the finished windows of `currency` (without IsCountDown).
    void ExpireWindows(const std::string& currency);
    /// "SendReviewByItem": the completion notice of `currency`'s listed offers.
    void CompletionBookkeeping(const std::string& currency, const OfferListRules& rules = OfferListRules::Offers());
    /// The offers of `currency` that the rewarded adverts reach through a list of these rules (its
    /// first items, and 1000 for PayPal when the rules have it).
    static std::vector<int> AdvertIndices(const std::string& currency, const OfferListRules& rules = OfferListRules::Offers());

    // --- pending period -----------------------------------------------------------------------
    /// The pending countdown's store key of an offer.
    static std::string PendingKey(const std::string& currency, int grade);
    /// Starts (once) or resumes the pending period of a completed offer; true when it runs.
    bool StartPending(const std::string& currency, int grade);
    /// Pending seconds left (nothing when none was started).
    static std::optional<int> PendingLeft(const std::string& currency, int grade);
    /// When the pending seconds reached 0: marker "5" (once) and the success event. True when over.
    bool CheckPendingOver(const std::string& currency, int grade);
    /// A press of a speed-up button; `advertWatched` tells that the advert it asked for was seen.
    SpeedUpPress PressSpeedUp(const std::string& currency, int grade, SpeedUpButton button, bool advertWatched);
    /// Seconds left of a button's cooldown (0 when available), on the device's local clock.
    int SpeedUpCooldownLeft(const std::string& currency, int grade, SpeedUpButton button) const;
    /// Adverts counted toward a button.
    static int SpeedUpAdverts(const std::string& currency, int grade, SpeedUpButton button);

    // --- accounts -----------------------------------------------------------------------------
    /// Checks the two fields and, when they pass, stores the account of `currency`.
    static AccountCheck BindAccount(const std::string& currency, std::string_view field1, std::string_view field2,
                                    bool iphoneMode = false);
    /// Whether both account keys of `currency` exist.
    static bool AccountBound(const std::string& currency);
    /// Whether `text` is an e-mail address of the accepted shape.
    static bool IsEmailAddress(std::string_view text);
    /// Whether two typed accounts are the same (trimmed; e-mail letter case ignored).
    static bool SameAccount(std::string_view a, std::string_view b);

    // --- observation --------------------------------------------------------------------------
    /// Review requests sent in this run.
    int ReviewsSent() const { return _reviewsSent; }
    /// Replaces the review sender (tests); an empty one goes back to the redeem client.
    void SetReviewSender(ReviewSender sender) { _send = std::move(sender); }
    /// Whether completed orders wait out the pending period (CashOutInstance::IsCountDown).
    static bool IsCountDown();

private:
    void ResetOrder(const std::string& currency, int index);
    void Complete(const std::string& currency, int index);
    void SendReview(const std::string& currency, int index, const RdmNS::RdmItem* item);
    bool WindowMet(const std::string& currency, int index, const std::string& stamp) const;
    std::optional<int64_t> Parse(std::string_view dateText) const;
    std::string DateText(int64_t unixSeconds) const;
    platform::DateTime LocalNow() const;

    platform::AppContext& _ctx;
    std::function<std::optional<int64_t>()> _clock;
    ReviewSender _send;
    int _reviewsSent = 0;
};

}  // namespace Velmora::CashOut
