#pragma once
// RdmApi: the static face of the redeem client towards the game: status, reward queries and their
// collection, balances and counters, item lists, review orders and the server time. Every call
// checks its precondition (client object exists / status RDM_OPEN) and answers the documented
// default otherwise, changing nothing.
//
// Depends on RdmSdk (the client object of the current context). Main thread only.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/http/http_client.hpp"
#include "redeem/can_show_result.hpp"
#include "redeem/rdm_callback_manager.hpp"
#include "redeem/rdm_sdk.hpp"

namespace RdmNS {

/// Server time in Unix seconds.
using GetTimestampSuccess = std::function<void(int32_t timestamp)>;
/// Server time request failed: HTTP response code (-1 for a reply without a usable timestamp) and why.
using GetTimestampFail = std::function<void(int64_t code, const std::string& errorMsg)>;

/// Static client API.
class RdmApi {
public:
    /// As RdmSdk::Init.
    static void Init(const InitInfo& initInfo, OpenRdmSuccess success, OpenRdmFail fail);
    /// The process-wide status.
    static RdmStatus GetRdmStatus();
    /// GET "/timestamp" tied to `host`; success gets the reply's milliseconds / 1000 (truncated).
    static void GetTimestampFromNetwork(platform::HttpOwner& host, GetTimestampSuccess success, GetTimestampFail fail);

    /// The reward query of (currency, event); runs the event's rule and its counting.
    /// Fail("rdmsdk is not init") unless RDM_OPEN; Fail("rdmPopManager is null") without an evaluator.
    static CanShowResult ShowCollectWithEvent(const std::string& currency, const std::string& name);
    /// The amount ShowCollectWithEvent would offer now (a random rule: its upper bound, coinRuleType
    /// Rand), for labels: nothing is judged, drawn or counted. Fails as ShowCollectWithEvent does.
    static CanShowResult PreviewCollectWithEvent(const std::string& currency, const std::string& name);
    /// Adds the result's value with its coin rule type, then flushes (needs the client).
    static void CollectCash(const CanShowResult& result);
    /// Adds `value` of `currency`, then flushes (needs the client).
    static void AddCashWithType(CoinRuleType coinRuleType, const std::string& currency, double value);
    /// Balance of `currency` (0 without the client).
    static double GetCash(const std::string& currency);
    /// "active_day" (0 without the client).
    static int GetDayActive();
    /// Stores the level (needs the client).
    static void SetLevel(int level);
    /// The stored level (0 without the client).
    static int GetLevel();
    /// Stores the stage (needs the client).
    static void SetTollgate(int level);
    /// The stored stage (0 without the client).
    static int GetTollgate();
    /// One more rewarded advert (needs the client).
    static void IncShowAdNumber();
    /// Rewarded adverts watched (0 without the client).
    static int GetShowAdNumber();
    /// Currency names of the configuration; nothing unless RDM_OPEN.
    static std::optional<std::vector<std::string>> GetAllCurrency();
    /// The configuration's items of `currency` (owned by the client); null unless RDM_OPEN or
    /// when the currency is unknown.
    static const std::vector<RdmItem>* GetAllItems(const std::string& currency);
    /// The item at `index` of `currency`; nothing unless RDM_OPEN, for an unknown currency or an
    /// index outside 0..count-1.
    static std::optional<RdmItem> GetRdmItemByIndex(const std::string& currency, int index);
    /// Review order for `item`; nothing happens unless RDM_OPEN. `credits` (what the order buys)
    /// are kept with the order and paid once, in the settlement of its acceptance, in this run or a
    /// later one; never on a refusal.
    static void SendReviewByItem(const std::string& email, const std::string& account, const RdmItem& item,
                                 ReviewSuccessDelegate success, ReviewFailDelegate fail,
                                 const std::vector<ReviewCredit>& credits = {});
    /// Review order for the whole balance of `currency`; nothing happens unless RDM_OPEN.
    static void SendReviewWithAllAmount(const std::string& email, const std::string& account,
                                        const std::string& currency, ReviewSuccessDelegate success,
                                        ReviewFailDelegate fail);
};

}  // namespace RdmNS
