// The sign-in view of the built game through the automation driver on its embedded economy server:
// a simulated week (one start a day, days passing by `clock.pass` and restarts) claims every day and
// the four online stages through the real cash claim view and its adverts, and every credit shows in
// the redeem balances exactly once, and so does what both rains pay each day (a tapped piece and the
// rain's closing claim); a moved device clock does not move the day; the week starts
// again after day 7 and after a missed day.

#include <string>

#include <gtest/gtest.h>

#include "game_start.hpp"

using nlohmann::ordered_json;
using testing_support::GameProcess;
using testing_support::query;
using testing_support::TempDir;

namespace {

constexpr const char* kView = "CashOutCanvas/SignView";

class SignWeek : public testing::Test {
protected:
    TempDir dir;
    std::unique_ptr<GameProcess> game;

    void start() {
        game = e2e::start_game(dir, "2026-12-29 21:30:00", 5);
        ready();
    }
    // The feature open and the network clock told by the server.
    void ready() {
        ASSERT_NO_FATAL_FAILURE(e2e::wait_for_feature(*game, 0, /*network_clock=*/true));
        // Play past the start overlay, which lies over every view until then.
        ASSERT_NO_FATAL_FAILURE(e2e::leave_start_overlay(*game, 6));
        // The first PayPal claim would start the cash-out walkthrough, which is not this test's.
        e2e::skip_cash_out_walkthrough(*game);
        game->send({{"cmd", "ads.set"}, {"seconds", 2}});
    }
    // Runs whole seconds of play one frame per second.
    void play(int seconds) { game->send({{"cmd", "step"}, {"frames", seconds}, {"dt", 1.0}}); }
    ordered_json sign() { return query(*game, "sign.state", {"CashOut"}); }
    ordered_json claim() { return query(*game, "claim.cash"); }
    double cash(const char* currency) { return query(*game, "rdm.cash", {currency}).get<double>(); }
    void tap(const std::string& path) {
        ordered_json r = game->send({{"cmd", "tap"}, {"path", path}});
        ASSERT_EQ(r["ok"], true) << path << ": " << r.dump();
        ASSERT_EQ(r["reached"], true) << path << ": " << r.dump();
    }
    void open_view() {
        game->send({{"cmd", "post"}, {"message", "OpenSignView"}});
        game->send({{"cmd", "advance"}, {"seconds", 0.5}});
        ASSERT_EQ(sign()["shown"], true);
    }
    // Takes the open claim view with `button` ("AdRedeem" through its advert, "Single", "Redeem");
    // the amount it collected.
    double take(const std::string& event, const std::string& button) {
        for (int i = 0; i < 20 && claim()["showing"] != true; ++i) game->send({{"cmd", "step"}, {"frames", 3}});
        ordered_json c = claim();
        EXPECT_EQ(c["showing"], true);
        EXPECT_EQ(c["event"], event);
        const std::string panel = c["currency"] == "Amazon" ? "AmazonReceive" : "PayPalReceive";
        tap(c["path"].get<std::string>() + "/" + panel + "/" + button);
        for (int i = 0; i < 80 && claim()["showing"] == true; ++i) game->send({{"cmd", "advance"}, {"seconds", 0.25}});
        c = claim();
        EXPECT_EQ(c["ended"], "collected") << c.dump();
        return c["collected"].get<double>();
    }
    // Sum of the values of the pickups of `event` still flying.
    double flying(const std::string& event) {
        double sum = 0;
        const ordered_json coins = query(*game, "cashout.pickups")["coins"];
        for (const auto& c : coins)
            if (c["event"] == event) sum += c["value"].get<double>();
        return sum;
    }
    // Taps one falling piece of `state` ("rain.state" packets / "awardRain.state" coins) that lies
    // between the top bars and the bottom controls; false while none does.
    ordered_json last_tap;  // the driver's answer to the last tap, for failure messages
    bool tap_falling(const char* state, const char* list) {
        const ordered_json falling = query(*game, state)[list];
        for (const auto& p : falling) {
            if (p["y"].get<double>() > 350 || p["y"].get<double>() < -500) continue;
            last_tap = game->send({{"cmd", "tap"}, {"path", p["path"]}});
            return true;
        }
        return false;
    }
    // Both rains once, each with one piece tapped and its closing claim taken through an advert;
    // adds what they paid to the expected balances.
    void run_rains(double& diamondsExpected, double& amazonExpected) {
        tap(std::string(kView) + "/all/colseBtn");
        game->send({{"cmd", "advance"}, {"seconds", 0.5}});
        // The red-packet rain: a tapped packet's diamond pickup, then the "RainDA" claim.
        query(*game, "rewards.dispatch", {"ShowRedpackRainView"});
        game->send({{"cmd", "advance"}, {"seconds", 2.6}});
        ASSERT_EQ(query(*game, "rain.state")["phase"], "running");
        for (int guard = 0; query(*game, "rain.state")["tapped"] == 0 && guard < 300; ++guard) {
            tap_falling("rain.state", "packets");
            game->send({{"cmd", "step"}, {"frames", 1}});
        }
        ASSERT_EQ(query(*game, "rain.state")["tapped"], 1) << last_tap.dump();
        diamondsExpected += flying("FixDA");
        for (int i = 0; i < 80 && query(*game, "rain.state")["phase"] != "done"; ++i)
            game->send({{"cmd", "advance"}, {"seconds", 0.25}});
        ordered_json c;
        for (int i = 0; i < 20 && (c = query(*game, "claim.game"))["showing"] != true; ++i)
            game->send({{"cmd", "step"}, {"frames", 3}});
        ASSERT_EQ(c["showing"], true) << c.dump();
        EXPECT_EQ(c["event"], "RainDA");
        game->send({{"cmd", "step"}, {"frames", 30}});
        const std::string path = c["path"];
        std::string button;
        const ordered_json children = game->send({{"cmd", "node"}, {"path", path}})["children"];
        for (const auto& child : children)
            if (button.empty() && child.get<std::string>().find("Ad") != std::string::npos)
                button = path + "/" + child.get<std::string>();
        ASSERT_FALSE(button.empty());
        game->send({{"cmd", "tap"}, {"path", button}});
        for (int i = 0; i < 80 && query(*game, "claim.game")["showing"] == true; ++i)
            game->send({{"cmd", "advance"}, {"seconds", 0.25}});
        diamondsExpected += c["value"].get<double>();
        // The award rain: a tapped coin's Amazon pickup, then the "RainBT" cash claim.
        game->send({{"cmd", "post"}, {"message", "OpenAwardRainView"}});
        game->send({{"cmd", "advance"}, {"seconds", 3.05}});
        ASSERT_EQ(query(*game, "awardRain.state")["phase"], "shower");
        for (int guard = 0; query(*game, "awardRain.state")["tapped"] == 0 && guard < 300; ++guard) {
            tap_falling("awardRain.state", "coins");
            game->send({{"cmd", "step"}, {"frames", 1}});
        }
        ASSERT_EQ(query(*game, "awardRain.state")["tapped"], 1);
        amazonExpected += flying("FixRainBT");
        for (int i = 0; i < 80 && query(*game, "awardRain.state")["phase"] != "done"; ++i)
            game->send({{"cmd", "advance"}, {"seconds", 0.25}});
        amazonExpected += take("RainBT", "AdRedeem");
        game->send({{"cmd", "advance"}, {"seconds", 3}});  // the last pickups land
        EXPECT_NEAR(cash("Diamond"), diamondsExpected, 1e-6);
        EXPECT_NEAR(cash("Amazon"), amazonExpected, 1e-6);
    }
    void next_day() {
        ASSERT_EQ(game->send({{"cmd", "clock.pass"}, {"seconds", 86400}})["ok"], true);
        ASSERT_EQ(game->send({{"cmd", "restart"}})["ok"], true);
        ready();
    }
};

TEST_F(SignWeek, SevenNetworkDaysClaimEveryDayTheOnlineStagesAndBothRainsEachCreditedOnce) {
    start();
    double paypalExpected = cash("PayPal"), amazonExpected = cash("Amazon"), diamondsExpected = cash("Diamond");
    for (int day = 1; day <= 7; ++day) {
        SCOPED_TRACE("day " + std::to_string(day));
        open_view();
        ordered_json s = sign();
        ASSERT_EQ(s["claimableDay"], day) << s.dump();
        EXPECT_EQ(s["days"][day - 1]["shown"], "claimable");
        tap(std::string(kView) + "/all/claimBtn");
        // The rule doubles the amount after an advert: odd days take it, even days the single amount.
        paypalExpected += take("SignPP", day % 2 ? "AdRedeem" : "Single");
        s = sign();
        EXPECT_EQ(s["dayIndex"], day);
        EXPECT_EQ(s["claimedToday"], true);
        EXPECT_EQ(s["days"][day - 1]["claimedMark"], true);
        // A second claim the same day opens nothing.
        game->send({{"cmd", "tap"}, {"path", std::string(kView) + "/all/signBtns" + std::to_string(day - 1)}});
        game->send({{"cmd", "step"}, {"frames", 5}});
        EXPECT_EQ(claim()["showing"], false);
        EXPECT_NEAR(cash("PayPal"), paypalExpected, 1e-6);

        if (day == 1) {
            // The online track: four stages, five minutes apart, each through the claim view's advert.
            for (int stage = 0; stage < 4; ++stage) {
                SCOPED_TRACE("stage " + std::to_string(stage));
                play(5 * 60 + 1);
                game->send({{"cmd", "step"}, {"frames", 3}});
                s = sign();
                ASSERT_EQ(s["online"]["stages"][stage], "claimable") << s.dump();
                EXPECT_EQ(s["online"]["claimBtn"], true);
                EXPECT_EQ(s["badge"], true);
                tap(std::string(kView) + "/all/amClaimBtn");
                amazonExpected += take("OnlineAM", "AdRedeem");
                s = sign();
                EXPECT_EQ(s["recorded"]["stages"], stage + 1);
                EXPECT_EQ(s["stagesClaimed"], stage == 3 ? 0 : stage + 1);
                EXPECT_NEAR(cash("Amazon"), amazonExpected, 1e-6);
                // The hub's badge (the reward counter's, refreshed every second) follows the claims too.
                play(2);
                if (stage < 3) {
                    EXPECT_EQ(query(*game, "sign.state", {"CashOutGame"})["badge"], false);
                }
            }
            // The cycle starts again from zero online time.
            game->send({{"cmd", "advance"}, {"seconds", 2}});
            s = sign();
            EXPECT_LT(s["onlineSeconds"].get<double>(), 30.0);
            EXPECT_EQ(s["online"]["stages"], ordered_json({"locked", "locked", "locked", "locked"}));
        }
        if (day == 3) {
            // The phone's date moved on: still the same network day.
            game->send({{"cmd", "clock.shift"}, {"seconds", 3 * 86400}});
            tap(std::string(kView) + "/all/colseBtn");
            game->send({{"cmd", "advance"}, {"seconds", 0.5}});
            open_view();
            EXPECT_EQ(sign()["claimedToday"], true);
            EXPECT_EQ(sign()["daysSince"], 0);
            // Back again: the embedded server reads the device clock when it starts.
            game->send({{"cmd", "clock.shift"}, {"seconds", -3 * 86400}});
        }
        run_rains(diamondsExpected, amazonExpected);
        next_day();
    }
    // Day 8: the week starts again at day 1, then a missed day starts it again too.
    open_view();
    EXPECT_EQ(sign()["claimableDay"], 1);
    EXPECT_EQ(sign()["dayIndex"], 0);
    tap(std::string(kView) + "/all/claimBtn");
    paypalExpected += take("SignPP", "Single");
    next_day();
    ASSERT_EQ(game->send({{"cmd", "clock.pass"}, {"seconds", 86400}})["ok"], true);
    ASSERT_EQ(game->send({{"cmd", "restart"}})["ok"], true);
    ready();
    EXPECT_EQ(sign()["daysSince"], 2);
    EXPECT_EQ(sign()["claimableDay"], 1);
    open_view();
    EXPECT_EQ(sign()["dayIndex"], 0);
    EXPECT_EQ(sign()["lastClaim"], nullptr);  // the showing restarted the week
    EXPECT_NEAR(cash("PayPal"), paypalExpected, 1e-6);
    EXPECT_NEAR(cash("Amazon"), amazonExpected, 1e-6);
    EXPECT_NEAR(cash("Diamond"), diamondsExpected, 1e-6);
    EXPECT_EQ(game->send({{"cmd", "quit"}})["ok"], true);
    EXPECT_EQ(game->wait(), 0);
}

}  // namespace
