// The redeem client against the reference server on loopback: status flow, reward queries,
// persistence, review orders, counters and the API's preconditions.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <cmath>
#include <string>
#include <vector>

#include "platform/json/json.hpp"
#include "redeem/rdm_store.hpp"
#include "redeem_client_fixture.hpp"
#include "redeem_fake_servers.hpp"

using namespace RdmNS;
using redeem_test::RedeemClientTest;
using redeem_test::RedeemManualTest;

namespace {

// [SECTION] status and initialisation

TEST_F(RedeemClientTest, StatusGoesInitingThenOpenWithOneConfigurationRequest) {
    EXPECT_EQ(RdmApi::GetRdmStatus(), RdmStatus::INITING);
    EXPECT_EQ(RdmApi::ShowCollectWithEvent("PayPal", "FreePP").reason, "rdmsdk is not init");
    EXPECT_FALSE(RdmApi::GetAllCurrency());
    ASSERT_EQ(open_client(), RdmStatus::RDM_OPEN);
    EXPECT_EQ(requests_to("/mulitConfigV2_1"), 1u);
    EXPECT_EQ(log_count("rdm:init the sdk object!"), 1u);
    EXPECT_TRUE(has_line("rdm:UploadLog rdm_open {\"rdm_sdk_version\":\"rdmv2-v0.2.2-f2\",\"is_open\":\"True\","
                         "\"open_times\":\"1\"}"));
    EXPECT_EQ(log_count("rdm:UploadLog rdm_status {\"archieves\":"), 1u);
    EXPECT_EQ(*RdmApi::GetAllCurrency(), (std::vector<std::string>{"PayPal", "Amazon", "BTC", "Diamond", "Puzzle"}));
    EXPECT_EQ(RdmSdk::GetInstance()->GetReturnType(), "pass");
    EXPECT_EQ(query("rdm.status"), "RDM_OPEN");
}

TEST_F(RedeemClientTest, InitTwiceReplacesTheCallbacksButLoadsOnce) {
    int first = 0, second = 0;
    RdmApi::Init(redeem::desktop_init_info(ctx()), [&](const RdmConfig&) { ++first; }, [&](const std::string&) { ++first; });
    RdmApi::Init(redeem::desktop_init_info(ctx()), [&](const RdmConfig&) { ++second; }, [&](const std::string&) { second += 100; });
    ASSERT_EQ(open_client(), RdmStatus::RDM_OPEN);
    settle(5);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
    EXPECT_EQ(requests_to("/mulitConfigV2_1"), 1u);
    // Once open, a later Init changes nothing and sends nothing.
    RdmApi::Init(redeem::desktop_init_info(ctx()), nullptr, nullptr);
    settle(5);
    EXPECT_EQ(RdmApi::GetRdmStatus(), RdmStatus::RDM_OPEN);
    EXPECT_EQ(requests_to("/mulitConfigV2_1"), 1u);
    EXPECT_EQ(log_count("rdm:init the sdk object!"), 1u);
}

TEST_F(RedeemClientTest, ASecondClientObjectDestroysItself) {
    RdmSdk* first = RdmSdk::GetInstance();
    ASSERT_NE(first, nullptr);
    platform::Node& other = ctx().tree().create_node("OtherRdm");
    other.add<RdmSdk>();
    EXPECT_EQ(log_count("rdm:object exists!"), 1u);
    settle(1);
    EXPECT_EQ(ctx().tree().find("OtherRdm"), nullptr);
    EXPECT_EQ(RdmSdk::GetInstance(), first);
    EXPECT_EQ(RdmStore::GetInt("open_times"), 1);
    EXPECT_NE(ctx().tree().find("RdmSdk"), nullptr);
}

TEST_F(RedeemManualTest, CallsBeforeTheClientExistsAnswerDefaultsAndChangeNothing) {
    EXPECT_EQ(RdmApi::GetRdmStatus(), RdmStatus::NOT_INIT);
    EXPECT_EQ(RdmApi::GetCash("PayPal"), 0.0);
    EXPECT_EQ(RdmApi::GetDayActive(), 0);
    RdmApi::SetLevel(9);
    RdmApi::IncShowAdNumber();
    RdmApi::CollectCash(CanShowResult::Success("PayPal", true, PickCondition::direct, CoinRuleType::Fixed, 3));
    EXPECT_EQ(RdmApi::GetLevel(), 0);
    EXPECT_EQ(RdmApi::GetShowAdNumber(), 0);
    EXPECT_TRUE(store().keys("RDM_").empty());
    EXPECT_EQ(RdmApi::ShowCollectWithEvent("PayPal", "FreePP").reason, "rdmsdk is not init");
    EXPECT_EQ(RdmApi::GetAllItems("PayPal"), nullptr);
    bool called = false;
    RdmApi::SendReviewWithAllAmount("a@b.c", "a@b.c", "PayPal", [&](auto&&...) { called = true; },
                                    [&](auto&&...) { called = true; });
    RdmApi::Init(InitInfo{}, nullptr, nullptr);  // no client object: ignored
    settle(3);
    EXPECT_FALSE(called);
    EXPECT_EQ(http().requests_since(0).size(), 0u);
    EXPECT_EQ(RdmApi::GetRdmStatus(), RdmStatus::NOT_INIT);
}

// [SECTION] reward queries

TEST_F(RedeemClientTest, RewardQueriesFollowTheBundledRules) {
    ASSERT_EQ(open_client(), RdmStatus::RDM_OPEN);
    struct Case {
        const char* currency;
        const char* event;
        PickCondition pick;
        CoinRuleType type;
        double lo, hi;  // value range at zero balance
        bool whole;     // non-float currency: rounded down
    } cases[] = {
        {"PayPal", "FreePP", PickCondition::direct, CoinRuleType::Rand, 0.8, 2.0, false},
        {"PayPal", "SignPP", PickCondition::doubleRule, CoinRuleType::Rand, 0.4, 1.0, false},  // halved
        {"PayPal", "FixTaskPP", PickCondition::direct, CoinRuleType::Fixed, 10, 10, false},
        {"Amazon", "FreeAM", PickCondition::direct, CoinRuleType::Rand, 0.5, 1.5, false},
        {"BTC", "AwardMarqueeBTC", PickCondition::direct, CoinRuleType::Fixed, 0.1, 0.1, false},
        {"Diamond", "FreeDA", PickCondition::direct, CoinRuleType::Rand, 20, 60, true},
        {"Diamond", "FixDA", PickCondition::nopop, CoinRuleType::Rand, 20, 60, true},
    };
    for (const auto& c : cases) {
        const CanShowResult r = RdmApi::ShowCollectWithEvent(c.currency, c.event);
        SCOPED_TRACE(std::string(c.currency) + "/" + c.event);
        EXPECT_TRUE(r.canShow) << r.reason;
        EXPECT_EQ(r.currency, c.currency);
        EXPECT_EQ(r.pickCondition, c.pick);
        EXPECT_EQ(r.coinRuleType, c.type);
        EXPECT_GE(r.value, c.whole ? std::floor(c.lo) : c.lo);
        EXPECT_LE(r.value, c.hi);
        if (c.whole) {
            EXPECT_EQ(r.value, std::floor(r.value));
        }
    }
    EXPECT_EQ(RdmApi::ShowCollectWithEvent("PayPal", "NoSuchEvent").reason, "not found this event pop manager");
    EXPECT_EQ(RdmApi::ShowCollectWithEvent("Gold", "FreePP").reason, "not find this currency Gold");
    // An interval rule of 1 alternates: the driver's query runs the same rule.
    EXPECT_TRUE(query("rdm.showCollect", {"BTC", "DoubleBT"})["canShow"].get<bool>());
    auto blocked = query("rdm.showCollect", {"BTC", "DoubleBT"});
    EXPECT_FALSE(blocked["canShow"].get<bool>());
    EXPECT_EQ(blocked["reason"], "block by interval 1");
    EXPECT_EQ(blocked["pickCondition"], "direct");
    EXPECT_EQ(blocked["coinRuleType"], "Unknow");
}

TEST_F(RedeemClientTest, TheBalancePicksTheRewardRange) {
    ASSERT_EQ(open_client(), RdmStatus::RDM_OPEN);
    // Amazon is judged on its total balance: 0,0.5,1.5 | 3,0.2,0.6 | 4.5,0.05,0.2 | 4.9,0.01,0.02
    RdmApi::AddCashWithType(CoinRuleType::Fixed, "Amazon", 4.6);
    const CanShowResult r = RdmApi::ShowCollectWithEvent("Amazon", "FreeAM");
    EXPECT_TRUE(r.canShow);
    EXPECT_GE(r.value, 0.05);
    EXPECT_LT(r.value, 0.2);
    EXPECT_EQ(log_count("rdm:getting judge value total:4.6"), 1u);
    // PayPal is judged on its rand balance only: a fixed 9.5 leaves the first step in place.
    RdmApi::AddCashWithType(CoinRuleType::Fixed, "PayPal", 9.5);
    const CanShowResult p = RdmApi::ShowCollectWithEvent("PayPal", "FreePP");
    EXPECT_GE(p.value, 0.8);
    EXPECT_EQ(log_count("rdm:getting judge value only rand:0"), 1u);
}

// [SECTION] balances and counters

TEST_F(RedeemClientTest, CollectedAmountsPersistAcrossRestarts) {
    ASSERT_EQ(open_client(), RdmStatus::RDM_OPEN);
    const auto r = query("rdm.collect", {"PayPal", "FreePP"});
    ASSERT_TRUE(r["canShow"].get<bool>());
    const double collected = RdmApi::GetCash("PayPal");
    EXPECT_NEAR(collected, r["value"].get<double>(), 1e-12);
    EXPECT_EQ(RdmSdk::GetInstance()->achievementManager->GetRandCash("PayPal"), collected);
    for (bool graceful : {true, false}) {
        restart(graceful);
        ASSERT_EQ(open_client(), RdmStatus::RDM_OPEN) << graceful;
        EXPECT_EQ(RdmApi::GetCash("PayPal"), collected) << graceful;
    }
    EXPECT_EQ(RdmStore::GetInt("open_times"), 3);
}

TEST_F(RedeemClientTest, SubCashNeverTakesTheRandBalanceBelowZero) {
    RdmAchievementManager& m = *RdmSdk::GetInstance()->achievementManager;
    m.AddCashWithType(CoinRuleType::Rand, "PayPal", 3).AddCashWithType(CoinRuleType::Fixed, "PayPal", 10);
    EXPECT_TRUE(has_line("rdm:adding cash type:Rand total add:3 now:3 rand add:3 now:3"));
    EXPECT_TRUE(has_line("rdm:adding cash type:Fixed total add:10 now:13 rand add:0 now:3"));
    m.SubCash("PayPal", 5);
    EXPECT_TRUE(has_line("rdm:subing cash  add:5 total  now:8 rand now:0"));
    EXPECT_EQ(m.GetCash("PayPal"), 8);
    EXPECT_EQ(m.GetRandCash("PayPal"), 0);
    m.SubCash("PayPal", 10);
    EXPECT_EQ(m.GetCash("PayPal"), -2);
    EXPECT_EQ(m.GetRandCash("PayPal"), 0);
    m.ClearCash("PayPal");
    EXPECT_EQ(m.GetCash("PayPal"), 0);
}

TEST_F(RedeemClientTest, AddCashOfAFailureResultAddsNothing) {
    ASSERT_EQ(open_client(), RdmStatus::RDM_OPEN);
    RdmApi::AddCashWithType(CoinRuleType::Rand, "PayPal", 1.25);
    RdmApi::CollectCash(CanShowResult::Fail("block by rate 70 60"));
    EXPECT_EQ(RdmApi::GetCash("PayPal"), 1.25);
    EXPECT_EQ(RdmApi::GetCash(""), 0.0);
    EXPECT_TRUE(has_line("rdm:adding cash type:Unknow total add:0 now:0 rand add:0 now:0"));
}

TEST_F(RedeemClientTest, ActiveDaysCountServerDates) {
    ASSERT_EQ(open_client(), RdmStatus::RDM_OPEN);
    settle_until([] { return RdmApi::GetDayActive() > 0; });
    EXPECT_EQ(RdmStore::GetInt("open_times"), 1);
    EXPECT_EQ(RdmApi::GetDayActive(), 1);
    EXPECT_EQ(RdmStore::GetString("last_date"), "2026-03-14");
    EXPECT_EQ(log_count("rdm:call timestamp succes and get 2026-03-14"), 1u);

    restart();  // same server day
    open_client();
    settle(3);
    EXPECT_EQ(RdmStore::GetInt("open_times"), 2);
    EXPECT_EQ(RdmApi::GetDayActive(), 1);
    EXPECT_EQ(log_count("rdm:date has updated and reset some achieve"), 0u);

    server_ms_->store(redeem_test::test_start_ms() + 86'400'000);  // the server's next day
    restart();
    open_client();
    settle_until([] { return RdmApi::GetDayActive() == 2; }, 60);
    EXPECT_EQ(RdmApi::GetDayActive(), 2);
    EXPECT_EQ(RdmStore::GetString("last_date"), "2026-03-15");
    EXPECT_EQ(log_count("rdm:date has updated and reset some achieve"), 1u);
}

TEST_F(RedeemClientTest, LevelTollgateAndAdvertCountersAreStored) {
    RdmApi::SetLevel(12);
    RdmApi::SetTollgate(3);
    RdmApi::IncShowAdNumber();
    RdmApi::IncShowAdNumber();
    EXPECT_EQ(RdmApi::GetLevel(), 12);
    EXPECT_EQ(RdmApi::GetTollgate(), 3);
    EXPECT_EQ(RdmApi::GetShowAdNumber(), 2);
    const auto counters = query("rdm.counters");
    EXPECT_EQ(counters["RDM_cp_level"], "12");
    EXPECT_EQ(counters["RDM_cp_tollgate"], "3");
    EXPECT_EQ(counters["RDM_show_ad_number"], "2");
}

// [SECTION] items

TEST_F(RedeemClientTest, ItemsByIndexStayInsideTheList) {
    EXPECT_FALSE(RdmApi::GetRdmItemByIndex("PayPal", 0));  // not open yet
    ASSERT_EQ(open_client(), RdmStatus::RDM_OPEN);
    const auto* items = RdmApi::GetAllItems("PayPal");
    ASSERT_NE(items, nullptr);
    const int n = static_cast<int>(items->size());
    EXPECT_EQ(RdmApi::GetRdmItemByIndex("PayPal", 0)->name, "PayPal $10");
    EXPECT_EQ(RdmApi::GetRdmItemByIndex("PayPal", n - 1)->currency, "PayPal");
    EXPECT_FALSE(RdmApi::GetRdmItemByIndex("PayPal", n));
    EXPECT_FALSE(RdmApi::GetRdmItemByIndex("PayPal", -1));
    EXPECT_FALSE(RdmApi::GetRdmItemByIndex("Gold", 0));
    const auto listed = query("rdm.items", {"PayPal"});
    ASSERT_EQ(listed.size(), items->size());
    EXPECT_EQ(listed[0]["conditions"][0]["name"], "cp_level");
    EXPECT_EQ(listed[0]["conditions"][0]["value"], 5);
    EXPECT_EQ(listed[0]["conditions"][0]["op"], ">=");
    EXPECT_THROW(query("rdm.items", {"Gold"}), platform::AutomationError);
}

TEST_F(RedeemClientTest, CanBuyNeedsTheBalanceAndEveryConditionOfTheClient) {
    ASSERT_EQ(open_client(), RdmStatus::RDM_OPEN);
    settle_until([] { return RdmApi::GetDayActive() > 0; });
    const RdmItem item = *RdmApi::GetRdmItemByIndex("PayPal", 0);  // 10, cp_level >= 5, show_ad_number >= 20
    RdmApi::AddCashWithType(CoinRuleType::Fixed, "PayPal", 10);
    RdmApi::SetLevel(5);
    for (int i = 0; i < 19; ++i) RdmApi::IncShowAdNumber();
    EXPECT_FALSE(item.CanBuy());
    RdmApi::IncShowAdNumber();
    EXPECT_TRUE(item.CanBuy());  // every value exactly at its threshold
    RdmSdk::GetInstance()->achievementManager->SubCash("PayPal", 0.01);
    EXPECT_FALSE(item.CanBuy());
}

// [SECTION] review orders

struct ReviewOutcome {
    std::string state = "none";
    std::string id;
    int32_t ts = 0;
    int64_t code = 0;
    std::string msg;
};

ReviewSuccessDelegate record_success(ReviewOutcome& o) {
    return [&o](const std::string& id, int32_t ts) { o = {.state = "success", .id = id, .ts = ts}; };
}
ReviewFailDelegate record_fail(ReviewOutcome& o) {
    return [&o](int64_t code, const std::string& msg) { o = {.state = "fail", .code = code, .msg = msg}; };
}

TEST_F(RedeemClientTest, AnAcceptedOrderIsStoredByTheServerAndDeductedOnlyThen) {
    ASSERT_EQ(open_client(), RdmStatus::RDM_OPEN);
    RdmApi::AddCashWithType(CoinRuleType::Rand, "PayPal", 5);
    RdmApi::AddCashWithType(CoinRuleType::Fixed, "PayPal", 20);
    const RdmItem item = *RdmApi::GetRdmItemByIndex("PayPal", 4);  // "Exchange G0 offer 0", 20, no conditions
    ASSERT_EQ(item.value, 20);
    ReviewOutcome out;
    RdmApi::SendReviewByItem("john.doe@example.com", "paypal-acct-42", item, record_success(out), record_fail(out));
    EXPECT_EQ(RdmApi::GetCash("PayPal"), 25);  // nothing is deducted before the server answers
    ASSERT_TRUE(settle_until([&] { return out.state != "none"; }, 10));
    ASSERT_EQ(out.state, "success") << out.msg;
    EXPECT_EQ(RdmApi::GetCash("PayPal"), 5);
    EXPECT_EQ(RdmSdk::GetInstance()->achievementManager->GetRandCash("PayPal"), 0);
    EXPECT_EQ(out.ts, redeem_test::test_start_ms() / 1000);
    EXPECT_EQ(RdmStore::GetString("review_ids"), "," + out.id);

    const auto orders = server->orders().all();
    ASSERT_EQ(orders.size(), 1u);
    EXPECT_EQ(orders[0].review_id, out.id);
    EXPECT_EQ(orders[0].fields.item_name, "Exchange G0 offer 0");
    EXPECT_EQ(orders[0].fields.amount, 25);
    EXPECT_EQ(orders[0].fields.account, "paypal-acct-42");
    EXPECT_EQ(orders[0].fields.email, "john.doe@example.com");
    EXPECT_EQ(orders[0].fields.package_name, RdmSdk::kDefaultPackageName);
    EXPECT_NE(orders[0].fields.achievement_json.find("\"RDM_cash_amount_PayPal\":\"25\""), std::string::npos);

    // The payout data never reaches the log in the clear.
    EXPECT_EQ(log_count("john.doe@example.com"), 0u);
    EXPECT_EQ(log_count("paypal-acct-42"), 0u);
    EXPECT_EQ(log_count("\"paypalAccount\":\"pa***42\",\"email\":\"j***@***\""), 1u);
    EXPECT_EQ(log_count("example"), 0u) << "no part of the e-mail's domain";
    ASSERT_FALSE(orders[0].fields.device_id.empty());
    EXPECT_EQ(log_count(orders[0].fields.device_id), 0u) << "the device id is not logged";
    EXPECT_EQ(log_count(server::kBundledSharedKey.data()), 0u);
}

TEST_F(RedeemClientTest, RefusedOrdersLeaveBalancesUntouched) {
    ASSERT_EQ(open_client(), RdmStatus::RDM_OPEN);
    RdmApi::AddCashWithType(CoinRuleType::Rand, "PayPal", 5);
    const RdmItem item = *RdmApi::GetRdmItemByIndex("PayPal", 4);
    struct Case {
        std::string account;
        std::string reason;
    } cases[] = {
        {"acct", "amount 5 is below the item's value 20"},
    };
    for (const auto& c : cases) {
        ReviewOutcome out;
        RdmApi::SendReviewByItem("a@b.cd", c.account, item, record_success(out), record_fail(out));
        ASSERT_TRUE(settle_until([&] { return out.state != "none"; }, 10));
        EXPECT_EQ(out.state, "fail");
        EXPECT_EQ(out.code, -1);
        EXPECT_EQ(out.msg, "review is not pass right now." + c.reason);
        EXPECT_TRUE(has_line("rdm:review is not pass right now. reason:" + c.reason));
    }
    // Enough balance but no payout account: refused too.
    RdmApi::AddCashWithType(CoinRuleType::Fixed, "PayPal", 30);
    ReviewOutcome out;
    RdmApi::SendReviewByItem("a@b.cd", "", item, record_success(out), record_fail(out));
    ASSERT_TRUE(settle_until([&] { return out.state != "none"; }, 10));
    EXPECT_EQ(out.msg, "review is not pass right now.payout account is empty");
    EXPECT_EQ(RdmApi::GetCash("PayPal"), 35);
    EXPECT_EQ(RdmSdk::GetInstance()->achievementManager->GetRandCash("PayPal"), 5);
    EXPECT_EQ(RdmStore::GetString("review_ids"), "");
    EXPECT_EQ(server->orders().count(), 0u);
}

TEST_F(RedeemClientTest, OrdersPlacedWhileOneIsOutGoOnceItIsSettledAndARepeatedOneIsRefused) {
    ASSERT_EQ(open_client(), RdmStatus::RDM_OPEN);
    RdmApi::AddCashWithType(CoinRuleType::Fixed, "PayPal", 150);
    const RdmItem item = *RdmApi::GetRdmItemByIndex("PayPal", 4);   // 20
    const RdmItem other = *RdmApi::GetRdmItemByIndex("PayPal", 6);  // "Exchange G1 offer 0", 30
    ReviewOutcome a, b, c, early;
    RdmApi::SendReviewByItem("a@b.cd", "acct", item, record_success(a), record_fail(a));
    // The same offer again before its answer is a repeated tap: refused, and it changes nothing.
    RdmApi::SendReviewByItem("a@b.cd", "acct", item, record_success(early), record_fail(early));
    EXPECT_EQ(early.state, "fail");
    EXPECT_EQ(early.code, -1);
    // Another offer waits for the first one's answer, and then goes.
    RdmApi::SendReviewByItem("a@b.cd", "acct", other, record_success(b), record_fail(b));
    RdmApi::SendReviewWithAllAmount("a@b.cd", "acct", "PayPal", record_success(c), record_fail(c));
    EXPECT_EQ(b.state, "none");
    EXPECT_EQ(RdmCallbackManager::QueuedOrders(), 3u);
    ASSERT_TRUE(settle_until([&] { return c.state != "none"; }, 20));
    ASSERT_EQ(a.state, "success") << a.msg;
    ASSERT_EQ(b.state, "success") << b.msg;
    ASSERT_EQ(c.state, "success") << c.msg;
    EXPECT_NE(a.id, b.id);
    EXPECT_EQ(RdmStore::GetString("review_ids"), "," + a.id + "," + b.id + "," + c.id);
    EXPECT_EQ(RdmApi::GetCash("PayPal"), 0);
    EXPECT_FALSE(RdmCallbackManager::HasInFlight());
    // Each order named the balance the ones before it left; the whole-balance one took what was left.
    const auto orders = server->orders().all();
    ASSERT_EQ(orders.size(), 3u);
    EXPECT_EQ(orders[0].fields.amount, 150);
    EXPECT_EQ(orders[1].fields.item_name, "Exchange G1 offer 0");
    EXPECT_EQ(orders[1].fields.amount, 130);
    EXPECT_EQ(orders[2].fields.item_name, "AllAmount");
    EXPECT_EQ(orders[2].fields.amount, 100);
    EXPECT_EQ(orders[2].fields.item_value, 100);
}

TEST_F(RedeemClientTest, DriverQueriesReportTheLastOrder) {
    EXPECT_THROW(query("rdm.sendReview", {"a@b.cd", "acct", "PayPal", 4}), platform::AutomationError);  // INITING
    ASSERT_EQ(open_client(), RdmStatus::RDM_OPEN);
    EXPECT_EQ(query("rdm.lastReview")["state"], "none");
    EXPECT_THROW(query("rdm.sendReview", {"a@b.cd", "acct", "PayPal", 99}), platform::AutomationError);
    EXPECT_THROW(query("rdm.sendReview", {"a@b.cd", "acct", "PayPal"}), platform::AutomationError);
    RdmApi::AddCashWithType(CoinRuleType::Fixed, "PayPal", 20);
    query("rdm.sendReview", {"a@b.cd", "acct", "PayPal", 4});
    EXPECT_EQ(query("rdm.lastReview")["state"], "pending");
    settle(2);
    const auto last = query("rdm.lastReview");
    EXPECT_EQ(last["state"], "success");
    EXPECT_EQ(last["reviewId"], server->orders().all()[0].review_id);
    query("rdm.sendReviewAll", {"a@b.cd", "acct", "PayPal"});  // balance 0: nothing to withdraw
    settle(2);
    EXPECT_EQ(query("rdm.lastReview")["state"], "fail");
    EXPECT_EQ(query("rdm.lastReview")["code"], -1);
}

// [SECTION] server time

TEST_F(RedeemManualTest, ServerTimeIsTheReplysMillisecondsTruncatedToSeconds) {
    redeem_test::FakeHttpServer fake;
    std::string reply;
    fake.get("/timestamp", [&](const httplib::Request&, httplib::Response& res) { res.set_content(reply, "application/json"); });
    fake.start();
    ctx().set_setting("redeem.url", fake.base_url());
    platform::HttpOwner owner(http());
    struct Case {
        std::string reply;
        bool ok;
        int32_t seconds;
    } cases[] = {
        {R"({"timestamp":1773489600999})", true, 1773489600},  // 13 digits: the last three dropped
        {R"({"timestamp":1999})", true, 1},
        {R"({"timestamp":"1773489600999"})", false, 0},
        {R"({"timestamp":1773489600.5})", false, 0},
        {R"({"time":1})", false, 0},
        {R"({"timestamp":99999999999999999})", false, 0},  // beyond 32-bit seconds
        {"garbage", false, 0},
    };
    for (const auto& c : cases) {
        reply = c.reply;
        std::optional<int32_t> got;
        std::optional<int64_t> code;
        RdmApi::GetTimestampFromNetwork(owner, [&](int32_t t) { got = t; }, [&](int64_t k, const std::string&) { code = k; });
        settle_until([&] { return got || code; }, 10);
        EXPECT_EQ(got.has_value(), c.ok) << c.reply;
        if (c.ok) {
            EXPECT_EQ(*got, c.seconds) << c.reply;
        } else {
            EXPECT_EQ(code, -1) << c.reply;
        }
    }
}

}  // namespace

