// The chest pick, the gift chest and the diamond cards walked through the driver of the built game
// on its embedded economy server: a chest picked twice with a rewarded advert credits its reward
// once (also across a restart); the gift chest shows up 30 s after the feature opens and its
// countdown stands still while an advert plays; diamond offers reach their stages with adverts,
// restart when their period runs out over days (clock.pass) and restarts, and redeem once: an order
// to the server kept across a kill.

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

std::vector<std::string> args(const TempDir& dir, const std::string& clock) { return e2e::game_args(dir, clock, 7); }

void open_feature(GameProcess& game) {
    ASSERT_NO_FATAL_FAILURE(e2e::wait_for_feature(game, 2));
    ASSERT_NO_FATAL_FAILURE(e2e::tap_play(game));
    e2e::advance(game, 1);
}

double cash(GameProcess& game, const std::string& currency) { return query(game, "rdm.cash", {currency}).get<double>(); }

// Orders the embedded server has stored.
size_t orders(const TempDir& dir) {
    auto store = server::OrderStore::open_sqlite(dir.path() / "redeem_server_orders.db");
    return store ? store->count() : 0;
}

TEST(BonusDriverTest, AChestPickedTwiceAfterOneAdvertCreditsItsRewardOnce) {
    TempDir dir;
    auto game = std::make_unique<GameProcess>(args(dir, "2026-05-01 12:00:00"));
    open_feature(*game);
    auto s = query(*game, "cashout.chestsOpen");
    ASSERT_EQ(s["phase"], "Dealing") << s.dump();
    EXPECT_EQ(query(*game, "cashout.chestPick", {0}), false) << "not while the chests deal in";
    game->send({{"cmd", "advance"}, {"seconds", 6}});
    s = query(*game, "cashout.chests");
    ASSERT_EQ(s["phase"], "Shuffled") << s.dump();
    int pick = -1;
    for (int i = 0; i < 4; ++i)
        if (s["chests"][i]["visible"] == true && s["chests"][i]["currency"] == "PayPal") pick = i;
    ASSERT_GE(pick, 0) << "no PayPal box offers a reward: " << s.dump();
    const double value = s["chests"][pick]["value"];
    ASSERT_GT(value, 0);
    const double before = cash(*game, "PayPal");
    game->send({{"cmd", "ads.set"}, {"outcome", "reward"}, {"seconds", 2}});
    EXPECT_EQ(query(*game, "cashout.chestPick", {pick}), true);
    EXPECT_EQ(query(*game, "cashout.chestPick", {pick}), false) << "the second tap asks for no second advert";
    EXPECT_EQ(query(*game, "cashout.chestClose"), false) << "close stays hidden while the advert plays";
    game->send({{"cmd", "advance"}, {"seconds", 4}});
    s = query(*game, "cashout.chests");
    EXPECT_EQ(s["phase"], "Revealed") << s.dump();
    EXPECT_EQ(s["credits"], 1);
    EXPECT_NEAR(cash(*game, "PayPal"), before + value, 1e-6);
    // A coin flies from the chest to the balance as a picture of what was credited: it pays nothing.
    auto coins = query(*game, "cashout.pickups");
    ASSERT_EQ(coins["coins"].size(), 1u) << coins.dump();
    EXPECT_EQ(coins["coins"][0]["decoration"], true);
    EXPECT_NEAR(coins["coins"][0]["value"].get<double>(), value, 1e-9);
    game->send({{"cmd", "advance"}, {"seconds", 5}});
    coins = query(*game, "cashout.pickups");
    EXPECT_EQ(coins["decorations"], 1) << coins.dump();
    EXPECT_EQ(coins["credited"], 0);
    EXPECT_NEAR(cash(*game, "PayPal"), before + value, 1e-6);
    EXPECT_EQ(query(*game, "cashout.chestClose"), true);
    game->send({{"cmd", "restart"}});
    open_feature(*game);
    EXPECT_NEAR(cash(*game, "PayPal"), before + value, 1e-6) << "credited once, kept across the restart";

    // A skipped advert credits nothing and shows the close button.
    query(*game, "cashout.chestsOpen");
    game->send({{"cmd", "advance"}, {"seconds", 6}});
    game->send({{"cmd", "ads.set"}, {"outcome", "skip"}, {"seconds", 1}});
    s = query(*game, "cashout.chests");
    int any = 0;
    while (s["chests"][any]["visible"] != true) ++any;
    EXPECT_EQ(query(*game, "cashout.chestPick", {any}), true);
    game->send({{"cmd", "advance"}, {"seconds", 3}});
    s = query(*game, "cashout.chests");
    EXPECT_EQ(s["phase"], "Lost") << s.dump();
    EXPECT_EQ(s["closeShown"], true);
    EXPECT_NEAR(cash(*game, "PayPal"), before + value, 1e-6);
}

