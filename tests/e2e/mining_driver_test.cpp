// Bitcoin mining through the automation driver of the built game on its embedded economy server:
// completed rewarded adverts store bubbles, the mining view opened from the bitcoin page lets them
// fall, taps (doubled) pay each bubble's coins once into the redeem counters, and a restart shows
// what is left; the exchange tiers refuse without a PayPal balance, and one killed before its answer
// pays its bitcoin with the next run's answer.

#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "server/order_store.hpp"
#include "support/game_process.hpp"
#include "support/temp_dir.hpp"
#include "game_start.hpp"

using nlohmann::ordered_json;
using testing_support::GameProcess;
using testing_support::query;
using testing_support::TempDir;

namespace {

const std::string kView = "CashOutCanvas/BTC_MiningView";

ordered_json tap(GameProcess& game, const std::string& path) { return game.send({{"cmd", "tap"}, {"path", path}}); }

std::vector<std::string> game_args(const TempDir& dir) { return e2e::game_args(dir, "2026-05-01 08:00:00", 9); }

void open_feature(GameProcess& game) {
    ASSERT_NO_FATAL_FAILURE(e2e::wait_for_feature(game, 2));
    ASSERT_NO_FATAL_FAILURE(e2e::tap_play(game));
    game.send({{"cmd", "step"}});
}

int stored(GameProcess& game) { return query(game, "btc.mining")["count"].get<int>(); }
double btc(GameProcess& game) { return query(game, "rdm.cash", {"BTC"}).get<double>(); }

void open_mining(GameProcess& game) {
    ASSERT_EQ(tap(game, "CashOutCanvas/CashOutView/btcBtn")["reached"], true);
    game.send({{"cmd", "advance"}, {"seconds", 0.6}});  // the page grows in
    ASSERT_EQ(tap(game, "CashOutCanvas/BTCView/CashOutMiningBtn")["reached"], true);
    game.send({{"cmd", "step"}});
    ASSERT_EQ(query(game, "btc.mining")["showing"], true);
}

TEST(MiningDriverTest, AdvertsStoreBubblesThatTapsPayOnceIntoTheRedeemCounters) {
    TempDir dir;
    double paid = 0;
    {
        GameProcess game(game_args(dir));
        open_feature(game);
        ASSERT_EQ(stored(game), 0);
        game.send({{"cmd", "ads.set"}, {"outcome", "reward"}, {"seconds", 2}});
        for (int i = 0; i < 3; ++i) {
            query(game, "ad.showReward", {"Chain", "reward"});
            game.send({{"cmd", "advance"}, {"seconds", 4}});
        }
        EXPECT_EQ(stored(game), 3) << "one bubble per completed rewarded advert";
        game.send({{"cmd", "ads.set"}, {"outcome", "skip"}});
        query(game, "ad.showReward", {"Chain", "skip"});
        game.send({{"cmd", "advance"}, {"seconds", 4}});
        EXPECT_EQ(stored(game), 3) << "a skipped advert stores none";

        open_mining(game);
        game.send({{"cmd", "advance"}, {"seconds", 2.5}});  // they fall and settle
        ordered_json m = query(game, "btc.mining");
        ASSERT_EQ(m["open"], 3) << m.dump();
        EXPECT_EQ(m["openSum"], 3);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(m["bubbles"][i]["multiple"], 1);
            EXPECT_GT(m["bubbles"][i]["value"].get<double>(), 0);
        }
        EXPECT_EQ(m["bubbles"][3]["shown"], false);

        const double before = btc(game);
        ASSERT_EQ(tap(game, kView + "/Area/Bubble0")["reached"], true) << "the bubble is tapped where it lies";
        tap(game, kView + "/Area/Bubble0");
        EXPECT_EQ(stored(game), 2) << "lowered once at the tap";
        game.send({{"cmd", "step"}});
        double flying = 0;
        const ordered_json pickups = query(game, "cashout.pickups");
        for (const auto& c : pickups["coins"])
            if (c["event"] == "FixDigBT") flying += c["value"].get<double>();
        EXPECT_GT(flying, 0);
        game.send({{"cmd", "advance"}, {"seconds", 4}});
        EXPECT_NEAR(btc(game) - before, flying, 1e-9) << "the coin's value, once";
        paid = btc(game);
        game.send({{"cmd", "restart"}, {"graceful", true}});
        game.send({{"cmd", "advance"}, {"seconds", 2}});
        EXPECT_EQ(stored(game), 2);
        EXPECT_NEAR(btc(game), paid, 1e-9);
    }
}

