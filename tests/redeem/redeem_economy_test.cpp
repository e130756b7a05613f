// Every document of the bundled economy file (served by the reference server) must parse with the
// client's parser and build complete evaluators: a failure means the server and the client
// disagree about the format.

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "platform/json/json.hpp"
#include "redeem/rdm_config.hpp"
#include "redeem/rdm_pop_manager.hpp"
#include "redeem/requested_rewards.hpp"
#include "redeem_test_support.hpp"
#include "support/temp_dir.hpp"

namespace {

std::filesystem::path economy_file() {
    const char* assets = std::getenv("VELMORA_ASSETS");
    return std::filesystem::path(assets ? assets : VELMORA_TEST_ASSETS) / "Configs" / "redeem_economy.json";
}

TEST(RedeemEconomy, EveryBundledDocumentParsesAndBuildsItsRules) {
    const auto path = economy_file();
    ASSERT_TRUE(std::filesystem::exists(path)) << path;
    std::string error;
    auto file = platform::json::parse_strict(testing_support::read_file(path), {}, &error);
    ASSERT_TRUE(file) << path << ": " << error;

    // One document, a list of them, or documents by name (the file's present shape).
    std::vector<std::pair<std::string, platform::json::ordered_json>> docs;
    if (file->is_object() && file->contains("isSuccess")) {
        docs.emplace_back("(file)", *file);
    } else if (file->is_array()) {
        for (std::size_t i = 0; i < file->size(); ++i) docs.emplace_back(std::to_string(i), (*file)[i]);
    } else if (file->is_object()) {
        for (auto& [k, v] : file->items()) docs.emplace_back(k, v);
    }
    ASSERT_FALSE(docs.empty()) << "no documents found in " << path;

    const std::set<std::string> kinds = {"event_with_interval", "event_with_cooldown", "event_with_rate"};
    for (const auto& [name, doc] : docs) {
        redeem_test::CapturedLog log;
        auto config = RdmNS::RdmConfig::Parse(platform::json::dump_compact(doc));
        ASSERT_TRUE(config) << name << ":\n" << ::testing::PrintToString(log.lines());
        if (!config->isSuccess) continue;

        redeem_test::ValueCounters counters;
        RdmNS::RdmSeededRandom random(1);
        redeem_test::ManualClock clock;
        RdmNS::RdmPopManager pops(*config, RdmNS::RdmRuleContext{counters, random, clock});
        for (const auto& c : config->currencyMap) {
            const auto& manager = *pops.popManagers.at(c.currency);
            ASSERT_TRUE(manager.cashRuleManager) << name << " " << c.currency << ": cash rule " << c.cashRule.name;
            EXPECT_TRUE(manager.cashRuleManager->GetNextValueLimit()) << name << " " << c.currency;
            std::set<std::string> events;
            for (const auto& r : c.popRules)
                if (kinds.count(r.name)) events.insert(r.eventName);
            EXPECT_EQ(manager.eventPopManagers.size(), events.size()) << name << " " << c.currency;
        }
        EXPECT_FALSE(log.contains("parse the cash rule with exception")) << name;
        EXPECT_FALSE(log.contains("skip pop rule")) << name;
    }
}

// The reward pairs the currency overlay and its effects ask for, and the items behind the red packet
// view's six game pages: each diamond gift with its advert target, each exchange offer at index
// 4 + 2 x page + tier of the gold currency with its "ExDia" event.
TEST(RedeemEconomy, EveryPairTheCurrencyLayerRequestsHasARule) {
    std::string error;
    auto file = platform::json::parse_strict(testing_support::read_file(economy_file()), {}, &error);
    ASSERT_TRUE(file && file->contains("default")) << error;
    auto config = RdmNS::RdmConfig::Parse(platform::json::dump_compact((*file)["default"]));
    ASSERT_TRUE(config && config->isSuccess);
    auto currency = [&](const std::string& name) -> const RdmNS::CurrencyConfig* {
        for (const auto& c : config->currencyMap)
            if (c.currency == name) return &c;
        return nullptr;
    };
    for (const auto& [cur, event] : RdmNS::MissingRequestedRewards(*config))
        ADD_FAILURE() << "(" << cur << ", " << event << ") has no rule";
    // The game's list itself: the diamond exchanges are the events the red packet view's pages ask for.
    int exchanges = 0;
    for (const auto& pair : RdmNS::RequestedRewards()) exchanges += pair.event.rfind("ExDia", 0) == 0 ? 1 : 0;
    EXPECT_EQ(exchanges, 12);
    const auto* diamond = currency("Diamond");
    ASSERT_EQ(diamond->items.size(), 12u) << "two gift tiers on each of six game pages";
    for (const auto& item : diamond->items) {
        int targets = 0;
        for (const auto& cond : item.conditions) targets += cond.name == "show_ad_number" ? 1 : 0;
        EXPECT_EQ(targets, 1) << item.name << ": the gift order's advert target";
    }
    EXPECT_EQ(currency("PayPal")->items.size(), 4u + 12u) << "four cash-out offers, then the exchange offers";
}

}  // namespace
