// A player's week with the bonus prizes, scripted through the driver of the built game on its
// embedded economy server: seven days apart by clock.pass, with a graceful and a killed restart.
// Each day is a row of actions (mine bubbles after adverts, gift chests, the chest pick their third
// claim opens, a diamond card unlocked and redeemed, a bitcoin exchange); every action notes what it
// was granted or spent by what the driver reported at the time, and after each one every balance of
// the redeem counters must equal that ledger: each credit lands once, none is lost.
//
// New prizes join the week by adding an action and naming it in a day's row.

#include <functional>
#include <map>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "server/order_store.hpp"
#include "support/game_process.hpp"
#include "support/temp_dir.hpp"

using nlohmann::ordered_json;
using testing_support::GameProcess;
using testing_support::query;
using testing_support::TempDir;

namespace {

const char* const kCurrencies[] = {"PayPal", "Amazon", "BTC", "Diamond"};

// The game of the week, the ledger of what the driver said was granted, and the orders expected.
struct Week {
    TempDir dir;
    std::unique_ptr<GameProcess> game;
    std::map<std::string, double> ledger;  // balance each currency must show
    size_t orders = 0;                     // orders the server must have stored

    std::vector<std::string> args() const {
        return {"--headless", "--automation", "--data-dir", dir.path().string(), "--clock", "2026-06-01 09:00:00",
                "--seed", "11"};
    }
    ordered_json send(const ordered_json& cmd) { return game->send(cmd); }
    ordered_json q(const std::string& name, ordered_json args = ordered_json::array()) {
        return query(*game, name, std::move(args));
    }
    ordered_json tap(const std::string& path) { return send({{"cmd", "tap"}, {"path", path}}); }
    void advance(double seconds) { send({{"cmd", "advance"}, {"seconds", seconds}}); }
    double cash(const std::string& currency) { return q("rdm.cash", {currency}).get<double>(); }
    // A balance set by the script itself (a top-up the week does not earn); the ledger follows.
    void set_cash(const std::string& currency, double value) {
        send({{"cmd", "store.set"}, {"key", "RDM_cash_amount_" + currency}, {"type", "string"}, {"value", fmt::format("{}", value)}});
        ledger[currency] = value;
    }
    void open_feature() {
        advance(2);
        ASSERT_EQ(q("cashout.open"), true);
        tap("OV_StartupView/all/StartBtn");
        advance(1);
    }
    size_t stored_orders() const {
        auto store = server::OrderStore::open_sqlite(dir.path() / "redeem_server_orders.db");
        return store ? store->count() : 0;
    }
    // Every balance equals the ledger, and the server holds the orders placed.
    void check(const std::string& when) {
        for (const char* c : kCurrencies) EXPECT_NEAR(cash(c), ledger[c], 1e-6) << c << " after " << when;
        EXPECT_EQ(stored_orders(), orders) << "after " << when;
    }
};

using Action = std::function<void(Week&)>;

// Rewarded adverts watched elsewhere store bubbles; the mining view lets them fall and each tap
// flies its coins, whose values the pickups report and which are credited on arrival.
Action mine(int adverts) {
    return [adverts](Week& w) {
        w.send({{"cmd", "ads.set"}, {"outcome", "reward"}, {"seconds", 1}});
        const int before = w.q("btc.mining")["count"];
        for (int i = 0; i < adverts; ++i) {
            w.q("ad.showReward", {"Chain", "reward"});
            w.advance(2);
        }
        ASSERT_EQ(w.q("btc.mining")["count"], before + adverts);
        ASSERT_EQ(w.tap("CashOutCanvas/CashOutView/btcBtn")["reached"], true);
        w.advance(0.6);
        ASSERT_EQ(w.tap("CashOutCanvas/BTCView/CashOutMiningBtn")["reached"], true);
        w.advance(2.5);
        const ordered_json m = w.q("btc.mining");
        ASSERT_EQ(m["openSum"], before + adverts) << m.dump();
        int lastSerial = 0;
        const ordered_json earlier = w.q("cashout.pickups");
        for (const auto& c : earlier["coins"]) lastSerial = std::max(lastSerial, c["id"].get<int>());
        for (const auto& b : m["bubbles"])
            if (b["shown"] == true) {
                w.q("btc.tapBubble", {b["index"]});
                w.q("btc.tapBubble", {b["index"]});  // a doubled tap takes nothing more
            }
        w.send({{"cmd", "step"}});
        const ordered_json made = w.q("cashout.pickups");
        for (const auto& c : made["coins"])
            if (c["id"].get<int>() > lastSerial && c["event"] == "FixDigBT" && c["decoration"] == false)
                w.ledger["BTC"] += c["value"].get<double>();
        w.advance(6);  // a big bubble drops its parts 0.2 s apart; all have landed by now
        EXPECT_EQ(w.q("btc.mining")["count"], 0);
        w.tap("CashOutCanvas/BTC_MiningView/closeBtn");
        w.tap("CashOutCanvas/BTCView/closeBtn");
        w.advance(1);
    };
}

// The gift chest shows up 30 s after the feature opens; its claim pays what the claim view reports.
void gift_chest(Week& w) {
    w.send({{"cmd", "ads.set"}, {"outcome", "reward"}, {"seconds", 1}});
    for (int i = 0; i < 70 && w.q("cashout.giftChest")["phase"] != "Shown"; ++i) w.advance(1);
    ASSERT_EQ(w.q("cashout.giftChest")["phase"], "Shown");
    const ordered_json hit = w.tap("CashOutCanvas/CashOutChestBtn/chest");
    ASSERT_EQ(hit["reached"], true) << hit.dump();
    ordered_json c = w.q("claim.cash");
    ASSERT_EQ(c["showing"], true) << c.dump();
    const std::string currency = c["currency"];
    const std::string panel = currency == "Amazon" ? "AmazonReceive" : currency == "BTC" ? "BtcReceive" : "PayPalReceive";
    const std::string button = c["needsAdvert"] == true ? "AdRedeem" : "Redeem";
    ASSERT_EQ(w.tap(c["path"].get<std::string>() + "/" + panel + "/" + button)["reached"], true);
    for (int i = 0; i < 600 && w.q("claim.cash")["showing"] == true; ++i) w.send({{"cmd", "step"}});
    c = w.q("claim.cash");
    ASSERT_EQ(c["ended"], "collected") << c.dump();
    w.ledger[currency] += c["collected"].get<double>();
    w.advance(3);  // the claim's coins and the next screen settle
}

// The chest pick (opened by every third gift-chest claim): one chest, one advert, its reward once.
void chest_pick(Week& w) {
    ordered_json s = w.q("cashout.chests");
    ASSERT_NE(s["phase"], "Hidden") << "the third gift chest claim opens the pick";
    w.advance(6);
    s = w.q("cashout.chests");
    ASSERT_EQ(s["phase"], "Shuffled") << s.dump();
    int pick = -1;
    for (int i = 0; i < 4 && pick < 0; ++i)
        if (s["chests"][i]["visible"] == true) pick = i;
    ASSERT_GE(pick, 0) << s.dump();
    w.send({{"cmd", "ads.set"}, {"outcome", "reward"}, {"seconds", 1}});
    ASSERT_EQ(w.q("cashout.chestPick", {pick}), true);
    EXPECT_EQ(w.q("cashout.chestPick", {pick}), false);
    w.advance(3);
    s = w.q("cashout.chests");
    ASSERT_EQ(s["phase"], "Revealed") << s.dump();
    w.ledger[s["chests"][pick]["currency"].get<std::string>()] += s["chests"][pick]["value"].get<double>();
    w.advance(3);  // the decoration coin lands: it pays nothing more
    EXPECT_EQ(w.q("cashout.chestClose"), true);
}

// Adverts unlock the daily diamond card; redeeming it orders its item once, deducted on acceptance.
void diamond(Week& w) {
    ordered_json d = w.q("cashout.diamond");
    const int missing = 200 - d["offers"][0]["count"].get<int>();
    if (missing > 0) w.q("cashout.addAdCount", {missing});
    ASSERT_EQ(w.q("cashout.diamond")["offers"][0]["stage"], "Unlocked");
    const double price = w.q("rdm.items", {"Diamond"})[0]["value"].get<double>();
    w.set_cash("Diamond", price + 250);
    ASSERT_EQ(w.q("cashout.diamondRedeem", {0}), "FormOpened");
    ASSERT_EQ(w.q("cashout.diamondSave", {"week@example.com", "week@example.com"}), true);
    EXPECT_EQ(w.q("cashout.diamondSave", {"week@example.com", "week@example.com"}), false);
    w.send({{"cmd", "step"}, {"frames", 3}});
    EXPECT_EQ(w.q("cashout.diamond")["offers"][0]["stage"], "Redeemed");
    w.ledger["Diamond"] -= price;
    ++w.orders;
}

// A bitcoin exchange tier: the PayPal price goes and the bitcoin comes in the same acceptance.
void exchange(Week& w) {
    ASSERT_EQ(w.q("cashout.bindAccount", {"PayPal", "week@example.com", "week@example.com"}), "Ok");
    ASSERT_EQ(w.tap("CashOutCanvas/CashOutView/btcBtn")["reached"], true);
    w.advance(0.6);
    const ordered_json tier = w.q("btc.exchange")[0];
    ASSERT_TRUE(tier["price"].is_number()) << tier.dump();
    w.set_cash("PayPal", w.ledger["PayPal"] + tier["price"].get<double>());
    ASSERT_EQ(w.q("btc.exchangeTap", {0})["check"], "ok");
    EXPECT_EQ(w.q("btc.exchangeTap", {0})["check"], "busy");
    w.send({{"cmd", "step"}, {"frames", 3}});
    EXPECT_EQ(w.q("btc.exchange")[0]["credited"], 1);
    w.ledger["PayPal"] -= tier["price"].get<double>();
    w.ledger["BTC"] += tier["btc"].get<double>();
    ++w.orders;
    w.advance(1);
    w.tap("CashOutCanvas/BTCView/closeBtn");
    w.advance(1);
}

Action restart(bool graceful) {
    return [graceful](Week& w) {
        ASSERT_EQ(w.send({{"cmd", "restart"}, {"graceful", graceful}})["ok"], true);
        w.open_feature();
    };
}

struct Step {
    const char* name;
    Action run;
};

TEST(PrizesWeekTest, SevenDaysOfPrizesCreditEveryGrantOnceAcrossRestarts) {
    const std::vector<std::vector<Step>> days = {
        {{"mine 3", mine(3)}, {"gift chest", gift_chest}},
        {{"gift chest", gift_chest}, {"gift chest", gift_chest}, {"chest pick", chest_pick}},
        {{"restart", restart(true)}, {"mine 2", mine(2)}, {"diamond", diamond}},
        {{"exchange", exchange}, {"killed", restart(false)}},
        {{"gift chest", gift_chest}, {"mine 1", mine(1)}},
        {{"gift chest", gift_chest}, {"restart", restart(true)}},
        {{"gift chest", gift_chest}, {"chest pick", chest_pick}, {"mine 4", mine(4)}},
    };
    Week w;
    w.game = std::make_unique<GameProcess>(w.args());
    // The cash-out guide (it dims the screen once a balance appears) is not part of this week.
    w.send({{"cmd", "store.set"}, {"key", "CashOutNewGuide"}, {"type", "int"}, {"value", 2}});
    w.open_feature();
    for (const char* c : kCurrencies) w.ledger[c] = w.cash(c);
    for (size_t day = 0; day < days.size(); ++day) {
        if (day > 0) {
            ASSERT_EQ(w.send({{"cmd", "clock.pass"}, {"seconds", 86400}})["ok"], true);
            w.advance(1);
        }
        for (const Step& s : days[day]) {
            const std::string when = fmt::format("day {}: {}", day + 1, s.name);
            SCOPED_TRACE(when);
            s.run(w);
            if (testing::Test::HasFatalFailure()) return;
            w.check(when);
        }
    }
    for (const char* c : kCurrencies) EXPECT_GT(w.ledger[c], 0) << c << ": the week earned some of each";
    ASSERT_EQ(w.send({{"cmd", "restart"}, {"graceful", false}})["ok"], true);
    w.open_feature();
    w.check("the last restart");
}

}  // namespace
