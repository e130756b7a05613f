/*
 * Turns the configured texts of a cash rule into steps and, per query, picks the step that fits a
 * balance. ParseParams is static because it runs before the rule exists: its result is passed to
 * the constructor. GetNextValueLimit then asks the derived class for its judge value, hands that
 * to PickParam and returns the step's randMin and randMax tagged with the rule type. The derived
 * classes here differ in the counter they read, and they read it anew on each query.
 */
#include "redeem/cash_rule_manager.hpp"

#include <limits>
#include <string_view>

#include "platform/log/log.hpp"
#include "redeem/rdm_base.hpp"

namespace RdmNS {

BaseCostTotalCashRule::BaseCostTotalCashRule(std::string currency_, std::vector<CostTotalParam> param_,
                                             const RdmCounters& counters)
    : currency(std::move(currency_)), param(std::move(param_)), counters_(counters) {}

std::string BaseCostTotalCashRule::ToString() const {
    std::string s = RdmNS::ToString(GetCashRuleManagerType());
    s += "[";
    for (const auto& p : param) {
        s += RdmBase::DoubleToStirng(p.minAmount) + "," + RdmBase::DoubleToStirng(p.randMin) + "," +
             RdmBase::DoubleToStirng(p.randMax) + " ";
    }
    s += "]";
    return s;
}

const CostTotalParam* BaseCostTotalCashRule::PickParam(double judge) const {
    for (std::size_t i = 0; i < param.size(); ++i) {
        // Relies on steps in ascending minAmount, because the scan stops at the first match. With
        // steps at 0, 50 and 100, a judge of 50 passes over step 0 (50 is not above 50) and takes
        // step 1 (100 is). A judge below the first minAmount still gets the first step, whose own
        // minAmount is not tested.
        const double next = i + 1 < param.size() ? param[i + 1].minAmount : std::numeric_limits<double>::max();
        if (next > judge) return &param[i];
    }
    // Only a judge value no step bound exceeds (infinite or NaN) gets here: the top step fits it.
    return param.empty() ? nullptr : &param.back();
}

std::optional<ValueLimit> BaseCostTotalCashRule::GetNextValueLimit() {
    const double judge = GetJudgeValue();
    const CostTotalParam* p = PickParam(judge);
    if (!p) {
        platform::log_warnf("rdm:cash rule {} of {} has no params; no reward range", ToString(), currency);
        return std::nullopt;
    }
    if (RdmBase::IsDebug()) {
        RdmBase::Log(std::string("pick ") + RdmNS::ToString(GetCashRuleManagerType()) + " params amount:" +
                     RdmBase::DoubleToStirng(p->minAmount) + "[" + RdmBase::DoubleToStirng(p->randMin) + "," +
                     RdmBase::DoubleToStirng(p->randMax) + "]");
    }
    return ValueLimit{.cashRuleManagerType = GetCashRuleManagerType(), .minLimit = p->randMin, .maxLimit = p->randMax};
}

std::vector<CostTotalParam> BaseCostTotalCashRule::ParseParams(const std::vector<std::string>& rules) {
    std::vector<CostTotalParam> out;
    out.reserve(rules.size());
    for (const std::string& text : rules) {
        double parts[3] = {0, 0, 0};
        std::string error;
        std::size_t count = 0;
        std::string_view rest = text;
        while (error.empty()) {
            const std::size_t comma = rest.find(',');
            const std::string_view field = rest.substr(0, comma);
            // Tested before the field is parsed, so a fourth field cannot write past parts[2].
            // "1,2,3," also ends here, as the trailing comma opens an empty fourth field.
            if (count == 3) {
                error = "more than three values";
                break;
            }
            auto v = RdmBase::ParseDouble(field);
            if (!v) {
                error = "\"" + std::string(field) + "\" is not a decimal number";
                break;
            }
            parts[count++] = *v;
            // Must leave before the prefix is removed: npos + 1 wraps to 0, which would keep rest
            // unchanged and parse the last field again.
            if (comma == std::string_view::npos) break;
            rest.remove_prefix(comma + 1);
        }
        // Keeps the first error: "1,x" reports the bad number, not the low count.
        if (error.empty() && count != 3) error = "fewer than three values";
        if (!error.empty()) {
            // Always written, not only in debug mode: a dropped step changes every reward.
            platform::log_warn("parse the cash rule with exception:" + error + " " + text);
            continue;
        }
        out.push_back(CostTotalParam{.minAmount = parts[0], .randMin = parts[1], .randMax = parts[2]});
    }
    return out;
}

double CostTotalCashRule::GetJudgeValue() const {
    const double judge = counters_.GetCash(currency);
    if (RdmBase::IsDebug()) RdmBase::Log("getting judge value total:" + RdmBase::DoubleToStirng(judge));
    return judge;
}

double RandCostTotalCashRule::GetJudgeValue() const {
    const double judge = counters_.GetRandCash(currency);
    if (RdmBase::IsDebug()) RdmBase::Log("getting judge value only rand:" + RdmBase::DoubleToStirng(judge));
    return judge;
}

}  // namespace RdmNS
