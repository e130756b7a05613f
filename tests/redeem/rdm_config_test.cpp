// The configuration document: every rule of its key tables (a table of broken documents, each of
// which must be refused whole), a valid document read field by field and written back, the
// documented edge cases, and the item check CanBuy.

#include "redeem/rdm_config.hpp"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/json/json.hpp"
#include "redeem/rdm_base.hpp"
#include "redeem_test_support.hpp"

namespace {

using platform::json::ordered_json;
using RdmNS::PickCondition;
using RdmNS::RdmConfig;
using redeem_test::CapturedLog;

// Two currencies with every key of every table present.
const char* const kValidDocument = R"({
  "isSuccess": true,
  "data": {
    "returnType": "BLOCK_BUT_RETURN",
    "mulit_currency": [
      {
        "currency": "PayPal",
        "is_float": "1",
        "item_configs": [
          {"item_name": "cash_50", "value": "50",
           "item_conditions": [{"name": "active_day", "param": "3", "op": ">="},
                               {"name": "show_ad_number", "param": "80", "op": ">="}]},
          {"item_name": "cash_0.3", "value": "0.3", "item_conditions": []}
        ],
        "pop_rules": [
          {"name": "event_with_interval", "pick_condition": "ad", "param": "2", "event": "HitPP",
           "coin_rule_name": "rand_coin", "coin_num": ""},
          {"name": "event_with_rate", "pick_condition": "double", "param": "30", "event": "DoubleAM"},
          {"name": "event_with_cooldown", "pick_condition": "direct", "param": "60", "event": "Chest",
           "coin_rule_name": "fixed_coin", "coin_num": "0.2"},
          {"name": "event_with_interval", "pick_condition": "nopop", "param": "0", "event": "Sign"}
        ],
        "cash_rule": {"name": "cost_total",
                      "params": [{"param": "0,0.1,0.5"}, {"param": "10,0.01,0.05"}, {"param": "20,0.001,0.002"}]}
      },
      {
        "currency": "Diamond",
        "is_float": "0",
        "item_configs": [{"item_name": "skin", "value": "100",
                          "item_conditions": [{"name": "cp_level", "param": "-5", "op": null}]}],
        "pop_rules": [],
        "cash_rule": {"name": "rand_cost_total", "params": []}
      }
    ]
  }
})";

// Parses the text afresh on each call, so a test can edit its own copy without touching the
// documents of other tests. Changing kValidDocument shifts the ground under most tests here, since
// they address its entries by index.
ordered_json base_document() { return ordered_json::parse(kValidDocument); }

// Writes the model back in the document's own shape, so that a round trip shows every field read.
ordered_json to_document(const RdmConfig& c) {
    // The keys below go in the order kValidDocument uses, and currencies in the order currencyMap
    // holds them. Fields the document has no key for, such as an item's currency or a condition's
    // textId, are not written, so the round trip says nothing about them.
    ordered_json currencies = ordered_json::array();
    for (const auto& cur : c.currencyMap) {
        ordered_json items = ordered_json::array();
        for (const auto& it : cur.items) {
            ordered_json conds = ordered_json::array();
            // The model holds a condition's threshold as an integer while the document has it as
            // text, so 80 must go back as "80" to compare equal.
            for (const auto& k : it.conditions)
                conds.push_back({{"name", k.name}, {"param", std::to_string(k.value)}, {"op", k.op}});
            // The value was text in the document and is a double in the model. The comparison
            // therefore also needs the number formatting to give "50" for 50 and "0.3" for 0.3,
            // with no padding zeros.
            items.push_back({{"item_name", it.name}, {"value", RdmNS::RdmBase::DoubleToStirng(it.value)},
                             {"item_conditions", conds}});
        }
        ordered_json rules = ordered_json::array();
        for (const auto& r : cur.popRules) {
            // The document's word for doubleRule is "double". The text "doubleRule" would be read
            // as ad, so this one case is spelled out and the other enumerators go through
            // ToString.
            const char* pick = r.pickCondition == PickCondition::doubleRule ? "double" : RdmNS::ToString(r.pickCondition);
            rules.push_back({{"name", r.name}, {"pick_condition", pick}, {"param", r.param}, {"event", r.eventName},
                             {"coin_rule_name", r.coinRuleName}, {"coin_num", r.coinNum}});
        }
        // The model keeps the cash parameters as a plain list of strings; each is wrapped again in
        // an object with the single key "param".
        ordered_json params = ordered_json::array();
        for (const auto& p : cur.cashRule.rules) params.push_back({{"param", p}});
        currencies.push_back({{"currency", cur.currency}, {"is_float", cur.isFloat ? "1" : "0"},
                              {"item_configs", items}, {"pop_rules", rules},
                              {"cash_rule", {{"name", cur.cashRule.name}, {"params", params}}}});
    }
    // An empty returnType is written as JSON null, which is what a default-constructed value is. A
    // document without the key would come back with "pass" instead, so the round trip needs a base
    // document that has it.
    return {{"isSuccess", c.isSuccess},
            {"data", {{"returnType", c.returnType ? ordered_json(*c.returnType) : ordered_json()},
                      {"mulit_currency", currencies}}}};
}

