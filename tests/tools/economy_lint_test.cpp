// The economy linter on the bundled economy (clean) and on documents with one fault each: every
// fault gives its finding at its JSON path, and the command exits with its status.

#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "economy_command.hpp"
#include "economy_lint.hpp"
#include "platform/json/json.hpp"
#include "platform/log/log.hpp"
#include "redeem/requested_rewards.hpp"
#include "support/temp_dir.hpp"

namespace {

using platform::json::ordered_json;

std::filesystem::path bundled_economy() {
    const char* assets = std::getenv("VELMORA_ASSETS");
    return std::filesystem::path(assets ? assets : VELMORA_TEST_ASSETS) / "Configs" / "redeem_economy.json";
}

ordered_json rule(const std::string& kind, const std::string& param, const std::string& event,
                  const std::string& coin = "rand_coin", const std::string& coinNum = "0") {
    return {{"name", kind},        {"pick_condition", "ad"}, {"param", param},
            {"event", event},      {"coin_rule_name", coin}, {"coin_num", coinNum}};
}

ordered_json condition(const std::string& name, const std::string& param) {
    return {{"name", name}, {"param", param}, {"op", ">="}};
}

// A small clean economy: every requested pair has a rule, and one currency of each cash rule kind.
ordered_json clean_file() {
    ordered_json paypal = {
        {"currency", "PayPal"},
        {"is_float", "1"},
        {"item_configs",
         {{{"item_name", "PayPal $10"},
           {"value", "10"},
           {"item_conditions", {condition("cp_level", "5"), condition("active_day", "3"),
                                condition("show_ad_number", "20")}}}}},
        {"pop_rules", ordered_json::array()},
        {"cash_rule", {{"name", "rand_cost_total"}, {"params", {{{"param", "0,0.8,2.0"}}, {{"param", "5,0.3,0.8"}}}}}}};
    ordered_json diamond = {
        {"currency", "Diamond"},
        {"is_float", "0"},
        {"item_configs", {{{"item_name", "Gift"}, {"value", "1000"}, {"item_conditions", {condition("show_ad_number", "30")}}}}},
        {"pop_rules", ordered_json::array()},
        {"cash_rule", {{"name", "cost_total"}, {"params", {{{"param", "0,20,60"}}, {{"param", "1000,10,30"}}}}}}};
    ordered_json currencies = {paypal, diamond};
    for (const auto& pair : RdmNS::RequestedRewards()) {
        auto it = std::find_if(currencies.begin(), currencies.end(),
                               [&](const ordered_json& c) { return c["currency"] == pair.currency; });
        if (it == currencies.end()) {
            // The other currencies of the game: no offers, one random range.
            currencies.push_back({{"currency", pair.currency},
                                  {"is_float", "1"},
                                  {"item_configs", ordered_json::array()},
                                  {"pop_rules", ordered_json::array()},
                                  {"cash_rule", {{"name", "rand_cost_total"}, {"params", {{{"param", "0,0.1,0.5"}}}}}}});
            it = currencies.end() - 1;
        }
        (*it)["pop_rules"].push_back(pair.event.rfind("ExDia", 0) == 0
                                         ? rule("event_with_interval", "0", pair.event, "fixed_coin", "5")
                                         : rule("event_with_rate", "60", pair.event));
    }
    ordered_json doc = {{"isSuccess", true}, {"data", {{"returnType", "pass"}, {"mulit_currency", currencies}}}};
    return {{"default", doc}};
}

ordered_json& currency(ordered_json& file, int i) { return file["default"]["data"]["mulit_currency"][i]; }

// Runs the command on `file`; its exit status and standard output.
std::pair<int, std::string> run_tool(const std::filesystem::path& file) {
    return economy_test::run_economy_command("lint '" + file.string() + "'");
}

std::string all(const std::vector<economy::Finding>& findings) {
    std::string s;
    for (const auto& f : findings) s += economy::format_finding(f) + "\n";
    return s;
}

TEST(EconomyLint, BundledEconomyAndTheSmallFixtureAreClean) {
    const std::string text = testing_support::read_file(bundled_economy());
    ASSERT_FALSE(text.empty()) << bundled_economy();
    EXPECT_EQ(all(economy::lint_text(text)), "");
    EXPECT_EQ(all(economy::lint(clean_file())), "");
    // The console holds documents as plain nlohmann::json; the same findings come out.
    EXPECT_EQ(all(economy::lint(nlohmann::json(clean_file()))), "");
    const auto [status, out] = run_tool(bundled_economy());
    EXPECT_EQ(status, 0) << out;
}

struct BrokenCase {
    const char* fault;
    std::function<void(ordered_json&)> breakIt;
    std::string path;
    std::string says;  // part of the message
    economy::Severity severity = economy::Severity::Error;
};

TEST(EconomyLint, EachFaultGivesItsFindingAtItsPathAndExitStatusOne) {
    const std::string pp = "default.data.mulit_currency[0]";
    const std::string da = "default.data.mulit_currency[1]";
    const std::vector<BrokenCase> cases = {
        {"missing rule", [](ordered_json& f) { currency(f, 0)["pop_rules"].erase(0); }, pp + ".pop_rules",
         "no rule for the event \"FlyPP\""},
        {"missing currency", [](ordered_json& f) { f["default"]["data"]["mulit_currency"].erase(1); },
         "default.data.mulit_currency", "no currency \"Diamond\", which the game requests for the events SignDA"},
        {"negative amount", [](ordered_json& f) { currency(f, 0)["cash_rule"]["params"][1]["param"] = "5,-0.3,0.8"; },
         pp + ".cash_rule.params[1].param", "negative"},
        {"negative fixed amount", [](ordered_json& f) { currency(f, 1)["pop_rules"][5]["coin_num"] = "-5"; },
         da + ".pop_rules[5].coin_num", "negative"},
        {"negative price", [](ordered_json& f) { currency(f, 1)["item_configs"][0]["value"] = "-1000"; },
         da + ".item_configs[0].value", "not above 0"},
        {"unbounded fixed amount", [](ordered_json& f) { currency(f, 1)["pop_rules"][5]["coin_num"] = "1e300"; },
         da + ".pop_rules[5].coin_num", "unbounded"},
        {"unbounded range", [](ordered_json& f) { currency(f, 0)["cash_rule"]["params"][0]["param"] = "0,0.8,1e9"; },
         pp + ".cash_rule.params[0].param", "unbounded"},
        {"unreachable advert count", [](ordered_json& f) {
             currency(f, 0)["item_configs"][0]["item_conditions"][2]["param"] = "100000"; },
         pp + ".item_configs[0].item_conditions[2].param", "100000 adverts at 300 a day take 334 days"},
        {"unreachable days", [](ordered_json& f) { currency(f, 0)["item_configs"][0]["item_conditions"][1]["param"] = "91"; },
         pp + ".item_configs[0].item_conditions[1].param", "unreachable within 90 days"},
        {"unreachable threshold", [](ordered_json& f) { currency(f, 0)["item_configs"][0]["value"] = "100000"; },
         pp + ".item_configs[0].value", "no player can collect 100000 PayPal within 90 days"},
        {"cool-down below floor", [](ordered_json& f) {
             currency(f, 0)["pop_rules"][0] = rule("event_with_cooldown", "3", "FlyPP"); },
         pp + ".pop_rules[0].param", "below the floor of 10 s"},
        {"rate below floor", [](ordered_json& f) { currency(f, 0)["pop_rules"][1]["param"] = "0"; },
         pp + ".pop_rules[1].param", "never shows"},
        {"negative interval", [](ordered_json& f) { currency(f, 1)["pop_rules"][5]["param"] = "-1"; },
         da + ".pop_rules[5].param", "blocked for good"},
        {"unknown condition", [](ordered_json& f) { currency(f, 1)["item_configs"][0]["item_conditions"][0]["name"] = "ads"; },
         da + ".item_configs[0].item_conditions[0].name", "condition \"ads\" is not one the game knows"},
        {"unknown rule kind", [](ordered_json& f) {
             auto& rules = currency(f, 0)["pop_rules"];
             rules.insert(rules.begin(), rule("event_with_luck", "0", "LuckPP")); },
         pp + ".pop_rules[0].name", "is not one the game knows"},
        {"unknown cash rule", [](ordered_json& f) { currency(f, 1)["cash_rule"]["name"] = "cost"; },
         da + ".cash_rule.name", "every reward offer of Diamond fails"},
        {"cash step not three numbers", [](ordered_json& f) { currency(f, 1)["cash_rule"]["params"][1]["param"] = "1000,10"; },
         da + ".cash_rule.params[1].param", "not three decimals"},
        {"fixed amount never below the range", [](ordered_json& f) { currency(f, 1)["pop_rules"][5]["coin_num"] = "60"; },
         da + ".pop_rules[5].coin_num", "always blocked"},
        {"interval not an integer", [](ordered_json& f) { currency(f, 1)["pop_rules"][5]["param"] = "1.5"; },
         da + ".pop_rules[5].param", "not an integer"},
        {"wrong type", [](ordered_json& f) { currency(f, 0)["item_configs"][0]["value"] = 10; },
         pp + ".item_configs[0].value", "the game refuses the whole document: expected string, got number"},
        {"missing key", [](ordered_json& f) { currency(f, 1).erase("cash_rule"); }, da + ".cash_rule",
         "required key is missing"},
        {"closed document not a boolean", [](ordered_json& f) { f["default"]["isSuccess"] = "true"; },
         "default.isSuccess", "expected boolean"},
        {"misspelt key", [](ordered_json& f) { currency(f, 0)["pop_rules"][0]["evnet"] = "FlyPP"; },
         pp + ".pop_rules[0].evnet", "unknown key", economy::Severity::Warning},
        {"operator not consulted", [](ordered_json& f) {
             currency(f, 0)["item_configs"][0]["item_conditions"][0]["op"] = "<"; },
         pp + ".item_configs[0].item_conditions[0].op", "always compares with >=", economy::Severity::Warning},
    };
    testing_support::TempDir dir("economy-lint");
    platform::QuietLog quiet;  // the game's reader logs each refused document
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        ordered_json file = clean_file();
        c.breakIt(file);
        const auto findings = economy::lint(file);
        ASSERT_EQ(findings.size(), 1u) << all(findings);
        EXPECT_EQ(findings[0].path, c.path);
        EXPECT_NE(findings[0].message.find(c.says), std::string::npos) << findings[0].message;
        EXPECT_EQ(findings[0].severity, c.severity);

        const auto path = dir / "economy.json";
        testing_support::write_file(path, platform::json::dump_compact(file));
        const auto [status, out] = run_tool(path);
        EXPECT_EQ(status, 1) << out;
        EXPECT_NE(out.find(c.path + ": "), std::string::npos) << out;
    }
}

