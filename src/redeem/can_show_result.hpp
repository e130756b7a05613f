#pragma once
// The answer to "may this reward offer pop up, how much does it pay, how is it collected". Shared
// with the reward and cash-out views. Plain value; no dependencies beyond the configuration types.

#include <cmath>
#include <cstdint>
#include <string>
#include <utility>

#include "redeem/rdm_config.hpp"

namespace RdmNS {

/// How the amount of a reward was found.
enum class CoinRuleType : int32_t { Rand = 0, Fixed = 1, Unknow = 2 };
/// "Rand", "Fixed" or "Unknow" (static text).
inline const char* ToString(CoinRuleType t) {
    switch (t) {
        case CoinRuleType::Rand: return "Rand";
        case CoinRuleType::Fixed: return "Fixed";
        case CoinRuleType::Unknow: return "Unknow";
    }
    return "Unknow";
}

/// Result of a reward query.
struct CanShowResult {
    std::string currency;                              ///< currency of the reward ("" on failure)
    bool isFloat = false;                              ///< amounts of the currency keep fractions
    bool canShow = false;                              ///< the offer may be shown
    std::string reason;                                ///< why not; "" on success
    PickCondition pickCondition = PickCondition::direct;  ///< how it is collected
    CoinRuleType coinRuleType = CoinRuleType::Unknow;  ///< how the amount was found
    double value = 0;                                  ///< the amount, in units of the currency

    /// A success; `value` is rounded down to a whole number unless `isFloat`.
    static CanShowResult Success(std::string currency, bool isFloat, PickCondition pickCondition,
                                 CoinRuleType coinRuleType, double value) {
        CanShowResult r;
        r.currency = std::move(currency);
        r.isFloat = isFloat;
        r.canShow = true;
        r.pickCondition = pickCondition;
        r.coinRuleType = coinRuleType;
        r.value = isFloat ? value : std::floor(value);
        return r;
    }
    /// A refusal with `reason`: pick condition direct, coin rule Unknow, value 0.
    static CanShowResult Fail(std::string reason) {
        CanShowResult r;
        r.reason = std::move(reason);
        return r;
    }
};

}  // namespace RdmNS
