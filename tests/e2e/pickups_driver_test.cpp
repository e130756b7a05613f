// Coin pickups through the driver of the built game on its embedded economy server: the redeem
// counter gains a coin's value exactly once, when it reaches the hub, and a coin still flying when
// the game stops is never paid.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "game_start.hpp"

using nlohmann::ordered_json;
using testing_support::GameProcess;
using testing_support::query;
using testing_support::TempDir;

namespace {

std::unique_ptr<GameProcess> start(const TempDir& dir) {
    auto game = e2e::start_game(dir, "2026-05-01 08:00:00", 7);
    e2e::advance(*game, 2);
    return game;
}

double paypal(GameProcess& game) { return query(game, "rdm.cash", {"PayPal"}).get<double>(); }

size_t refreshes(GameProcess& game, uint64_t since) {
    size_t n = 0;
    for (const auto& p : query(game, "cashout.posts", {since}))
        if (p["message"] == "RefreshCash") ++n;
    return n;
}

uint64_t last_post(GameProcess& game) {
    const auto posts = query(game, "cashout.posts");
    return posts.empty() ? 0 : posts.back()["seq"].get<uint64_t>();
}

TEST(PickupsDriverTest, APickupCreditsTheRedeemCounterExactlyOnceOnArrival) {
    TempDir dir;
    auto game = start(dir);
    ASSERT_EQ(query(*game, "cashout.open"), true);
    const double before = paypal(*game);
    const uint64_t since = last_post(*game);
    auto made = query(*game, "cashout.pickup", {"PayPal", "FreePP", -120, -100});
    ASSERT_EQ(made["created"], true) << made.dump();
    auto pickups = query(*game, "cashout.pickups");
    ASSERT_EQ(pickups["coins"].size(), 1u) << pickups.dump();
    const auto coin = pickups["coins"][0];
    EXPECT_EQ(coin["id"], made["id"]);
    EXPECT_EQ(coin["currency"], "PayPal");
    EXPECT_EQ(coin["phase"], "rise");
    EXPECT_NEAR(coin["x"].get<double>(), -120, 1e-3);
    const double value = coin["value"];
    ASSERT_GT(value, 0);
    bool sounded = false;
    for (const auto& play : query(*game, "audio.plays")) sounded = sounded || play["clip"] == "smallCurrency1";
    EXPECT_TRUE(sounded);

    game->send({{"cmd", "advance"}, {"seconds", 2.5}});
    pickups = query(*game, "cashout.pickups");
    ASSERT_EQ(pickups["coins"].size(), 1u);
    EXPECT_EQ(pickups["coins"][0]["phase"], "shrink");
    EXPECT_EQ(pickups["credited"], 0);
    EXPECT_DOUBLE_EQ(paypal(*game), before);
    EXPECT_EQ(refreshes(*game, since), 0u);

    game->send({{"cmd", "advance"}, {"seconds", 0.5}});
    pickups = query(*game, "cashout.pickups");
    EXPECT_TRUE(pickups["coins"].empty());
    EXPECT_EQ(pickups["credited"], 1);
    EXPECT_NEAR(paypal(*game), before + value, 1e-9);
    EXPECT_EQ(refreshes(*game, since), 1u);
    game->send({{"cmd", "advance"}, {"seconds", 5}});
    EXPECT_NEAR(paypal(*game), before + value, 1e-9);
    EXPECT_EQ(refreshes(*game, since), 1u);

    // A coin still flying when the game stops is not paid, now or after the restart.
    ASSERT_EQ(query(*game, "cashout.pickup", {"PayPal", "FreePP", 200, 0})["created"], true);
    game->send({{"cmd", "advance"}, {"seconds", 1}});
    game->wait();
    game = start(dir);
    EXPECT_NEAR(paypal(*game), before + value, 1e-9);
    EXPECT_TRUE(query(*game, "cashout.pickups")["coins"].empty());

    // Refused: an unknown currency, an event without a rule.
    EXPECT_EQ(query(*game, "cashout.pickup", {"Ruby", "FreePP", 0, 0})["created"], false);
    EXPECT_EQ(query(*game, "cashout.pickup", {"PayPal", "NoSuchEvent", 0, 0})["created"], false);
    game->send({{"cmd", "advance"}, {"seconds", 3}});
    EXPECT_NEAR(paypal(*game), before + value, 1e-9);
    game->wait();
}

}  // namespace
