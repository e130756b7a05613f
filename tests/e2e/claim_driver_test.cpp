// Claims end to end through the automation driver of the built game on its embedded economy server:
// a pocketed ball in cash-out mode opening the cash claim view a second later and, taken after its
// advert, raising the hub's balance by the rule's amount; a doubled rule taken with an advert; a
// rule collected without a pop-up; a claim refused while a cash-out form is open; the in-game claim
// view taken with its advert; every completed rewarded advert counted for the gift orders; and a
// collect cut by SIGKILL at random moments, after which the balance is the old or the new one.

#include <chrono>
#include <cmath>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "game_start.hpp"

using nlohmann::ordered_json;
using testing_support::GameProcess;
using testing_support::query;
using testing_support::TempDir;

namespace {

constexpr double kFrame = 1.0 / 60.0;

std::vector<std::string> game_args(const TempDir& dir, int seed) { return e2e::game_args(dir, "2026-05-01 08:00:00", seed); }

// Waits until the cash-out feature is open and leaves the start overlay with Play, as a player does
// (the overlay lies above every view and takes every tap).
void open_feature(GameProcess& game) {
    ASSERT_NO_FATAL_FAILURE(e2e::wait_for_feature(game, 2));
    ASSERT_NO_FATAL_FAILURE(e2e::leave_start_overlay(game, 1));
}

double cash(GameProcess& game, const char* currency) { return query(game, "rdm.cash", {currency}).get<double>(); }

double step(GameProcess& game, int frames = 1) {
    return game.send({{"cmd", "step"}, {"frames", frames}})["time"].get<double>();
}

// Steps until `done` holds; false after `max` frames.
template <class F>
bool step_until(GameProcess& game, F done, int max) {
    for (int i = 0; i < max; ++i) {
        if (done()) return true;
        step(game);
    }
    return done();
}

bool cash_showing(GameProcess& game) { return query(game, "claim.cash")["showing"] == true; }

// Taps a claim button of the cash claim view (the driver's tap: the same hit test as a pointer).
void tap_cash(GameProcess& game, const std::string& button) {
    ordered_json claim = query(game, "claim.cash");
    const std::string currency = claim["currency"].get<std::string>();
    const std::string panel = currency == "Amazon" ? "AmazonReceive" : currency == "BTC" ? "BtcReceive" : "PayPalReceive";
    auto r = game.send({{"cmd", "tap"}, {"path", claim["path"].get<std::string>() + "/" + panel + "/" + button}});
    EXPECT_EQ(r["ok"], true) << r.dump();
    EXPECT_EQ(r["reached"], true) << r.dump();
}

int pocketed(GameProcess& game) {
    int n = 0;
    for (const auto& b : query(game, "level.balls")) n += b["pocketed"] == true;
    return n;
}

TEST(ClaimDriverTest, APocketedBallOpensThePaypalClaimASecondLaterAndTakingItRaisesTheHubBalance) {
    TempDir dir;
    GameProcess game(game_args(dir, 5));
    // From the third level the cue aims by itself; the tutorials, the cash-out guide and the rating
    // prompt (asked for on at most five runs, above every view) are done.
    for (auto [key, value] :
         {std::pair{"OrvaneLevel", 2}, {"Guide", 3}, {"CashOutNewGuide", 2}, {"VelmoraAskForReviewNowNum", 5}})
        game.send({{"cmd", "store.set"}, {"key", key}, {"type", "int"}, {"value", value}});
    game.send({{"cmd", "restart"}});
    open_feature(game);
    game.send({{"cmd", "ads.set"}, {"outcome", "reward"}, {"seconds", 2}});

    uint64_t seen = 0;
    bool claimed = false;
    for (int shot = 1; shot <= 40 && !claimed; ++shot) {
        SCOPED_TRACE(fmt::format("shot {}", shot));
        if (query(game, "hud.state")["settlement"]["visible"] == true) {
            query(game, "level.next", {1});
            step(game, 30);
        }
        ASSERT_TRUE(step_until(game, [&] { return query(game, "level.arm")["shown"] == true; }, 600));
        query(game, "level.shoot", {0.5});
        std::vector<double> pockets;
        int before = pocketed(game);
        bool asked = false;  // a ("PayPal", "HitPP") claim was just asked for
        for (int f = 0; f < 60 * 30 && !claimed; ++f) {
            const double t = step(game);
            if (const int now = pocketed(game); now > before) {
                pockets.insert(pockets.end(), size_t(now - before), t);
                before = now;
            }
            for (const auto& p : query(game, "cashout.posts", {seen})) {
                seen = std::max(seen, p["seq"].get<uint64_t>());
                if (p["message"] != "OpenRecvieView" || p["payload"] != ordered_json::array({"PayPal", "HitPP", false}))
                    continue;
                // The claim was asked for one second (of the clock service) after a ball went down.
                bool second_after = false;
                for (double at : pockets) second_after |= std::abs(t - at - 1.0) <= 2 * kFrame;
                EXPECT_TRUE(second_after) << "asked at " << t << " s";
                asked = true;
            }
            if (!cash_showing(game)) {
                asked = false;  // refused by the rule's chance, or not yet asked
                continue;
            }
            ordered_json claim = query(game, "claim.cash");
            if (!asked || claim["event"] != "HitPP") {
                // Another reward of the level (the first pockets ever pay "FreePP" and "FreeAM"): taken
                // as a player would, so that the next claim can come.
                tap_cash(game, claim["needsAdvert"] == true ? "AdRedeem" : "Redeem");
                ASSERT_TRUE(step_until(game, [&] { return !cash_showing(game); }, 60 * 10));
                continue;
            }
            EXPECT_EQ(claim["currency"], "PayPal");
            EXPECT_EQ(claim["pickCondition"], "ad");
            const double value = claim["value"].get<double>();
            ASSERT_GT(value, 0);
            const double balance = cash(game, "PayPal");
            tap_cash(game, "AdRedeem");
            ASSERT_TRUE(step_until(game, [&] { return !cash_showing(game); }, 60 * 10));
            EXPECT_EQ(query(game, "claim.cash")["ended"], "collected");
            const double after = cash(game, "PayPal");
            EXPECT_NEAR(after, balance + value, 1e-9);
            step(game, 2);
            const std::string text = query(game, "cashout.cashText", {after, 2, 1}).get<std::string>();
            auto usd = game.send({{"cmd", "node"}, {"path", "CashOutCanvas/CashOutView/paypalBtn/usdText"}});
            EXPECT_EQ(usd["text"], "<size=40>$</size>" + text) << usd.dump();
            claimed = true;
        }
    }
    EXPECT_TRUE(claimed) << "no pocketed ball drew a PayPal claim that could be shown";
}

TEST(ClaimDriverTest, ADoubledRuleTakenWithItsAdvertCollectsTwiceTheAmount) {
    TempDir dir;
    GameProcess game(game_args(dir, 7));
    open_feature(game);
    game.send({{"cmd", "ads.set"}, {"outcome", "reward"}, {"seconds", 2}});
    const double balance = cash(game, "PayPal");
    query(game, "claim.cashOpen", {"PayPal", "BoxPP2"});
    ASSERT_TRUE(cash_showing(game));
    ordered_json claim = query(game, "claim.cash");
    EXPECT_EQ(claim["pickCondition"], "doubleRule");
    EXPECT_EQ(claim["multiple"], 2);
    const double value = claim["value"].get<double>();
    // The text shows the single amount; the badge the doubling.
    EXPECT_EQ(claim["moneyText"], "+$" + query(game, "cashout.cashText", {value, 2, 1}).get<std::string>());
    EXPECT_EQ(game.send({{"cmd", "node"}, {"path", "CashOutCanvas/ReceiveView/PayPalReceive/Badge/Label"}})["text"], "x2");
    tap_cash(game, "AdRedeem");
    ASSERT_TRUE(step_until(game, [&] { return !cash_showing(game); }, 60 * 10));
    EXPECT_NEAR(cash(game, "PayPal"), balance + 2 * value, 1e-9);
    EXPECT_EQ(query(game, "claim.cashAnswers"), ordered_json::array({"success"}));
}

TEST(ClaimDriverTest, ANopopRuleCollectsWithoutAButtonAndAnOpenFormRefusesTheClaim) {
    TempDir dir;
    GameProcess game(game_args(dir, 8));
    open_feature(game);
    const double amazon = cash(game, "Amazon");
    query(game, "claim.cashOpen", {"Amazon", "FixRainBT"});
    ordered_json claim = query(game, "claim.cash");
    EXPECT_EQ(claim["pickCondition"], "nopop");
    EXPECT_EQ(claim["ended"], "collected");
    for (const char* b : {"Redeem", "AdRedeem"})
        EXPECT_EQ(game.send({{"cmd", "node"}, {"path", std::string("CashOutCanvas/ReceiveView/AmazonReceive/") + b}})["visible"],
                  false);
    EXPECT_NEAR(cash(game, "Amazon"), amazon + claim["value"].get<double>(), 1e-9);
    ASSERT_TRUE(step_until(game, [&] { return !cash_showing(game); }, 60 * 5));
    EXPECT_EQ(query(game, "claim.cashAnswers"), ordered_json::array({"success"}));

    // A cash-out form on screen: the claim is refused, the opener hears it, nothing shows or changes.
    game.send({{"cmd", "post"}, {"message", "CashOutFormCount"}, {"payload", {true}}});
    ASSERT_EQ(query(game, "cashout.formCount"), 1);
    const double paypal = cash(game, "PayPal");
    query(game, "claim.cashOpen", {"PayPal", "FreePP"});
    step(game, 5);
    EXPECT_FALSE(cash_showing(game));
    EXPECT_EQ(query(game, "cashout.state")["claimRequested"], false);
    EXPECT_EQ(query(game, "claim.cashAnswers"), ordered_json::array({"success", "noAd"}));
    EXPECT_EQ(cash(game, "PayPal"), paypal);
    // The in-game claim view is refused the same way.
    EXPECT_EQ(query(game, "claim.gameOpen", {"Diamond", "FreeDA"}), false);
    EXPECT_EQ(query(game, "claim.game")["answers"], ordered_json::array({false}));
    // A caller that ignores forms still gets its claim.
    query(game, "claim.cashOpen", {"PayPal", "FreePP", true});
    EXPECT_TRUE(cash_showing(game));
}

TEST(ClaimDriverTest, TheInGameClaimViewCollectsTwiceAfterItsAdvertAndAClosedOneAnswersFalseAfterTheInterstitial) {
    TempDir dir;
    GameProcess game(game_args(dir, 4));
    open_feature(game);
    game.send({{"cmd", "ads.set"}, {"outcome", "reward"}, {"seconds", 2}});
    const double before = cash(game, "Diamond");
    ASSERT_EQ(query(game, "claim.gameOpen", {"Diamond", "SignDA"}), true);
    ordered_json claim = query(game, "claim.game");
    EXPECT_EQ(claim["showing"], true);
    EXPECT_EQ(claim["pickCondition"], "doubleRule");
    const double value = claim["value"].get<double>();
    // A second claim while this one is pending is refused.
    EXPECT_EQ(query(game, "claim.gameOpen", {"Diamond", "FreeDA"}), false);
    const std::string path = claim["path"].get<std::string>();
    step(game, 30);  // the opening animation
    auto r = game.send({{"cmd", "tap"}, {"path", path + "/AdGetBtn"}});
    ASSERT_EQ(r["reached"], true) << r.dump();
    ASSERT_TRUE(step_until(game, [&] { return query(game, "claim.game")["showing"] == false; }, 60 * 10));
    EXPECT_NEAR(cash(game, "Diamond"), before + 2 * value, 1e-9);
    EXPECT_EQ(query(game, "claim.game")["answers"], ordered_json::array({true}));
    EXPECT_EQ(query(game, "rewards.currency")["freePacketCount"], 1);

    // Closed: the interstitial plays first, then the opener hears false; nothing is collected.
    const double collected = cash(game, "Diamond");
    ASSERT_EQ(query(game, "claim.gameOpen", {"Diamond", "OnlineDA"}), true);
    game.send({{"cmd", "advance"}, {"seconds", 3.2}});  // the close button waits 3 s
    r = game.send({{"cmd", "tap"}, {"path", path + "/CloseBtn"}});
    ASSERT_EQ(r["reached"], true) << r.dump();
    EXPECT_EQ(query(game, "claim.game")["showing"], false);
    ASSERT_TRUE(step_until(game, [&] { return query(game, "ad.state")["showing"] == "interstitial"; }, 10));
    EXPECT_EQ(query(game, "claim.game")["answers"], ordered_json::array({true})) << "not before the interstitial ends";
    ASSERT_TRUE(step_until(game, [&] { return query(game, "ad.state")["showing"] == "none"; }, 60 * 10));
    step(game, 2);
    EXPECT_EQ(query(game, "claim.game")["answers"], ordered_json::array({true, false}));
    EXPECT_EQ(cash(game, "Diamond"), collected);
    EXPECT_EQ(game.send({{"cmd", "quit"}})["ok"], true);
    EXPECT_EQ(game.wait(), 0);

    // The analytics events of the two claims, in order.
    std::vector<std::string> events;
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2((dir.path() / "analytics.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT name FROM events WHERE name LIKE 'CashOut_Reward_%' ORDER BY seq", -1, &st,
                                 nullptr),
              SQLITE_OK);
    while (sqlite3_step(st) == SQLITE_ROW) events.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    sqlite3_close(db);
    EXPECT_EQ(events, (std::vector<std::string>{"CashOut_Reward_Open", "CashOut_Reward_Get", "CashOut_Reward_Open",
                                                "CashOut_Reward_Lost"}));
}

TEST(ClaimDriverTest, EveryCompletedRewardedAdvertCountsOnceForTheOpenGiftOrders) {
    TempDir dir;
    GameProcess game(game_args(dir, 2));
    open_feature(game);
    // A gift order in its first stage (its start on the network clock, no adverts yet).
    const std::string start = game.send({{"cmd", "clock.get"}})["network"].get<std::string>();
    game.send({{"cmd", "store.set"}, {"key", "Game0G0"}, {"type", "string"}, {"value", start}});
    game.send({{"cmd", "store.set"}, {"key", "Game0G0_ad"}, {"type", "int"}, {"value", 0}});
    auto ads = [&] { return game.send({{"cmd", "store.get"}, {"key", "Game0G0_ad"}})["value"].get<int>(); };
    game.send({{"cmd", "ads.set"}, {"outcome", "reward"}, {"seconds", 2}});
    // A rewarded advert of the advert facade, as the cash-out views and the claim views ask for it.
    query(game, "ad.showReward", {"Chain", "reward"});
    game.send({{"cmd", "advance"}, {"seconds", 4}});
    EXPECT_EQ(ads(), 1);
    // A skipped one counts nothing.
    game.send({{"cmd", "ads.set"}, {"outcome", "skip"}});
    query(game, "ad.showReward", {"Chain", "skip"});
    game.send({{"cmd", "advance"}, {"seconds", 4}});
    EXPECT_EQ(ads(), 1);
}

// A collect cut short by SIGKILL at random moments around it: after each restart the balance is the
// one before the claim or the one after it, never the amount added twice, never below zero.
TEST(ClaimDriverTest, ACollectKilledAtRandomMomentsLeavesTheOldOrTheNewBalance) {
    TempDir dir;
    std::mt19937 random(20261225);
    const std::string advance = R"({"cmd":"advance","seconds":3})";
    double old_balance = 0, new_balance = 0;  // what the last round may have left
    int old_kept = 0, new_kept = 0;
    double window_ms = 0;  // how long the advance over the collect takes, measured on the first round
    constexpr int kRounds = 51;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(fmt::format("round {}", round));
        GameProcess game(game_args(dir, 11 + round));
        open_feature(game);
        const double now = cash(game, "PayPal");
        ASSERT_GE(now, 0);
        if (round > 0) {
            const bool kept_old = std::abs(now - old_balance) < 1e-9, kept_new = std::abs(now - new_balance) < 1e-9;
            EXPECT_TRUE(kept_old || kept_new) << "before the claim " << old_balance << ", after it " << new_balance
                                              << ", after the restart " << now;
            (kept_old ? old_kept : new_kept) += 1;
        }
        query(game, "claim.cashOpen", {"PayPal", "FreePP"});
        ASSERT_TRUE(cash_showing(game));
        const double value = query(game, "claim.cash")["value"].get<double>();
        ASSERT_GT(value, 0);
        old_balance = now;
        new_balance = now + value;
        tap_cash(game, "Redeem");
        if (round == 0) {
            // Uncut: the collect lands within the advance.
            const auto t0 = std::chrono::steady_clock::now();
            game.send(ordered_json::parse(advance));
            window_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
            ASSERT_FALSE(cash_showing(game));
            ASSERT_NEAR(cash(game, "PayPal"), new_balance, 1e-9);
            old_balance = new_balance;
            game.kill_now();
            continue;
        }
        game.write_input(advance + "\n");
        std::uniform_real_distribution<double> at(0, std::max(window_ms, 1.0) * 1.2);
        std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(at(random)));
        game.kill_now();
    }
    {
        GameProcess game(game_args(dir, 1));
        open_feature(game);
        const double now = cash(game, "PayPal");
        EXPECT_TRUE(std::abs(now - old_balance) < 1e-9 || std::abs(now - new_balance) < 1e-9) << now;
        (std::abs(now - old_balance) < 1e-9 ? old_kept : new_kept) += 1;
    }
    EXPECT_EQ(old_kept + new_kept, kRounds);
    // Both sides of the collect were hit: the kills did fall around it.
    EXPECT_GT(old_kept, 0);
    EXPECT_GT(new_kept, 0);
    RecordProperty("kills_before_the_collect", old_kept);
    RecordProperty("kills_after_the_collect", new_kept);
}

}  // namespace