TEST(BonusDriverTest, TheGiftChestShowsAfterThirtySecondsAndHoldsItsCountdownWhileAnAdvertPlays) {
    TempDir dir;
    GameProcess game(args(dir, "2026-05-01 12:00:00"));
    open_feature(game);
    auto g = query(game, "cashout.giftChest");
    ASSERT_EQ(g["phase"], "Waiting") << g.dump();
    EXPECT_EQ(g["currency"], "PayPal");
    EXPECT_EQ(g["event"], "FreePP");
    game.send({{"cmd", "advance"}, {"seconds", 30}});
    g = query(game, "cashout.giftChest");
    ASSERT_EQ(g["phase"], "Shown") << g.dump();
    EXPECT_TRUE(query(game, "ui.rect", {"CashOutCanvas/CashOutChestBtn/chest"})["visible"].get<bool>());
    const int left = g["timeLeft"];
    game.send({{"cmd", "ads.set"}, {"outcome", "reward"}, {"seconds", 6}});
    query(game, "ad.showReward", {"Gift", "hold"});
    game.send({{"cmd", "advance"}, {"seconds", 4}});
    g = query(game, "cashout.giftChest");
    EXPECT_EQ(g["held"], true) << g.dump();
    EXPECT_EQ(g["timeLeft"], left) << "no second counted while the advert plays";
    game.send({{"cmd", "advance"}, {"seconds", 4}});
    g = query(game, "cashout.giftChest");
    EXPECT_EQ(g["held"], false) << g.dump();
    EXPECT_LT(g["timeLeft"].get<int>(), left);
    game.send({{"cmd", "advance"}, {"seconds", 21}});
    EXPECT_EQ(query(game, "cashout.giftChest")["phase"], "Waiting") << "hidden when its 20 seconds are over";
}