// The document as the model keeps it: absent optional pop-rule keys read as "", null texts as "".
ordered_json normalised(ordered_json doc) {
    // doc is a by-value copy, so these edits stay local. References in the loops are needed,
    // because copies would leave the returned document unchanged.
    for (auto& cur : doc["data"]["mulit_currency"]) {
        // In the base document the "DoubleAM" and "Sign" rules lack both coin keys, and these are
        // added as "". The key list follows the order in which to_document writes them, so an
        // added key lands where the rebuilt document has it.
        for (auto& rule : cur["pop_rules"])
            for (const char* k : {"event", "coin_rule_name", "coin_num"})
                if (!rule.contains(k)) rule[k] = "";
        // Diamond's cp_level condition has a null "op", which the model holds as "". Other null
        // texts are not converted, so a null name put into the base document would need a step
        // here too.
        for (auto& item : cur["item_configs"])
            for (auto& cond : item["item_conditions"])
                if (cond["op"].is_null()) cond["op"] = "";
    }
    return doc;
}

// Two kinds of check back each other up: the round trip compares the whole document at once, and
// the single expectations pin fields the round trip leaves out or could hide if reading and
// writing were wrong in the same way.
TEST(RdmConfigParse, ValidDocumentRoundTrips) {
    CapturedLog log;
    auto config = RdmConfig::Parse(std::string(kValidDocument));
    // A fatal assertion, because the lines below dereference config and would have nothing to read
    // if parsing had failed.
    ASSERT_TRUE(config);
    EXPECT_EQ(to_document(*config), normalised(base_document()));

    EXPECT_TRUE(config->isSuccess);
    EXPECT_EQ(config->returnType, "BLOCK_BUT_RETURN");
    EXPECT_EQ(config->GetAllCurrency(), (std::vector<std::string>{"PayPal", "Diamond"}));
    const auto& pp = config->currencyMap[0];
    EXPECT_TRUE(pp.isFloat);
    ASSERT_EQ(pp.items.size(), 2u);
    // An item has no currency key of its own in the document. It takes the name of the currency
    // entry around it, and CanBuy depends on that name to pick the balance.
    EXPECT_EQ(pp.items[1].currency, "PayPal");
    EXPECT_DOUBLE_EQ(pp.items[1].value, 0.3);
    EXPECT_EQ(pp.items[0].conditions[1].value, 80);
    // No key in the document supplies textId, so it stays empty after parsing.
    EXPECT_EQ(pp.items[0].conditions[1].textId, "");
    EXPECT_EQ(pp.popRules[1].pickCondition, PickCondition::doubleRule);
    // Rule 1 has no coin_rule_name key at all, which shows an absent optional key read as ""
    // rather than refused.
    EXPECT_EQ(pp.popRules[1].coinRuleName, "");
    EXPECT_EQ(pp.popRules[2].coinNum, "0.2");
    EXPECT_EQ(pp.popRules[3].pickCondition, PickCondition::nopop);
    EXPECT_EQ(pp.cashRule.rules[2], "20,0.001,0.002");
    const auto& dia = config->currencyMap[1];
    EXPECT_FALSE(dia.isFloat);
    EXPECT_EQ(dia.items[0].currency, "Diamond");
    // A negative threshold is valid: "-5" must pass the integer check with its sign.
    EXPECT_EQ(dia.items[0].conditions[0].value, -5);
    EXPECT_EQ(dia.cashRule.name, "rand_cost_total");
    EXPECT_TRUE(dia.cashRule.rules.empty());

    // The raw text is logged before parsing and the resulting model after it. The failure line
    // must be absent, since the broken-document tests rely on it to mark a refusal.
    EXPECT_TRUE(log.contains("rdm:ready to parse {"));
    EXPECT_TRUE(log.contains("rdm:get api correct and parse finish RdmConfig[isSuccess:true"));
    EXPECT_FALSE(log.contains("parse json error"));
}

