// The redeem client through the automation driver of the built game, against the embedded
// reference server: status, collecting, a restart that keeps the balance, and a review order.

#include <gtest/gtest.h>

#include "game_start.hpp"

using nlohmann::ordered_json;
using testing_support::GameProcess;
using testing_support::query;
using testing_support::TempDir;

namespace {

TEST(RedeemDriverTest, CollectRestartAndReviewOverTheEmbeddedServer) {
    TempDir dir;
    GameProcess game(e2e::game_args(dir, "2026-05-01 08:00:00", 7));
    EXPECT_EQ(query(game, "rdm.status"), "NOT_INIT") << "the client starts on the attribution";
    game.send({{"cmd", "advance"}, {"seconds", 1}});
    ASSERT_EQ(query(game, "rdm.status"), "RDM_OPEN");

    // Two fixed task rewards of 10 make the 20 that the first exchange offer costs.
    for (int i = 0; i < 2; ++i) {
        auto r = query(game, "rdm.collect", {"PayPal", "FixTaskPP"});
        EXPECT_EQ(r["canShow"], true) << r.dump();
        EXPECT_EQ(r["value"], 10.0);
        EXPECT_EQ(r["coinRuleType"], "Fixed");
    }
    auto rand = query(game, "rdm.collect", {"PayPal", "FreePP"});
    ASSERT_EQ(rand["canShow"], true);
    const double balance = query(game, "rdm.cash", {"PayPal"}).get<double>();
    EXPECT_NEAR(balance, 20.0 + rand["value"].get<double>(), 1e-9);

    EXPECT_EQ(game.send({{"cmd", "restart"}, {"graceful", false}})["ok"], true);
    game.send({{"cmd", "advance"}, {"seconds", 1}});
    ASSERT_EQ(query(game, "rdm.status"), "RDM_OPEN");
    EXPECT_EQ(query(game, "rdm.cash", {"PayPal"}).get<double>(), balance);
    EXPECT_EQ(query(game, "rdm.counters")["RDM_open_times"], "2");

    auto items = query(game, "rdm.items", {"PayPal"});
    ASSERT_GT(items.size(), 4u);
    EXPECT_EQ(items[4]["name"], "Exchange G0 offer 0");
    query(game, "rdm.sendReview", {"player@example.com", "player@example.com", "PayPal", 4});
    EXPECT_EQ(query(game, "rdm.lastReview")["state"], "pending");
    EXPECT_EQ(query(game, "rdm.cash", {"PayPal"}).get<double>(), balance);  // not before acceptance
    game.send({{"cmd", "step"}, {"frames", 2}});
    auto last = query(game, "rdm.lastReview");
    ASSERT_EQ(last["state"], "success") << last.dump();
    EXPECT_NEAR(query(game, "rdm.cash", {"PayPal"}).get<double>(), balance - 20.0, 1e-9);
    auto ids = game.send({{"cmd", "store.get"}, {"key", "RDM_review_ids"}});
    EXPECT_EQ(ids["value"], "," + last["reviewId"].get<std::string>());

    bool submitted = false;
    const auto requests = game.send({{"cmd", "net.requests"}});
    for (const auto& r : requests["requests"])
        if (r["url"].get<std::string>().ends_with("/submitV2_1")) submitted = r["status"] == 200;
    EXPECT_TRUE(submitted) << requests.dump();

    // An order the server refuses (more than the balance) leaves the balance as it was.
    query(game, "rdm.sendReview", {"player@example.com", "player@example.com", "PayPal", 3});
    game.send({{"cmd", "step"}, {"frames", 2}});
    EXPECT_EQ(query(game, "rdm.lastReview")["state"], "fail");
    EXPECT_NEAR(query(game, "rdm.cash", {"PayPal"}).get<double>(), balance - 20.0, 1e-9);

    EXPECT_EQ(game.send({{"cmd", "quit"}})["ok"], true);
    EXPECT_EQ(game.wait(), 0);
    EXPECT_EQ(game.stderr_text().find("player@example.com"), std::string::npos);
}

TEST(RedeemDriverTest, AnUnreachableServerClosesTheClientAfterThreeTries) {
    TempDir dir;
    GameProcess game({"--headless", "--automation", "--data-dir", dir.path().string(), "--redeem", "none"});
    game.send({{"cmd", "advance"}, {"seconds", 19}});
    EXPECT_EQ(query(game, "rdm.status"), "INITING");
    game.send({{"cmd", "advance"}, {"seconds", 2}});
    EXPECT_EQ(query(game, "rdm.status"), "RDM_CLOSE");
    EXPECT_EQ(query(game, "rdm.showCollect", {"PayPal", "FreePP"})["reason"], "rdmsdk is not init");
    EXPECT_EQ(game.send({{"cmd", "query"}, {"name", "rdm.sendReview"}, {"args", {"a@b.cd", "x", "PayPal", 0}}})["ok"],
              false);
    EXPECT_EQ(game.send({{"cmd", "quit"}})["ok"], true);
    EXPECT_EQ(game.wait(), 0);
}

}  // namespace

// The embedded server's clock follows elapsed time, not the device date the player moves: eight
// starts alternating between two dates count at most two active days, while time that really
// passes (clock.pass) counts.
TEST(RedeemDriverTest, MovingTheDeviceDateBackAndForthDoesNotAddActiveDays) {
    TempDir dir;
    const char* dates[2] = {"2026-05-01 08:00:00", "2026-05-09 08:00:00"};
    GameProcess game({"--headless", "--automation", "--data-dir", dir.path().string(), "--clock", dates[0]});
    for (int start = 0; start < 8; ++start) {
        if (start > 0) {
            ASSERT_EQ(game.send({{"cmd", "clock.set"}, {"local", dates[start % 2]}})["ok"], true);
            ASSERT_EQ(game.send({{"cmd", "restart"}})["ok"], true);
        }
        game.send({{"cmd", "advance"}, {"seconds", 1}});  // the attribution starts the client
        ASSERT_EQ(query(game, "rdm.status"), "RDM_OPEN") << start;
    }
    const auto days = std::stoi(query(game, "rdm.counters")["RDM_active_day"].get<std::string>());
    EXPECT_GE(days, 1);
    EXPECT_LE(days, 2);

    // A day that passes while the game is closed is a new day for the server too.
    EXPECT_EQ(game.send({{"cmd", "clock.pass"}, {"seconds", 86400}})["ok"], true);
    ASSERT_EQ(game.send({{"cmd", "restart"}})["ok"], true);
    game.send({{"cmd", "step"}, {"frames", 3}});
    EXPECT_EQ(std::stoi(query(game, "rdm.counters")["RDM_active_day"].get<std::string>()), days + 1);

    EXPECT_EQ(game.send({{"cmd", "clock.pass"}, {"seconds", -1}})["ok"], false);
    EXPECT_EQ(game.send({{"cmd", "quit"}})["ok"], true);
    EXPECT_EQ(game.wait(), 0);
}
