// The cash-out task list through the automation driver of the built game on its embedded economy
// server: a player who has won 10 levels opens the list from the hub, takes the first task with
// taps, collects its PayPal claim once, and finds it still taken after a restart; the bitcoin page's
// next-offer bar follows the balance.

#include <functional>

#include <gtest/gtest.h>

#include "game_start.hpp"

using nlohmann::ordered_json;
using testing_support::GameProcess;
using testing_support::query;
using testing_support::TempDir;

namespace {

const std::string kView = "CashOutCanvas/CashoutTaskView";

ordered_json tap(GameProcess& game, const std::string& path) { return game.send({{"cmd", "tap"}, {"path", path}}); }

bool step_until(GameProcess& game, const std::function<bool()>& done, int frames) {
    for (int i = 0; i < frames; i += 5) {
        if (done()) return true;
        game.send({{"cmd", "step"}, {"frames", 5}});
    }
    return done();
}

std::vector<std::string> states(GameProcess& game) {
    std::vector<std::string> out;
    const ordered_json tasks = query(game, "cashout.tasks");
    for (const auto& t : tasks["tasks"]) out.push_back(t["state"]);
    return out;
}

// Runs until the feature is open and starts the level (the start overlay takes every tap before).
void open_feature(GameProcess& game) {
    ASSERT_NO_FATAL_FAILURE(e2e::wait_for_feature(game, 2));
    ASSERT_NO_FATAL_FAILURE(e2e::tap_play(game));
    game.send({{"cmd", "step"}});
}

TEST(TasksDriverTest, ATaskTakenWithTapsPaysItsClaimOnceAndStaysTakenAfterARestart) {
    TempDir dir;
    GameProcess game(e2e::game_args(dir, "2026-05-01 08:00:00", 4));
    open_feature(game);
    // The first PayPal claim of a run would lead into the cash-out walkthrough: already seen.
    game.send({{"cmd", "store.set"}, {"key", "CashOutNewGuide"}, {"type", "int"}, {"value", 2}});
    game.send({{"cmd", "store.set"}, {"key", "CardhavenLevel"}, {"type", "int"}, {"value", 10}});

    EXPECT_EQ(query(game, "cashout.tasks")["built"], false) << "the rows are made when the list is first shown";
    EXPECT_EQ(states(game)[1], "pressable") << "the states come from the store in any case";
    EXPECT_EQ(tap(game, "CashOutCanvas/CashOutView/tasksBtn")["reached"], true);
    game.send({{"cmd", "step"}});
    ordered_json tasks = query(game, "cashout.tasks");
    ASSERT_EQ(tasks["showing"], true) << tasks.dump();
    EXPECT_EQ(states(game), (std::vector<std::string>{"pressable", "pressable", "locked", "locked", "locked"}));
    EXPECT_EQ(tasks["tasks"][0]["text"], "Win 5 Rounds");
    EXPECT_EQ(tasks["tasks"][2]["fill"], 0.5);
    EXPECT_EQ(tasks["tasks"][2]["interactable"], false);
    EXPECT_EQ(query(game, "cashout.formCount"), 1);
    EXPECT_EQ(tap(game, kView + "/Content/Task3/RedeemBtn")["ok"], false) << "a locked task cannot be tapped";

    const double before = query(game, "rdm.cash", {"PayPal"}).get<double>();
    EXPECT_EQ(tap(game, kView + "/Content/Task1/RedeemBtn")["reached"], true);
    EXPECT_EQ(states(game)[0], "taken");
    auto showing = [&] { return query(game, "claim.cash")["showing"] == true; };
    ASSERT_TRUE(step_until(game, showing, 60));
    ordered_json claim = query(game, "claim.cash");
    EXPECT_EQ(claim["currency"], "PayPal");
    EXPECT_EQ(claim["event"], "TaskPP1");
    EXPECT_EQ(claim["pickCondition"], "direct");
    const std::string redeem = claim["path"].get<std::string>() + "/PayPalReceive/Redeem";
    EXPECT_EQ(tap(game, redeem)["reached"], true);
    tap(game, redeem);  // a second tap on the same claim
    ASSERT_TRUE(step_until(game, [&] { return !showing(); }, 600));
    claim = query(game, "claim.cash");
    EXPECT_EQ(claim["ended"], "collected");
    const double paid = claim["collected"].get<double>();
    EXPECT_DOUBLE_EQ(paid, 0.5);
    EXPECT_DOUBLE_EQ(query(game, "rdm.cash", {"PayPal"}).get<double>(), before + paid);
    EXPECT_EQ(query(game, "cashout.tasks")["myCash"], "$0.50");

    // Taken: the button no longer takes a tap, and nothing more is paid.
    EXPECT_EQ(tap(game, kView + "/Content/Task1/RedeemBtn")["ok"], false);
    game.send({{"cmd", "advance"}, {"seconds", 3}});
    EXPECT_FALSE(showing());
    EXPECT_DOUBLE_EQ(query(game, "rdm.cash", {"PayPal"}).get<double>(), before + paid);

    ASSERT_EQ(game.send({{"cmd", "restart"}})["ok"], true);
    open_feature(game);
    EXPECT_EQ(states(game), (std::vector<std::string>{"taken", "pressable", "locked", "locked", "locked"}));
    EXPECT_DOUBLE_EQ(query(game, "rdm.cash", {"PayPal"}).get<double>(), before + paid);
    EXPECT_EQ(game.send({{"cmd", "quit"}})["ok"], true);
    EXPECT_EQ(game.wait(), 0);
}

TEST(TasksDriverTest, TheBitcoinPageBarNamesWhatIsStillMissing) {
    TempDir dir;
    GameProcess game({"--headless", "--automation", "--data-dir", dir.path().string(), "--clock", "2026-05-01 08:00:00"});
    open_feature(game);
    game.send({{"cmd", "store.set"}, {"key", "RDM_cash_amount_BTC"}, {"type", "string"}, {"value", "0.1"}});
    EXPECT_EQ(tap(game, "CashOutCanvas/CashOutView/btcBtn")["reached"], true);
    game.send({{"cmd", "advance"}, {"seconds", 1}});
    ordered_json shown;
    const ordered_json bars = query(game, "cashout.recvieBars");
    for (const auto& bar : bars)
        if (bar["showing"] == true) shown = bar;
    ASSERT_FALSE(shown.is_null());
    EXPECT_EQ(shown["path"], "CashOutCanvas/BTCView/RecvieBar");
    EXPECT_EQ(shown["currency"], "BTC");
    EXPECT_EQ(shown["rdmIndex"], 1) << "a balance equal to the first offer targets the second";
    EXPECT_EQ(shown["cashText"], "Collect another 0.40000000 BTC to withdraw.");
    EXPECT_EQ(shown["barText"], "0.10000000/0.5");
    EXPECT_FLOAT_EQ(shown["fill"].get<float>(), 0.2f);
    EXPECT_EQ(game.send({{"cmd", "quit"}})["ok"], true);
    EXPECT_EQ(game.wait(), 0);
}

}  // namespace
