/*
 * Computes a reward amount within a cash rule's range, either by a linear draw or from a fixed
 * value that the range's type may refuse.
 */
#include "redeem/coin_rule.hpp"

namespace RdmNS {

double RandCoinRule::GetValue(const ValueLimit& vl) {
    return vl.minLimit + random_.NextDouble() * (vl.maxLimit - vl.minLimit);
}

double FixedCoinRule::GetValue(const ValueLimit& vl) { return PreviewValue(vl); }

double FixedCoinRule::PreviewValue(const ValueLimit& vl) const {
    switch (vl.cashRuleManagerType) {
        case CashRuleManagerType::RandCostTotalCashRule: return fixedValue;
        // The bound is exclusive: with maxLimit 5, a fixed 4.9 is paid while 5 gives -1, which
        // blocks the offer.
        case CashRuleManagerType::CostTotalCashRule: return fixedValue < vl.maxLimit ? fixedValue : -1;
        case CashRuleManagerType::Unknow: break;
    }
    return -1;
}

}  // namespace RdmNS