TEST(EconomyLint, TextThatIsNotAnEconomyFile) {
    struct Case {
        const char* text;
        std::string says;
    };
    const std::vector<Case> cases = {
        {"{\"default\": {\"isSuccess\": tru", "not a JSON document"},
        {"[1, 2]", "expected an object of documents keyed by game id, got array"},
        {"{}", "no documents"},
    };
    testing_support::TempDir dir("economy-lint");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto findings = economy::lint_text(c.text);
        ASSERT_EQ(findings.size(), 1u) << all(findings);
        EXPECT_EQ(findings[0].path, "$");
        EXPECT_NE(findings[0].message.find(c.says), std::string::npos) << findings[0].message;
        testing_support::write_file(dir / "economy.json", c.text);
        EXPECT_EQ(run_tool(dir / "economy.json").first, 1);
    }
    // A file that cannot be read is told apart from one with findings.
    EXPECT_EQ(run_tool(dir / "absent.json").first, 2);
    std::filesystem::create_directory(dir / "folder.json");
    EXPECT_EQ(run_tool(dir / "folder.json").first, 2);
}

TEST(EconomyLint, SingleDocumentPathsAndKeyedFileWithoutDefault) {
    ordered_json doc = clean_file()["default"];
    doc["data"]["mulit_currency"][0]["item_configs"][0]["value"] = "0";
    auto findings = economy::lint(doc);
    ASSERT_EQ(findings.size(), 1u) << all(findings);
    EXPECT_EQ(findings[0].path, "data.mulit_currency[0].item_configs[0].value");

    // Two games: findings carry each game's id; without "default" unknown games get nothing.
    ordered_json file = {{"game-a", clean_file()["default"]}, {"game-b", doc}};
    findings = economy::lint(file);
    ASSERT_EQ(findings.size(), 2u) << all(findings);
    EXPECT_EQ(findings[0].path, "game-b.data.mulit_currency[0].item_configs[0].value");
    EXPECT_EQ(findings[1].path, "$");
    EXPECT_EQ(findings[1].severity, economy::Severity::Warning);

    // A closed document is a deliberate answer, not a fault.
    EXPECT_EQ(all(economy::lint(ordered_json{{"default", {{"isSuccess", false}}}})), "");
}

}  // namespace

