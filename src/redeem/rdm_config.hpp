#pragma once
// Redeem configuration: the economy document the redeem server hands out per game and device
// (currencies, redeemable items with their conditions, pop-up rules, cash rules), the in-memory
// model built from it, and the item check CanBuy.
//
// Depends on the strict JSON reader (platform/json) and the log. Parse never throws and accepts a
// document only whole: a missing key, a value of the wrong JSON type or a text that does not
// convert rejects everything, with a log line that names the place. The model never reads the
// counters itself; callers pass them in (RdmCounters).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "redeem/rdm_counters.hpp"

namespace RdmNS {

/// How an offered reward is collected.
enum class PickCondition : int32_t {
    ad = 0,          ///< after watching a rewarded advert
    direct = 1,      ///< directly
    doubleRule = 2,  ///< the offer shows half; collecting with an advert doubles it
    nopop = 3,       ///< collected at once without showing the offer
};
/// "ad", "direct", "doubleRule" or "nopop" (static text).
const char* ToString(PickCondition p);

/// Which cash rule produced a ValueLimit.
enum class CashRuleManagerType : int32_t { Unknow = 0, CostTotalCashRule = 1, RandCostTotalCashRule = 2 };
/// "Unknow", "CostTotalCashRule" or "RandCostTotalCashRule" (static text).
const char* ToString(CashRuleManagerType t);

/// One condition of an item: a named counter compared against a threshold.
struct RdmItemCondition {
    /// Counter compared: "active_day", "cp_level", "show_ad_number"; any other name reads 0.
    std::string name;
    /// Threshold the counter must reach.
    int32_t value = 0;
    /// Present in the model, never filled from the document.
    std::string textId;
    /// Operator name from the document; carried, not used by CanBuy.
    std::string op;

    /// Current value of the named counter.
    int GetNowValue(const RdmCounters& counters) const;
    /// GetNowValue() >= value.
    bool IsReach(const RdmCounters& counters) const;
};

/// A redeemable offer of one currency.
struct RdmItem {
    /// Currency it is paid from (copied from the enclosing currency entry).
    std::string currency;
    /// Item name ("" when the document holds null).
    std::string name;
    /// Price in that currency.
    double value = 0;
    /// Conditions in document order.
    std::vector<RdmItemCondition> conditions;

    /// True when the balance of `currency` is at least `value` and every condition is reached.
    /// `counters` null (client not initialised) gives false.
    bool CanBuy(const RdmCounters* counters) const;
    /// CanBuy over the counters of the redeem client object; false before it exists.
    /// (Defined with the client API.)
    bool CanBuy() const;
};

/// One pop-up rule of a currency, as written in the document.
struct PopRule {
    /// Rule kind: "event_with_interval", "event_with_cooldown", "event_with_rate" (others yield no rule).
    std::string name;
    /// How the reward is collected.
    PickCondition pickCondition = PickCondition::ad;
    /// The rule's integer parameter as text ("" when the document holds null).
    std::string param;
    /// Reward event the rule governs ("" when absent).
    std::string eventName;
    /// "fixed_coin" or anything else ("" when absent).
    std::string coinRuleName;
    /// Fixed amount as text ("" when absent).
    std::string coinNum;
};

/// The cash rule of a currency: picks the reward range from the balance.
struct CashRule {
    /// "cost_total" or "rand_cost_total".
    std::string name;
    /// Steps, each "minAmount,randMin,randMax" as invariant decimals.
    std::vector<std::string> rules;
};

/// One parsed step of a cost-total cash rule.
struct CostTotalParam {
    double minAmount = 0;  ///< balance from which the step applies
    double randMin = 0;    ///< lower end of the reward range
    double randMax = 0;    ///< upper end of the reward range
};

/// A reward range produced by a cash rule.
struct ValueLimit {
    CashRuleManagerType cashRuleManagerType = CashRuleManagerType::Unknow;  ///< producing rule
    double minLimit = 0;                                                      ///< lower end
    double maxLimit = 0;                                                      ///< upper end
};

/// Everything the document says about one currency.
struct CurrencyConfig {
    std::string currency;           ///< currency name, the map key
    bool isFloat = false;           ///< amounts keep their fraction (else rounded down)
    std::vector<RdmItem> items;     ///< document order
    std::vector<PopRule> popRules;  ///< document order
    CashRule cashRule;              ///< the currency's cash rule
};

/// Identity the client sends to the redeem server.
struct InitInfo {
    std::string gameId;              ///< the SDK's game name
    std::string system = "android";  ///< platform name the server expects
    std::string idfa;                ///< advertising id
    std::string appVersion;          ///< app version text
    std::string deviceId;            ///< device id
    std::string channel;             ///< install channel (attribution)
    std::string packageName;         ///< app package identifier

    /// The configuration request body: compact JSON, keys "gameId", "system", "packageName",
    /// "deviceId", "idfa", "channel", "appVersion" in that order, non-ASCII escaped as \uXXXX.
    std::string ToRequestBody() const;
};

/// Where and why Parse refused a document.
struct ParseFault {
    /// JSON path of the faulty value: "$" for the whole document, else e.g.
    /// "$.data.mulit_currency[0].item_configs[2].value".
    std::string path;
    /// The reason ("required key is missing", "expected string, got number", ...).
    std::string message;
};

/// The whole configuration document.
struct RdmConfig {
    /// The server's verdict; false closes the redeem features for this device.
    bool isSuccess = false;
    /// Server mode ("pass", "BLOCK_BUT_RETURN", ...); "pass" when the key is absent, nothing when
    /// the document holds null or isSuccess is false.
    std::optional<std::string> returnType;
    /// Currencies in order of first appearance; a currency named twice keeps the later content at
    /// the first position. Empty when isSuccess is false.
    std::vector<CurrencyConfig> currencyMap;

    /// Builds the model from the document text (nothing: no text). Logs every step and failure;
    /// yields nothing for any invalid document. Never throws.
    static std::optional<RdmConfig> Parse(std::optional<std::string_view> text);
    /// Parse that also reports, when `fault` is given, the first fault of a refused document.
    static std::optional<RdmConfig> Parse(std::optional<std::string_view> text, ParseFault* fault);

    /// Currency names in map order.
    std::vector<std::string> GetAllCurrency() const;
    /// The stored item list of `currency` (owned by this config), or null when it is not in the map.
    const std::vector<RdmItem>* GetAllItems(std::string_view currency) const;
    /// Mutable access to the stored item list (owned by this config), or null.
    std::vector<RdmItem>* GetAllItems(std::string_view currency);
    /// The entry of `currency` (owned by this config), or null.
    const CurrencyConfig* FindCurrency(std::string_view currency) const;
    /// One-line summary for logs.
    std::string ToString() const;
};

}  // namespace RdmNS