// One broken document: the base with the value at `pointer` removed (remove = true) or replaced.
struct Broken {
    // Becomes part of the test's name through the generator at the end of the table, so it has to
    // be unique and use letters, digits and underscores alone.
    std::string name;
    // A JSON pointer into the base document, such as "/data/mulit_currency/0/is_float", where a
    // number is an array index.
    std::string pointer;
    // When true, value is ignored and the key disappears. This is a different case from a null
    // value, because several keys accept null but must still be present.
    bool remove;
    ordered_json value;
    std::string where;  // expected in the error line
};

// Lets the test framework print the case by its name when a test fails, instead of dumping the
// bytes of the struct.
std::ostream& operator<<(std::ostream& os, const Broken& b) { return os << b.name; }

// Path of the PayPal entry, on which the table builds nearly all of its pointers.
const std::string kC0 = "/data/mulit_currency/0";

// The table is built once, on the first call, and the returned reference stays valid until the
// program ends.
const std::vector<Broken>& broken_documents() {
    static const std::vector<Broken> cases = [] {
        // A default-constructed JSON value is null. The name keeps the entries short and makes
        // clear that the key stays present with a null in it.
        const ordered_json null;
        // rm and set fill the Broken fields by position, so a change to the order of the struct's
        // members has to be made here as well.
        auto rm = [](const char* n, std::string p, const char* w) { return Broken{n, std::move(p), true, {}, w}; };
        auto set = [](const char* n, std::string p, ordered_json v, const char* w) {
            return Broken{n, std::move(p), false, std::move(v), w};
        };
        // The paths are nested: cond extends item, which extends kC0. They point at the first
        // element of each list, so the base document must keep at least one item with a condition,
        // one pop rule and one cash parameter for PayPal.
        const std::string item = kC0 + "/item_configs/0";
        const std::string cond = item + "/item_conditions/0";
        const std::string pop = kC0 + "/pop_rules/0";
        const std::string cash = kC0 + "/cash_rule";
        // Each entry breaks one place and leaves the rest valid, so the logged error can come from
        // that place alone. The last string is a fragment of the message, sometimes with the path.
        // Numbers given as text are checked for range: "1e400" exceeds a double's maximum of about
        // 1.8e308, and "99999999999" exceeds 2147483647. A bare number such as 50 is refused where
        // text is expected. event may be absent but not null. A null currency passes the type
        // check and then fails for lack of a name.
        return std::vector<Broken>{
            rm("isSuccess_missing", "/isSuccess", "$.isSuccess: required key is missing"),
            set("isSuccess_string", "/isSuccess", "true", "$.isSuccess: expected boolean, got string"),
            set("isSuccess_number", "/isSuccess", 1, "expected boolean, got number"),
            set("isSuccess_null", "/isSuccess", null, "expected boolean, got null"),
            rm("data_missing", "/data", "$.data: required key is missing"),
            set("data_null", "/data", null, "$.data: expected object, got null"),
            set("data_array", "/data", ordered_json::array(), "expected object, got array"),
            set("returnType_number", "/data/returnType", 5, "$.data.returnType: expected string or null"),
            rm("mulit_currency_missing", "/data/mulit_currency", "$.data.mulit_currency: required key"),
            set("mulit_currency_null", "/data/mulit_currency", null, "expected array, got null"),
            set("mulit_currency_object", "/data/mulit_currency", ordered_json::object(), "expected array, got object"),
            set("currency_entry_string", kC0, "PayPal", "$.data.mulit_currency[0]: expected object, got string"),
            rm("currency_missing", kC0 + "/currency", "mulit_currency[0].currency: required key"),
            set("currency_number", kC0 + "/currency", 5, "mulit_currency[0].currency: expected string or null"),
            set("currency_null", kC0 + "/currency", null, "mulit_currency[0].currency: a currency needs a name"),
            rm("is_float_missing", kC0 + "/is_float", "is_float: required key"),
            set("is_float_number", kC0 + "/is_float", 1, "is_float: expected string or null, got number"),
            set("is_float_bool", kC0 + "/is_float", true, "is_float: expected string or null, got boolean"),
            rm("item_configs_missing", kC0 + "/item_configs", "item_configs: required key"),
            set("item_configs_null", kC0 + "/item_configs", null, "item_configs: expected array, got null"),
            set("item_configs_object", kC0 + "/item_configs", ordered_json::object(), "item_configs: expected array"),
            set("item_not_object", item, 1, "item_configs[0]: expected object, got number"),
            rm("item_name_missing", item + "/item_name", "item_configs[0].item_name: required key"),
            set("item_name_number", item + "/item_name", 3, "item_name: expected string or null"),
            rm("value_missing", item + "/value", "item_configs[0].value: required key"),
            set("value_number", item + "/value", 50, "item_configs[0].value: expected string, got number"),
            set("value_null", item + "/value", null, "value: expected string, got null"),
            set("value_text", item + "/value", "abc", "value: \"abc\" is not a decimal number"),
            set("value_comma", item + "/value", "1,5", "value: \"1,5\" is not a decimal number"),
            set("value_empty", item + "/value", "", "value: \"\" is not a decimal number"),
            set("value_nan", item + "/value", "NaN", "is not a decimal number"),
            set("value_overflow", item + "/value", "1e400", "is not a decimal number"),
            rm("item_conditions_missing", item + "/item_conditions", "item_conditions: required key"),
            set("item_conditions_null", item + "/item_conditions", null, "item_conditions: expected array, got null"),
            set("condition_not_object", cond, "x", "item_conditions[0]: expected object, got string"),
            rm("condition_name_missing", cond + "/name", "item_conditions[0].name: required key"),
            set("condition_name_number", cond + "/name", 1, "item_conditions[0].name: expected string or null"),
            rm("condition_param_missing", cond + "/param", "item_conditions[0].param: required key"),
            set("condition_param_number", cond + "/param", 3, "param: expected string, got number"),
            set("condition_param_null", cond + "/param", null, "param: expected string, got null"),
            set("condition_param_fraction", cond + "/param", "1.5", "\"1.5\" is not a 32-bit decimal integer"),
            set("condition_param_text", cond + "/param", "x", "\"x\" is not a 32-bit decimal integer"),
            set("condition_param_overflow", cond + "/param", "99999999999", "is not a 32-bit decimal integer"),
            rm("condition_op_missing", cond + "/op", "item_conditions[0].op: required key"),
            set("condition_op_bool", cond + "/op", true, "op: expected string or null, got boolean"),
            rm("pop_rules_missing", kC0 + "/pop_rules", "pop_rules: required key"),
            set("pop_rules_null", kC0 + "/pop_rules", null, "pop_rules: expected array, got null"),
            set("pop_rule_not_object", pop, 5, "pop_rules[0]: expected object, got number"),
            rm("pop_name_missing", pop + "/name", "pop_rules[0].name: required key"),
            set("pop_name_number", pop + "/name", 1, "pop_rules[0].name: expected string or null"),
            rm("pick_condition_missing", pop + "/pick_condition", "pick_condition: required key"),
            set("pick_condition_null", pop + "/pick_condition", null, "pick_condition: expected string, got null"),
            set("pick_condition_number", pop + "/pick_condition", 1, "pick_condition: expected string, got number"),
            rm("pop_param_missing", pop + "/param", "pop_rules[0].param: required key"),
            set("pop_param_number", pop + "/param", 5, "pop_rules[0].param: expected string or null"),
            set("event_null", pop + "/event", null, "pop_rules[0].event: expected string, got null"),
            set("event_number", pop + "/event", 5, "pop_rules[0].event: expected string, got number"),
            set("coin_rule_name_number", pop + "/coin_rule_name", 1, "coin_rule_name: expected string"),
            set("coin_num_number", pop + "/coin_num", 0.3, "coin_num: expected string, got number"),
            rm("cash_rule_missing", cash, "cash_rule: required key"),
            set("cash_rule_null", cash, null, "cash_rule: expected object, got null"),
            set("cash_rule_array", cash, ordered_json::array(), "cash_rule: expected object, got array"),
            rm("cash_rule_name_missing", cash + "/name", "cash_rule.name: required key"),
            set("cash_rule_name_number", cash + "/name", 1, "cash_rule.name: expected string or null"),
            rm("cash_params_missing", cash + "/params", "cash_rule.params: required key"),
            set("cash_params_null", cash + "/params", null, "cash_rule.params: expected array, got null"),
            set("cash_params_object", cash + "/params", ordered_json::object(), "params: expected array, got object"),
            set("cash_param_string", cash + "/params/0", "0,0.1,0.5", "params[0]: expected object, got string"),
            set("cash_param_empty", cash + "/params/0", ordered_json::object(), "params[0].param: required key"),
            set("cash_param_number", cash + "/params/0", {{"param", 1}}, "params[0].param: expected string or null"),
            // The second currency is read as strictly as the first.
            set("second_currency_value_number", "/data/mulit_currency/1/item_configs/0/value", 100,
                "mulit_currency[1].item_configs[0].value: expected string, got number"),
        };
    }();
    return cases;
}