namespace {

// The bounds are the most devoted player's: a longer horizon or more adverts a day make the same
// offer reachable, and the amount earned over a long horizon is the per-collection amount of the
// last step times the collections left.
TEST(EconomyLint, LimitsMoveTheReachabilityBounds) {
    ordered_json file = clean_file();
    currency(file, 0)["item_configs"][0]["value"] = "100000";
    currency(file, 0)["item_configs"][0]["item_conditions"][2]["param"] = "3000";
    struct Case {
        int horizonDays;
        int advertsPerDay;
        std::vector<std::string> paths;
    };
    const std::string item = "default.data.mulit_currency[0].item_configs[0]";
    const std::vector<Case> cases = {
        // 0.8 a collection past the second step: 90 days x 500 collections stay below 100000
        {90, 300, {item + ".value"}},
        // 250 days x 500 x 0.8 = 100000 (plus the first steps): reachable
        {250, 300, {}},
        // 3000 adverts take 10 days at 300 a day, 3 at 1000; the offer also asks for 3 active days
        {5, 300, {item + ".value", item + ".item_conditions[2].param"}},
        {5, 1000, {item + ".value"}},
        {2, 1000, {item + ".value", item + ".item_conditions[1].param", item + ".item_conditions[2].param"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.horizonDays);
        economy::LintLimits limits;
        limits.horizonDays = c.horizonDays;
        limits.maxAdvertsPerDay = c.advertsPerDay;
        std::vector<std::string> paths;
        for (const auto& f : economy::lint(file, limits)) paths.push_back(f.path);
        EXPECT_EQ(paths, c.paths);
    }
}

}  // namespace
