#pragma once
// RdmCallbackManager: review orders (withdrawals) of the redeem client. Builds the encrypted review
// body from the client identity, the order and every counter, sends it, and on acceptance deducts
// the item's value, records the review id and flushes the store before it reports success. A
// refused order changes no balance.
//
// Orders wait in a small queue kept in the store (kInFlightKey), one per offer (currency and item
// name), and go out one at a time in the order they were placed: an order placed while another
// waits for its answer goes once that one is settled. Each order's document is built when it
// leaves, so it names the balance after the orders before it, and is kept, exactly, until a
// definite answer: an accepted or refused reply, or a refusal of the request itself (see
// IsDefiniteRefusal). A time-out, a dropped connection or a server error may come after the server
// stored the order, so the same document is sent again later in the run (and by the next run); the
// server knows a document it has seen and answers with the first order, so the order is stored
// once and deducted once, on that answer.
//
// Every settlement (a deduction with its review id and the unsettled orders it settles, or a value
// held after an unreadable reply) is written first as one store entry with the values it leaves
// behind, then applied, then cleared: a kill anywhere in it is finished by the next start, which
// writes the same values again, so nothing is lost and nothing is deducted twice. An answer whose
// review id is already recorded deducts nothing and fails the order (no new order was stored).
//
// Depends on RdmBase (encrypted POST), the client object (identity, counters, timed calls) and
// RdmStore. Never logs a payout account or an e-mail address in the clear.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/http/http_client.hpp"
#include "redeem/can_show_result.hpp"
#include "redeem/rdm_config.hpp"
#include "redeem/rdm_store.hpp"

namespace RdmNS {

class RdmSdk;

/// An accepted review: its id and the acceptance time (Unix seconds).
using ReviewSuccessDelegate = std::function<void(const std::string& result, int32_t timestamp)>;
/// A refused or failed review: the HTTP response code (-1 for a refusal or a bad reply) and why.
using ReviewFailDelegate = std::function<void(int64_t code, const std::string& errorMsg)>;

/// A reward bought with a review order (an exchange: the order's value pays for it). It is kept with
/// the order and paid in the same settlement that deducts the order, so it is paid once, only when
/// the server accepts the order, also when the answer comes in a later run.
struct ReviewCredit {
    std::string currency;                              ///< currency credited
    double value = 0;                                  ///< amount credited, in units of `currency`
    CoinRuleType coinRuleType = CoinRuleType::Fixed;   ///< Rand also adds it to the random-rule part
};

/// The review order in flight. Owned by the client object.
class RdmCallbackManager {
public:
    /// `rdmSdk` owns this manager.
    explicit RdmCallbackManager(RdmSdk& rdmSdk);
    RdmCallbackManager(const RdmCallbackManager&) = delete;
    RdmCallbackManager& operator=(const RdmCallbackManager&) = delete;

    /// Submits `item` for review with the player's e-mail and payout account. While other orders
    /// wait, it queues behind them; an order for the same offer (currency and item name) that is
    /// still waiting is refused at once: fail(-1, reason). The callbacks run once, on the order's
    /// definite answer. `credits` are paid in the settlement of an acceptance (never on a refusal).
    void SendReviewByItem(const std::string& email, const std::string& account, const RdmItem& item,
                          ReviewSuccessDelegate success, ReviewFailDelegate fail,
                          const std::vector<ReviewCredit>& credits = {});
    /// Submits the whole balance of `currency` as the item "AllAmount".
    void SendReviewWithAllAmount(const std::string& email, const std::string& account, const std::string& currency,
                                 ReviewSuccessDelegate success, ReviewFailDelegate fail);
    /// Whether an order waits for its answer (sent, to be sent again, or queued).
    bool IsPending() const { return reviewItem.has_value() || HasInFlight(); }

