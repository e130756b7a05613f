#pragma once
// Coin rules: draw or fix the amount of one reward inside the range a cash rule gave.
// Randomness is injected (RdmRandom); no other dependencies.

#include "redeem/can_show_result.hpp"
#include "redeem/rdm_config.hpp"
#include "redeem/rdm_rule_context.hpp"

namespace RdmNS {

/// How a pop rule finds its amount.
class CoinRule {
public:
    virtual ~CoinRule() = default;
    /// The amount for range `vl`; a value <= 0 blocks the offer.
    virtual double GetValue(const ValueLimit& vl) = 0;
    /// Rand or Fixed.
    virtual CoinRuleType GetCoinRuleType() const = 0;
    /// The most `GetValue` can give for range `vl`, drawing nothing (a value <= 0 blocks the offer).
    virtual double PreviewValue(const ValueLimit& vl) const = 0;
};

/// Uniform draw in [minLimit, maxLimit).
class RandCoinRule final : public CoinRule {
public:
    /// `random` must outlive the rule.
    explicit RandCoinRule(RdmRandom& random) : random_(random) {}
    /// minLimit + u * (maxLimit - minLimit), u uniform in [0, 1).
    double GetValue(const ValueLimit& vl) override;
    /// Rand.
    CoinRuleType GetCoinRuleType() const override { return CoinRuleType::Rand; }
    /// maxLimit, the bound the draw stays below.
    double PreviewValue(const ValueLimit& vl) const override { return vl.maxLimit; }

private:
    RdmRandom& random_;
};

/// A fixed amount: always under a rand-cost-total range, only below the top of a cost-total range.
class FixedCoinRule final : public CoinRule {
public:
    /// Pays `fixedValue_` where the range allows it.
    explicit FixedCoinRule(double fixedValue_) : fixedValue(fixedValue_) {}
    /// fixedValue, or -1 when the range's type does not allow it.
    double GetValue(const ValueLimit& vl) override;
    /// Fixed.
    CoinRuleType GetCoinRuleType() const override { return CoinRuleType::Fixed; }
    /// What GetValue gives (it draws nothing).
    double PreviewValue(const ValueLimit& vl) const override;

    double fixedValue;  ///< the amount, in units of the currency
};

}  // namespace RdmNS