// [SECTION] the wire: a peer server that wraps its Base64 replies

namespace redeem_test {

// Relays every request to the reference server and rewrites the replies on the way back, as a
// peer server or a proxy in front of it might.
class RelayServer {
public:
    enum class Reply {
        AsIs, TrailingNewline, Wrap76, Wrap76Crlf, Garbage, Redirect,
        Late,        ///< forwarded (the server stores the order), answered after the client gave up
        BadGateway,  ///< forwarded, then answered 502 as a proxy whose server went away
        BadRequest,  ///< answered 400 without forwarding
    };
    explicit RelayServer(std::string target) : target_(std::move(target)) {
        for (const char* path : {"/mulitConfigV2_1", "/submitV2_1"})
            fake_.post(path, [this](const httplib::Request& req, httplib::Response& res) { relay(req, res); });
        fake_.start();
    }
    std::string base_url() const { return fake_.base_url(); }
    void set_reply(Reply r) { reply_ = r; }

private:
    static std::string wrap(const std::string& text, const char* eol) {
        std::string out;
        for (size_t i = 0; i < text.size(); i += 76) out += text.substr(i, 76) + eol;
        return out;
    }
    void relay(const httplib::Request& req, httplib::Response& res) {
        const Reply mode = reply_;
        if (mode == Reply::Redirect) {
            res.status = 307;
            res.set_header("Location", target_ + req.path);
            return;
        }
        if (mode == Reply::BadRequest) {
            res.status = 400;
            return;
        }
        httplib::Client to(target_);
        auto r = to.Post(req.path, req.body, "text/plain");
        if (!r) {
            res.status = 502;
            return;
        }
        std::string body = r->body;
        switch (mode) {
            case Reply::TrailingNewline: body += "\n"; break;
            case Reply::Wrap76: body = wrap(body, "\n"); break;
            case Reply::Wrap76Crlf: body = wrap(body, "\r\n"); break;
            case Reply::Garbage: body = "<html>gateway hiccup</html>"; break;
            case Reply::Late: std::this_thread::sleep_for(std::chrono::milliseconds(1200)); break;
            case Reply::BadGateway:
                res.status = 502;
                return;
            default: break;
        }
        res.status = r->status;
        res.set_content(body, "text/plain");
    }

