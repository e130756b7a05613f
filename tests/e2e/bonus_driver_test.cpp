// The chest pick, the gift chest and the diamond cards walked through the driver of the built game
// on its embedded economy server: a chest picked twice with a rewarded advert credits its reward
// once (also across a restart); the gift chest shows up 30 s after the feature opens and its
// countdown stands still while an advert plays; diamond offers reach their stages with adverts,
// restart when their period runs out over days (clock.pass) and restarts, and redeem once.

#include <gtest/gtest.h>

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
    EXPECT_EQ(query(*game, "cashout.diamondRedeem", {1}), "FormOpened");
    EXPECT_EQ(query(*game, "cashout.diamondSave"), true);
    EXPECT_EQ(query(*game, "cashout.diamondSave"), false) << "the form saves once";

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