TEST(BonusDriverTest, DiamondStagesAreReachedWithAdvertsAndPeriodsRunOutOverDaysAndRestarts) {
    TempDir dir;
    auto game = std::make_unique<GameProcess>(args(dir, "2026-05-30 12:00:00"));
    open_feature(*game);
    auto d = query(*game, "cashout.diamond");
    ASSERT_EQ(d["init"], true) << d.dump();
    EXPECT_EQ(d["offers"][0]["target"], 30);
    EXPECT_EQ(d["offers"][1]["target"], 60);
    EXPECT_EQ(d["offers"][1]["periodDays"], 7);
    EXPECT_EQ(query(*game, "cashout.diamondRedeem", {0}), "NotReached");
    query(*game, "cashout.addAdCount", {30});
    d = query(*game, "cashout.diamond");
    EXPECT_EQ(d["offers"][0]["stage"], "Stage2") << d.dump();
    EXPECT_EQ(d["offers"][0]["count"], 30) << "the count carries over into stage 2";
    EXPECT_EQ(d["offers"][0]["target"], 200);
    EXPECT_EQ(d["offers"][1]["stage"], "Stage1");

    // A day later (across the month's end) offer 0's period is over; offer 1's week runs on.
    game->send({{"cmd", "clock.pass"}, {"seconds", 86401}});
    game->send({{"cmd", "advance"}, {"seconds", 1.1}});
    d = query(*game, "cashout.diamond");
    EXPECT_EQ(d["offers"][0]["stage"], "Stage1") << d.dump();
    EXPECT_EQ(d["offers"][0]["count"], 0);
    EXPECT_EQ(d["offers"][1]["count"], 30);
    query(*game, "cashout.addAdCount", {200});
    d = query(*game, "cashout.diamond");
    EXPECT_EQ(d["offers"][0]["stage"], "Unlocked") << d.dump();
    EXPECT_EQ(d["offers"][1]["stage"], "Unlocked");
    // Redeeming sends the offer's item as an order to the server, once: the entry wants an e-mail.
    game->send({{"cmd", "store.set"}, {"key", "RDM_cash_amount_Diamond"}, {"type", "string"}, {"value", "5000"}});
    EXPECT_EQ(query(*game, "cashout.diamondRedeem", {1}), "FormOpened");
    EXPECT_EQ(query(*game, "cashout.diamondSave", {"not an address", "not an address"}), false);
    EXPECT_EQ(query(*game, "cashout.diamond")["offers"][1]["stage"], "Unlocked") << "a bad address sends nothing";
    EXPECT_EQ(query(*game, "cashout.diamondSave", {"me@example.com", "me@example.com"}), true);
    EXPECT_EQ(query(*game, "cashout.diamondSave", {"me@example.com", "me@example.com"}), false)
        << "the form saves once";
    EXPECT_EQ(query(*game, "cashout.diamondRedeem", {1}), "Redeemed") << "a second tap opens no second order";
    game->send({{"cmd", "step"}, {"frames", 3}});
    d = query(*game, "cashout.diamond");
    EXPECT_EQ(d["ordersSent"], 1) << d.dump();
    EXPECT_EQ(d["ordersAccepted"], 1) << d.dump();
    EXPECT_DOUBLE_EQ(cash(*game, "Diamond"), 5000 - 3000) << "the item's value, deducted on acceptance";
    EXPECT_EQ(orders(dir), 1u);

    // A restart seven days on: offer 1 stays redeemed, offer 0 kept its unlock past its deadline.
    const std::string local = game->send({{"cmd", "clock.get"}})["local"];
    game->wait();
    game = std::make_unique<GameProcess>(args(dir, local));
    open_feature(*game);
    game->send({{"cmd", "clock.pass"}, {"seconds", 7 * 86400}});
    game->send({{"cmd", "advance"}, {"seconds", 1.1}});
    d = query(*game, "cashout.diamond");
    EXPECT_EQ(d["offers"][1]["stage"], "Redeemed") << d.dump();
    EXPECT_EQ(d["offers"][0]["stage"], "Unlocked");
    EXPECT_EQ(query(*game, "cashout.diamondRedeem", {1}), "Redeemed");
    EXPECT_DOUBLE_EQ(cash(*game, "Diamond"), 2000);
    EXPECT_EQ(orders(dir), 1u);
}

// A diamond order placed and the game killed at once: the order is kept, the next run sends it, and
// the server stores it once; the offer stays redeemed and its value goes once. Without the diamonds
// the server refuses, and the offer is unlocked again to try once more.
TEST(BonusDriverTest, ADiamondOrderOutlivesAKillAndARefusalUnlocksTheOfferAgain) {
    TempDir dir;
    auto game = std::make_unique<GameProcess>(args(dir, "2026-05-01 12:00:00"));
    open_feature(*game);
    query(*game, "cashout.addAdCount", {200});
    ASSERT_EQ(query(*game, "cashout.diamond")["offers"][0]["stage"], "Unlocked");
    EXPECT_EQ(query(*game, "cashout.diamondRedeem", {0}), "FormOpened");
    EXPECT_EQ(query(*game, "cashout.diamondSave", {"me@example.com", "me@example.com"}), true);
    game->send({{"cmd", "step"}, {"frames", 3}});
    auto d = query(*game, "cashout.diamond");
    EXPECT_EQ(d["offers"][0]["stage"], "Unlocked") << "refused: 0 diamonds are below the item's 1000";
    EXPECT_EQ(d["ordersAccepted"], 0);
    EXPECT_EQ(orders(dir), 0u);

    game->send({{"cmd", "store.set"}, {"key", "RDM_cash_amount_Diamond"}, {"type", "string"}, {"value", "1500"}});
    EXPECT_EQ(query(*game, "cashout.diamondRedeem", {0}), "FormOpened");
    EXPECT_EQ(query(*game, "cashout.diamondSave"), true) << "the bound address fills the entry";
    game->kill_now();
    game = std::make_unique<GameProcess>(args(dir, "2026-05-01 12:01:00"));
    open_feature(*game);
    game->send({{"cmd", "step"}, {"frames", 3}});
    EXPECT_EQ(query(*game, "cashout.diamond")["offers"][0]["stage"], "Redeemed");
    EXPECT_DOUBLE_EQ(cash(*game, "Diamond"), 500);
    EXPECT_EQ(orders(dir), 1u);
    game->send({{"cmd", "restart"}, {"graceful", false}});
    open_feature(*game);
    EXPECT_DOUBLE_EQ(cash(*game, "Diamond"), 500);
    game->wait();
    EXPECT_EQ(orders(dir), 1u);
}

