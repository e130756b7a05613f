#pragma once
// RdmCallbackManager: review orders (withdrawals) of the redeem client, one at a time. Builds the
// encrypted review body from the client identity, the order and every counter, sends it, and on
// acceptance deducts the item's value, records the review id and flushes the store before it
// reports success. A refused or failed order changes no balance.
//
// An order survives a kill between its request and its answer: before the request leaves, its
// exact document is kept in the store (kInFlightKey), and a later run sends that same document
// again once the client is open. The server recognises a document it has seen and answers with
// the first order, so the order is stored once and its value deducted once, on that answer. The
// deduction itself is written as an intent first (the balance before it and the review id), so a
// kill in the middle of it is finished, not repeated, by the next run.
//
// Depends on RdmBase (encrypted POST), the client object (identity, counters) and RdmStore. Never
// logs a payout account or an e-mail address in the clear; never tracks two orders at once.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/http/http_client.hpp"
#include "redeem/rdm_config.hpp"
#include "redeem/rdm_store.hpp"

namespace RdmNS {

class RdmSdk;

/// An accepted review: its id and the acceptance time (Unix seconds).
using ReviewSuccessDelegate = std::function<void(const std::string& result, int32_t timestamp)>;
/// A refused or failed review: the HTTP response code (-1 for a refusal or a bad reply) and why.
using ReviewFailDelegate = std::function<void(int64_t code, const std::string& errorMsg)>;

/// The review order in flight. Owned by the client object.
class RdmCallbackManager {
public:
    /// `rdmSdk` owns this manager.
    explicit RdmCallbackManager(RdmSdk& rdmSdk);
    RdmCallbackManager(const RdmCallbackManager&) = delete;
    RdmCallbackManager& operator=(const RdmCallbackManager&) = delete;

    /// Submits `item` for review with the player's e-mail and payout account. While an earlier
    /// order is unanswered, the new one is refused at once: fail(-1, reason).
    void SendReviewByItem(const std::string& email, const std::string& account, const RdmItem& item,
                          ReviewSuccessDelegate success, ReviewFailDelegate fail);
    /// Submits the whole balance of `currency` as the item "AllAmount".
    void SendReviewWithAllAmount(const std::string& email, const std::string& account, const std::string& currency,
                                 ReviewSuccessDelegate success, ReviewFailDelegate fail);
    /// Whether an order waits for its answer.
    bool IsPending() const { return reviewItem.has_value(); }

    /// Store entry (outside the client's registered entries, so it never travels to the server) of
    /// the order whose answer has not been handled: {"state": "sent" | "deducting", "currency",
    /// "itemName", "itemValue", "body" (the exact request document); when deducting also "before"
    /// (the balance before the deduction) and "reviewId"}.
    static constexpr std::string_view kInFlightKey = "RdmReviewInFlight";
    /// Finishes a deduction that a kill interrupted (the balance still reads "before": deducted
    /// now; else it was done) and records its review id once. Run when the client object starts.
    void FinishInterruptedDeduction();
    /// Sends the order an earlier run left unanswered again, as the very same document; its
    /// answer is handled like any (accepted: deducted once). False when there is none or an order
    /// is in flight.
    bool ResendInFlight(ReviewSuccessDelegate success = {}, ReviewFailDelegate fail = {});
    /// Whether an earlier run left an order unanswered.
    static bool HasInFlight();

    /// Store entry (under the client's "RDM_" prefix) of orders the server answered with a reply
    /// that could not be read: a JSON array of {"currency", "itemName", "itemValue"}. Such an
    /// order may have been accepted, so its value is held: later orders of that currency send
    /// their amount without it, and the next accepted answer deducts it for good and clears the
    /// entry. Being a registered entry it also travels to the server with every later order.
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
    std::optional<RdmItem> reviewItem;     ///< the order in flight; empty when none

private:
    void OnReply(std::optional<std::string> text);
    void Done(bool ok, const std::string& id, int32_t ts, int64_t code, const std::string& msg);
    void KeepUnsettled(const std::string& why);
    void SettleUnsettled();
    void Post(const std::string& body);

    platform::HttpOwner http_;
};

}  // namespace RdmNS