// Holds no state; it exists so that the parameterised test can fetch its table entry with
// GetParam.
class BrokenDocument : public ::testing::TestWithParam<Broken> {};

// Runs once for each table entry: change the base document, parse it, then check that no
// configuration comes back and that the log names both the text and the place.
TEST_P(BrokenDocument, IsRefusedWholeWithItsPlaceLogged) {
    const Broken& b = GetParam();
    ordered_json doc = base_document();
    const ordered_json::json_pointer ptr(b.pointer);
    if (b.remove) {
        // Erasing needs the container, so the pointer is split into the parent and the last key.
        // For "/data/returnType" that would be "/data" and "returnType". The removals in the table
        // name object keys, never array indexes, because back() gives the key as a string.
        doc[ptr.parent_pointer()].erase(ptr.back());
    } else {
        // Assigning through the pointer replaces the old value whatever its type, for instance a
        // whole cash_rule object by null.
        doc[ptr] = b.value;
    }
    // Serialised once and kept, because the error line is expected to repeat exactly the text that
    // was handed to Parse.
    const std::string text = doc.dump();
    CapturedLog log;
    platform::QuietLog quiet;
    EXPECT_FALSE(RdmConfig::Parse(text));
    EXPECT_TRUE(log.has_line("rdm:parse json error " + text));
    // The captured lines are added to the failure output, since a mismatch here usually means the
    // message was worded or located differently.
    EXPECT_TRUE(log.contains(b.where)) << "log lines:\n" << ::testing::PrintToString(log.lines());
    // A refusal must not also report success; these words are part of the line logged after a
    // complete parse.
    EXPECT_FALSE(log.contains("parse finish"));
}