    std::string target_;
    std::atomic<Reply> reply_{Reply::AsIs};
    FakeHttpServer fake_;
};

}  // namespace redeem_test

namespace {

using Reply = redeem_test::RelayServer::Reply;

TEST_F(RedeemManualTest, RepliesWrappedOrEndedWithANewlineOpenTheFeatureAndSettleOrders) {
    ASSERT_TRUE(server);
    redeem_test::RelayServer relay(server->base_url());
    const struct {
        const char* name;
        Reply reply;
    } cases[] = {{"trailing newline", Reply::TrailingNewline}, {"wrapped at 76", Reply::Wrap76},
                 {"wrapped at 76 with CRLF", Reply::Wrap76Crlf}};
    size_t orders = 0;
    double balance = 0;  // the data directory, and so the balance, outlives each restart
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        relay.set_reply(c.reply);
        install_with(relay.base_url());
        ASSERT_EQ(open_client(), RdmStatus::RDM_OPEN);
        EXPECT_FALSE(has_line("aes decryptor error"));
        RdmApi::AddCashWithType(CoinRuleType::Fixed, "PayPal", 30);
        const RdmItem item = *RdmApi::GetRdmItemByIndex("PayPal", 4);
        ReviewOutcome out;
        RdmApi::SendReviewByItem("a@b.cd", "acct", item, record_success(out), record_fail(out));
        ASSERT_TRUE(settle_until([&] { return out.state != "none"; }, 10));
        EXPECT_EQ(out.state, "success") << out.msg;
        balance += 30 - 20;
        EXPECT_EQ(RdmApi::GetCash("PayPal"), balance) << "an accepted order is deducted";
        EXPECT_EQ(server->orders().count(), ++orders);
        restart();
    }
}

