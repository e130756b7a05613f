/*
 * Answers whether an event may pay in one currency by chaining two rules: the cash rule gives the
 * range for the current balance, then the event's pop rule decides inside it. Both are built once
 * in the constructor. CanShow and Preview share the lookups and failure texts, but CanShow ends in
 * CanShowAndCount, which advances the rule's state, while Preview ends in the const Preview.
 */
#include "redeem/currency_pop_manager.hpp"

#include "redeem/config_parser.hpp"

namespace RdmNS {

CurrencyPopManager::CurrencyPopManager(const CurrencyConfig& currencyConfig_, const RdmRuleContext& context)
    : currencyConfig(currencyConfig_) {
    cashRuleManager = ConfigParser::ParseCashRule(currencyConfig.currency, currencyConfig.cashRule, context.counters);
    for (const PopRule& rule : currencyConfig.popRules) {
        auto manager = ConfigParser::ParsePopRule(rule, context);
        // Null rules are not stored, so lookups can dereference what they find. A later entry that
        // fails to parse also leaves an earlier valid rule for the same event in place.
        if (manager) eventPopManagers.insert_or_assign(rule.eventName, std::move(manager));
    }
}

CanShowResult CurrencyPopManager::CanShow(std::string_view eventName) {
    // A currency without a usable cash rule has no range to pay from: every offer is refused.
    if (!cashRuleManager) return CanShowResult::Fail("not find cash rule of currency " + currencyConfig.currency);
    // Runs before the event's rule. If there is no range, that rule is not reached and does not
    // count the check.
    const auto valueLimit = cashRuleManager->GetNextValueLimit();
    if (!valueLimit) return CanShowResult::Fail("cash rule has no params for currency " + currencyConfig.currency);
    return EventCanShow(eventName, *valueLimit);
}

CanShowResult CurrencyPopManager::Preview(std::string_view eventName) const {
    if (!cashRuleManager) return CanShowResult::Fail("not find cash rule of currency " + currencyConfig.currency);
    // Picking the range only reads the balance counters.
    const auto valueLimit = cashRuleManager->GetNextValueLimit();
    if (!valueLimit) return CanShowResult::Fail("cash rule has no params for currency " + currencyConfig.currency);
    auto it = eventPopManagers.find(eventName);
    if (it == eventPopManagers.end()) return CanShowResult::Fail("not found this event pop manager");
    return it->second->Preview(currencyConfig.currency, currencyConfig.isFloat, *valueLimit);
}

CanShowResult CurrencyPopManager::EventCanShow(std::string_view eventName, const ValueLimit& valueLimit) {
    auto it = eventPopManagers.find(eventName);
    if (it == eventPopManagers.end()) return CanShowResult::Fail("not found this event pop manager");
    return it->second->CanShowAndCount(currencyConfig.currency, currencyConfig.isFloat, valueLimit);
}

}  // namespace RdmNS