// The generator replaces the default numeric suffix with the entry's name, so a single case can be
// picked with a test filter.
INSTANTIATE_TEST_SUITE_P(Tables, BrokenDocument, ::testing::ValuesIn(broken_documents()),
                         [](const ::testing::TestParamInfo<Broken>& p) { return p.param.name; });

TEST(RdmConfigParse, TextThatIsNotAnObjectDocumentIsRefused) {
    // Covers no text, empty text, valid JSON whose root is not an object, a truncated document,
    // and trailing characters. The last text has an explicit length of 20: 19 characters of valid
    // JSON plus the NUL. Without the length the string would end before the NUL and become a
    // document that Parse accepts.
    const std::optional<std::string> texts[] = {std::nullopt, "", "[]", "null", "\"x\"", "42",
                                                 "{\"isSuccess\":true,", "{\"isSuccess\":false} x",
                                                 std::string("{\"isSuccess\":false}\0", 20)};
    for (const auto& t : texts) {
        CapturedLog log;
        platform::QuietLog quiet;
        auto config = t ? RdmConfig::Parse(*t) : RdmConfig::Parse(std::nullopt);
        EXPECT_FALSE(config) << (t ? *t : "<nothing>");
        // A missing text is logged like an empty one, so the message ends right after the prefix
        // and its space.
        EXPECT_TRUE(log.has_line("rdm:parse json error " + t.value_or(""))) << (t ? *t : "<nothing>");
        EXPECT_TRUE(log.has_line("rdm:ready to parse " + t.value_or("")));
    }
}