TEST_F(RedeemManualTest, AnAcceptedOrderWithAnUnusableReplyIsHeldAndSettledByTheNextAcceptedAnswer) {
    ASSERT_TRUE(server);
    redeem_test::RelayServer relay(server->base_url());
    install_with(relay.base_url());
    ASSERT_EQ(open_client(), RdmStatus::RDM_OPEN);
    RdmApi::AddCashWithType(CoinRuleType::Fixed, "PayPal", 50);
    const RdmItem item = *RdmApi::GetRdmItemByIndex("PayPal", 4);  // value 20
    auto order = [&] {
        ReviewOutcome out;
        RdmApi::SendReviewByItem("a@b.cd", "acct", item, record_success(out), record_fail(out));
        settle_until([&] { return out.state != "none"; }, 10);
        return out;
    };

    // The server stores the order, but its answer is lost on the way.
    relay.set_reply(Reply::Garbage);
    const ReviewOutcome lost = order();
    EXPECT_EQ(lost.state, "fail");
    EXPECT_EQ(server->orders().count(), 1u);
    EXPECT_EQ(RdmApi::GetCash("PayPal"), 50) << "nothing is known to be paid yet";
    EXPECT_EQ(RdmStore::GetString(RdmCallbackManager::kUnsettledKey),
              R"([{"currency":"PayPal","itemName":"Exchange G0 offer 0","itemValue":20}])");
    EXPECT_EQ(log_count("rdm:review order for PayPal Exchange G0 offer 0 (value 20) got an unusable reply (it did "
                        "not decrypt); it may have been accepted, so its value is held until the next accepted answer"),
              1u);

    // A redirect is not followed: it fails, and the server sees nothing.
    relay.set_reply(Reply::Redirect);
    const ReviewOutcome moved = order();
    EXPECT_EQ(moved.state, "fail");
    EXPECT_EQ(moved.code, 307);
    EXPECT_EQ(server->orders().count(), 1u);

    // The next order tells the server the balance without the held value, and its acceptance
    // settles both.
    relay.set_reply(Reply::AsIs);
    const ReviewOutcome next = order();
    ASSERT_EQ(next.state, "success") << next.msg;
    ASSERT_EQ(server->orders().count(), 2u);
    EXPECT_EQ(server->orders().all()[1].fields.amount, 30);
    EXPECT_NE(server->orders().all()[1].fields.achievement_json.find("RDM_unsettled_review"), std::string::npos);
    EXPECT_EQ(RdmApi::GetCash("PayPal"), 10);
    EXPECT_EQ(RdmStore::GetString(RdmCallbackManager::kUnsettledKey), "");

    // With only the held value left, the server refuses a repeat of the lost order.
    relay.set_reply(Reply::Garbage);
    RdmApi::AddCashWithType(CoinRuleType::Fixed, "PayPal", 10);  // balance 20 = the item's value
    order();
    relay.set_reply(Reply::AsIs);
    const ReviewOutcome repeat = order();
    EXPECT_EQ(repeat.state, "fail");
    EXPECT_EQ(repeat.msg, "review is not pass right now.amount 0 is below the item's value 20");
    EXPECT_EQ(RdmApi::GetCash("PayPal"), 20);
    EXPECT_NE(RdmStore::GetString(RdmCallbackManager::kUnsettledKey), "") << "a refusal settles nothing";
}


