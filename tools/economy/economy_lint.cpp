/*
 * Checks one game economy document, or a set of them keyed by game id, and returns findings that
 * each carry a severity, a path and a message. The public entry points end in lint_file, which
 * gives each document its own DocumentLinter. That runs the document through the game's own reader
 * first and stops if it is refused or closed. Otherwise it looks for missing requested rewards,
 * then takes the currencies one by one: cash rule first, because its parsed steps feed the reward
 * rule checks, and offers last, priced against a simulated best-case player.
 */
#include "economy_lint.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <utility>

#include <fmt/format.h>

#include "platform/json/json.hpp"
#include "redeem/cash_rule_manager.hpp"
#include "redeem/coin_rule.hpp"
#include "redeem/config_parser.hpp"
#include "redeem/rdm_base.hpp"
#include "redeem/rdm_config.hpp"
#include "redeem/requested_rewards.hpp"

namespace economy {

using ordered_json = nlohmann::ordered_json;

const char* ToString(Severity s) { return s == Severity::Error ? "error" : "warning"; }

bool has_errors(const std::vector<Finding>& findings) {
    return std::any_of(findings.begin(), findings.end(), [](const Finding& f) { return f.severity == Severity::Error; });
}

std::string format_finding(const Finding& f) { return fmt::format("{}: {}: {}", ToString(f.severity), f.path, f.message); }

namespace {

// The condition counters the game fills (anything else reads 0).
const std::set<std::string> kConditionNames = {"active_day", "cp_level", "show_ad_number"};
// checkPopRule and mostEarnable both filter by this set, so a kind added here also starts to count
// towards what a player can earn.
const std::set<std::string> kRuleKinds = {"event_with_interval", "event_with_cooldown", "event_with_rate"};
const std::set<std::string> kPickConditions = {"ad", "direct", "double", "nopop"};
const std::set<std::string> kPopRuleKeys = {"name", "pick_condition", "param", "event", "coin_rule_name", "coin_num"};

// Balances the linter moves itself while it works out what a currency can pay; the other counters
// are never read by the cash rules.
class LintCounters final : public RdmNS::RdmCounters {
public:
    // mostEarnable raises cash on every collection and randCash only on random ones, so the cash
    // rule picks its next range at the new balance.
    double cash = 0;
    double randCash = 0;
    double GetCash(const std::string&) const override { return cash; }
    double GetRandCash(const std::string&) const override { return randCash; }
    int GetActiveDay() const override { return 0; }
    int GetLevel() const override { return 0; }
    int GetShowAdNumber() const override { return 0; }
};

// Rules are only built, never judged, so time does not matter.
class StillClock final : public RdmNS::RdmClock {
public:
    std::chrono::system_clock::time_point Now() const override { return {}; }
};

std::string num(double v) { return RdmNS::RdmBase::DoubleToStirng(v); }

// Checks one document and appends to the caller's list. The limits and the list are held by
// reference, so both must outlive the object; lint_file builds it as a temporary and calls run in
// the same statement.
class DocumentLinter {
public:
    DocumentLinter(std::string prefix, const LintLimits& limits, std::vector<Finding>& out)
        : prefix_(std::move(prefix)), limits_(limits), out_(out) {}

    void run(const ordered_json& doc) {
        RdmNS::ParseFault fault;
        // The reader takes text, so the parsed document is written out again. A refusal is
        // reported once, at the path the reader gives, and ends the run, since there is then no
        // config to check.
        auto config = RdmNS::RdmConfig::Parse(platform::json::dump_compact(doc), &fault);
        if (!config) {
            add(at(fault.path), "the game refuses the whole document: " + fault.message);
            return;
        }
        // A closed document is a deliberate answer (redeem features off for these games).
        if (!config->isSuccess) return;
        // at() throws on an absent key or a wrong type, so these reads, and the raw reads in the
        // checks below, rely on Parse having accepted the document.
        const ordered_json& currencies = doc.at("data").at("mulit_currency");
        // The model keeps the later entry of a repeated currency; its checks use that entry's path.
        std::map<std::string, std::size_t> index;
        for (std::size_t i = 0; i < currencies.size(); ++i) {
            const std::string name = currencies[i].at("currency").get<std::string>();
            if (auto it = index.find(name); it != index.end()) {
                add(currencyPath(it->second) + ".currency",
                    fmt::format("currency \"{}\" is listed again at mulit_currency[{}], whose entry replaces this one",
                                name, i),
                    Severity::Warning);
            }
            // Each repeat moves the index on: a name at entries 0, 2 and 3 gives warnings at 0 and
            // 2, and only entry 3 is checked in full.
            index[name] = i;
        }
        checkRequested(*config, index);
        for (const auto& c : config->currencyMap) {
            const std::size_t i = index.at(c.currency);
            checkCurrency(c, currencies[i], currencyPath(i));
        }
    }

private:
    // The game id that opens each path; empty when the file is a single bare document.
    std::string prefix_;
    const LintLimits& limits_;
    std::vector<Finding>& out_;