// When isSuccess is false the data key is not examined: it may be absent, or be the number 5,
// which would be refused if isSuccess were true. The result is a configuration, not a failure, so
// callers have to look at isSuccess.
TEST(RdmConfigParse, NotSuccessYieldsAnEmptyClosedConfiguration) {
    for (const char* text : {R"({"isSuccess":false})", R"({"isSuccess":false,"data":5})"}) {
        CapturedLog log;
        auto config = RdmConfig::Parse(text);
        ASSERT_TRUE(config) << text;
        EXPECT_FALSE(config->isSuccess);
        EXPECT_TRUE(config->currencyMap.empty());
        // The "pass" default belongs to a data object that was read. Here none was, so returnType
        // stays empty.
        EXPECT_FALSE(config->returnType.has_value());
        EXPECT_TRUE(log.has_line("rdm:get config but isSuccess is false"));
    }
}

TEST(RdmConfigParse, ReturnTypeDefaultsToPassOnlyWhenAbsent) {
    CapturedLog log;
    // rt is pasted in front of the mulit_currency key, so a non-empty argument must carry its own
    // trailing comma. An empty one gives {"isSuccess":true,"data":{"mulit_currency":[]}}.
    auto with = [](const char* rt) {
        return std::string(R"({"isSuccess":true,"data":{)") + rt + R"("mulit_currency":[]}})";
    };
    EXPECT_EQ(RdmConfig::Parse(with(""))->returnType, "pass");
    // An explicit null differs from an absent key: it is kept as an empty optional and does not
    // fall back to "pass".
    EXPECT_EQ(RdmConfig::Parse(with(R"("returnType":null,)"))->returnType, std::nullopt);
    EXPECT_EQ(RdmConfig::Parse(with(R"("returnType":"BLOCK_BUT_RETURN",)"))->returnType, "BLOCK_BUT_RETURN");
    // An empty currency list is a valid document, although the key itself is required.
    EXPECT_TRUE(RdmConfig::Parse(with(""))->currencyMap.empty());
}

TEST(RdmConfigParse, IsFloatIsTrueOnlyForTheTextOne) {
    CapturedLog log;
    struct C {
        ordered_json v;
        bool isFloat;
    };
    // The comparison is with the exact text "1": " 1" is not trimmed and the text "true" does not
    // count. Null and unknown texts give false without an error, while a JSON number or boolean in
    // this place is refused, as the table of broken documents shows.
    const C cases[] = {{"1", true}, {"true", false}, {"0", false}, {nullptr, false}, {"", false}, {" 1", false}};
    for (const auto& c : cases) {
        ordered_json doc = base_document();
        doc["data"]["mulit_currency"][0]["is_float"] = c.v;
        auto config = RdmConfig::Parse(doc.dump());
        ASSERT_TRUE(config) << c.v;
        EXPECT_EQ(config->currencyMap[0].isFloat, c.isFloat) << c.v;
    }
}

TEST(RdmConfigParse, PickConditionTextsAndNullTexts) {
    CapturedLog log;
    struct C {
        const char* text;
        PickCondition pick;
    };
    // Matching is exact and case-sensitive, and an unrecognised text becomes ad instead of an
    // error. That includes "doubleRule", the enumerator's own name, and the empty text.
    const C cases[] = {{"ad", PickCondition::ad},          {"direct", PickCondition::direct},
                       {"double", PickCondition::doubleRule}, {"nopop", PickCondition::nopop},
                       {"DOUBLE", PickCondition::ad},      {"doubleRule", PickCondition::ad},
                       {"", PickCondition::ad}};
    for (const auto& c : cases) {
        ordered_json doc = base_document();
        auto& rule = doc["data"]["mulit_currency"][0]["pop_rules"][0];
        // Replaces the whole rule, so event, coin_rule_name and coin_num are absent while name and
        // param are null. One document thus shows both routes to an empty string.
        rule = {{"name", nullptr}, {"pick_condition", c.text}, {"param", nullptr}};
        auto config = RdmConfig::Parse(doc.dump());
        ASSERT_TRUE(config) << c.text;
        const auto& r = config->currencyMap[0].popRules[0];
        EXPECT_EQ(r.pickCondition, c.pick) << c.text;
        EXPECT_EQ(r.name, "");
        EXPECT_EQ(r.param, "");
        EXPECT_EQ(r.eventName, "");
        EXPECT_EQ(r.coinRuleName, "");
        EXPECT_EQ(r.coinNum, "");
    }
}

