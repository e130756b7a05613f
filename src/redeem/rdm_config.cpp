/*
 * Turns the redeem server's JSON text into an RdmConfig and answers questions about it. Parse
 * checks the outer document and isSuccess, then read_body descends through data, currencies,
 * items, pop rules and cash rules, with one read function per level. Each level passes a Path
 * down, so a bad value found deep inside throws a DocumentError naming its exact place. Parse
 * catches that error, discards the half-built config and reports the fault. The query functions
 * hand out pointers into the finished model, and ToRequestBody builds the JSON that identifies the
 * client to the server.
 */
#include "redeem/rdm_config.hpp"

#include <utility>

#include <fmt/format.h>

#include "platform/json/json.hpp"
#include "redeem/rdm_base.hpp"

namespace RdmNS {

using platform::json::ordered_json;

// [SECTION] names

const char* ToString(PickCondition p) {
    switch (p) {
        case PickCondition::ad: return "ad";
        case PickCondition::direct: return "direct";
        case PickCondition::doubleRule: return "doubleRule";
        case PickCondition::nopop: return "nopop";
    }
    // Reached only when p holds a number outside the four enumerators, for example after a cast
    // from an integer. It gives the text of value 0.
    return "ad";
}

const char* ToString(CashRuleManagerType t) {
    switch (t) {
        case CashRuleManagerType::Unknow: return "Unknow";
        case CashRuleManagerType::CostTotalCashRule: return "CostTotalCashRule";
        case CashRuleManagerType::RandCostTotalCashRule: return "RandCostTotalCashRule";
    }
    return "Unknow";
}

// [SECTION] item checks

int RdmItemCondition::GetNowValue(const RdmCounters& counters) const {
    if (name == "active_day") return counters.GetActiveDay();
    if (name == "cp_level") return counters.GetLevel();
    if (name == "show_ad_number") return counters.GetShowAdNumber();
    // An unknown counter name reads as 0, so a condition on it holds only when its threshold is 0
    // or negative.
    return 0;
}

// The comparison is always "at least": op plays no part. With value 3, a counter of 3 passes and 2
// does not.
bool RdmItemCondition::IsReach(const RdmCounters& counters) const { return GetNowValue(counters) >= value; }

bool RdmItem::CanBuy(const RdmCounters* counters) const {
    if (!counters) return false;
    // A balance equal to the price is enough: price 10 with cash 10 goes on to the conditions.
    if (counters->GetCash(currency) < value) return false;
    // The conditions are joined by AND, and the first one not reached ends the check. An item with
    // no conditions depends on its balance alone.
    for (const auto& c : conditions)
        if (!c.IsReach(*counters)) return false;
    return true;
}

// [SECTION] document reader

namespace {

// Where in the document a value sits, rendered only when an error is reported.
struct Path {
    // Points to the caller's Path without owning it, so a parent must outlive its children. That
    // is why the readers keep the paths of arrays in named locals before looping over elements.
    const Path* parent = nullptr;
    const char* key = nullptr;  // set for an object member
    std::size_t index = 0;      // used when key is null and parent is set

