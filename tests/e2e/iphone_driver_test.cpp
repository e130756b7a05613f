// The iPhone prize's redeem entry walked through the driver of the built game on its embedded
// economy server: pieces, the order through the account entry in iPhone mode (typed as a player
// does), the review stored once by the server across restarts, the two advert tasks with days
// passing (clock.pass), the completed entry with its pending view; and a task that runs out while
// the game is closed.

#include <filesystem>

#include <gtest/gtest.h>

#include "game_start.hpp"
#include "server/order_store.hpp"

#include "support/game_process.hpp"
#include "support/temp_dir.hpp"

using nlohmann::ordered_json;
using testing_support::GameProcess;
using testing_support::query;
using testing_support::TempDir;

namespace {

// Orders one prize end to end and checks it from two sides: the entry's state as the game reports
// it, and the order rows that `orders` reads from the server's database in the same data folder.
// Each test earns exactly the price, sends the form through `order`, then moves the tasks on with
// adverts and clock jumps. The entry's state runs null, 0, 1, 2, 3, and a missed first deadline
// takes it back to null. `kCase` is both the index into "iphone.entries" and the argument of
// "iphone.redeem".
constexpr int kCase = 3;  // "Phone case": 20 pieces, no conditions (3 adverts in 1 day)

std::unique_ptr<GameProcess> start(const TempDir& dir) { return e2e::start_game(dir, "2026-05-01 08:00:00", 5); }

// A failed ASSERT returns only from the helper it stands in, so the calls are wrapped to stop this
// one too; callers wrap `open_feature` for the same reason.
void open_feature(GameProcess& game) {
    ASSERT_NO_FATAL_FAILURE(e2e::wait_for_feature(game, 2));
    ASSERT_NO_FATAL_FAILURE(e2e::tap_play(game));
    e2e::advance(game, 1);
}

// The clock moves before the restart, so the new run starts at the later time; with 0 it is left
// alone. The start overlay has to be left again after a restart, hence `open_feature`.
void restart(GameProcess& game, int64_t closedSeconds = 0) {
    if (closedSeconds > 0) {
        ASSERT_EQ(game.send({{"cmd", "clock.pass"}, {"seconds", closedSeconds}})["ok"], true);
    }
    ASSERT_EQ(game.send({{"cmd", "restart"}})["ok"], true);
    ASSERT_NO_FATAL_FAILURE(open_feature(game));
}

ordered_json entry(GameProcess& game, int i) { return query(game, "iphone.entries")[i]; }
double pieces(GameProcess& game) { return query(game, "rdm.cash", {"Puzzle"}).get<double>(); }

std::vector<server::StoredOrder> orders(const TempDir& dir) {
    // A database that cannot be opened gives an empty list, so the size checks fail instead of a
    // null store being used.
    auto store = server::OrderStore::open_sqlite(dir.path() / "redeem_server_orders.db");
    return store ? store->all() : std::vector<server::StoredOrder>{};
}

// 20 pieces from the fixed level-task rewards (10 each).
void earn_twenty(GameProcess& game) {
    for (int k = 0; k < 2; ++k) query(game, "rdm.collect", {"Puzzle", "TaskiP5"});
    ASSERT_DOUBLE_EQ(pieces(game), 20.0);
}

void order(GameProcess& game, int i, const std::string& email) {
    auto r = query(game, "iphone.redeem", {i});
    ASSERT_EQ(r["result"], "AccountEntry") << r.dump();
    const std::string form = r["entry"];
    for (const char* f : {"field1", "field2"})
        ASSERT_EQ(game.send({{"cmd", "type"}, {"path", form + "/" + f}, {"text", email}})["ok"], true);
    ASSERT_EQ(game.send({{"cmd", "tap"}, {"path", form + "/redeemBtn"}})["ok"], true);
    // This second counts against the first task's deadline, which the first test checks to the
    // second.
    game.send({{"cmd", "advance"}, {"seconds", 1}});
}

TEST(IphoneDriverTest, PiecesOrderReviewAdvertsAndThePendingViewAcrossDaysAndRestarts) {
    TempDir dir;
    auto game = start(dir);
    ASSERT_NO_FATAL_FAILURE(open_feature(*game));
    earn_twenty(*game);
    auto e = entry(*game, kCase);
    ASSERT_TRUE(e["state"].is_null()) << e.dump();
    EXPECT_EQ(e["price"], 20.0);
    EXPECT_EQ(e["target"], 3);

    // A wrong address is refused in the form; the right one orders once.
    auto r = query(*game, "iphone.redeem", {kCase});
    ASSERT_EQ(r["result"], "AccountEntry");
    // The address has no @ sign. The entry must stay null after the tap, and `order` then asks for
    // the form again.
    game->send({{"cmd", "type"}, {"path", std::string(r["entry"]) + "/field1"}, {"text", "me at example.com"}});
    game->send({{"cmd", "type"}, {"path", std::string(r["entry"]) + "/field2"}, {"text", "me at example.com"}});
    game->send({{"cmd", "tap"}, {"path", std::string(r["entry"]) + "/redeemBtn"}});
    EXPECT_TRUE(entry(*game, kCase)["state"].is_null());
    order(*game, kCase, "me@example.com");
    e = entry(*game, kCase);
    ASSERT_EQ(e["state"], 0) << e.dump();
    // The first task lasts a day, 86400 s, and `order` ran one second after its tap, which leaves
    // 86399.
    EXPECT_EQ(e["timeLeft"].get<int64_t>(), 86400 - 1);
    EXPECT_EQ(query(*game, "iphone.redeem", {kCase})["result"], "Running") << "a second press orders nothing";
    EXPECT_DOUBLE_EQ(pieces(*game), 0.0);
    EXPECT_FALSE(query(*game, "iphone.order")["started"]) << "only the panel's own prize starts its delivery";
    auto stored = orders(dir);
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].fields.currency, "Puzzle");
    EXPECT_EQ(stored[0].fields.item_name, "Phone case");
    EXPECT_EQ(stored[0].fields.email, "me@example.com");

    ASSERT_NO_FATAL_FAILURE(restart(*game));
    EXPECT_EQ(entry(*game, kCase)["state"], 0);
    query(*game, "cashout.addAdCount", {1});
    // 1 + 2 adverts reach the target of 3, so the second task starts with its own count from 0 and
    // a target of 80.
    query(*game, "cashout.addAdCount", {2});
    e = entry(*game, kCase);
    ASSERT_EQ(e["state"], 1) << e.dump();
    EXPECT_EQ(e["count"], 0);
    EXPECT_EQ(e["target"], 80);
    EXPECT_GE(e["timeLeft"].get<int64_t>(), 3 * 86400 - 5);

    ASSERT_NO_FATAL_FAILURE(restart(*game, 86400));  // a day passes with the game closed: the second task still runs
    e = entry(*game, kCase);
    ASSERT_EQ(e["state"], 1) << e.dump();
    // An upper bound, as each start also runs a few seconds: three days less one leaves 172800 s
    // at most.
    EXPECT_LE(e["timeLeft"].get<int64_t>(), 2 * 86400);
    query(*game, "cashout.addAdCount", {79});
    EXPECT_EQ(entry(*game, kCase)["count"], 79);
    query(*game, "cashout.addAdCount", {1});
    EXPECT_EQ(entry(*game, kCase)["state"], 2);

    auto shown = query(*game, "iphone.showEntries");
    EXPECT_EQ(shown["entries"], 4) << shown.dump();
    game->send({{"cmd", "advance"}, {"seconds", 1}});
    e = entry(*game, kCase);
    EXPECT_EQ(e["state"], 3) << e.dump();
    EXPECT_FALSE(e["pendingLeft"].is_null()) << "the pending view runs";
    const std::string path = std::string(shown["path"]) + "/Iphone13_RedeemPre3/pendingArea/CurrencyPendingView";
    auto node = game->send({{"cmd", "node"}, {"path", path}});
    EXPECT_EQ(node["visible"], true) << node.dump();

    ASSERT_NO_FATAL_FAILURE(restart(*game));
    EXPECT_EQ(entry(*game, kCase)["state"], 3);
    EXPECT_EQ(orders(dir).size(), 1u);
    EXPECT_DOUBLE_EQ(pieces(*game), 0.0);
}

TEST(IphoneDriverTest, AFirstTaskThatRunsOutWhileTheGameIsClosedLeavesTheEntryNotOrdered) {
    TempDir dir;
    auto game = start(dir);
    ASSERT_NO_FATAL_FAILURE(open_feature(*game));
    earn_twenty(*game);
    order(*game, kCase, "me@example.com");
    ASSERT_EQ(entry(*game, kCase)["state"], 0);
    query(*game, "cashout.addAdCount", {2});
    // Two of three adverts are in, so the deadline decides: 86460 s closed is a minute past its
    // 86400.
    ASSERT_NO_FATAL_FAILURE(restart(*game, 86400 + 60));
    auto e = entry(*game, kCase);
    EXPECT_TRUE(e["state"].is_null()) << e.dump();
    EXPECT_EQ(e["count"], 0);
    query(*game, "cashout.addAdCount", {3});
    EXPECT_TRUE(entry(*game, kCase)["state"].is_null()) << "adverts after the deadline start nothing";
    // The entry reads as not ordered again, yet the server keeps the row of the order already
    // sent.
    EXPECT_EQ(orders(dir).size(), 1u);
}

}  // namespace