// These four texts may be null. An item's value and a condition's param may not, since they must
// yield a number.
TEST(RdmConfigParse, NullTextsOfItemsAndCashRulesReadAsEmpty) {
    CapturedLog log;
    ordered_json doc = base_document();
    auto& c0 = doc["data"]["mulit_currency"][0];
    c0["item_configs"][0]["item_name"] = nullptr;
    c0["item_configs"][0]["item_conditions"][0]["name"] = nullptr;
    c0["cash_rule"]["name"] = nullptr;
    // Nulls the middle parameter to show that an empty entry keeps its place: the list still has
    // three elements and the third does not move up.
    c0["cash_rule"]["params"][1]["param"] = nullptr;
    auto config = RdmConfig::Parse(doc.dump());
    ASSERT_TRUE(config);
    const auto& pp = config->currencyMap[0];
    EXPECT_EQ(pp.items[0].name, "");
    EXPECT_EQ(pp.items[0].conditions[0].name, "");
    EXPECT_EQ(pp.cashRule.name, "");
    EXPECT_EQ(pp.cashRule.rules, (std::vector<std::string>{"0,0.1,0.5", "", "20,0.001,0.002"}));
}

TEST(RdmConfigParse, SameCurrencyTwiceKeepsLaterContentAtFirstPosition) {
    CapturedLog log;
    ordered_json doc = base_document();
    auto& list = doc["data"]["mulit_currency"];
    // A separate copy, so that the edits below leave the first PayPal entry as it was and the two
    // entries really differ.
    ordered_json again = list[0];
    again["is_float"] = "0";
    again["item_configs"] = ordered_json::array();
    list.push_back(again);
    auto config = RdmConfig::Parse(doc.dump());
    ASSERT_TRUE(config);
    // The list now reads PayPal, Diamond, PayPal. The repeated name adds no third entry and does
    // not move PayPal behind Diamond; the checks below show that the later content replaced the
    // earlier, with isFloat false and no items.
    EXPECT_EQ(config->GetAllCurrency(), (std::vector<std::string>{"PayPal", "Diamond"}));
    EXPECT_FALSE(config->currencyMap[0].isFloat);
    EXPECT_TRUE(config->GetAllItems("PayPal")->empty());
}

TEST(RdmConfigParse, UnknownKeysAreIgnored) {
    CapturedLog log;
    ordered_json doc = base_document();
    // One unknown key sits at the root and one deep inside an item, so strictness about required
    // keys must not turn into refusal of additional ones at either level.
    doc["extra"] = {1, 2};
    doc["data"]["mulit_currency"][0]["item_configs"][0]["icon"] = 7;
    EXPECT_TRUE(RdmConfig::Parse(doc.dump()));
}

TEST(RdmConfigQueries, GetAllItemsReturnsTheStoredList) {
    CapturedLog log;
    auto config = RdmConfig::Parse(std::string(kValidDocument));
    ASSERT_TRUE(config);
    // Compares addresses, not contents: the result points into the configuration itself, so it
    // must not be used after the configuration is gone.
    EXPECT_EQ(config->GetAllItems("PayPal"), &config->currencyMap[0].items);
    EXPECT_EQ(config->GetAllItems("Diamond"), &config->currencyMap[1].items);
    // An unknown name gives a null pointer, which callers must check. This differs from a known
    // currency without items, which gives an empty list. Names are case-sensitive, so "paypal" is
    // unknown too.
    EXPECT_EQ(config->GetAllItems("BTC"), nullptr);
    EXPECT_EQ(config->GetAllItems("paypal"), nullptr);
    // Changes made through the pointer reach the stored list: removing one of PayPal's two items
    // leaves one in currencyMap.
    config->GetAllItems("PayPal")->pop_back();
    EXPECT_EQ(config->currencyMap[0].items.size(), 1u);
}