// An order whose answer a run never read (the run was killed) goes out again as the very same
// document: the server answers with the first order, and the value is taken once.
TEST_F(RedeemClientTest, AnOrderLeftUnansweredIsSentAgainAndDeductedOnce) {
    ASSERT_EQ(open_client(), RdmStatus::RDM_OPEN);
    RdmApi::AddCashWithType(CoinRuleType::Fixed, "PayPal", 25);
    const RdmItem item = *RdmApi::GetRdmItemByIndex("PayPal", 4);  // value 20
    ReviewOutcome first;
    RdmApi::SendReviewByItem("a@b.cd", "acct", item, record_success(first), record_fail(first));
    const std::string kept = store().get_string(RdmCallbackManager::kInFlightKey);
    ASSERT_NE(kept, "") << "kept before the request leaves";
    ASSERT_TRUE(settle_until([&] { return first.state != "none"; }, 10));
    ASSERT_EQ(first.state, "success") << first.msg;
    EXPECT_FALSE(RdmCallbackManager::HasInFlight()) << "settled with its answer";

    // What a kill before the answer leaves: the kept order, no deduction, no review id.
    store().set_string(RdmCallbackManager::kInFlightKey, kept);
    RdmStore::SetDouble("cash_amount_PayPal", 25);
    RdmStore::SetString("review_ids", "");
    RdmApi::AddCashWithType(CoinRuleType::Fixed, "PayPal", 3);  // the next run earned a little before the client opened
    ReviewOutcome again;
    RdmCallbackManager& manager = *RdmSdk::GetInstance()->rdmCallbackManager;
    ASSERT_TRUE(manager.ResendInFlight(record_success(again), record_fail(again)));
    EXPECT_FALSE(manager.ResendInFlight()) << "one order in flight at a time";
    ASSERT_TRUE(settle_until([&] { return again.state != "none"; }, 10));
    ASSERT_EQ(again.state, "success") << again.msg;
    EXPECT_EQ(again.id, first.id) << "the server answers with the first order";
    EXPECT_EQ(server->orders().count(), 1u);
    EXPECT_EQ(RdmApi::GetCash("PayPal"), 8);
    EXPECT_EQ(RdmStore::GetString("review_ids"), "," + first.id);
    EXPECT_FALSE(RdmCallbackManager::HasInFlight());
    EXPECT_FALSE(manager.ResendInFlight());
    EXPECT_EQ(RdmApi::GetCash("PayPal"), 8);
}

