// The 24-hour cash-out walked through the driver of the built game on its embedded economy server:
// opened from the hub's Amazon button, a day of waiting passed with clock.pass, the cash-out
// pressed twice (one order), a task of 29 adverts failing, a second cash-out with 30 adverts
// succeeding, a restart whose open check shows it again and so switches the activity off, after
// which the Amazon button opens the ordinary page.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "server/order_store.hpp"

#include "game_start.hpp"

using nlohmann::ordered_json;
using testing_support::GameProcess;
using testing_support::query;
using testing_support::TempDir;

namespace {

constexpr const char* kView = "CashOutCanvas/AM24HoursView";

std::unique_ptr<GameProcess> start(const TempDir& dir, const std::string& clock) {
    auto game = e2e::start_game(dir, clock, 5);
    e2e::wait_for_feature(*game, 2);
    e2e::tap_play(*game);  // the start overlay takes every tap
    e2e::advance(*game, 1);
    return game;
}

size_t orders(const TempDir& dir) {
    auto store = server::OrderStore::open_sqlite(dir.path() / "redeem_server_orders.db");
    return store ? store->count() : 0;
}

ordered_json am24(GameProcess& game) { return query(game, "cashout.am24"); }

void tap(GameProcess& game, const std::string& path) {
    auto r = game.send({{"cmd", "tap"}, {"path", path}});
    ASSERT_TRUE(r.value("ok", false) && r.value("reached", false)) << path << ": " << r.dump();
}

void pass(GameProcess& game, int seconds) {
    game.send({{"cmd", "clock.pass"}, {"seconds", seconds}});
    game.send({{"cmd", "advance"}, {"seconds", 1.1}});  // the view's one-second repeat
}

void give_amazon(GameProcess& game, double value) {
    game.send({{"cmd", "store.set"}, {"key", "RDM_cash_amount_Amazon"}, {"type", "string"}, {"value", fmt::format("{}", value)}});
}

void adverts(GameProcess& game, int n) {
    for (int i = 0; i < n; ++i) query(game, "cashout.addAdCount", {1});
}

bool visible(GameProcess& game, const std::string& path) { return query(game, "ui.rect", {path})["visible"]; }

TEST(AM24DriverTest, WaitCashOutFailSucceedAndSwitchOffThroughTheDriver) {
    TempDir dir;
    auto game = start(dir, "2026-05-01 12:00:00");
    ASSERT_EQ(query(*game, "cashout.open"), true);
    EXPECT_EQ(am24(*game)["page"], "None");
    // The first PayPal offer completed: the activity switch is on, and the hub's Amazon button opens it.
    game->send({{"cmd", "store.set"}, {"key", "CashOuTActivityBeginKey"}, {"type", "int"}, {"value", 1}});
    tap(*game, "CashOutCanvas/CashOutView/amazonBtn");
    game->send({{"cmd", "advance"}, {"seconds", 1.1}});
    auto s = am24(*game);
    ASSERT_EQ(s["shown"], true) << s.dump();
    EXPECT_EQ(s["page"], "Waiting");
    EXPECT_EQ(s["countdownText"], "23:59:58") << s.dump();  // a second of repeat, and the frames' parts
    EXPECT_FALSE(visible(*game, std::string(kView) + "/all/CashOutView"));

    pass(*game, 86400);
    s = am24(*game);
    EXPECT_EQ(s["page"], "Ready") << s.dump();
    EXPECT_TRUE(visible(*game, std::string(kView) + "/all/CashOutView/cashoutInfo/cashOutBtn"));
    give_amazon(*game, 6.25);
    ASSERT_EQ(query(*game, "cashout.bindAccount", {"Amazon", "me@example.com", "me@example.com"}), "Ok");
    game->send({{"cmd", "advance"}, {"seconds", 1.1}});
    EXPECT_EQ(am24(*game)["fillImage"], "24hActivity/REBIND");
    const std::string cashOut = std::string(kView) + "/all/CashOutView/cashoutInfo/cashOutBtn";
    tap(*game, cashOut);
    EXPECT_EQ(query(*game, "cashout.am24CashOut"), "AlreadySent");  // a second press sends nothing
    game->send({{"cmd", "step"}, {"frames", 3}});
    EXPECT_EQ(orders(dir), 1u);
    EXPECT_DOUBLE_EQ(query(*game, "rdm.cash", {"Amazon"}).get<double>(), 0.0);
    s = am24(*game);
    EXPECT_EQ(s["page"], "Task");
    EXPECT_EQ(s["spent"], 6.25);
    EXPECT_EQ(s["balanceText"], "$6.25");
    EXPECT_EQ(s["requestOpen"], false);

    // 29 adverts: the task fails at its deadline, the cash-out is offered again at once.
    adverts(*game, 29);
    EXPECT_EQ(am24(*game)["adverts"], 29);
    pass(*game, 86400);
    s = am24(*game);
    EXPECT_EQ(s["page"], "Ready") << s.dump();
    EXPECT_EQ(s["spent"], nullptr);
    EXPECT_EQ(s["taskTime"], nullptr);
    EXPECT_TRUE(visible(*game, cashOut));

    // Cash out again, then 30 adverts; a restart keeps the success.
    give_amazon(*game, 3.5);
    tap(*game, cashOut);
    game->send({{"cmd", "step"}, {"frames", 3}});
    EXPECT_EQ(orders(dir), 2u);
    adverts(*game, 30);
    EXPECT_EQ(am24(*game)["page"], "Succeeded");
    const std::string local = game->send({{"cmd", "clock.get"}})["local"];
    game->wait();
    game = start(dir, local);
    // The run's first open check shows it during the following day: the activity switches off.
    s = am24(*game);
    EXPECT_EQ(s["page"], "Succeeded") << s.dump();
    EXPECT_EQ(s["shown"], true);
    EXPECT_TRUE(visible(*game, std::string(kView) + "/all/CashOutView/processing"));
    EXPECT_EQ(s["activityKey"], 0);
    tap(*game, std::string(kView) + "/all/closeBtn2");
    game->send({{"cmd", "advance"}, {"seconds", 1}});
    EXPECT_EQ(am24(*game)["shown"], false);
    // From now on the hub's Amazon button opens the ordinary Amazon page.
    pass(*game, 86400 + 121);
    tap(*game, "CashOutCanvas/CashOutView/amazonBtn");
    game->send({{"cmd", "advance"}, {"seconds", 0.5}});
    EXPECT_EQ(am24(*game)["shown"], false);
    EXPECT_TRUE(visible(*game, "CashOutCanvas/AmazonView"));
    game->wait();
    EXPECT_EQ(orders(dir), 2u);
}

}  // namespace