    void add(std::string path, std::string message, Severity s = Severity::Error) {
        out_.push_back(Finding{std::move(path), std::move(message), s});
    }

    // The reader's "$.data.x" under this document's game id.
    std::string at(const std::string& readerPath) const {
        // With the prefix "default", "$.data.x" becomes "default.data.x"; with an empty one the
        // leading dot goes too, giving "data.x". A bare "$" becomes the prefix alone, or stays "$"
        // when there is none.
        std::string rest = readerPath.size() > 1 && readerPath[0] == '$' ? readerPath.substr(1) : std::string{};
        if (prefix_.empty()) return rest.empty() ? "$" : rest.substr(rest[0] == '.' ? 1 : 0);
        return prefix_ + rest;
    }
    std::string currencyPath(std::size_t i) const { return at(fmt::format("$.data.mulit_currency[{}]", i)); }

    // A reward missing from a listed currency is its own finding at that currency's rules. A
    // currency that is absent altogether has no entry to point at, so its events are gathered into
    // one finding on the list.
    void checkRequested(const RdmNS::RdmConfig& config, const std::map<std::string, std::size_t>& index) {
        std::map<std::string, std::vector<std::string>> absentCurrencies;
        for (const auto& pair : RdmNS::MissingRequestedRewards(config)) {
            auto it = index.find(pair.currency);
            if (it == index.end()) {
                absentCurrencies[pair.currency].push_back(pair.event);
                continue;
            }
            add(currencyPath(it->second) + ".pop_rules",
                fmt::format("no rule for the event \"{}\" that the game requests in {}; that offer never shows",
                            pair.event, pair.currency));
        }
        for (const auto& [currency, events] : absentCurrencies) {
            add(at("$.data.mulit_currency"),
                fmt::format("no currency \"{}\", which the game requests for the events {}; those offers never show",
                            currency, fmt::join(events, ", ")));
        }
    }

    // The dearest offer of a currency, the ceiling a single reward must stay below.
    static std::optional<double> dearest(const RdmNS::CurrencyConfig& c) {
        // Stays empty when no item costs more than 0, which turns off the ceiling comparisons in
        // checkCashRule and checkPopRule.
        std::optional<double> best;
        // A free offer is its own finding; it must not make every reward look unbounded.
        for (const auto& item : c.items)
            if (item.value > 0) best = std::max(best.value_or(item.value), item.value);
        return best;
    }