TEST(MiningDriverTest, TheExchangeTiersShowPricesAndRefuseWithoutAPayPalBalance) {
    TempDir dir;
    GameProcess game(game_args(dir));
    open_feature(game);
    ASSERT_EQ(tap(game, "CashOutCanvas/CashOutView/btcBtn")["reached"], true);
    game.send({{"cmd", "advance"}, {"seconds", 0.6}});
    ordered_json tiers = query(game, "btc.exchange");
    ASSERT_EQ(tiers.size(), 4u) << tiers.dump();
    for (const auto& t : tiers) {
        EXPECT_TRUE(t["price"].is_number()) << t.dump();
        EXPECT_GT(t["btc"].get<double>(), 0);
        EXPECT_EQ(t["check"], "notEnough");
    }
    const double before = btc(game);
    EXPECT_EQ(tap(game, "CashOutCanvas/BTCView/exchange/Tier0/redeemBtn")["reached"], true);
    EXPECT_EQ(query(game, "btc.exchangeTap", {1})["check"], "notEnough");
    game.send({{"cmd", "advance"}, {"seconds", 1}});
    EXPECT_EQ(query(game, "btc.exchange")[0]["credited"], 0);
    EXPECT_DOUBLE_EQ(btc(game), before);
}

// The game killed (SIGKILL) right after an exchange tier's order left, before any frame could read
// its answer: the next run sends the kept order again, and the server's answer spends the PayPal
// price and pays the tier's bitcoin together, once; the server holds one order.
TEST(MiningDriverTest, AnExchangeKilledBeforeItsAnswerPaysItsBitcoinOnTheNextRun) {
    TempDir dir;
    auto game = std::make_unique<GameProcess>(game_args(dir));
    open_feature(*game);
    ASSERT_EQ(tap(*game, "CashOutCanvas/CashOutView/btcBtn")["reached"], true);
    game->send({{"cmd", "advance"}, {"seconds", 0.6}});
    const ordered_json tier = query(*game, "btc.exchange")[0];
    ASSERT_TRUE(tier["price"].is_number()) << tier.dump();
    const double price = tier["price"], reward = tier["btc"], balance = price + 3;
    game->send({{"cmd", "store.set"}, {"key", "RDM_cash_amount_PayPal"}, {"type", "string"}, {"value", std::to_string(balance)}});
    ASSERT_EQ(query(*game, "cashout.bindAccount", {"PayPal", "me@example.com", "me@example.com"}), "Ok");
    const double before = btc(*game);
    ASSERT_EQ(query(*game, "btc.exchangeTap", {0})["check"], "ok");
    game->kill_now();

    auto orders = [&] {
        auto store = server::OrderStore::open_sqlite(dir.path() / "redeem_server_orders.db");
        return store ? store->count() : 0;
    };
    game = std::make_unique<GameProcess>(game_args(dir));
    open_feature(*game);
    game->send({{"cmd", "step"}, {"frames", 3}});
    EXPECT_NEAR(query(*game, "rdm.cash", {"PayPal"}).get<double>(), balance - price, 1e-6);
    EXPECT_NEAR(btc(*game), before + reward, 1e-9) << "the bitcoin came with the answer";
    EXPECT_EQ(orders(), 1u);
    game->send({{"cmd", "restart"}, {"graceful", false}});
    open_feature(*game);
    EXPECT_NEAR(btc(*game), before + reward, 1e-9) << "once";
    EXPECT_NEAR(query(*game, "rdm.cash", {"PayPal"}).get<double>(), balance - price, 1e-6);
    game->wait();
    EXPECT_EQ(orders(), 1u);
}

}  // namespace