TEST(RdmItemCanBuy, BalanceAndEveryConditionAtLeastTheirThresholds) {
    CapturedLog log;
    auto config = RdmConfig::Parse(std::string(kValidDocument));
    ASSERT_TRUE(config);
    const RdmNS::RdmItem& item = config->currencyMap[0].items[0];  // 50 PayPal, active_day 3, show_ad 80

    // Equality must be enough for the balance and for both conditions, so this baseline can buy.
    // The first three cases below each lower one value just under its threshold to show that it
    // alone blocks the purchase.
    redeem_test::ValueCounters at;  // exactly at every threshold
    at.cash["PayPal"] = 50;
    at.activeDay = 3;
    at.showAdNumber = 80;
    EXPECT_TRUE(item.CanBuy(&at));

    struct C {
        const char* what;
        std::function<void(redeem_test::ValueCounters&)> change;
        bool canBuy;
    };
    // The balance is taken from cash under the item's own currency, so neither a large Diamond
    // balance nor randCash can replace it. A level of -100 does no harm because this item has no
    // cp_level condition.
    const C cases[] = {
        {"balance below", [](auto& c) { c.cash["PayPal"] = 49.99; }, false},
        {"first condition below", [](auto& c) { c.activeDay = 2; }, false},
        {"second condition below", [](auto& c) { c.showAdNumber = 79; }, false},
        {"other currency's balance does not count", [](auto& c) { c.cash["PayPal"] = 0; c.cash["Diamond"] = 1e9; }, false},
        {"rand balance does not count", [](auto& c) { c.cash["PayPal"] = 0; c.randCash["PayPal"] = 100; }, false},
        {"level is not asked", [](auto& c) { c.level = -100; }, true},
        {"above everything", [](auto& c) { c.cash["PayPal"] = 51; c.activeDay = 9; c.showAdNumber = 99; }, true},
    };
    for (const auto& c : cases) {
        // Starts from a fresh copy of the baseline, so the changes of one case do not carry over
        // into the next.
        redeem_test::ValueCounters v = at;
        c.change(v);
        EXPECT_EQ(item.CanBuy(&v), c.canBuy) << c.what;
    }
    // Without counters there is nothing to compare against, so the answer is false rather than a
    // crash.
    EXPECT_FALSE(item.CanBuy(nullptr)) << "client not initialised";
}

TEST(RdmItemCanBuy, ConditionCountersByName) {
    redeem_test::ValueCounters v;
    v.activeDay = 4;
    v.level = 12;
    v.showAdNumber = 30;
    struct C {
        const char* name;
        int now;
    };
    // Three names map to counters. Any other text in this list, including one that differs only in
    // case, reads as 0.
    const C cases[] = {{"active_day", 4}, {"cp_level", 12}, {"show_ad_number", 30}, {"cp_tollgate", 0}, {"", 0},
                       {"Active_Day", 0}};
    for (const auto& c : cases) {
        // With a threshold of 1 a counter that reads 0 is not reached, so an unknown condition
        // name blocks the purchase. Only a threshold of 0 or less would let it through.
        RdmNS::RdmItemCondition cond{.name = c.name, .value = 1};
        EXPECT_EQ(cond.GetNowValue(v), c.now) << c.name;
        EXPECT_EQ(cond.IsReach(v), c.now >= 1) << c.name;
    }
    // An item without conditions needs only the balance; an unknown counter reads 0 and so
    // passes a threshold of 0.
    RdmNS::RdmItem plain{.currency = "BTC", .name = "x", .value = 0.001, .conditions = {{.name = "unknown", .value = 0}}};
    // The same literal as the item's value, so both sides are the identical double and the check
    // tests equality without rounding error.
    v.cash["BTC"] = 0.001;
    EXPECT_TRUE(plain.CanBuy(&v));
}

TEST(InitInfoBody, KeysInOrderAndEscapedCompactly) {
    // The values hold what needs escaping: a quote, a backslash, a newline, a tab and two
    // non-ASCII characters in UTF-8. The bytes c3 a9 are U+00E9 and e4 b8 ad are U+4E2D. The
    // system field is not set here, so "android" in the body comes from elsewhere than this
    // initialiser.
    RdmNS::InitInfo info{.gameId = "g\"1", .idfa = "id\\fa", .appVersion = "1.0\n", .deviceId = "d\xc3\xa9v",
                         .channel = "\xe4\xb8\xad", .packageName = "com.x\t"};
    EXPECT_EQ(info.ToRequestBody(),
              R"({"gameId":"g\"1","system":"android","packageName":"com.x\t","deviceId":"d\u00e9v",)"
              R"("idfa":"id\\fa","channel":"\u4e2d","appVersion":"1.0\n"})");
}

}  // namespace
