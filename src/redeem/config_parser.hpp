#pragma once
// Builds the rule objects of the reward evaluators from the configuration model. Unknown rule
// kinds yield no rule; a rule whose numbers do not convert is skipped with a log line.

#include <memory>
#include <string>

#include "redeem/cash_rule_manager.hpp"
#include "redeem/coin_rule.hpp"
#include "redeem/event_pop_manager.hpp"
#include "redeem/rdm_config.hpp"
#include "redeem/rdm_rule_context.hpp"

namespace RdmNS {

/// Factories for cash, pop and coin rules.
class ConfigParser {
public:
    /// "cost_total" or "rand_cost_total" over `counters` (must outlive the rule); null otherwise.
    static std::unique_ptr<CashRuleManager> ParseCashRule(const std::string& currency, const CashRule& cashRule,
                                                          const RdmCounters& counters);
    /// "event_with_interval", "event_with_cooldown" or "event_with_rate"; null for another kind,
    /// or (logged) when `param` is not an integer or the coin rule cannot be built.
    static std::unique_ptr<EventPopManager> ParsePopRule(const PopRule& popRule, const RdmRuleContext& context);
    /// "fixed_coin" gives a fixed amount of `coinNum`; every other name a random draw. Null
    /// (logged) when a fixed amount is not a number.
    static std::unique_ptr<CoinRule> ParseCoinRule(const PopRule& popRule, RdmRandom& random);
};

}  // namespace RdmNS