TEST(BonusDriverTest, AStageOnePeriodRunsOutWhileTheGameIsClosed) {
    TempDir dir;
    auto game = std::make_unique<GameProcess>(args(dir, "2026-12-31 20:00:00"));
    open_feature(*game);
    query(*game, "cashout.addAdCount", {5});
    auto d = query(*game, "cashout.diamond");
    ASSERT_EQ(d["offers"][1]["count"], 5) << d.dump();
    const std::string deadline = d["offers"][1]["deadline"];
    EXPECT_EQ(deadline.substr(0, 10), "2027-01-07");
    game->wait();
    game = std::make_unique<GameProcess>(args(dir, "2027-01-08 09:00:00"));
    open_feature(*game);
    d = query(*game, "cashout.diamond");
    EXPECT_EQ(d["offers"][1]["count"], 0) << d.dump();
    EXPECT_EQ(d["offers"][1]["stage"], "Stage1");
    EXPECT_EQ(d["offers"][1]["deadline"].get<std::string>().substr(0, 10), "2027-01-15");
}

// The gift chest's claims through the real claim view: the first pays PayPal ("FreePP"), the next
// Amazon ("GiftAM"); each success counts once, and the rotation survives a restart.
TEST(BonusDriverTest, GiftChestClaimsRotateTheirCurrencyThroughTheClaimViewAndARestart) {
    TempDir dir;
    auto game = std::make_unique<GameProcess>(args(dir, "2026-05-01 12:00:00"));
    open_feature(*game);
    game->send({{"cmd", "ads.set"}, {"outcome", "reward"}, {"seconds", 1}});
    auto claim_once = [&](const char* currency, const char* event, int countAfter) {
        SCOPED_TRACE(event);
        game->send({{"cmd", "advance"}, {"seconds", 31}});
        ASSERT_EQ(query(*game, "cashout.giftChest")["phase"], "Shown");
        auto r = game->send({{"cmd", "tap"}, {"path", "CashOutCanvas/CashOutChestBtn/chest"}});
        ASSERT_EQ(r.value("reached", false), true) << r.dump();
        EXPECT_EQ(query(*game, "cashout.giftChestPress"), false) << "a second press opens no second claim";
        auto c = query(*game, "claim.cash");
        ASSERT_EQ(c["showing"], true) << c.dump();
        EXPECT_EQ(c["currency"], currency);
        EXPECT_EQ(c["event"], event);
        const std::string panel = c["currency"] == "Amazon" ? "AmazonReceive" : c["currency"] == "BTC" ? "BtcReceive" : "PayPalReceive";
        const std::string button = c["needsAdvert"] == true ? "AdRedeem" : "Redeem";
        r = game->send({{"cmd", "tap"}, {"path", c["path"].get<std::string>() + "/" + panel + "/" + button}});
        ASSERT_EQ(r.value("reached", false), true) << r.dump();
        for (int i = 0; i < 600 && query(*game, "claim.cash")["showing"] == true; ++i) game->send({{"cmd", "step"}});
        auto g = query(*game, "cashout.giftChest");
        EXPECT_EQ(g["count"], countAfter) << g.dump();
        EXPECT_EQ(g["phase"], "Waiting");
    };
    claim_once("PayPal", "FreePP", 1);
    EXPECT_EQ(query(*game, "cashout.giftChest")["claimsCredited"], 1);
    game->send({{"cmd", "restart"}});
    open_feature(*game);
    game->send({{"cmd", "ads.set"}, {"outcome", "reward"}, {"seconds", 1}});
    EXPECT_EQ(query(*game, "cashout.giftChest")["currency"], "Amazon");
    claim_once("Amazon", "GiftAM", 2);
}

}  // namespace
