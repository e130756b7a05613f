// The award marquee walked through the driver of the built game on its embedded economy server:
// real pockets counted as balls, the game manager's online minutes, targets posted as the game posts them, days passing with
// clock.pass (47 h is still day 1), a restart keeping every day's progress, the withdraw gate, the
// claim credited once in the redeem balance whatever is tapped twice or restarted, and expiry on
// day 3; the slideshow running on the main screen.

#include <gtest/gtest.h>

#include "game_start.hpp"
#include "support/game_process.hpp"
#include "support/temp_dir.hpp"

using nlohmann::ordered_json;
using testing_support::GameProcess;
using testing_support::query;
using testing_support::TempDir;

namespace {

std::unique_ptr<GameProcess> start(const TempDir& dir) { return e2e::start_game(dir, "2026-05-01 12:00:00", 7); }

void open_feature(GameProcess& game) {
    ASSERT_NO_FATAL_FAILURE(e2e::wait_for_feature(game, 2));
    ASSERT_NO_FATAL_FAILURE(e2e::tap_play(game));
    e2e::advance(game, 1);
}

// Posts what is still missing of `day`'s targets; the last post completes the day.
void complete_day(GameProcess& game, int day) {
    const ordered_json m = query(game, "cashout.marquee");
    ASSERT_EQ(m["day"], day) << m.dump();
    std::string last;
    for (int t = 0; t < 3; ++t) {
        const int missing = m["days"][day]["targets"][t].get<int>() - m["days"][day]["progress"][t].get<int>();
        for (int k = 0; k < missing; ++k) last = query(game, "cashout.marqueeAddTarget", {t}).get<std::string>();
    }
    EXPECT_EQ(last, "DayFinished");
    EXPECT_EQ(query(game, "cashout.marquee")["days"][day]["finished"], true);
}

void pass_hours(GameProcess& game, double hours) {
    game.send({{"cmd", "clock.pass"}, {"seconds", hours * 3600}});
    game.send({{"cmd", "advance"}, {"seconds", 1.1}});
}

double paypal(GameProcess& game) { return query(game, "rdm.cash", {"PayPal"}).get<double>(); }

TEST(MarqueeDriverTest, ThreeDaysOfTargetsAcrossRestartsPayTheMissionOnce) {
    TempDir dir;
    auto game = start(dir);
    ASSERT_NO_FATAL_FAILURE(open_feature(*game));
    ordered_json m = query(*game, "cashout.marquee");
    ASSERT_EQ(m["init"], true) << m.dump();
    EXPECT_EQ(m["day"], 0);
    EXPECT_EQ(m["buttonShown"], true);
    EXPECT_EQ(m["withdrawAllowed"], false);
    const std::string start = m["start"];

    // The game manager counts a minute online every 60 s of play.
    const int minutes = m["days"][0]["progress"][2];
    game->send({{"cmd", "advance"}, {"seconds", 60}});
    EXPECT_EQ(query(*game, "cashout.marquee")["days"][0]["progress"][2], minutes + 1);

    game->send({{"cmd", "tap"}, {"path", "CashOutCanvas/CashOutAwardMarqueeBtn"}});
    game->send({{"cmd", "advance"}, {"seconds", 4}});
    m = query(*game, "cashout.marquee");
    EXPECT_EQ(m["shown"], true);
    EXPECT_GE(m["noticesMade"].get<int>(), 1) << "a notice within 1 to 3.5 s";
    EXPECT_EQ(query(*game, "cashout.marqueeWithdraw"), "NotReached");
    game->send({{"cmd", "tap"}, {"path", "CashOutCanvas/CashOutAwardMarquee/all/closeBtn"}});

    complete_day(*game, 0);
    query(*game, "cashout.marqueeAddTarget", {2});
    const int kept = query(*game, "cashout.marquee")["days"][0]["progress"][2];
    game->send({{"cmd", "restart"}});
    ASSERT_NO_FATAL_FAILURE(open_feature(*game));
    m = query(*game, "cashout.marquee");
    EXPECT_EQ(m["start"], start) << "a restart keeps the start";
    EXPECT_EQ(m["days"][0]["finished"], true);
    // The first day's minutes are kept (the game manager adds one at each start).
    EXPECT_GE(m["days"][0]["progress"][2].get<int>(), kept);

    pass_hours(*game, 47);
    EXPECT_EQ(query(*game, "cashout.marquee")["day"], 1) << "47 h after the start";
    complete_day(*game, 1);
    EXPECT_EQ(query(*game, "cashout.marqueeWithdraw"), "NotReached") << "days 0 and 1 done, not 2";

    pass_hours(*game, 1);
    m = query(*game, "cashout.marquee");
    ASSERT_EQ(m["day"], 2);
    EXPECT_EQ(m["days"][2]["progress"], ordered_json({0, 0, 0})) << "each day starts from zero";
    complete_day(*game, 2);
    ASSERT_EQ(query(*game, "cashout.marquee")["withdrawAllowed"], true);

    // The withdraw button as a player taps it: one claim view, its button tapped twice.
    const double before = paypal(*game);
    game->send({{"cmd", "tap"}, {"path", "CashOutCanvas/CashOutAwardMarqueeBtn"}});
    game->send({{"cmd", "advance"}, {"seconds", 1}});
    game->send({{"cmd", "tap"}, {"path", "CashOutCanvas/CashOutAwardMarquee/all/withdrawBtn"}});
    EXPECT_EQ(query(*game, "cashout.marqueeWithdraw"), "Busy") << "a second press while the claim is open";
    game->send({{"cmd", "advance"}, {"seconds", 1}});
    ordered_json claim = query(*game, "claim.cash");
    ASSERT_EQ(claim["showing"], true) << claim.dump();
    EXPECT_EQ(claim["currency"], "PayPal");
    EXPECT_EQ(claim["event"], "FixTaskPP");
    game->send({{"cmd", "tap"}, {"path", "CashOutCanvas/ReceiveView/PayPalReceive/Redeem"}});
    game->send({{"cmd", "tap"}, {"path", "CashOutCanvas/ReceiveView/PayPalReceive/Redeem"}});
    game->send({{"cmd", "advance"}, {"seconds", 3}});
    EXPECT_NEAR(paypal(*game), before + 10.0, 1e-9);
    m = query(*game, "cashout.marquee");
    EXPECT_EQ(m["over"], true);
    EXPECT_EQ(m["credited"], 1);
    EXPECT_EQ(m["shown"], false);
    EXPECT_EQ(m["buttonShown"], false);

    game->send({{"cmd", "restart"}});
    ASSERT_NO_FATAL_FAILURE(open_feature(*game));
    m = query(*game, "cashout.marquee");
    EXPECT_EQ(m["over"], true);
    EXPECT_EQ(m["init"], false) << "nothing is set up once the mission is over";
    EXPECT_EQ(m["buttonShown"], false);
    EXPECT_EQ(query(*game, "cashout.marqueeWithdraw"), "NotReached");
    game->send({{"cmd", "advance"}, {"seconds", 2}});
    EXPECT_NEAR(paypal(*game), before + 10.0, 1e-9) << "paid once";
}

TEST(MarqueeDriverTest, DayThreeEndsTheMissionAndTheSlideshowRunsMeanwhile) {
    TempDir dir;
    auto game = start(dir);
    ASSERT_NO_FATAL_FAILURE(open_feature(*game));
    ASSERT_EQ(query(*game, "cashout.marquee")["day"], 0);
    game->send({{"cmd", "advance"}, {"seconds", 4}});
    ordered_json s = query(*game, "cashout.slideShow");
    EXPECT_GE(s["slides"].get<int>(), 1) << s.dump();
    EXPECT_EQ(s["shown"], true);
    EXPECT_NE(s["text"].get<std::string>().find("Withdrew $"), std::string::npos) << s.dump();
    pass_hours(*game, 71.9);
    EXPECT_EQ(query(*game, "cashout.marquee")["day"], 2);
    pass_hours(*game, 0.2);
    ordered_json m = query(*game, "cashout.marquee");
    EXPECT_EQ(m["over"], true) << m.dump();
    EXPECT_EQ(m["buttonShown"], false);
    EXPECT_EQ(query(*game, "cashout.marqueeAddTarget", {0}), "Ignored");
}

int pocketed(GameProcess& game) {
    int n = 0;
    for (const auto& b : query(game, "level.balls")) n += b["pocketed"] == true;
    return n;
}

// Shots on the table (the cue aims by itself from the third level) until a ball goes down: every
// object ball pocketed counts one for the mission's balls.
TEST(MarqueeDriverTest, EveryPocketedObjectBallCountsOneBall) {
    TempDir dir;
    auto game = start(dir);
    e2e::skip_cash_out_walkthrough(*game);
    for (auto [key, value] : {std::pair{"OrvaneLevel", 2}, {"Guide", 3}, {"VelmoraAskForReviewNowNum", 5}})
        game->send({{"cmd", "store.set"}, {"key", key}, {"type", "int"}, {"value", value}});
    game->send({{"cmd", "restart"}});
    ASSERT_NO_FATAL_FAILURE(open_feature(*game));
    ASSERT_EQ(query(*game, "cashout.marquee")["init"], true);
    int down = 0;
    for (int shot = 0; shot < 12 && down == 0; ++shot) {
        for (int f = 0; f < 600 && query(*game, "level.arm")["shown"] != true; ++f) game->send({{"cmd", "step"}});
        if (query(*game, "level.arm")["shown"] != true) break;  // a claim or the level's end holds the table
        const int before = pocketed(*game);
        query(*game, "level.shoot", {0.5});
        game->send({{"cmd", "advance"}, {"seconds", 8}});
        down = pocketed(*game) - before;
    }
    ASSERT_GT(down, 0) << "no ball went down in 12 shots";
    EXPECT_EQ(query(*game, "cashout.marquee")["days"][0]["progress"][0], pocketed(*game));
}

}  // namespace