// A kill in the middle of a deduction: the next start finishes it when the balance still reads as
// before it, and leaves it when it was taken; the review id is recorded once either way.
TEST_F(RedeemClientTest, AnInterruptedDeductionIsFinishedOnceByTheNextStart) {
    ASSERT_EQ(open_client(), RdmStatus::RDM_OPEN);
    struct Case {
        double balance;
        const char* ids;
        double want;
    } cases[] = {
        {25, "", 5},       // killed before the balance was written
        {5, "", 5},        // killed after it, before the id
        {5, ",R-7", 5},    // killed after both, before the entry was cleared
    };
    RdmCallbackManager& manager = *RdmSdk::GetInstance()->rdmCallbackManager;
    for (const Case& c : cases) {
        RdmStore::SetDouble("cash_amount_PayPal", c.balance);
        RdmStore::SetString("review_ids", c.ids);
        store().set_string(RdmCallbackManager::kInFlightKey,
                           R"({"state":"deducting","currency":"PayPal","itemName":"Exchange G0 offer 0","itemValue":20,)"
                           R"("body":"{}","before":25,"reviewId":"R-7"})");
        manager.FinishInterruptedDeduction();
        EXPECT_EQ(RdmApi::GetCash("PayPal"), c.want) << c.balance << " " << c.ids;
        EXPECT_EQ(RdmStore::GetString("review_ids"), ",R-7") << c.balance << " " << c.ids;
        EXPECT_FALSE(RdmCallbackManager::HasInFlight());
    }
    // An entry that is not readable is dropped (and logged), never acted on.
    store().set_string(RdmCallbackManager::kInFlightKey, "{not json");
    manager.FinishInterruptedDeduction();
    EXPECT_FALSE(manager.ResendInFlight());
    EXPECT_FALSE(RdmCallbackManager::HasInFlight());
    EXPECT_EQ(RdmApi::GetCash("PayPal"), 5);
}

}  // namespace

