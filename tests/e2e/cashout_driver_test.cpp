// The cash-out feature and the reward clocks through the automation driver of the built game: the
// feature opening on the second check, the amount texts, the network clock against the embedded
// server and without one, and online time carried over a restart.

#include <filesystem>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "server/redeem_server.hpp"

#include "game_start.hpp"

using nlohmann::ordered_json;
using testing_support::GameProcess;
using testing_support::query;
using testing_support::TempDir;

namespace {

server::ServerDef server_def(int port) {
    server::ServerDef def;
    def.port = port;
    def.economy_path = std::filesystem::path(VELMORA_TEST_ASSETS) / "Configs" / "redeem_economy.json";
    return def;
}

int posts_of(GameProcess& game, const std::string& message, const ordered_json& payload) {
    int n = 0;
    for (const auto& p : query(game, "cashout.posts"))
        if (p["message"] == message && p["payload"] == payload) ++n;
    return n;
}

// A redeem server that is down at start-up and comes up before the client's second try: the client
// is INITING at the check at 0 s and the one at 10 s, and open by the check at 20 s.
TEST(CashOutDriverTest, TheFeatureOpensOnTheFirstCheckAfterTheClientOpensAndShowsTheHub) {
    int port = 0;
    {
        auto probe = server::RedeemServer::start(server_def(0));
        ASSERT_TRUE(probe);
        port = probe->port();
    }
    TempDir dir;
    GameProcess game(e2e::game_args(dir, "2026-05-01 08:00:00", 3, {"--redeem", fmt::format("http://127.0.0.1:{}", port)}));
    game.send({{"cmd", "step"}, {"frames", 1}});
    EXPECT_EQ(query(game, "rdm.status"), "NOT_INIT") << "the attribution that starts the client comes 0.5 s after init";
    EXPECT_EQ(query(game, "cashout.open"), false);
    EXPECT_EQ(posts_of(game, "IsCashOutBool", ordered_json::array({false})), 1);
    game.send({{"cmd", "advance"}, {"seconds", 1}});
    EXPECT_EQ(query(game, "rdm.status"), "INITING");
    game.send({{"cmd", "advance"}, {"seconds", 4}});
    auto late = server::RedeemServer::start(server_def(port));
    ASSERT_TRUE(late);
    game.send({{"cmd", "advance"}, {"seconds", 6}});
    EXPECT_EQ(query(game, "rdm.status"), "RDM_OPEN");
    // The check at 10 s came just before the answer; the client's "OpenCashOutView" runs the next one.
    EXPECT_EQ(posts_of(game, "IsCashOutBool", ordered_json::array({false})), 2);
    game.send({{"cmd", "advance"}, {"seconds", 10}});
    EXPECT_EQ(query(game, "cashout.open"), true);
    EXPECT_EQ(posts_of(game, "IsCashOutBool", ordered_json::array({true})), 1);
    EXPECT_EQ(game.send({{"cmd", "node"}, {"path", "CashOutCanvas/CashOutView"}})["visible"], true);
    auto usd = game.send({{"cmd", "node"}, {"path", "CashOutCanvas/CashOutView/paypalBtn/usdText"}});
    EXPECT_EQ(usd["text"], "<size=40>$</size>0") << usd.dump();
    game.send({{"cmd", "post"}, {"message", "OpenCashOutView"}});
    game.send({{"cmd", "advance"}, {"seconds", 30}});
    EXPECT_EQ(posts_of(game, "OpenAM24HoursView", nullptr), 1);  // once per run
    EXPECT_EQ(query(game, "cashout.state")["openChecks"], 4);
    EXPECT_EQ(query(game, "cashout.formCount"), 0);

    // The formatter, in English and in Vietnamese.
    EXPECT_EQ(query(game, "cashout.cashText", {1234567.891, 2, 1}), "1.23M");
    EXPECT_EQ(query(game, "cashout.cashText", {0.00012345, 2, 2}), "0.00012345");
    EXPECT_EQ(query(game, "cashout.cashText", {-2, 2, 1}), "0");
    query(game, "language.set", {7});
    EXPECT_EQ(query(game, "cashout.cashText", {10, 2, 1}), "230K");
    EXPECT_EQ(game.send({{"cmd", "query"}, {"name", "cashout.cashText"}, {"args", {10, 2, 3}}})["ok"], false);

    // A collected reward shows on the hub at once.
    query(game, "rdm.collect", {"PayPal", "FixTaskPP"});
    game.send({{"cmd", "post"}, {"message", "RefreshCash"}});
    usd = game.send({{"cmd", "node"}, {"path", "CashOutCanvas/CashOutView/paypalBtn/usdText"}});
    EXPECT_EQ(usd["text"], "<size=40>$</size>230K") << usd.dump();
    EXPECT_EQ(game.send({{"cmd", "quit"}})["ok"], true);
    EXPECT_EQ(game.wait(), 0);
}

TEST(CashOutDriverTest, TheNetworkClockFollowsTheServerAndNotThePlayersClock) {
    TempDir dir;
    GameProcess game({"--headless", "--automation", "--data-dir", dir.path().string(), "--clock",
                      "2026-05-01 08:00:00"});
    game.send({{"cmd", "advance"}, {"seconds", 1}});
    EXPECT_EQ(query(game, "cashout.open"), true);  // the client opens on the attribution and posts "OpenCashOutView"
    auto before = game.send({{"cmd", "clock.get"}});
    EXPECT_EQ(before["network"], "2026-05-01 08:00:00") << before.dump();
    const int64_t stamp = before["networkTimestamp"].get<int64_t>();
    EXPECT_GT(stamp, 1);
    game.send({{"cmd", "clock.shift"}, {"seconds", 86400 * 3}});
    game.send({{"cmd", "advance"}, {"seconds", 10}});
    auto after = game.send({{"cmd", "clock.get"}});
    EXPECT_EQ(after["local"], "2026-05-04 08:00:11");  // one second went by before the first look
    EXPECT_EQ(after["network"], "2026-05-01 08:00:10");
    EXPECT_EQ(after["networkTimestamp"], stamp + 10);
    EXPECT_EQ(game.send({{"cmd", "quit"}})["ok"], true);
    EXPECT_EQ(game.wait(), 0);
}

TEST(CashOutDriverTest, WithoutARedeemServerTheFeatureNeverOpensAndTheDeviceClockStandsIn) {
    TempDir dir;
    GameProcess game({"--headless", "--automation", "--data-dir", dir.path().string(), "--redeem", "none",
                      "--clock", "2026-05-01 08:00:00"});
    game.send({{"cmd", "advance"}, {"seconds", 65}});
    EXPECT_EQ(query(game, "rdm.status"), "RDM_CLOSE");
    EXPECT_EQ(query(game, "cashout.open"), false);
    EXPECT_EQ(game.send({{"cmd", "node"}, {"path", "CashOutCanvas/CashOutView"}})["visible"], false);
    EXPECT_EQ(posts_of(game, "IsCashOutBool", ordered_json::array({true})), 0);
    EXPECT_EQ(posts_of(game, "OpenAM24HoursView", nullptr), 0);
    EXPECT_GE(query(game, "cashout.state")["openChecks"].get<int>(), 7);
    auto clock = game.send({{"cmd", "clock.get"}});
    EXPECT_EQ(clock["networkTimestamp"], 1);
    EXPECT_EQ(clock["network"], clock["local"]);
    game.send({{"cmd", "clock.set"}, {"local", "2027-01-01 00:00:00"}});
    EXPECT_EQ(game.send({{"cmd", "clock.get"}})["network"], "2027-01-01 00:00:00");
    EXPECT_EQ(game.send({{"cmd", "quit"}})["ok"], true);
    EXPECT_EQ(game.wait(), 0);
}

TEST(CashOutDriverTest, OnlineTimeIsStoredAsMinutesAndSecondsAndResumedAfterARestart) {
    TempDir dir;
    GameProcess game({"--headless", "--automation", "--data-dir", dir.path().string(), "--redeem", "none"});
    game.send({{"cmd", "step"}, {"frames", 4050}, {"dt", 1.0}});  // 1 h 7 min 30 s
    EXPECT_NEAR(query(game, "online.time")["cashOutGame"].get<double>(), 4050, 1.0);
    EXPECT_EQ(game.send({{"cmd", "restart"}})["ok"], true);
    EXPECT_EQ(game.send({{"cmd", "store.get"}, {"key", "CashOutGame_OnlineOftenMinutes"}})["value"], 7);
    EXPECT_EQ(game.send({{"cmd", "store.get"}, {"key", "CashOutGame_OnlineOftenSeconds"}})["value"], 30);
    game.send({{"cmd", "step"}, {"frames", 10}, {"dt", 1.0}});
    EXPECT_NEAR(query(game, "online.time")["cashOutGame"].get<double>(), 450 + 10, 1.0);
    EXPECT_EQ(query(game, "online.time")["cashOut"], 0);  // the feature's counter waits for it to open
    EXPECT_EQ(game.send({{"cmd", "quit"}})["ok"], true);
    EXPECT_EQ(game.wait(), 0);
}

}  // namespace