    // Builds the text from the root down by asking the parent first. The chain data,
    // mulit_currency, 0 gives "$.data.mulit_currency[0]". Since this runs only on failure, reading
    // a good document builds no path strings.
    std::string str() const {
        if (!parent) return "$";
        std::string s = parent->str();
        if (key) return s + "." + key;
        return s + "[" + std::to_string(index) + "]";
    }
    Path member(const char* k) const { return Path{this, k, 0}; }
    Path element(std::size_t i) const { return Path{this, nullptr, i}; }
};

// Not derived from std::exception, so Parse needs its own catch clause for it. Path and message
// stay apart because ParseFault reports them separately.
struct DocumentError {
    std::string path;
    std::string message;
    std::string what() const { return path + ": " + message; }
};

// Renders the path to text before throwing, because the Path objects on the stack are gone once
// the throw unwinds. Being noreturn, it lets callers use the checked value right after the check.
[[noreturn]] void fail(const Path& at, const std::string& what) { throw DocumentError{at.str(), what}; }

[[noreturn]] void wrong_type(const Path& at, const char* expected, const ordered_json& got) {
    fail(at, fmt::format("expected {}, got {}", expected, platform::json::type_name(got)));
}

// Expects obj to be known as a JSON object already; each reader checks that before its first
// lookup. The returned reference points into the document and lives only as long as it does.
const ordered_json& member(const ordered_json& obj, const char* key, const Path& at) {
    auto it = obj.find(key);
    if (it == obj.end()) fail(at.member(key), "required key is missing");
    return *it;
}

const ordered_json& object_member(const ordered_json& obj, const char* key, const Path& at) {
    const ordered_json& v = member(obj, key, at);
    if (!v.is_object()) wrong_type(at.member(key), "object", v);
    return v;
}

const ordered_json& array_member(const ordered_json& obj, const char* key, const Path& at) {
    const ordered_json& v = member(obj, key, at);
    if (!v.is_array()) wrong_type(at.member(key), "array", v);
    return v;
}

// Checks an array element, whose path is already complete, whereas object_member looks up a key
// and extends the path itself.
const ordered_json& object_element(const ordered_json& v, const Path& at) {
    if (!v.is_object()) wrong_type(at, "object", v);
    return v;
}

// Required; a string, or null which reads as "".
std::string string_or_null(const ordered_json& obj, const char* key, const Path& at) {
    const ordered_json& v = member(obj, key, at);
    if (v.is_null()) return {};
    if (!v.is_string()) wrong_type(at.member(key), "string or null", v);
    return v.get<std::string>();
}

// Required and not null.
const std::string& string_value(const ordered_json& obj, const char* key, const Path& at) {
    const ordered_json& v = member(obj, key, at);
    if (!v.is_string()) wrong_type(at.member(key), "string", v);
    // Returns a reference into the document instead of a copy, so the result must not be kept
    // after the parsed root is gone.
    return v.get_ref<const std::string&>();
}

// Optional; a string when present.
std::string optional_string(const ordered_json& obj, const char* key, const Path& at) {
    auto it = obj.find(key);
    if (it == obj.end()) return {};
    // Only a missing key gives the empty string. A key that is present with null is refused here,
    // unlike in string_or_null.
    if (!it->is_string()) wrong_type(at.member(key), "string", *it);
    return it->get<std::string>();
}

PickCondition to_pick_condition(const std::string& text) {
    if (text == "ad") return PickCondition::ad;
    if (text == "direct") return PickCondition::direct;
    // The document spells this choice "double" while ToString prints "doubleRule". Feeding the
    // printed name back in would fall through to ad.
    if (text == "double") return PickCondition::doubleRule;
    if (text == "nopop") return PickCondition::nopop;
    return PickCondition::ad;  // any other text, also a different case ("DOUBLE")
}

RdmItemCondition read_condition(const ordered_json& v, const Path& at) {
    object_element(v, at);
    RdmItemCondition c;
    c.name = string_or_null(v, "name", at);
    // The threshold arrives as text, so a JSON number such as 5 is refused while "5" is converted.
    const std::string& param = string_value(v, "param", at);
    auto n = RdmBase::ParseInt(param);
    if (!n) fail(at.member("param"), fmt::format("\"{}\" is not a 32-bit decimal integer", param));
    c.value = *n;
    c.op = string_or_null(v, "op", at);
    return c;
}

RdmItem read_item(const ordered_json& v, const std::string& currency, const Path& at) {
    object_element(v, at);
    RdmItem item;
    // Each item carries its own copy of the currency name, so CanBuy can look up the balance
    // without the enclosing CurrencyConfig.
    item.currency = currency;
    item.name = string_or_null(v, "item_name", at);
    const std::string& value = string_value(v, "value", at);
    auto d = RdmBase::ParseDouble(value);
    if (!d) fail(at.member("value"), fmt::format("\"{}\" is not a decimal number", value));
    item.value = *d;
    const Path cat = at.member("item_conditions");
    const ordered_json& conditions = array_member(v, "item_conditions", at);
    item.conditions.reserve(conditions.size());
    for (std::size_t i = 0; i < conditions.size(); ++i)
        item.conditions.push_back(read_condition(conditions[i], cat.element(i)));
    return item;
}

PopRule read_pop_rule(const ordered_json& v, const Path& at) {
    object_element(v, at);
    PopRule r;
    r.name = string_or_null(v, "name", at);
    // The key must hold a string, but an unfamiliar string does not reject the document: it
    // becomes ad.
    r.pickCondition = to_pick_condition(string_value(v, "pick_condition", at));
    r.param = string_or_null(v, "param", at);
    r.eventName = optional_string(v, "event", at);
    r.coinRuleName = optional_string(v, "coin_rule_name", at);
    r.coinNum = optional_string(v, "coin_num", at);
    return r;
}

CashRule read_cash_rule(const ordered_json& obj, const Path& at) {
    const Path rat = at.member("cash_rule");
    const ordered_json& v = object_member(obj, "cash_rule", at);
    CashRule r;
    r.name = string_or_null(v, "name", rat);
    // Built on rat, so a fault in the second step reads as "cash_rule.params[1].param" below the
    // currency's own path.
    const Path pat = rat.member("params");
    const ordered_json& params = array_member(v, "params", rat);
    r.rules.reserve(params.size());
    for (std::size_t i = 0; i < params.size(); ++i) {
        const Path eat = pat.element(i);
        // The steps are stored as raw text and their numbers are not checked here, so a malformed
        // step does not make Parse fail.
        r.rules.push_back(string_or_null(object_element(params[i], eat), "param", eat));
    }
    return r;
}

CurrencyConfig read_currency(const ordered_json& v, const Path& at) {
    object_element(v, at);
    CurrencyConfig c;
    // The currency name is the map key: a null name could never be asked for, so it is refused.
    const ordered_json& name = member(v, "currency", at);
    if (name.is_null()) fail(at.member("currency"), "a currency needs a name, got null");
    c.currency = string_or_null(v, "currency", at);
    // Only the exact string "1" turns this on. Null, "0" and "true" all give false, and a JSON
    // number 1 is refused as a wrong type.
    c.isFloat = string_or_null(v, "is_float", at) == "1";

    const Path iat = at.member("item_configs");
    const ordered_json& items = array_member(v, "item_configs", at);
    c.items.reserve(items.size());
    // c.currency must be set before this loop, since every item copies it.
    for (std::size_t i = 0; i < items.size(); ++i) c.items.push_back(read_item(items[i], c.currency, iat.element(i)));

    const Path pat = at.member("pop_rules");
    const ordered_json& rules = array_member(v, "pop_rules", at);
    c.popRules.reserve(rules.size());
    for (std::size_t i = 0; i < rules.size(); ++i) c.popRules.push_back(read_pop_rule(rules[i], pat.element(i)));

    c.cashRule = read_cash_rule(v, at);
    return c;
}

void read_body(const ordered_json& root, RdmConfig& config) {
    const Path top;
    const Path dat = top.member("data");
    const ordered_json& data = object_member(root, "data", top);
    auto rt = data.find("returnType");
    // Three outcomes: a missing key gives "pass", a string is taken as it is, and null leaves
    // returnType without a value. Other types are refused.
    if (rt == data.end()) {
        config.returnType = "pass";
    } else if (rt->is_string()) {
        config.returnType = rt->get<std::string>();
    } else if (!rt->is_null()) {
        wrong_type(dat.member("returnType"), "string or null", *rt);
    }
    const Path mat = dat.member("mulit_currency");
    const ordered_json& currencies = array_member(data, "mulit_currency", dat);
    config.currencyMap.reserve(currencies.size());
    for (std::size_t i = 0; i < currencies.size(); ++i) {
        CurrencyConfig c = read_currency(currencies[i], mat.element(i));
        bool replaced = false;
        // Keeps names unique, which FindCurrency relies on. For entries A, B, A the result is A,
        // B, where A holds the content of the third entry. The replacement is whole: nothing of
        // the earlier A is merged in.
        for (auto& existing : config.currencyMap) {
            if (existing.currency == c.currency) {
                existing = std::move(c);
                replaced = true;
                break;
            }
        }
        if (!replaced) config.currencyMap.push_back(std::move(c));
    }
}

}  // namespace

namespace {

// The Part's own texts of Parse already begin with "rdm:"; they are written as they stand.
void log_parse_error(std::string_view shown, std::string_view error) {
    // The text is logged only in debug mode. The ParseFault is filled separately by Parse, so
    // callers get the reason in either mode.
    if (!RdmBase::IsDebug()) return;
    RdmBase::LogRaw(std::string("rdm:parse json error ").append(shown), platform::LogLevel::Warn);
    RdmBase::LogRaw(error, platform::LogLevel::Warn);
}

}  // namespace

std::optional<RdmConfig> RdmConfig::Parse(std::optional<std::string_view> text) { return Parse(text, nullptr); }

std::optional<RdmConfig> RdmConfig::Parse(std::optional<std::string_view> text, ParseFault* fault) {
    // Does nothing when the caller passed no fault. On success the caller's ParseFault is left
    // untouched, so the returned optional, not the fault, tells whether parsing worked.
    auto refuse = [fault](std::string path, std::string message) {
        if (fault) *fault = ParseFault{std::move(path), std::move(message)};
    };
    // Without text this is an empty view, which lets the log calls below run before the missing
    // text is handled.
    const std::string_view shown = text.value_or(std::string_view{});
    if (RdmBase::IsDebug()) {
        // The line holds the whole document: built once, at its final size, and handed to the log
        // as it is (Log would copy it again to put its prefix in front).
        static constexpr std::string_view kReady = "rdm:ready to parse ";
        std::string line;
        line.reserve(kReady.size() + shown.size());
        line.append(kReady).append(shown);
        RdmBase::LogRaw(line);
    }
    if (!text) {
        log_parse_error(shown, "no text");
        refuse("$", "no text");
        return std::nullopt;
    }
    std::string error;
    auto root = platform::json::parse_strict(*text, {}, &error);
    // Valid JSON of another kind, such as an array, leaves error unset by the parser, so the
    // reason is written here for the shared refusal below.
    if (root && !root->is_object()) error = fmt::format("the document is a JSON {}, not an object",
                                                        platform::json::type_name(*root));
    if (!root || !root->is_object()) {
        log_parse_error(shown, error);
        refuse("$", error);
        return std::nullopt;
    }
    try {
        const ordered_json& success = member(*root, "isSuccess", Path{});
        if (!success.is_boolean()) wrong_type(Path{}.member("isSuccess"), "boolean", success);
        RdmConfig config;
        config.isSuccess = success.get<bool>();
        // Returns before data is looked at, so a negative reply is a valid document even without a
        // data object. Callers get a config, not an empty optional, and must test isSuccess
        // themselves.
        if (!config.isSuccess) {
            RdmBase::LogRaw("rdm:get config but isSuccess is false");
            return config;
        }
        // Fills the local config in place. If it throws midway, the partly filled object is
        // dropped and never reaches the caller.
        read_body(*root, config);
        if (RdmBase::IsDebug()) RdmBase::LogRaw("rdm:get api correct and parse finish " + config.ToString());
        return config;
    } catch (const DocumentError& e) {
        log_parse_error(shown, e.what());
        refuse(e.path, e.message);
    } catch (const std::exception& e) {
        // Not expected (the reader checks every type first); still never let it escape.
        log_parse_error(shown, e.what());
        refuse("$", e.what());
    }
    return std::nullopt;
}

// [SECTION] queries

std::vector<std::string> RdmConfig::GetAllCurrency() const {
    std::vector<std::string> out;
    out.reserve(currencyMap.size());
    for (const auto& c : currencyMap) out.push_back(c.currency);
    return out;
}

// The pointer leads into currencyMap, so adding or removing entries, or destroying the config, can
// leave it dangling. The search compares names exactly, including case.
const CurrencyConfig* RdmConfig::FindCurrency(std::string_view currency) const {
    for (const auto& c : currencyMap)
        if (c.currency == currency) return &c;
    return nullptr;
}

const std::vector<RdmItem>* RdmConfig::GetAllItems(std::string_view currency) const {
    const CurrencyConfig* c = FindCurrency(currency);
    return c ? &c->items : nullptr;
}

std::vector<RdmItem>* RdmConfig::GetAllItems(std::string_view currency) {
    // std::as_const selects the const overload; without it this function would call itself
    // forever. Casting const away is allowed because this overload runs only on a non-const
    // config.
    return const_cast<std::vector<RdmItem>*>(std::as_const(*this).GetAllItems(currency));
}

std::string RdmConfig::ToString() const {
    // Prints counts instead of contents for items, pop rules and cash steps, and "null" when
    // returnType has no value.
    std::string s = fmt::format("RdmConfig[isSuccess:{} returnType:{} currencies:", isSuccess,
                                returnType ? *returnType : std::string("null"));
    for (const auto& c : currencyMap) {
        s += fmt::format(" {}[isFloat:{} items:{} popRules:{} cashRule:{}/{}]", c.currency, c.isFloat,
                         c.items.size(), c.popRules.size(), c.cashRule.name, c.cashRule.rules.size());
    }
    s += "]";
    return s;
}

std::string InitInfo::ToRequestBody() const {
    // ordered_json keeps keys in insertion order, so the order of the assignments below is the
    // order in the request body.
    ordered_json body = ordered_json::object();
    body["gameId"] = gameId;
    body["system"] = system;
    body["packageName"] = packageName;
    body["deviceId"] = deviceId;
    body["idfa"] = idfa;
    body["channel"] = channel;
    body["appVersion"] = appVersion;
    return platform::json::dump_compact(body);
}

}  // namespace RdmNS
