// The reward rules: cash rules pick the range from the balance, coin rules the amount, pop rules
// whether the event may show (and they count every check), and the evaluators tie them together.

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "redeem/can_show_result.hpp"
#include "redeem/cash_rule_manager.hpp"
#include "redeem/coin_rule.hpp"
#include "redeem/config_parser.hpp"
#include "redeem/currency_pop_manager.hpp"
#include "redeem/event_pop_manager.hpp"
#include "redeem/rdm_base.hpp"
#include "redeem/rdm_pop_manager.hpp"
#include "redeem_test_support.hpp"

namespace {

using namespace RdmNS;
using namespace std::chrono_literals;

const CashRule kSteps{.name = "cost_total", .rules = {"0,0.1,0.5", "10,0.01,0.05", "20,0.001,0.002"}};

PopRule rule(const char* kind, const char* param, const char* event, PickCondition pick = PickCondition::ad,
             const char* coin = "", const char* coinNum = "") {
    return PopRule{.name = kind, .pickCondition = pick, .param = param, .eventName = event, .coinRuleName = coin,
                   .coinNum = coinNum};
}

CurrencyConfig currency(std::vector<PopRule> rules, CashRule cash = kSteps, bool isFloat = true) {
    return CurrencyConfig{.currency = "PayPal", .isFloat = isFloat, .items = {}, .popRules = std::move(rules),
                          .cashRule = std::move(cash)};
}

class Rules : public ::testing::Test {
protected:
    redeem_test::CapturedLog log;
    redeem_test::ValueCounters counters;
    redeem_test::ScriptedRandom random;
    redeem_test::ManualClock clock;
    RdmRuleContext ctx{counters, random, clock};
};

// [SECTION] cash rules

TEST_F(Rules, CostTotalPicksTheStepByBalance) {
    struct C {
        double balance;
        double min, max;
        const char* pickLog;
    };
    const C cases[] = {
        {5, 0.1, 0.5, "rdm:pick CostTotalCashRule params amount:0[0.1,0.5]"},
        {10, 0.01, 0.05, "rdm:pick CostTotalCashRule params amount:10[0.01,0.05]"},
        {25, 0.001, 0.002, "rdm:pick CostTotalCashRule params amount:20[0.001,0.002]"},
        {-1, 0.1, 0.5, "rdm:pick CostTotalCashRule params amount:0[0.1,0.5]"},
        {0, 0.1, 0.5, nullptr},
        {9.999, 0.1, 0.5, nullptr},
        {20, 0.001, 0.002, nullptr},
        {1e308, 0.001, 0.002, nullptr},
        {std::numeric_limits<double>::infinity(), 0.001, 0.002, nullptr},
    };
    auto cash = ConfigParser::ParseCashRule("PayPal", kSteps, counters);
    ASSERT_TRUE(cash);
    for (const auto& c : cases) {
        counters.cash["PayPal"] = c.balance;
        counters.randCash["PayPal"] = 15;  // must not be consulted
        const auto mark = log.mark();
        auto vl = cash->GetNextValueLimit();
        ASSERT_TRUE(vl) << c.balance;
        EXPECT_EQ(vl->cashRuleManagerType, CashRuleManagerType::CostTotalCashRule);
        EXPECT_EQ(vl->minLimit, c.min) << c.balance;
        EXPECT_EQ(vl->maxLimit, c.max) << c.balance;
        EXPECT_TRUE(log.contains_since(mark, "rdm:getting judge value total:" + RdmBase::DoubleToStirng(c.balance)));
        if (c.pickLog) {
            EXPECT_TRUE(log.contains_since(mark, c.pickLog)) << c.balance;
        }
    }
}

TEST_F(Rules, RandCostTotalJudgesTheRandBalance) {
    auto cash = ConfigParser::ParseCashRule("PayPal", CashRule{.name = "rand_cost_total", .rules = kSteps.rules}, counters);
    ASSERT_TRUE(cash);
    counters.cash["PayPal"] = 100;
    counters.randCash["PayPal"] = 12.5;
    auto vl = cash->GetNextValueLimit();
    ASSERT_TRUE(vl);
    EXPECT_EQ(vl->cashRuleManagerType, CashRuleManagerType::RandCostTotalCashRule);
    EXPECT_EQ(vl->minLimit, 0.01);
    EXPECT_TRUE(log.has_line("rdm:getting judge value only rand:12.5"));
    EXPECT_TRUE(log.has_line("rdm:pick RandCostTotalCashRule params amount:10[0.01,0.05]"));
}

TEST_F(Rules, CashRuleKindsAndTextForm) {
    EXPECT_FALSE(ConfigParser::ParseCashRule("PayPal", CashRule{.name = "cost"}, counters));
    EXPECT_FALSE(ConfigParser::ParseCashRule("PayPal", CashRule{.name = "COST_TOTAL"}, counters));
    auto cash = ConfigParser::ParseCashRule("PayPal", kSteps, counters);
    EXPECT_EQ(cash->ToString(), "CostTotalCashRule[0,0.1,0.5 10,0.01,0.05 20,0.001,0.002 ]");
}

TEST_F(Rules, BadStepTextsAreSkippedWithALog) {
    platform::QuietLog quiet;
    const std::vector<std::string> texts = {"1,2", "a,b,c", "1,2,3,4", "", "0,0.1,0.5", " 5 , 0.2 , 0.3 ", "1;2;3",
                                            "1,,3", "7,0.1,0.2,"};
    auto params = BaseCostTotalCashRule::ParseParams(texts);
    ASSERT_EQ(params.size(), 2u);
    EXPECT_EQ(params[0].randMax, 0.5);
    EXPECT_EQ(params[1].minAmount, 5);
    EXPECT_EQ(params[1].randMin, 0.2);
    for (const char* bad : {" 1,2", " a,b,c", " 1,2,3,4", " 1;2;3", " 1,,3", " 7,0.1,0.2,"})
        EXPECT_TRUE(log.contains(std::string("parse the cash rule with exception:")) && log.contains(bad)) << bad;
    EXPECT_EQ(log.lines().size(), 7u);  // one per skipped text, always written
    RdmBase::SetDebug(false);
    BaseCostTotalCashRule::ParseParams({"x"});
    RdmBase::SetDebug(true);
    EXPECT_EQ(log.lines().size(), 8u) << "not only in debug mode";
}

TEST_F(Rules, CurrencyWithoutUsableCashRuleRefusesWithoutCrashing) {
    platform::QuietLog quiet;
    struct C {
        CashRule cash;
        const char* reason;
    };
    const C cases[] = {
        {CashRule{.name = "other", .rules = kSteps.rules}, "not find cash rule of currency PayPal"},
        {CashRule{.name = "cost_total", .rules = {}}, "cash rule has no params for currency PayPal"},
        {CashRule{.name = "cost_total", .rules = {"bad"}}, "cash rule has no params for currency PayPal"},
    };
    for (const auto& c : cases) {
        CurrencyPopManager m(currency({rule("event_with_interval", "1", "HitPP")}, c.cash), ctx);
        auto r = m.CanShow("HitPP");
        EXPECT_FALSE(r.canShow);
        EXPECT_EQ(r.reason, c.reason);
    }
}

// [SECTION] coin rules and results

TEST_F(Rules, RandCoinDrawsInsideTheRange) {
    RandCoinRule coin(random);
    const ValueLimit vl{.cashRuleManagerType = CashRuleManagerType::CostTotalCashRule, .minLimit = 0.1, .maxLimit = 0.5};
    random.doubles = {0.0, 0.5, 0.999};
    EXPECT_DOUBLE_EQ(coin.GetValue(vl), 0.1);
    EXPECT_DOUBLE_EQ(coin.GetValue(vl), 0.3);
    EXPECT_LT(coin.GetValue(vl), 0.5);
    EXPECT_EQ(coin.GetCoinRuleType(), CoinRuleType::Rand);
}

TEST_F(Rules, FixedCoinDependsOnTheRangeType) {
    struct C {
        CashRuleManagerType type;
        double max;
        double expected;
    };
    const C cases[] = {
        {CashRuleManagerType::CostTotalCashRule, 0.3, -1},       // not strictly below the top
        {CashRuleManagerType::CostTotalCashRule, 0.30001, 0.3},
        {CashRuleManagerType::RandCostTotalCashRule, 0.2, 0.3},  // whatever the range
        {CashRuleManagerType::RandCostTotalCashRule, 0.0, 0.3},
        {CashRuleManagerType::Unknow, 10, -1},
    };
    FixedCoinRule coin(0.3);
    for (const auto& c : cases)
        EXPECT_EQ(coin.GetValue(ValueLimit{.cashRuleManagerType = c.type, .minLimit = 0.1, .maxLimit = c.max}), c.expected)
            << ToString(c.type) << " " << c.max;
}

TEST_F(Rules, CoinRuleKinds) {
    platform::QuietLog quiet;
    auto fixed = ConfigParser::ParseCoinRule(rule("event_with_rate", "1", "e", PickCondition::ad, "fixed_coin", "0.3"), random);
    ASSERT_TRUE(fixed);
    EXPECT_EQ(fixed->GetCoinRuleType(), CoinRuleType::Fixed);
    EXPECT_EQ(dynamic_cast<FixedCoinRule&>(*fixed).fixedValue, 0.3);
    for (const char* name : {"rand_coin", "", "FIXED_COIN", "whatever"})
        EXPECT_EQ(ConfigParser::ParseCoinRule(rule("x", "1", "e", PickCondition::ad, name, "0.3"), random)->GetCoinRuleType(),
                  CoinRuleType::Rand)
            << name;
    EXPECT_FALSE(ConfigParser::ParseCoinRule(rule("x", "1", "e", PickCondition::ad, "fixed_coin", ""), random));
    EXPECT_TRUE(log.contains("coin_num \"\" is not a number"));
}

TEST(CanShowResultFactories, SuccessRoundsDownUnlessFloat) {
    auto a = CanShowResult::Success("Diamond", false, PickCondition::direct, CoinRuleType::Rand, 0.7);
    EXPECT_TRUE(a.canShow);
    EXPECT_EQ(a.value, 0);
    EXPECT_EQ(a.reason, "");
    auto b = CanShowResult::Success("Diamond", false, PickCondition::ad, CoinRuleType::Fixed, 12.99);
    EXPECT_EQ(b.value, 12);
    auto c = CanShowResult::Success("PayPal", true, PickCondition::nopop, CoinRuleType::Rand, 0.123);
    EXPECT_EQ(c.value, 0.123);
    EXPECT_EQ(c.currency, "PayPal");
    EXPECT_EQ(c.pickCondition, PickCondition::nopop);
    auto f = CanShowResult::Fail("why");
    EXPECT_FALSE(f.canShow);
    EXPECT_EQ(f.reason, "why");
    EXPECT_EQ(f.pickCondition, PickCondition::direct);
    EXPECT_EQ(f.coinRuleType, CoinRuleType::Unknow);
    EXPECT_EQ(f.value, 0);
    EXPECT_EQ(f.currency, "");
}

// [SECTION] pop rules

TEST_F(Rules, PopRuleKindsAndTextForms) {
    platform::QuietLog quiet;
    struct C {
        const char* kind;
        const char* text;
    };
    const C cases[] = {{"event_with_rate", "EventWithRate[event:HitPP rate:7]"},
                       {"event_with_interval", "EventWithInterval[event:HitPP interval:7]"},
                       {"event_with_cooldown", "EventWithCoolDown[event:HitPP interval:7]"}};
    for (const auto& c : cases) {
        auto m = ConfigParser::ParsePopRule(rule(c.kind, "7", "HitPP"), ctx);
        ASSERT_TRUE(m) << c.kind;
        EXPECT_EQ(m->ToString(), c.text);
        EXPECT_EQ(m->GetEventName(), "HitPP");
    }
    EXPECT_FALSE(ConfigParser::ParsePopRule(rule("event_with_count", "7", "HitPP"), ctx));
    EXPECT_FALSE(ConfigParser::ParsePopRule(rule("", "7", "HitPP"), ctx));
    EXPECT_TRUE(log.lines().empty()) << "another kind is skipped silently";
    for (const char* bad : {"", "1.5", "x", "99999999999"}) {
        EXPECT_FALSE(ConfigParser::ParsePopRule(rule("event_with_rate", bad, "HitPP"), ctx)) << bad;
        EXPECT_TRUE(log.contains(std::string("param \"") + bad + "\" is not an integer")) << bad;
    }
    EXPECT_FALSE(ConfigParser::ParsePopRule(
        rule("event_with_interval", "1", "HitPP", PickCondition::ad, "fixed_coin", "abc"), ctx));
}

TEST_F(Rules, IntervalOneAlternatesAndValueBlocksDoNotUnderflow) {
    counters.cash["PayPal"] = 0;
    // Fixed 0.2 below the first range's top (0.5): always pays 0.2 when judged open.
    CurrencyPopManager m(currency({rule("event_with_interval", "1", "HitPP", PickCondition::ad, "fixed_coin", "0.2")}), ctx);
    std::vector<std::string> reasons;
    for (int i = 0; i < 4; ++i) reasons.push_back(m.CanShow("HitPP").reason);
    EXPECT_EQ(reasons, (std::vector<std::string>{"", "block by interval 1", "", "block by interval 1"}));

    // Fixed 0.6 is not below 0.5: passes Judge, blocked by value, and the counter stays at 0.
    CurrencyPopManager blocked(currency({rule("event_with_interval", "1", "HitPP", PickCondition::ad, "fixed_coin", "0.6")}),
                               ctx);
    auto& rule_state = dynamic_cast<EventWithInterval&>(*blocked.eventPopManagers.at("HitPP"));
    for (int i = 0; i < 3; ++i) {
        auto r = blocked.CanShow("HitPP");
        EXPECT_EQ(r.reason, "block by value -1");
        EXPECT_EQ(rule_state.coolDown, 0);
    }
}

TEST_F(Rules, IntervalTwoLetsOneThroughThenBlocksTwo) {
    CurrencyPopManager m(currency({rule("event_with_interval", "2", "HitPP", PickCondition::direct, "fixed_coin", "0.2")}), ctx);
    std::vector<std::string> reasons;
    for (int i = 0; i < 7; ++i) reasons.push_back(m.CanShow("HitPP").reason);
    EXPECT_EQ(reasons, (std::vector<std::string>{"", "block by interval 2", "block by interval 1", "",
                                                 "block by interval 2", "block by interval 1", ""}));
}

TEST_F(Rules, RatePassesBelowTheRate) {
    CurrencyPopManager m(currency({rule("event_with_rate", "30", "DoubleAM", PickCondition::ad, "fixed_coin", "0.2")}), ctx);
    random.ints = {0, 29, 30, 99};
    EXPECT_TRUE(m.CanShow("DoubleAM").canShow);
    EXPECT_TRUE(m.CanShow("DoubleAM").canShow);
    EXPECT_EQ(m.CanShow("DoubleAM").reason, "block by rate 30 30");
    EXPECT_EQ(m.CanShow("DoubleAM").reason, "block by rate 99 30");
    EXPECT_TRUE(random.ints.empty());
}

TEST_F(Rules, RateOfSeededRandomIsAboutItsPercentage) {
    RdmSeededRandom seeded(42);
    RdmRuleContext seeded_ctx{counters, seeded, clock};
    RdmBase::SetDebug(false);
    CurrencyPopManager m(currency({rule("event_with_rate", "30", "DoubleAM")}), seeded_ctx);
    int shown = 0;
    for (int i = 0; i < 10000; ++i) {
        auto r = m.CanShow("DoubleAM");
        if (r.canShow) {
            ++shown;
            EXPECT_GE(r.value, 0.1);
            EXPECT_LT(r.value, 0.5);
        }
    }
    RdmBase::SetDebug(true);
    EXPECT_NEAR(shown, 3000, 200);
}

TEST_F(Rules, CoolDownBlocksForIntervalSecondsAfterASuccess) {
    CurrencyPopManager m(currency({rule("event_with_cooldown", "5", "Chest", PickCondition::direct, "fixed_coin", "0.2")}), ctx);
    const int32_t t0 = RdmBase::ToTimestamp(clock.now);
    EXPECT_TRUE(m.CanShow("Chest").canShow) << "the first check after start passes";
    clock.advance(1s);
    EXPECT_EQ(m.CanShow("Chest").reason,
              "block by time " + std::to_string(t0) + " 5 " + std::to_string(t0 + 1));
    clock.advance(4s);  // lastTs + 5 == now: still blocked (strictly less is required)
    EXPECT_FALSE(m.CanShow("Chest").canShow);
    clock.advance(1s);
    EXPECT_TRUE(m.CanShow("Chest").canShow);
    auto& state = dynamic_cast<EventWithCoolDown&>(*m.eventPopManagers.at("Chest"));
    EXPECT_EQ(state.lastTs, t0 + 6);
    // A failure (blocked by value) does not move lastTs.
    clock.advance(100s);
    CurrencyPopManager blocked(currency({rule("event_with_cooldown", "5", "Chest", PickCondition::direct, "fixed_coin", "9")}),
                               ctx);
    EXPECT_EQ(blocked.CanShow("Chest").reason, "block by value -1");
    EXPECT_EQ(dynamic_cast<EventWithCoolDown&>(*blocked.eventPopManagers.at("Chest")).lastTs, 0);
}

TEST_F(Rules, CoolDownWithHugeIntervalDoesNotWrapOpen) {
    // After a success at ~1.7e9, lastTs + 1e9 is past the int32 range; in 32 bits it would wrap
    // negative and open the event on every later check.
    CurrencyPopManager m(
        currency({rule("event_with_cooldown", "1000000000", "Chest", PickCondition::direct, "fixed_coin", "0.2")}), ctx);
    EXPECT_TRUE(m.CanShow("Chest").canShow);
    clock.advance(3600s);
    EXPECT_FALSE(m.CanShow("Chest").canShow);
}

TEST_F(Rules, CoolDownAfterADeviceDatePast2038AndBackRunsAsBefore) {
    CurrencyPopManager m(currency({rule("event_with_cooldown", "5", "Chest", PickCondition::direct, "fixed_coin", "0.2")}), ctx);
    const auto home = clock.now;
    // Shown past 2038 (where 32-bit stamps saturate) and past the 2040 date, then the date goes back.
    using std::chrono::system_clock;
    const system_clock::time_point aways[] = {std::chrono::sys_days{std::chrono::year{2038} / 1 / 19} + std::chrono::hours{4},
                                              std::chrono::sys_days{std::chrono::year{2040} / 6 / 1}};
    for (auto away : aways) {
        clock.now = away;
        EXPECT_TRUE(m.CanShow("Chest").canShow);
        clock.now = home;
        EXPECT_FALSE(m.CanShow("Chest").canShow) << "a success just happened";
        clock.advance(5s);
        EXPECT_FALSE(m.CanShow("Chest").canShow) << "five seconds of cool-down still";
        clock.advance(1s);
        EXPECT_TRUE(m.CanShow("Chest").canShow) << "open after the interval, not in 2038 or 2040";
        clock.advance(1s);
        EXPECT_FALSE(m.CanShow("Chest").canShow);
        clock.advance(60s);
    }
}

TEST_F(Rules, PickConditionsAndHalving) {
    struct C {
        PickCondition pick;
        bool isFloat;
        double drawn;  // u in [0,1) over the range 0.1..0.5 of balance 0
        double value;
    };
    const C cases[] = {
        {PickCondition::doubleRule, true, 0.8, 0.4},
        {PickCondition::ad, true, 0.8, 0.8},
        {PickCondition::direct, true, 0.8, 0.8},
        {PickCondition::nopop, true, 0.8, 0.8},
        {PickCondition::direct, false, 0.7, 0.0},   // shown with 0: checked before rounding
        {PickCondition::doubleRule, false, 3.0, 1.0},  // halved, then rounded down
    };
    for (const auto& c : cases) {
        // A range 0..10 so that u * 10 / 10 draws exactly c.drawn.
        CurrencyPopManager m(currency({rule("event_with_interval", "0", "E", c.pick)},
                                      CashRule{.name = "cost_total", .rules = {"0,0,10"}}, c.isFloat),
                             ctx);
        random.doubles = {c.drawn / 10.0};
        auto r = m.CanShow("E");
        EXPECT_TRUE(r.canShow) << ToString(c.pick);
        EXPECT_EQ(r.pickCondition, c.pick);
        EXPECT_EQ(r.coinRuleType, CoinRuleType::Rand);
        EXPECT_DOUBLE_EQ(r.value, c.value) << ToString(c.pick) << " " << c.drawn;
        EXPECT_EQ(r.currency, "PayPal");
        EXPECT_EQ(r.isFloat, c.isFloat);
    }
}

TEST_F(Rules, ZeroDrawIsBlockedByValue) {
    CurrencyPopManager m(currency({rule("event_with_interval", "0", "E")}, CashRule{.name = "cost_total", .rules = {"0,0,0"}}),
                         ctx);
    random.doubles = {0.5};
    auto r = m.CanShow("E");
    EXPECT_FALSE(r.canShow);
    EXPECT_EQ(r.reason, "block by value 0");
}

TEST_F(Rules, LaterRuleForTheSameEventWinsAndOtherKindsAreSkipped) {
    CurrencyPopManager m(currency({rule("event_with_interval", "5", "E"), rule("event_with_rate", "100", "E"),
                                   rule("event_with_count", "1", "F")}),
                         ctx);
    ASSERT_EQ(m.eventPopManagers.size(), 1u);
    EXPECT_EQ(m.eventPopManagers.at("E")->ToString(), "EventWithRate[event:E rate:100]");
}

// [SECTION] previews

TEST_F(Rules, PreviewGivesTheAmountWithoutJudgingDrawingOrCounting) {
    // ScriptedRandom fails the test on any draw, so a preview that judged a rate or drew a random
    // amount shows up here; the rule states are compared before and after.
    struct C {
        const char* kind;
        const char* param;
        PickCondition pick;
        const char* coin;
        const char* coinNum;
        CashRule cash;
        bool isFloat;
        bool ok;
        CoinRuleType type;
        double value;
    };
    const CashRule randTotal{.name = "rand_cost_total", .rules = {"0,0.8,2.0"}};
    const C cases[] = {
        {"event_with_interval", "0", PickCondition::direct, "fixed_coin", "0.5", randTotal, true, true, CoinRuleType::Fixed, 0.5},
        {"event_with_rate", "0", PickCondition::direct, "fixed_coin", "3", randTotal, true, true, CoinRuleType::Fixed, 3},
        {"event_with_cooldown", "60", PickCondition::ad, "", "", kSteps, true, true, CoinRuleType::Rand, 0.5},
        {"event_with_interval", "1", PickCondition::doubleRule, "", "", kSteps, true, true, CoinRuleType::Rand, 0.25},
        {"event_with_interval", "1", PickCondition::direct, "", "", randTotal, false, true, CoinRuleType::Rand, 2},
        {"event_with_interval", "1", PickCondition::direct, "fixed_coin", "0.6", kSteps, true, false, CoinRuleType::Unknow, 0},
    };
    for (const auto& c : cases) {
        CurrencyPopManager m(currency({rule(c.kind, c.param, "E", c.pick, c.coin, c.coinNum)}, c.cash, c.isFloat), ctx);
        const std::string before = m.eventPopManagers.at("E")->ToString();
        for (int i = 0; i < 3; ++i) {
            auto r = m.Preview("E");
            EXPECT_EQ(r.canShow, c.ok) << c.kind << " " << c.coinNum;
            EXPECT_EQ(r.coinRuleType, c.type) << c.kind << " " << c.coinNum;
            EXPECT_DOUBLE_EQ(r.value, c.value) << c.kind << " " << c.coinNum;
            if (!c.ok) {
                EXPECT_EQ(r.reason, "block by value -1");
            }
        }
        EXPECT_EQ(m.eventPopManagers.at("E")->ToString(), before);
    }

    // An interval rule cooling down: previews leave the count where it was, so the real checks
    // still let the third one through.
    CurrencyPopManager m(currency({rule("event_with_interval", "2", "E", PickCondition::direct, "fixed_coin", "0.2")}), ctx);
    auto& state = dynamic_cast<EventWithInterval&>(*m.eventPopManagers.at("E"));
    ASSERT_TRUE(m.CanShow("E").canShow);
    for (int i = 0; i < 5; ++i) EXPECT_DOUBLE_EQ(m.Preview("E").value, 0.2);
    EXPECT_EQ(state.coolDown, 2);
    std::vector<std::string> reasons;
    for (int i = 0; i < 3; ++i) reasons.push_back(m.CanShow("E").reason);
    EXPECT_EQ(reasons, (std::vector<std::string>{"block by interval 2", "block by interval 1", ""}));

    // A cool-down rule: a preview reads no clock, so a success keeps its stamp.
    CurrencyPopManager cool(currency({rule("event_with_cooldown", "60", "E", PickCondition::direct, "fixed_coin", "0.2")}), ctx);
    auto& coolState = dynamic_cast<EventWithCoolDown&>(*cool.eventPopManagers.at("E"));
    ASSERT_TRUE(cool.CanShow("E").canShow);
    const int32_t stamp = coolState.lastTs;
    clock.advance(3600s);
    EXPECT_TRUE(cool.Preview("E").canShow);
    EXPECT_EQ(coolState.lastTs, stamp);
}

TEST_F(Rules, PreviewFailsAsTheQueryDoes) {
    RdmConfig config;
    config.isSuccess = true;
    config.currencyMap.push_back(currency({rule("event_with_interval", "0", "HitPP", PickCondition::ad, "fixed_coin", "0.2")}));
    CurrencyConfig broken = currency({rule("event_with_interval", "0", "E")}, CashRule{.name = "other", .rules = {}});
    broken.currency = "Diamond";
    config.currencyMap.push_back(broken);
    platform::QuietLog quiet;
    const RdmPopManager pops(config, ctx);
    EXPECT_DOUBLE_EQ(pops.Preview("PayPal", "HitPP").value, 0.2);
    EXPECT_EQ(pops.Preview("PayPal", "Nope").reason, "not found this event pop manager");
    EXPECT_EQ(pops.Preview("BTC", "HitPP").reason, "not find this currency BTC");
    EXPECT_EQ(pops.Preview("Diamond", "E").reason, "not find cash rule of currency Diamond");
}

// [SECTION] evaluators

TEST_F(Rules, UnknownEventFailsButTheRangeIsStillJudged) {
    counters.cash["PayPal"] = 3;
    CurrencyPopManager m(currency({rule("event_with_interval", "1", "HitPP")}), ctx);
    auto r = m.CanShow("NoSuchEvent");
    EXPECT_FALSE(r.canShow);
    EXPECT_EQ(r.reason, "not found this event pop manager");
    EXPECT_TRUE(log.has_line("rdm:getting judge value total:3"));
    EXPECT_TRUE(log.has_line("rdm:pick CostTotalCashRule params amount:0[0.1,0.5]"));
}

TEST_F(Rules, RdmPopManagerRoutesByCurrency) {
    RdmConfig config;
    config.isSuccess = true;
    config.currencyMap.push_back(currency({rule("event_with_interval", "0", "HitPP", PickCondition::ad, "fixed_coin", "0.2")}));
    CurrencyConfig dia = currency({rule("event_with_interval", "0", "ExDia1", PickCondition::direct, "fixed_coin", "7")},
                                  CashRule{.name = "rand_cost_total", .rules = {"0,1,5"}}, false);
    dia.currency = "Diamond";
    config.currencyMap.push_back(dia);

    RdmPopManager pops(config, ctx);
    EXPECT_TRUE(log.has_line("rdm:add CurrencyPopManager PayPal"));
    EXPECT_TRUE(log.has_line("rdm:add CurrencyPopManager Diamond"));

    auto pp = pops.CanShow("PayPal", "HitPP");
    EXPECT_TRUE(pp.canShow);
    EXPECT_EQ(pp.value, 0.2);
    auto d = pops.CanShow("Diamond", "ExDia1");
    EXPECT_TRUE(d.canShow);
    EXPECT_EQ(d.value, 7);
    EXPECT_EQ(d.coinRuleType, CoinRuleType::Fixed);
    EXPECT_EQ(pops.CanShow("Diamond", "HitPP").reason, "not found this event pop manager");
    auto none = pops.CanShow("BTC", "HitPP");
    EXPECT_FALSE(none.canShow);
    EXPECT_EQ(none.reason, "not find this currency BTC");
}

TEST_F(Rules, ParsedDocumentDrivesTheEvaluators) {
    const char* doc = R"({"isSuccess":true,"data":{"mulit_currency":[{"currency":"PayPal","is_float":"1",
      "item_configs":[],"pop_rules":[
        {"name":"event_with_interval","pick_condition":"double","param":"1","event":"HitPP"},
        {"name":"event_with_cooldown","pick_condition":"nopop","param":"60","event":"Chest",
         "coin_rule_name":"fixed_coin","coin_num":"0.02"}],
      "cash_rule":{"name":"cost_total","params":[{"param":"0,0.1,0.5"},{"param":"10,0.01,0.05"}]}}]}})";
    auto config = RdmConfig::Parse(doc);
    ASSERT_TRUE(config);
    RdmPopManager pops(*config, ctx);
    counters.cash["PayPal"] = 12;
    random.doubles = {0.5};
    auto hit = pops.CanShow("PayPal", "HitPP");
    EXPECT_TRUE(hit.canShow);
    EXPECT_EQ(hit.pickCondition, PickCondition::doubleRule);
    EXPECT_DOUBLE_EQ(hit.value, 0.015);  // (0.01 + 0.5 * 0.04) / 2
    EXPECT_EQ(pops.CanShow("PayPal", "HitPP").reason, "block by interval 1");
    auto chest = pops.CanShow("PayPal", "Chest");
    EXPECT_TRUE(chest.canShow);
    EXPECT_EQ(chest.value, 0.02);
    EXPECT_EQ(chest.pickCondition, PickCondition::nopop);
    clock.advance(30s);
    EXPECT_FALSE(pops.CanShow("PayPal", "Chest").canShow);
}

}  // namespace