namespace {

// [SECTION] orders without a definite answer, settlements cut short

// The server stores an order but its answer comes after the client gave up: the order is kept as the
// very same document and sent again, past the server's ten-minute window for repeats, until an
// answer arrives; its callbacks run once, then. An order placed meanwhile waits behind it.
TEST_F(RedeemManualTest, AnOrderWithoutADefiniteAnswerIsSentAgainUntilAnsweredAndDeductedOnce) {
    ASSERT_TRUE(server);
    redeem_test::RelayServer relay(server->base_url());
    install_with(relay.base_url());
    ASSERT_EQ(open_client(), RdmStatus::RDM_OPEN);
    RdmBase::SetTimeouts(5.0, 0.4);
    RdmApi::AddCashWithType(CoinRuleType::Fixed, "PayPal", 100);
    const RdmItem first = *RdmApi::GetRdmItemByIndex("PayPal", 4);   // 20
    const RdmItem second = *RdmApi::GetRdmItemByIndex("PayPal", 6);  // 30
    auto head_body = [&] {
        auto q = platform::json::parse_strict(store().get_string(RdmCallbackManager::kInFlightKey));
        if (q && q->is_object()) return q->value("body", "");  // one order as a single record
        return q && q->is_array() && !q->empty() ? (*q)[0].value("body", "") : std::string();
    };
    ReviewOutcome a, b;
    relay.set_reply(Reply::Late);
    RdmApi::SendReviewByItem("a@b.cd", "acct", first, record_success(a), record_fail(a));
    const std::string body = head_body();
    ASSERT_NE(body, "");
    settle(2);
    EXPECT_EQ(a.state, "none") << "a time-out is not an answer";
    EXPECT_EQ(server->orders().count(), 1u);
    EXPECT_EQ(RdmApi::GetCash("PayPal"), 100);
    EXPECT_EQ(log_count("got no definite answer"), 1u);

    RdmApi::SendReviewByItem("a@b.cd", "acct", second, record_success(b), record_fail(b));
    EXPECT_EQ(RdmCallbackManager::QueuedOrders(), 2u);
    EXPECT_EQ(head_body(), body) << "a later order does not replace the kept one";

    // Eleven minutes later at the server, the proxy's server is gone: still no answer.
    server_ms_->fetch_add(11 * 60 * 1000);
    relay.set_reply(Reply::BadGateway);
    advance(RdmCallbackManager::kResendSeconds + 1);
    settle(2);
    EXPECT_EQ(log_count("got no definite answer"), 2u);
    EXPECT_EQ(a.state, "none");
    EXPECT_EQ(head_body(), body);

    relay.set_reply(Reply::AsIs);
    advance(2 * RdmCallbackManager::kResendSeconds + 1);
    ASSERT_TRUE(settle_until([&] { return b.state != "none"; }, 20));
    ASSERT_EQ(a.state, "success") << a.msg;
    ASSERT_EQ(b.state, "success") << b.msg;
    const auto orders = server->orders().all();
    ASSERT_EQ(orders.size(), 2u) << "the first order is stored once";
    EXPECT_EQ(a.id, orders[0].review_id);
    EXPECT_EQ(orders[1].fields.amount, 80) << "the second order left after the first was deducted";
    EXPECT_EQ(RdmApi::GetCash("PayPal"), 50);
    EXPECT_EQ(RdmStore::GetString("review_ids"), "," + a.id + "," + b.id);
    EXPECT_FALSE(RdmCallbackManager::HasInFlight());

    // A request the server (or its proxy) refused outright is a definite answer: reported at once
    // and not kept.
    relay.set_reply(Reply::BadRequest);
    ReviewOutcome c;
    RdmApi::SendReviewByItem("a@b.cd", "acct", first, record_success(c), record_fail(c));
    ASSERT_TRUE(settle_until([&] { return c.state != "none"; }, 5));
    EXPECT_EQ(c.state, "fail");
    EXPECT_EQ(c.code, 400);
    EXPECT_FALSE(RdmCallbackManager::HasInFlight());
    EXPECT_EQ(RdmApi::GetCash("PayPal"), 50);
}

// Settling an answer is several store writes: an accepted answer that also settles a held order,
// or an unreadable reply whose value is then held. A kill after any one of them (the store stops
// writing there, as a kill leaves it) is finished by the next start: balances, review ids and the
// held entry end as after an uncut settlement, once.
TEST_F(RedeemManualTest, ASettlementCutShortAtAnyWriteIsFinishedOnceByTheNextStart) {
    ASSERT_TRUE(server);
    redeem_test::RelayServer relay(server->base_url());
    const std::string held30 = R"([{"currency":"PayPal","itemName":"Exchange G1 offer 0","itemValue":30}])";
    const std::string held20 = R"([{"currency":"PayPal","itemName":"Exchange G0 offer 0","itemValue":20}])";
    const struct {
        const char* name;
        Reply reply;
        std::string heldBefore;
        double cash, rand;  // after the settlement
        bool accepted;
        std::string heldAfter;
    } cases[] = {
        {"accepted, settling a held order", Reply::AsIs, held30, 30, 0, true, ""},  // 80 - 20 - 30
        {"unreadable reply, its value held", Reply::Garbage, "", 80, 40, false, held20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        relay.set_reply(c.reply);
        auto run = [&] {
            install_with(relay.base_url());
            ASSERT_EQ(open_client(), RdmStatus::RDM_OPEN);
        };
        auto prepare = [&] {
            RdmStore::SetDouble("cash_amount_PayPal", 80);
            RdmStore::SetDouble("rand_cash_amount_PayPal", 40);
            RdmStore::SetString("review_ids", "");
            RdmStore::SetString(RdmCallbackManager::kUnsettledKey, c.heldBefore);
            store().save();
        };
        auto order = [&] {
            ReviewOutcome out;
            RdmApi::SendReviewByItem("a@b.cd", "acct", *RdmApi::GetRdmItemByIndex("PayPal", 4), record_success(out),
                                     record_fail(out));  // 20
            settle_until([&] { return out.state != "none"; }, 10);
            return out;
        };
        std::string id;
        auto settled = [&](const std::string& when) {
            EXPECT_EQ(RdmApi::GetCash("PayPal"), c.cash) << when;
            EXPECT_EQ(RdmSdk::GetInstance()->achievementManager->GetRandCash("PayPal"), c.rand) << when;
            EXPECT_EQ(RdmStore::GetString("review_ids"), id.empty() ? "" : "," + id) << when;
            EXPECT_EQ(RdmStore::GetString(RdmCallbackManager::kUnsettledKey), c.heldAfter) << when;
            EXPECT_FALSE(RdmCallbackManager::HasInFlight()) << when;
        };
        restart();
        run();
        prepare();
        int writes = 0;
        store().set_change_listener([&](std::string_view) { ++writes; });
        const ReviewOutcome whole = order();
        store().set_change_listener({});
        ASSERT_EQ(whole.state, c.accepted ? "success" : "fail") << whole.msg;
        id = whole.id;
        settled("uncut");
        ASSERT_GE(writes, 3);

        for (int cut = 1; cut <= writes; ++cut) {
            const std::string when = "cut after write " + std::to_string(cut) + " of " + std::to_string(writes);
            restart();
            run();
            prepare();
            int n = 0;
            store().set_change_listener([&](std::string_view) {
                if (++n == cut) store().detach();
            });
            order();
            restart(false);
            run();
            ASSERT_TRUE(settle_until([] { return !RdmSdk::GetInstance()->rdmCallbackManager->IsPending(); }, 20))
                << when;
            // The server answers a repeat with the first order; every run names the same order.
            settled(when);
            restart(false);
            run();
            settled(when + ", and once more");
        }
    }
    EXPECT_EQ(server->orders().count(), 2u);
}

// The server takes an order for a repeat when it names the balance of one it accepted within ten
// minutes. A second purchase of the same item after the balance came back to that value is such a
// case: the answer names the first order, which is not deducted again nor reported as a new one.
TEST_F(RedeemClientTest, AnAnswerNamingAnOrderAlreadySettledDeductsNothing) {
    ASSERT_EQ(open_client(), RdmStatus::RDM_OPEN);
    RdmApi::AddCashWithType(CoinRuleType::Fixed, "PayPal", 50);
    const RdmItem item = *RdmApi::GetRdmItemByIndex("PayPal", 4);  // 20
    ReviewOutcome a, b;
    RdmApi::SendReviewByItem("a@b.cd", "acct", item, record_success(a), record_fail(a));
    ASSERT_TRUE(settle_until([&] { return a.state != "none"; }, 10));
    ASSERT_EQ(a.state, "success") << a.msg;
    RdmApi::AddCashWithType(CoinRuleType::Fixed, "PayPal", 20);  // back to 50
    RdmApi::SendReviewByItem("a@b.cd", "acct", item, record_success(b), record_fail(b));
    ASSERT_TRUE(settle_until([&] { return b.state != "none"; }, 10));
    EXPECT_EQ(b.state, "fail");
    EXPECT_EQ(b.msg, "the server answered with the earlier order " + a.id);
    EXPECT_EQ(server->orders().count(), 1u);
    EXPECT_EQ(RdmApi::GetCash("PayPal"), 50);
    EXPECT_EQ(RdmStore::GetString("review_ids"), "," + a.id);
    EXPECT_FALSE(RdmCallbackManager::HasInFlight());
}

// [SECTION] what an order buys

// An exchange pays for a reward with a review order: the reward is kept with the order and paid in
// the settlement that deducts it, once, whichever way the answer comes (this run, a later run after
// the answer was lost, or the next accepted order settling an unreadable reply), never on a refusal.
TEST_F(RedeemManualTest, WhatAnOrderBuysIsPaidOnceInTheSettlementOfItsAcceptance) {
    ASSERT_TRUE(server);
    redeem_test::RelayServer relay(server->base_url());
    const struct {
        const char* name;
        double balance;
        Reply first;        // how the first answer comes back
        bool restart;       // the run ends (as a kill) before a definite answer
        bool nextOrder;     // another order (buying nothing) follows
        double paypal, btc, btcRand;  // after everything settled
    } cases[] = {
        {"accepted", 25, Reply::AsIs, false, false, 5, 0.5, 0.5},
        {"refused", 10, Reply::AsIs, false, false, 10, 0, 0},
        // (another balance: the server would take the same balance again for a repeat of the first case)
        {"answer lost, the next run's resend is answered", 27, Reply::BadGateway, true, false, 7, 0.5, 0.5},
        {"unreadable reply, settled by the next accepted order", 50, Reply::Garbage, false, true, 10, 0.5, 0.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        relay.set_reply(Reply::AsIs);
        install_with(relay.base_url());
        ASSERT_EQ(open_client(), RdmStatus::RDM_OPEN);
        for (const char* k : {"cash_amount_PayPal", "rand_cash_amount_PayPal", "cash_amount_BTC", "rand_cash_amount_BTC"})
            RdmStore::SetDouble(k, 0);
        RdmStore::SetString(RdmCallbackManager::kUnsettledKey, "");
        RdmApi::AddCashWithType(CoinRuleType::Fixed, "PayPal", c.balance);
        const RdmItem item = *RdmApi::GetRdmItemByIndex("PayPal", 4);  // 20
        relay.set_reply(c.first);
        ReviewOutcome out;
        RdmApi::SendReviewByItem("a@b.cd", "acct", item, record_success(out), record_fail(out),
                                 {ReviewCredit{"BTC", 0.5, CoinRuleType::Rand}});
        settle(2);
        EXPECT_EQ(RdmApi::GetCash("BTC"), c.first == Reply::AsIs ? c.btc : 0) << "paid with the answer, not before";
        relay.set_reply(Reply::AsIs);
        if (c.restart) {
            ASSERT_TRUE(RdmCallbackManager::HasInFlight());
            restart(false);
            install_with(relay.base_url());
            ASSERT_EQ(open_client(), RdmStatus::RDM_OPEN);
        }
        if (c.nextOrder) {
            // The same item again (the server sees the balance without the held 20, so a new order).
            ReviewOutcome next;
            RdmApi::SendReviewByItem("a@b.cd", "acct", item, record_success(next), record_fail(next));
            ASSERT_TRUE(settle_until([&] { return next.state != "none"; }, 10));
            EXPECT_EQ(next.state, "success") << next.msg;
        }
        ASSERT_TRUE(settle_until([] { return !RdmSdk::GetInstance()->rdmCallbackManager->IsPending(); }, 20));
        EXPECT_EQ(RdmApi::GetCash("PayPal"), c.paypal);
        EXPECT_EQ(RdmApi::GetCash("BTC"), c.btc);
        EXPECT_EQ(RdmSdk::GetInstance()->achievementManager->GetRandCash("BTC"), c.btcRand);
        restart(false);
        install_with(relay.base_url());
        ASSERT_EQ(open_client(), RdmStatus::RDM_OPEN);
        settle(3);
        EXPECT_EQ(RdmApi::GetCash("BTC"), c.btc) << "and once more after a restart";
        EXPECT_EQ(RdmApi::GetCash("PayPal"), c.paypal);
    }
}

}  // namespace
