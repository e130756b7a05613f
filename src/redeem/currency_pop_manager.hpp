#pragma once
// The reward evaluator of one currency: its cash rule and the pop rule of each event.
// Built once per opened configuration; lives until the next one. Main thread only.

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "redeem/can_show_result.hpp"
#include "redeem/cash_rule_manager.hpp"
#include "redeem/event_pop_manager.hpp"
#include "redeem/rdm_config.hpp"
#include "redeem/rdm_rule_context.hpp"

namespace RdmNS {

/// Answers reward queries of one currency.
class CurrencyPopManager {
public:
    /// Builds the rules of `currencyConfig_` (copied); the context's sources must outlive this.
    CurrencyPopManager(const CurrencyConfig& currencyConfig_, const RdmRuleContext& context);

    /// The reward range for the current balance, then the event's rule (which counts the check).
    CanShowResult CanShow(std::string_view eventName);
    /// The event's rule over a given range; Fail("not found this event pop manager") without one.
    CanShowResult EventCanShow(std::string_view eventName, const ValueLimit& valueLimit);
    /// What CanShow would pay now (a random rule: its upper bound), leaving every rule and counter
    /// as it was; fails as CanShow does for a missing cash rule, range or event.
    CanShowResult Preview(std::string_view eventName) const;

    CurrencyConfig currencyConfig;  ///< the currency's part of the configuration
    /// Rule per event name; a later rule for the same event replaced an earlier one.
    std::map<std::string, std::unique_ptr<EventPopManager>, std::less<>> eventPopManagers;
    /// Null when the cash rule has another name.
    std::unique_ptr<CashRuleManager> cashRuleManager;
};

}  // namespace RdmNS
