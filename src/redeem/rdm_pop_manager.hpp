#pragma once
// The reward evaluator over every currency of an opened configuration: answers "may the offer of
// this (currency, event) pop up, how much, how collected". Pure over the injected counters,
// randomness and clock; owns its rule state (in memory only). Main thread only.

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "redeem/can_show_result.hpp"
#include "redeem/currency_pop_manager.hpp"
#include "redeem/rdm_config.hpp"
#include "redeem/rdm_rule_context.hpp"

namespace RdmNS {

/// Reward queries across currencies.
class RdmPopManager {
public:
    /// Builds one CurrencyPopManager per currency of `config` (logged); the context's sources must
    /// outlive this object.
    RdmPopManager(const RdmConfig& config, const RdmRuleContext& context);

    /// Fail("not find this currency " + currency) for an unknown currency, else that currency's answer.
    CanShowResult CanShow(std::string_view currency, std::string_view eventName);
    /// CurrencyPopManager::Preview of `currency`; counts nothing.
    CanShowResult Preview(std::string_view currency, std::string_view eventName) const;

    /// Evaluator per currency name.
    std::map<std::string, std::unique_ptr<CurrencyPopManager>, std::less<>> popManagers;
};

}  // namespace RdmNS