    /// Store entry (outside the client's registered entries, so it never travels to the server) of
    /// the orders without a definite answer, oldest first: a JSON array of {"key" (currency + "/" +
    /// item name), "state": "waiting" | "sent" | "applying", "currency", "itemName", "itemValue",
    /// "allAmount", optionally "credits" [{"currency", "value", "rand"}] (paid on acceptance); waiting:
    /// "email", "account"; sent: "body" (the exact request document);
    /// applying: "reviewId" (when accepted) and "after" {"doubles": {name: value}, "strings":
    /// {name: text}}, the client entries the settlement leaves}. A single object (an earlier
    /// build's one order, "sent" or "deducting" with "before") still reads.
    static constexpr std::string_view kInFlightKey = "RdmReviewInFlight";
    /// Finishes a settlement that a kill interrupted (writes its values again, clears it). Run
    /// when the client object starts, before anything can change a balance.
    void FinishInterruptedDeduction();
    /// Sends the queued orders, starting with any an earlier run left unanswered (as the very same
    /// document); `success` and `fail` become the callbacks of the first one when it has none.
    /// False when there is none or one is being sent.
    bool ResendInFlight(ReviewSuccessDelegate success = {}, ReviewFailDelegate fail = {});
    /// Whether orders wait for a definite answer.
    static bool HasInFlight();
    /// Orders waiting for a definite answer, the one being sent included.
    static size_t QueuedOrders();
    /// Whether a failed exchange with this HTTP status (0: no reply) is a definite refusal: the
    /// server, or a proxy before it, answered without taking the order (a 3xx, which is not
    /// followed, or a 4xx other than 408 and 429), so the order is dropped. Anything else (no
    /// reply, a cut reply, 408, 429, 5xx) may come after the order was stored, and is sent again.
    static bool IsDefiniteRefusal(int64_t httpStatus);
    /// First wait before an order without a definite answer is sent again, seconds of game time;
    /// it doubles with each further failure up to kResendMaxSeconds.
    static constexpr double kResendSeconds = 15;
    /// Longest wait between two sends of the same order, seconds of game time.
    static constexpr double kResendMaxSeconds = 480;

    /// Store entry (under the client's "RDM_" prefix) of orders the server answered with a reply
    /// that could not be read: a JSON array of {"currency", "itemName", "itemValue"}. Such an
    /// order may have been accepted, so its value is held: later orders of that currency send
    /// their amount without it, and the next accepted answer deducts it for good and clears the
    /// entry. Being a registered entry it also travels to the server with every later order. An
    /// order with credits keeps them here ("credits"): they are paid when the order is taken as paid.
    static constexpr std::string_view kUnsettledKey = "unsettled_review";
    /// Value held by unsettled orders of `currency` (0 when none).
    static double UnsettledValue(const std::string& currency);

    /// The review body for an order (compact JSON, keys in wire order).
    static std::string BuildReviewBody(const InitInfo& initInfo, const std::string& packageName, double amount,
                                       const std::string& account, const std::string& email, const RdmItem& item,
                                       const RdmAchievements& achievements);

    RdmSdk& rdmSdk;                        ///< the owning client
    ReviewSuccessDelegate reviewSuccess;   ///< success of the order in flight
    ReviewFailDelegate reviewFail;         ///< failure of the order in flight
    std::optional<RdmItem> reviewItem;     ///< the order in flight (sent or to be sent again); empty when none

private:
    struct Callbacks {
        ReviewSuccessDelegate success;
        ReviewFailDelegate fail;
    };
    void SendOrder(const std::string& email, const std::string& account, const RdmItem& item, bool allAmount,
                   ReviewSuccessDelegate success, ReviewFailDelegate fail, const std::vector<ReviewCredit>& credits);
    void Pump();
    void OnReply(std::optional<std::string> text);
    void OnTransportFailure(int64_t code, const std::string& msg);
    void Accept(const std::string& reviewId, int32_t timestamp);
    void KeepUnsettled(const std::string& why);
    void Drop(bool ok, const std::string& id, int32_t ts, int64_t code, const std::string& msg);
    void Done(bool ok, const std::string& id, int32_t ts, int64_t code, const std::string& msg);
    void Post(const std::string& body);

    platform::HttpOwner http_;
    std::map<std::string, Callbacks> callbacks_;  // by queue key; an order resumed from the store has none
    bool posting_ = false;                        // an exchange of the head order is out
    int failures_ = 0;                            // failures without a definite answer in a row
};

}  // namespace RdmNS
