/*
 * Maps the rule names of the configuration to concrete rule objects and converts their text
 * parameters to numbers. ParsePopRule settles the kind first, then the integer parameter, then
 * calls ParseCoinRule, and hands the finished coin rule over to the event rule. A failure at any
 * of these steps returns null, so the caller has to test the result before using it.
 */
#include "redeem/config_parser.hpp"

#include "platform/log/log.hpp"
#include "redeem/rdm_base.hpp"

namespace RdmNS {

std::unique_ptr<CashRuleManager> ConfigParser::ParseCashRule(const std::string& currency, const CashRule& cashRule,
                                                             const RdmCounters& counters) {
    // The rule is built even if ParseParams drops every text. It then has an empty table, and its
    // GetNextValueLimit returns nothing.
    if (cashRule.name == "cost_total")
        return std::make_unique<CostTotalCashRule>(currency, BaseCostTotalCashRule::ParseParams(cashRule.rules),
                                                   counters);
    if (cashRule.name == "rand_cost_total")
        return std::make_unique<RandCostTotalCashRule>(currency, BaseCostTotalCashRule::ParseParams(cashRule.rules),
                                                       counters);
    return nullptr;
}

std::unique_ptr<CoinRule> ConfigParser::ParseCoinRule(const PopRule& popRule, RdmRandom& random) {
    // coinNum is read for this name alone, so a random rule is built whatever that text holds.
    if (popRule.coinRuleName == "fixed_coin") {
        auto v = RdmBase::ParseDouble(popRule.coinNum);
        if (!v) {
            platform::log_warnf("rdm:skip pop rule of event {}: coin_num \"{}\" is not a number", popRule.eventName,
                                popRule.coinNum);
            return nullptr;
        }
        return std::make_unique<FixedCoinRule>(*v);
    }
    return std::make_unique<RandCoinRule>(random);
}

std::unique_ptr<EventPopManager> ConfigParser::ParsePopRule(const PopRule& popRule, const RdmRuleContext& context) {
    enum class Kind { Interval, CoolDown, Rate };
    Kind kind;
    if (popRule.name == "event_with_interval") {
        kind = Kind::Interval;
    } else if (popRule.name == "event_with_cooldown") {
        kind = Kind::CoolDown;
    } else if (popRule.name == "event_with_rate") {
        kind = Kind::Rate;
    } else {
        return nullptr;
    }
    auto param = RdmBase::ParseInt(popRule.param);
    if (!param) {
        platform::log_warnf("rdm:skip pop rule {} of event {}: param \"{}\" is not an integer", popRule.name,
                            popRule.eventName, popRule.param);
        return nullptr;
    }
    auto coin = ParseCoinRule(popRule, context.random);
    if (!coin) return nullptr;
    // The same integer has a different unit per kind: 3 means three blocked checks for an
    // interval, three seconds for a cool-down and three percent for a rate. Ownership of the coin
    // rule moves into the event rule.
    switch (kind) {
        case Kind::Interval: return std::make_unique<EventWithInterval>(popRule, std::move(coin), *param);
        case Kind::CoolDown: return std::make_unique<EventWithCoolDown>(popRule, std::move(coin), *param, context.clock);
        case Kind::Rate: return std::make_unique<EventWithRate>(popRule, std::move(coin), *param, context.random);
    }
    return nullptr;
}

}  // namespace RdmNS
