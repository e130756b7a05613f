#pragma once
// Cash rules: turn the player's balance of a currency into the reward range of the next offer.
// A cost-total rule is a list of steps (minAmount, randMin, randMax); the balance picks the step.
// Reads balances through RdmCounters; never writes them.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "redeem/rdm_config.hpp"
#include "redeem/rdm_counters.hpp"

namespace RdmNS {

/// A cash rule of one currency.
class CashRuleManager {
public:
    virtual ~CashRuleManager() = default;
    /// Text form for logs.
    virtual std::string ToString() const = 0;
    /// The reward range for the current balance; nothing when the rule cannot pick one.
    virtual std::optional<ValueLimit> GetNextValueLimit() = 0;
};

/// A step table over a judge value (total or "rand" balance).
class BaseCostTotalCashRule : public CashRuleManager {
public:
    /// `counters` must outlive the rule.
    BaseCostTotalCashRule(std::string currency_, std::vector<CostTotalParam> param_, const RdmCounters& counters);

    /// Type name, "[", then "minAmount,randMin,randMax " per step, then "]".
    std::string ToString() const override;
    /// Logs the judge value and the picked step; nothing (logged) when the table is empty.
    std::optional<ValueLimit> GetNextValueLimit() override;
    /// Which rule this is.
    virtual CashRuleManagerType GetCashRuleManagerType() const = 0;
    /// The balance the steps are compared with (logs it).
    virtual double GetJudgeValue() const = 0;
    /// The step for `judge`: the first step whose successor's minAmount exceeds it (the last step
    /// has an unbounded successor). Null only when there are no steps. Points into `param`.
    const CostTotalParam* PickParam(double judge) const;

    /// Splits each "minAmount,randMin,randMax" text; a text that does not give exactly three
    /// numbers is skipped with a log line.
    static std::vector<CostTotalParam> ParseParams(const std::vector<std::string>& rules);

    std::string currency;              ///< currency whose balance is judged
    std::vector<CostTotalParam> param;  ///< steps in document order

protected:
    const RdmCounters& counters_;
};

/// Steps over the currency's total balance.
class CostTotalCashRule final : public BaseCostTotalCashRule {
public:
    using BaseCostTotalCashRule::BaseCostTotalCashRule;
    /// CostTotalCashRule.
    CashRuleManagerType GetCashRuleManagerType() const override { return CashRuleManagerType::CostTotalCashRule; }
    /// The currency's total balance; logs "getting judge value total:" + it.
    double GetJudgeValue() const override;
};

/// Steps over the part of the balance earned through random-amount rewards.
class RandCostTotalCashRule final : public BaseCostTotalCashRule {
public:
    using BaseCostTotalCashRule::BaseCostTotalCashRule;
    /// RandCostTotalCashRule.
    CashRuleManagerType GetCashRuleManagerType() const override {
        return CashRuleManagerType::RandCostTotalCashRule;
    }
    /// The currency's "rand" balance; logs "getting judge value only rand:" + it.
    double GetJudgeValue() const override;
};

}  // namespace RdmNS
