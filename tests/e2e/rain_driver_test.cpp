// The two rains of the built game through the automation driver on its embedded economy server: a
// red-packet rain tapped by script (a packet pressed twice in one frame pays once), ten seconds of
// rain after "GO!", then the rain hides and asks for the diamond claim once; every diamond pickup
// reaches the redeem balance exactly once. The award rain counts down, showers Amazon coins, pays
// each tapped coin once and ends with the Amazon cash claim, whose amount is credited once.

#include <gtest/gtest.h>

#include <string>

#include "game_start.hpp"

using nlohmann::ordered_json;
using testing_support::GameProcess;
using testing_support::query;
using testing_support::TempDir;

namespace {

class RainDriver : public testing::Test {
  protected:
    TempDir dir;
    std::unique_ptr<GameProcess> game;

    void SetUp() override {
        game = e2e::start_game(dir, "2026-06-02 10:00:00", 12);
        ASSERT_NO_FATAL_FAILURE(e2e::wait_for_feature(*game, 0));
        ASSERT_NO_FATAL_FAILURE(e2e::leave_start_overlay(*game, 6));
        e2e::skip_cash_out_walkthrough(*game);
        game->send({{"cmd", "ads.set"}, {"outcome", "reward"}, {"seconds", 2}});
    }
    void frames(int n) { game->send({{"cmd", "step"}, {"frames", n}}); }
    double cash(const char* currency) { return query(*game, "rdm.cash", {currency}).get<double>(); }
    // Sum of the values of the pickups of `event` still flying.
    double flying(const std::string& event) {
        double sum = 0;
        const ordered_json coins = query(*game, "cashout.pickups")["coins"];
        for (const auto& c : coins)
            if (c["event"] == event) sum += c["value"].get<double>();
        return sum;
    }
    // Presses the centre of `path` twice before the next frame runs (two pointer events, one frame).
    void double_press(const std::string& path) {
        const ordered_json rect = query(*game, "ui.rect", {path});
        const double x = rect["center"][0], y = rect["center"][1];
        for (int i = 0; i < 2; ++i) {
            game->send({{"cmd", "pointer"}, {"phase", "down"}, {"x", x}, {"y", y}});
            game->send({{"cmd", "pointer"}, {"phase", "up"}, {"x", x}, {"y", y}});
        }
        frames(1);
    }
};

TEST_F(RainDriver, ARedPacketRainPaysEachTappedPacketOnceAndEndsWithOneDiamondClaim) {
    const double diamonds = cash("Diamond");
    ASSERT_EQ(query(*game, "rewards.dispatch", {"ShowRedpackRainView"}), nullptr);
    frames(1);
    ordered_json s = query(*game, "rain.state");
    ASSERT_EQ(s["built"], true) << s.dump();
    EXPECT_EQ(s["open"], true);
    EXPECT_EQ(s["phase"], "countdown");
    EXPECT_EQ(s["text"], "Diamond Time!");
    EXPECT_EQ(s["pool"], 10);
    EXPECT_EQ(query(*game, "rewards.currency")["rainBtn"], false);
    game->send({{"cmd", "advance"}, {"seconds", 1.0}});
    EXPECT_EQ(query(*game, "rain.state")["text"], "2 s");
    game->send({{"cmd", "advance"}, {"seconds", 1.5}});
    s = query(*game, "rain.state");
    ASSERT_EQ(s["phase"], "running") << s.dump();
    EXPECT_EQ(s["text"], "GO!");

    // Tap three packets with the driver's tap (the press pays; the packet is gone by the release),
    // then press a fourth twice in one frame.
    auto tapped = [&] { return query(*game, "rain.state")["tapped"].get<int>(); };
    for (int guard = 0; tapped() < 3 && guard < 300; ++guard) {
        frames(1);
        const ordered_json packets = query(*game, "rain.state")["packets"];
        for (const auto& p : packets) {
            // Only packets below the hub's bar (which lies above the rain) and above the bottom.
            if (p["y"].get<double>() > 400 || p["y"].get<double>() < -560) continue;
            ordered_json r = game->send({{"cmd", "tap"}, {"path", p["path"]}});
            ASSERT_EQ(r["ok"], true) << r.dump();
            // Packets overlap: the front one under the centre is hit, and it pays.
            EXPECT_NE(r["hit"].get<std::string>().find("/RedpackParent/Redpack"), std::string::npos)
                << r.dump();
            break;
        }
    }
    ASSERT_EQ(tapped(), 3);
    for (int guard = 0; guard < 300; ++guard) {
        bool pressed = false;
        const ordered_json packets = query(*game, "rain.state")["packets"];
        for (const auto& p : packets) {
            if (p["y"].get<double>() > 400 || p["y"].get<double>() < -500) continue;
            double_press(p["path"]);
            pressed = true;
            break;
        }
        if (pressed) break;
        frames(1);
    }
    s = query(*game, "rain.state");
    EXPECT_EQ(s["tapped"], 4) << "a packet pressed twice in a frame counts once";
    EXPECT_EQ(s["pickups"], 4);
    EXPECT_EQ(s["pickupsMade"], 4);
    const double pickups = flying("FixDA");
    EXPECT_GT(pickups, 0);

    // Whatever is tapped, the rain ends ten seconds after "GO!".
    double ran = s["time"];
    while (query(*game, "rain.state")["phase"] == "running") {
        game->send({{"cmd", "advance"}, {"seconds", 0.25}});
        ran += 0.25;
    }
    s = query(*game, "rain.state");
    EXPECT_EQ(s["phase"], "over");
    EXPECT_EQ(s["text"], " OVER! ");
    EXPECT_NEAR(ran, 10.0, 0.3);
    EXPECT_TRUE(s["packets"].empty());
    EXPECT_GT(s["pool"].get<int>(), 10);  // the pool grew and kept what it made
    const int pool = s["pool"];
    EXPECT_EQ(s["claims"], 0);
    game->send({{"cmd", "advance"}, {"seconds", 2.1}});
    s = query(*game, "rain.state");
    EXPECT_EQ(s["phase"], "done");
    EXPECT_EQ(s["visible"], false);
    EXPECT_EQ(s["claims"], 1);
    EXPECT_EQ(s["pool"], pool);
    // Every pickup has landed by now: the balance rose by their amounts exactly once.
    EXPECT_EQ(flying("FixDA"), 0);
    EXPECT_NEAR(cash("Diamond") - diamonds, pickups, 1e-9);
    // The diamond claim, where the in-game claim view is built: "RainDA" pays after an advert, once,
    // however often its button is pressed.
    const ordered_json probe = game->send({{"cmd", "query"}, {"name", "claim.game"}});
    if (probe["ok"] == true && probe["value"]["showing"] == true) {
        const ordered_json claim = probe["value"];
        EXPECT_EQ(claim["event"], "RainDA");
        const double before = cash("Diamond"), value = claim["value"];
        frames(30);
        const std::string path = claim["path"];
        const ordered_json node = game->send({{"cmd", "node"}, {"path", path}});
        std::string button;
        for (const auto& child : node["children"])
            if (child.get<std::string>().find("Ad") != std::string::npos && button.empty()) button = path + "/" + child.get<std::string>();
        ASSERT_FALSE(button.empty()) << node.dump();
        double_press(button);
        for (int i = 0; i < 80 && query(*game, "claim.game")["showing"] == true; ++i)
            game->send({{"cmd", "advance"}, {"seconds", 0.25}});
        game->send({{"cmd", "advance"}, {"seconds", 3}});
        EXPECT_NEAR(cash("Diamond") - before, value, 1e-9);
    } else {
        // A build without the in-game claim view: the manager answers at once and nothing is paid;
        // the rain still asked exactly once (above).
        RecordProperty("diamondClaim", "no in-game claim view in this build");
        EXPECT_NEAR(cash("Diamond") - diamonds, pickups, 1e-9);
    }
    // The button comes back 80 s after the rain.
    EXPECT_EQ(query(*game, "rewards.currency")["rainBtn"], false);
    game->send({{"cmd", "step"}, {"frames", 81}, {"dt", 1.0}});
    EXPECT_EQ(query(*game, "rewards.currency")["rainBtn"], true);
    game->send({{"cmd", "advance"}, {"seconds", 1.0}});
    EXPECT_EQ(query(*game, "rain.state")["claims"], 1) << "one claim per rain";
}

TEST_F(RainDriver, AnAwardRainPaysEachTappedCoinOnceAndEndsWithOneAmazonCashClaim) {
    const double amazon = cash("Amazon");
    game->send({{"cmd", "post"}, {"message", "OpenAwardRainView"}});
    frames(1);
    ordered_json s = query(*game, "awardRain.state");
    ASSERT_EQ(s["built"], true) << s.dump();
    EXPECT_EQ(s["visible"], true);
    EXPECT_EQ(s["phase"], "countdown");
    EXPECT_EQ(s["text"], "3");
    game->send({{"cmd", "advance"}, {"seconds", 3.05}});
    s = query(*game, "awardRain.state");
    ASSERT_EQ(s["phase"], "shower") << s.dump();
    int thuds = 0, gos = 0;
    for (const auto& play : query(*game, "audio.plays")) {
        thuds += play["clip"] == "thud";
        gos += play["clip"] == "go";
    }
    EXPECT_EQ(thuds, 3);
    EXPECT_EQ(gos, 1);
    bool medium = false;
    for (const auto& h : query(*game, "haptics.records")) medium = medium || h["kind"] == "medium-impact";
    EXPECT_TRUE(medium);

    auto tapped = [&] { return query(*game, "awardRain.state")["tapped"].get<int>(); };
    bool pressedTwice = false;
    for (int guard = 0; tapped() < 2 && guard < 300; ++guard) {
        frames(1);
        const ordered_json coins = query(*game, "awardRain.state")["coins"];
        for (const auto& c : coins) {
            if (c["y"].get<double>() > 350 || c["y"].get<double>() < -500) continue;
            if (!pressedTwice) {
                double_press(c["path"]);
                pressedTwice = true;
                EXPECT_EQ(tapped(), 1) << "a coin pressed twice in a frame counts once";
            } else {
                ordered_json r = game->send({{"cmd", "tap"}, {"path", c["path"]}});
                ASSERT_EQ(r["ok"], true) << r.dump();
            }
            break;
        }
    }
    ASSERT_EQ(tapped(), 2);
    s = query(*game, "awardRain.state");
    EXPECT_EQ(s["pickups"], 2);
    const double pickups = flying("FixRainBT");
    EXPECT_GT(pickups, 0);

    // The shower lasts six seconds, the view waits five more, then the cash claim opens.
    for (int i = 0; i < 80 && query(*game, "awardRain.state")["phase"] != "done"; ++i)
        game->send({{"cmd", "advance"}, {"seconds", 0.25}});
    s = query(*game, "awardRain.state");
    EXPECT_EQ(s["phase"], "done");
    EXPECT_EQ(s["visible"], false);
    EXPECT_EQ(s["spawned"], 60);
    EXPECT_EQ(s["claims"], 1);
    EXPECT_GE(s["pool"].get<int>(), 10);
    bool closed = false;
    for (const auto& p : query(*game, "cashout.posts"))
        closed = closed || p["message"] == "CloseAwardRainView";
    EXPECT_TRUE(closed);
    EXPECT_EQ(flying("FixRainBT"), 0);
    EXPECT_NEAR(cash("Amazon") - amazon, pickups, 1e-9);

    // The claim: "RainBT" pays after a rewarded advert, once.
    ordered_json claim;
    for (int i = 0; i < 20 && (claim = query(*game, "claim.cash"))["showing"] != true; ++i) frames(3);
    ASSERT_EQ(claim["showing"], true) << claim.dump();
    EXPECT_EQ(claim["event"], "RainBT");
    EXPECT_EQ(claim["currency"], "Amazon");
    frames(30);
    const std::string panel = claim["path"].get<std::string>() + "/AmazonReceive";
    // Press the advert button twice in one frame: one advert, one credit.
    ordered_json node = game->send({{"cmd", "node"}, {"path", panel}});
    ASSERT_EQ(node["exists"], true) << node.dump();
    std::string button;
    for (const auto& child : node["children"])
        if (child.get<std::string>().find("Ad") != std::string::npos)
            button = panel + "/" + child.get<std::string>();
    ASSERT_FALSE(button.empty()) << node.dump();
    double_press(button);
    for (int i = 0; i < 80 && query(*game, "claim.cash")["showing"] == true; ++i)
        game->send({{"cmd", "advance"}, {"seconds", 0.25}});
    claim = query(*game, "claim.cash");
    EXPECT_EQ(claim["ended"], "collected") << claim.dump();
    const double collected = claim["collected"];
    EXPECT_GT(collected, 0);
    game->send({{"cmd", "advance"}, {"seconds", 3}});
    EXPECT_NEAR(cash("Amazon") - amazon, pickups + collected, 1e-9);

    // The button offers itself 60 s after the shower.
    const std::string btn = "CashOutCanvas/AwardRainBtn";
    EXPECT_EQ(game->send({{"cmd", "node"}, {"path", btn}})["visible"], false);
    game->send({{"cmd", "step"}, {"frames", 61}, {"dt", 1.0}});
    EXPECT_EQ(game->send({{"cmd", "node"}, {"path", btn}})["visible"], true);
}

}  // namespace