namespace {

// The rating prompt asked for at a level end is the cash-out canvas's child but keeps its own place
// above the game's start overlay: taps on its stars and its Confirm button reach it, not the overlay
// beneath, and Confirm closes it.
TEST(CashOutDriverTest, TheRatingPromptAtALevelEndIsAboveTheStartOverlay) {
    TempDir dir;
    GameProcess game({"--headless", "--automation", "--data-dir", dir.path().string(), "--seed", "3"});
    game.send({{"cmd", "step"}, {"frames", 60}});
    const std::string panel = "CashOutCanvas/Evaluation_Panel";
    for (int i = 0; i < 12 && game.send({{"cmd", "node"}, {"path", panel}})["visible"] != true; ++i) {
        query(game, "level.next", ordered_json::array({1}));
        game.send({{"cmd", "step"}, {"frames", 240}});
    }
    ASSERT_EQ(game.send({{"cmd", "node"}, {"path", panel}})["visible"], true) << "no level end asked for the prompt";
    EXPECT_EQ(game.send({{"cmd", "node"}, {"path", "OV_StartupView"}})["visible"], true) << "the overlay is up too";
    const std::string star = panel + "/all/Evaluation_Starts/Star3";
    auto tap = game.send({{"cmd", "tap"}, {"path", star}});
    EXPECT_EQ(tap["hit"], star) << tap.dump();
    game.send({{"cmd", "step"}, {"frames", 1}});
    const std::string confirm = panel + "/all/Confirm_btn";
    tap = game.send({{"cmd", "tap"}, {"path", confirm}});
    EXPECT_EQ(tap["hit"], confirm) << tap.dump();
    game.send({{"cmd", "step"}, {"frames", 2}});
    EXPECT_EQ(game.send({{"cmd", "node"}, {"path", panel}})["visible"], false) << "Confirm closes the prompt";
    game.send({{"cmd", "quit"}});
    EXPECT_EQ(game.wait(), 0);
}

}  // namespace