    void checkCurrency(const RdmNS::CurrencyConfig& c, const ordered_json& raw, const std::string& path);
    std::vector<RdmNS::CostTotalParam> checkCashRule(const RdmNS::CurrencyConfig& c, const std::string& path,
                                                     std::optional<double> ceiling);
    void checkPopRule(const RdmNS::CurrencyConfig& c, std::size_t j, const ordered_json& raw, const std::string& path,
                      const std::vector<RdmNS::CostTotalParam>& steps, std::optional<double> ceiling);
    void checkItem(const RdmNS::RdmItem& item, const std::string& path, std::optional<double> earnable);
    std::optional<double> mostEarnable(const RdmNS::CurrencyConfig& c, double target) const;
};

// Reports on each step and returns the usable ones in document order, for checkPopRule to compare
// fixed amounts with. An unknown rule name does not end the check, so one run shows faults in the
// name and in the steps.
std::vector<RdmNS::CostTotalParam> DocumentLinter::checkCashRule(const RdmNS::CurrencyConfig& c,
                                                                  const std::string& path,
                                                                  std::optional<double> ceiling) {
    const std::string rulePath = path + ".cash_rule";
    if (c.cashRule.name != "cost_total" && c.cashRule.name != "rand_cost_total") {
        add(rulePath + ".name",
            fmt::format("cash rule \"{}\" is not one the game knows (cost_total, rand_cost_total); every reward offer "
                        "of {} fails",
                        c.cashRule.name, c.currency));
    }
    std::vector<RdmNS::CostTotalParam> steps;
    for (std::size_t k = 0; k < c.cashRule.rules.size(); ++k) {
        const std::string stepPath = fmt::format("{}.params[{}].param", rulePath, k);
        const std::string& text = c.cashRule.rules[k];
        // Each step is parsed on its own, so that an empty result can be reported under its index
        // k; parsing the whole list at once would hide which entry was dropped.
        auto parsed = RdmNS::BaseCostTotalCashRule::ParseParams({text});
        if (parsed.empty()) {
            add(stepPath, fmt::format("\"{}\" is not three decimals \"minAmount,randMin,randMax\"; the game drops this step",
                                      text));
            continue;
        }
        const RdmNS::CostTotalParam& p = parsed.front();
        if (p.randMin < 0) {
            add(stepPath, fmt::format("randMin {} is negative: draws below 0 are blocked, so offers fail part of the time",
                                      num(p.randMin)));
        }
        // Only the first match in this chain is reported. With a dearest offer of 5, a range up to
        // 5 is an error and one up to 4.99 passes; with whole units, a range up to 0.8 is a
        // warning.
        if (p.randMax < p.randMin) {
            add(stepPath, fmt::format("randMax {} is below randMin {}", num(p.randMax), num(p.randMin)));
        } else if (p.randMax <= 0) {
            add(stepPath, fmt::format("randMax {} pays nothing: every random offer at this step is blocked", num(p.randMax)));
        } else if (ceiling && p.randMax >= *ceiling) {
            add(stepPath, fmt::format("a single reward of up to {} pays for the dearest offer ({}): payouts are unbounded",
                                      num(p.randMax), num(*ceiling)));
        } else if (!c.isFloat && p.randMax < 1) {
            add(stepPath,
                fmt::format("{} keeps whole units only: a range up to {} rounds down to 0", c.currency, num(p.randMax)),
                Severity::Warning);
        }
        // Compared with the last step that parsed, not with entry k - 1, which may have been
        // dropped. Equal amounts count too: after "0,1,2" the step "0,3,4" draws the warning.
        if (!steps.empty() && p.minAmount <= steps.back().minAmount) {
            add(stepPath,
                fmt::format("minAmount {} is not above the previous step's {}: the previous step is never chosen",
                            num(p.minAmount), num(steps.back().minAmount)),
                Severity::Warning);
        }
        steps.push_back(p);
    }
    if (steps.empty()) add(rulePath + ".params", "the cash rule has no usable step, so no reward range can be picked");
    return steps;
}

// Checks one reward rule from two views: the parsed rule for its values, the raw JSON for its keys
// and the pick condition as written. The index j pairs them, so both lists must hold the same
// rules in the same order.
void DocumentLinter::checkPopRule(const RdmNS::CurrencyConfig& c, std::size_t j, const ordered_json& raw,
                                  const std::string& path, const std::vector<RdmNS::CostTotalParam>& steps,
                                  std::optional<double> ceiling) {
    const RdmNS::PopRule& r = c.popRules[j];
    for (const auto& [key, value] : raw.items()) {
        if (!kPopRuleKeys.count(key))
            add(path + "." + key, fmt::format("unknown key \"{}\"; the game ignores it", key), Severity::Warning);
    }
    const std::string pick = raw.at("pick_condition").get<std::string>();
    if (!kPickConditions.count(pick)) {
        add(path + ".pick_condition",
            fmt::format("pick condition \"{}\" is not ad, direct, double or nopop; the game reads it as ad", pick),
            Severity::Warning);
    }
    if (r.eventName.empty())
        add(path, "the rule names no event, so nothing can request it", Severity::Warning);
    if (!kRuleKinds.count(r.name)) {
        add(path + ".name",
            fmt::format("rule kind \"{}\" is not one the game knows (event_with_interval, event_with_cooldown, "
                        "event_with_rate); the rule is ignored",
                        r.name));
        return;
    }
    // A bad param does not end the checks: the coin rule further down is still examined.
    auto param = RdmNS::RdmBase::ParseInt(r.param);
    if (!param) {
        add(path + ".param", fmt::format("\"{}\" is not an integer; the game skips this rule", r.param));
    } else if (r.name == "event_with_rate") {
        if (*param < 1)
            add(path + ".param", fmt::format("rate {}% is below the floor of 1%: the offer never shows", *param));
        else if (*param > 100)
            add(path + ".param", fmt::format("rate {}% is above 100%; it acts as 100%", *param), Severity::Warning);
    } else if (r.name == "event_with_interval") {
        if (*param < 0)
            add(path + ".param",
                fmt::format("interval {} is below the floor of 0: after its first success the offer is blocked for good",
                            *param));
    } else if (*param < limits_.minCooldownSeconds) {
        // Only event_with_cooldown gets here, as unknown kinds have returned; a new kind in
        // kRuleKinds would land here too unless it gets its own branch.
        add(path + ".param", fmt::format("cool-down {} s is below the floor of {} s (the gap between adverts)", *param,
                                         limits_.minCooldownSeconds));
    }

    if (r.coinRuleName == "fixed_coin") {
        auto fixed = RdmNS::RdmBase::ParseDouble(r.coinNum);
        if (!fixed) {
            add(path + ".coin_num", fmt::format("\"{}\" is not a number; the game skips this rule", r.coinNum));
            return;
        }
        RdmNS::FixedCoinRule coin(*fixed);
        if (*fixed < 0) {
            add(path + ".coin_num", fmt::format("fixed amount {} is negative; the offer is always blocked", num(*fixed)));
        } else if (*fixed == 0) {
            add(path + ".coin_num", "fixed amount 0 pays nothing; the offer is always blocked");
        } else if (ceiling && *fixed >= *ceiling) {
            add(path + ".coin_num", fmt::format("a single reward of {} pays for the dearest offer ({}): payouts are unbounded",
                                                num(*fixed), num(*ceiling)));
        } else if (c.cashRule.name == "cost_total" && !steps.empty()) {
            // Under a cost-total rule a fixed amount is paid only below the picked range's upper end.
            bool ever = false;
            // The game's own coin rule is asked at each step. A fixed 5 against upper ends of 3
            // and 8 is paid at the second, so nothing is reported; against 3 and 5 it is blocked
            // at both.
            for (const auto& s : steps)
                ever = ever || coin.GetValue(RdmNS::ValueLimit{RdmNS::CashRuleManagerType::CostTotalCashRule, s.randMin,
                                                                s.randMax}) > 0;
            if (!ever)
                add(path + ".coin_num",
                    fmt::format("fixed amount {} is not below any step's randMax of the cost_total cash rule; the offer "
                                "is always blocked",
                                num(*fixed)));
        }
    } else if (!r.coinRuleName.empty() && r.coinRuleName != "rand_coin") {
        // An empty name draws no finding; mostEarnable counts it, like any name other than
        // fixed_coin, as a random amount.
        add(path + ".coin_rule_name",
            fmt::format("coin rule \"{}\" is not fixed_coin or rand_coin; the game draws a random amount", r.coinRuleName),
            Severity::Warning);
    }
}

// The most a devoted player can hold after the horizon: every collection of every day takes the
// best-paying usable rule, as the game's own cash and coin rules would pay it at that balance.
// Nothing when the currency has no cash rule (its own finding).
std::optional<double> DocumentLinter::mostEarnable(const RdmNS::CurrencyConfig& c, double target) const {
    LintCounters counters;
    auto cash = RdmNS::ConfigParser::ParseCashRule(c.currency, c.cashRule, counters);
    if (!cash) return std::nullopt;
    bool anyRandom = false;
    std::vector<RdmNS::FixedCoinRule> fixed;
    for (const auto& r : c.popRules) {
        // Drops the rules that checkPopRule reports as ignored, skipped, never shown or blocked
        // after one success, so they cannot make a price look reachable. A cool-down below its
        // floor still counts.
        if (!kRuleKinds.count(r.name)) continue;
        auto param = RdmNS::RdmBase::ParseInt(r.param);
        if (!param || (r.name == "event_with_rate" && *param < 1) || (r.name == "event_with_interval" && *param < 0))
            continue;
        if (r.coinRuleName == "fixed_coin") {
            if (auto v = RdmNS::RdmBase::ParseDouble(r.coinNum)) fixed.emplace_back(*v);
        } else {
            anyRandom = true;
        }
    }
    // Multiplied in 64 bits so that large limits do not overflow an int. The loop also ends once
    // the balance reaches the target, the dearest price, as every cheaper offer is then within
    // reach too.
    const long long collections = static_cast<long long>(limits_.horizonDays) * limits_.maxRewardsPerDay;
    for (long long n = 0; n < collections && counters.cash < target; ++n) {
        auto range = cash->GetNextValueLimit();
        if (!range) return counters.cash;
        double best = 0;
        bool bestRandom = false;
        if (anyRandom && range->maxLimit > best) {
            best = range->maxLimit;
            bestRandom = true;
        }
        for (auto& f : fixed) {
            const double v = f.GetValue(*range);
            // A fixed amount wins only when strictly larger, so a tie counts as random and also
            // raises randCash.
            if (v > best) {
                best = v;
                bestRandom = false;
            }
        }
        // Rounding comes before the test for 0: under whole units a best reward of 0.8 becomes 0,
        // the balance can no longer change and further rounds would repeat the same answer.
        if (!c.isFloat) best = std::floor(best);
        if (best <= 0) break;
        counters.cash += best;
        if (bestRandom) counters.randCash += best;
    }
    return counters.cash;
}

// An empty earnable means that mostEarnable had no cash rule to work with; the price is then only
// compared with 0.
void DocumentLinter::checkItem(const RdmNS::RdmItem& item, const std::string& path,
                               std::optional<double> earnable) {
    if (item.value <= 0) {
        add(path + ".value", fmt::format("price {} is not above 0: the offer pays out for nothing", num(item.value)));
    } else if (earnable && *earnable < item.value) {
        // The amount shown is cut, not rounded, to two decimals, so 4.999 against a price of 5
        // reads 4.99 and not 5.
        add(path + ".value",
            fmt::format("no player can collect {} {} within {} days (at most about {} at {} rewards a day)",
                        num(item.value), item.currency, limits_.horizonDays, num(std::floor(*earnable * 100) / 100),
                        limits_.maxRewardsPerDay));
    }
    for (std::size_t k = 0; k < item.conditions.size(); ++k) {
        const RdmNS::RdmItemCondition& cond = item.conditions[k];
        const std::string cpath = fmt::format("{}.item_conditions[{}]", path, k);
        if (!kConditionNames.count(cond.name)) {
            // An unknown name reads 0, so the threshold decides: 1 can't be met and is an error, 0
            // is always met and is only a warning.
            if (cond.value > 0)
                add(cpath + ".name",
                    fmt::format("condition \"{}\" is not one the game knows (active_day, cp_level, show_ad_number); it "
                                "reads 0, so the offer can never be bought",
                                cond.name));
            else
                add(cpath + ".name",
                    fmt::format("condition \"{}\" is not one the game knows; it reads 0 and is always met", cond.name),
                    Severity::Warning);
            continue;
        }
        if (cond.op != ">=")
            add(cpath + ".op", fmt::format("operator \"{}\" is not consulted: the game always compares with >=", cond.op),
                Severity::Warning);
        if (cond.value <= 0) continue;
        // 64-bit: a threshold near the 32-bit limit must not overflow the rounding up.
        int64_t days = 0;
        std::string reason;
        // Kept at 1 or more, because both figures are divisors below.
        const int64_t adverts = std::max(1, limits_.maxAdvertsPerDay);
        const int64_t levels = std::max(1, limits_.maxLevelsPerDay);
        if (cond.name == "active_day") {
            days = cond.value;
            reason = fmt::format("it needs {} active days", cond.value);
        } else if (cond.name == "show_ad_number") {
            // Rounds up to whole days: 100 adverts at 30 a day give (100 + 29) / 30 = 4.
            days = (cond.value + adverts - 1) / adverts;
            reason = fmt::format("{} adverts at {} a day take {} days", cond.value, adverts, days);
        } else {
            // Only cp_level is left here, since unknown names have been skipped. Level 41 at 20 a
            // day gives (41 + 19) / 20 = 3 days.
            days = (cond.value + levels - 1) / levels;
            reason = fmt::format("level {} at {} levels a day takes {} days", cond.value, levels, days);
        }
        if (days > limits_.horizonDays)
            add(cpath + ".param", fmt::format("unreachable within {} days: {}", limits_.horizonDays, reason));
    }
}

// The dearest price is worked out first because later steps share it: it is the ceiling for cash
// steps and fixed rewards, and the balance at which mostEarnable stops.
void DocumentLinter::checkCurrency(const RdmNS::CurrencyConfig& c, const ordered_json& raw, const std::string& path) {
    const std::optional<double> ceiling = dearest(c);
    // The key is optional, but when present it must be text: a JSON number such as 500 leaves
    // limit empty and is reported although it is above 0.
    if (auto it = raw.find("all_amount_limit"); it != raw.end()) {
        std::optional<double> limit;
        if (it->is_string()) limit = RdmNS::RdmBase::ParseDouble(it->get<std::string>());
        if (!limit || *limit <= 0)
            add(path + ".all_amount_limit",
                fmt::format("all_amount_limit must be a decimal text above 0, got {}", it->dump()));
    }
    const auto steps = checkCashRule(c, path, ceiling);
    const ordered_json& rawRules = raw.at("pop_rules");
    for (std::size_t j = 0; j < c.popRules.size(); ++j)
        checkPopRule(c, j, rawRules[j], fmt::format("{}.pop_rules[{}]", path, j), steps, ceiling);

    std::set<std::string> names;
    // Without an offer priced above 0 the target is 0 and the simulation takes no rounds;
    // checkItem then reports each such offer for its price and does not use the figure.
    const double target = ceiling.value_or(0);
    const std::optional<double> earnable = c.items.empty() ? std::nullopt : mostEarnable(c, target);
    for (std::size_t j = 0; j < c.items.size(); ++j) {
        const std::string ipath = fmt::format("{}.item_configs[{}]", path, j);
        if (!names.insert(c.items[j].name).second)
            add(ipath + ".item_name",
                fmt::format("offer \"{}\" is listed twice; orders are checked against the first", c.items[j].name),
                Severity::Warning);
        checkItem(c.items[j], ipath, earnable);
    }
}

// The key "isSuccess" tells the two layouts apart: with it the object itself is one document and
// its paths carry no game id; without it each key is a game id and its value a document.
std::vector<Finding> lint_file(const ordered_json& file, const LintLimits& limits) {
    std::vector<Finding> out;
    if (!file.is_object()) {
        out.push_back({"$", fmt::format("expected an object of documents keyed by game id, got {}",
                                        platform::json::type_name(file))});
        return out;
    }
    if (file.contains("isSuccess")) {
        DocumentLinter("", limits, out).run(file);
        return out;
    }
    if (file.empty()) {
        out.push_back({"$", "the file holds no documents"});
        return out;
    }
    for (const auto& [gameId, doc] : file.items()) DocumentLinter(gameId, limits, out).run(doc);
    if (!file.contains("default"))
        out.push_back({"$", "no \"default\" document: games without a document of their own get none",
                       Severity::Warning});
    return out;
}

}  // namespace

std::vector<Finding> lint(const ordered_json& file, const LintLimits& limits) { return lint_file(file, limits); }

// nlohmann::json keeps object keys sorted, so through this overload documents and unknown keys are
// reported in alphabetical order, not in that of the source text.
std::vector<Finding> lint(const nlohmann::json& file, const LintLimits& limits) {
    return lint_file(ordered_json(file), limits);
}

std::vector<Finding> lint_text(std::string_view text, const LintLimits& limits) {
    std::string error;
    auto file = platform::json::parse_strict(text, {}, &error);
    // Text that does not parse gives a finding too, so callers get faults of syntax and of content
    // in the same form.
    if (!file) return {Finding{"$", "not a JSON document: " + error, Severity::Error}};
    return lint_file(*file, limits);
}

}  // namespace economy
