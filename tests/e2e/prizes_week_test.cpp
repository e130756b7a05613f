// A player's week with the bonus prizes, scripted through the driver of the built game on its
// embedded economy server: seven days apart by clock.pass, with a graceful and a killed restart.
// Each day is a row of actions (mine bubbles after adverts, gift chests, the chest pick their third
// claim opens, a diamond card unlocked and redeemed, a bitcoin exchange, the award marquee's
// three-day mission and its withdrawal, the phone prize ordered with pieces and its advert tasks,
// the daily wheel's free spin and an advert's second one); every action notes what it was granted or
// spent by what the driver reported at the time, and after each one every balance of the redeem
// counters must equal that ledger and the server must hold the orders placed: each credit lands
// once, none is lost.
//
// New prizes join the week by adding an action and naming it in a day's row.

#include <functional>
#include <map>
#include <string>
#include <vector>

#include <fmt/format.h>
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

const char* const kCurrencies[] = {"PayPal", "Amazon", "BTC", "Diamond", "Puzzle"};
// The currencies the week earns more of than it spends.
const char* const kEarned[] = {"PayPal", "Amazon", "BTC", "Diamond"};

constexpr int kPhoneCase = 3;  // the phone prize "Phone case": 20 pieces, 3 adverts in 1 day, then 80 in 3

// The game of the week, the ledger of what the driver said was granted, and the orders expected.
struct Week {
    TempDir dir;
    std::unique_ptr<GameProcess> game;
    std::map<std::string, double> ledger;  // balance each currency must show
    size_t orders = 0;                     // orders the server must have stored
    std::string marqueeStart;              // the award mission's start, as day 0 reported it

    std::vector<std::string> args() const { return e2e::game_args(dir, "2026-06-01 09:00:00", 11); }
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
        ASSERT_NO_FATAL_FAILURE(e2e::wait_for_feature(*game, 2));
        ASSERT_NO_FATAL_FAILURE(e2e::tap_play(*game));
        advance(1);
    }
    std::vector<server::StoredOrder> stored() const {
        auto store = server::OrderStore::open_sqlite(dir.path() / "redeem_server_orders.db");
        return store ? store->all() : std::vector<server::StoredOrder>{};
    }
    size_t stored_orders() const { return stored().size(); }
    ordered_json phone_case() { return q("iphone.entries")[kPhoneCase]; }
    // Watches `count` rewarded adverts as a feature asks for them (one second each).
    void watch_adverts(int count) {
        send({{"cmd", "ads.set"}, {"outcome", "reward"}, {"seconds", 1}});
        for (int i = 0; i < count; ++i) {
            q("ad.showReward", {"Chain", "reward"});
            advance(2);
        }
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
        const int before = w.q("btc.mining")["count"];
        w.watch_adverts(adverts);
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
        // A big bubble drops its parts 0.2 s apart, so coins keep coming while the first ones land
        // (and leave the list): every coin made is noted while it is on its way, for 6 s.
        std::map<int, double> made;  // coin id -> bitcoin it pays on arrival
        auto note = [&] {
            const ordered_json pickups = w.q("cashout.pickups");
            for (const auto& c : pickups["coins"])
                if (c["id"].get<int>() > lastSerial && c["event"] == "FixDigBT" && c["decoration"] == false)
                    made[c["id"].get<int>()] = c["value"].get<double>();
        };
        w.send({{"cmd", "step"}});
        note();
        for (int i = 0; i < 60; ++i) {
            w.advance(0.1);
            note();
        }
        for (const auto& [id, value] : made) w.ledger["BTC"] += value;
        EXPECT_EQ(w.q("btc.mining")["count"], 0);
        w.tap("CashOutCanvas/BTC_MiningView/closeBtn");
        w.tap("CashOutCanvas/BTCView/closeBtn");
        w.advance(1);
    };
}

// Collects the open cash claim as a player does (through its advert button when it asks for one):
// it pays what the claim view reports; `event`, when given, is the reward event it must be for.
void collect_claim(Week& w, const std::string& event = "") {
    w.send({{"cmd", "ads.set"}, {"outcome", "reward"}, {"seconds", 1}});
    ordered_json c = w.q("claim.cash");
    ASSERT_EQ(c["showing"], true) << c.dump();
    if (!event.empty()) {
        ASSERT_EQ(c["event"], event) << c.dump();
    }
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

// The gift chest shows up 30 s after the feature opens; its claim pays what the claim view reports.
void gift_chest(Week& w) {
    for (int i = 0; i < 70 && w.q("cashout.giftChest")["phase"] != "Shown"; ++i) w.advance(1);
    ASSERT_EQ(w.q("cashout.giftChest")["phase"], "Shown");
    const ordered_json hit = w.tap("CashOutCanvas/CashOutChestBtn/chest");
    ASSERT_EQ(hit["reached"], true) << hit.dump();
    collect_claim(w);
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

// A day of the award marquee's mission (it starts with the week): the gift chests claimed and the
// minutes played so far already count; what the day still misses of its pocketed balls, chests and
// online minutes is posted as the game posts them, and the last post finishes the day.
Action marquee_day(int day) {
    return [day](Week& w) {
        const ordered_json m = w.q("cashout.marquee");
        ASSERT_EQ(m["init"], true) << m.dump();
        ASSERT_EQ(m["day"], day) << m.dump();
        if (day == 0)
            w.marqueeStart = m["start"];
        else
            EXPECT_EQ(m["start"], w.marqueeStart) << "days and restarts keep the mission's start";
        EXPECT_EQ(m["withdrawAllowed"], false);
        std::string last;
        for (int t = 0; t < 3; ++t) {
            const int missing = m["days"][day]["targets"][t].get<int>() - m["days"][day]["progress"][t].get<int>();
            for (int k = 0; k < missing; ++k) last = w.q("cashout.marqueeAddTarget", {t}).get<std::string>();
        }
        EXPECT_EQ(last, "DayFinished") << "the day was not finished by the week's own play";
        EXPECT_EQ(w.q("cashout.marquee")["days"][day]["finished"], true);
    };
}

// The marquee's withdraw button, pressed twice before its claim view is collected: the mission's
// reward is paid once, in PayPal, and the mission is over.
void marquee_withdraw(Week& w) {
    ASSERT_EQ(w.q("cashout.marquee")["withdrawAllowed"], true);
    ASSERT_EQ(w.tap("CashOutCanvas/CashOutAwardMarqueeBtn")["reached"], true);
    w.advance(1);
    ASSERT_EQ(w.tap("CashOutCanvas/CashOutAwardMarquee/all/withdrawBtn")["reached"], true);
    EXPECT_EQ(w.q("cashout.marqueeWithdraw"), "Busy") << "a second press while the claim is open";
    w.advance(1);
    ASSERT_EQ(w.q("claim.cash")["currency"], "PayPal");
    collect_claim(w, "FixTaskPP");
    const ordered_json m = w.q("cashout.marquee");
    EXPECT_EQ(m["over"], true) << m.dump();
    EXPECT_EQ(m["credited"], 1);
    EXPECT_EQ(m["buttonShown"], false);
}

// Any later day: the paid mission stays over, its button hidden and its posts ignored.
void marquee_over(Week& w) {
    const ordered_json m = w.q("cashout.marquee");
    EXPECT_EQ(m["over"], true) << m.dump();
    EXPECT_EQ(m["buttonShown"], false);
    EXPECT_EQ(w.q("cashout.marqueeWithdraw"), "NotReached");
}

// Pieces from the level tasks' fixed rewards, then the phone case ordered through the account entry
// typed as a player does: the order reaches the server once and its price in pieces goes.
void phone_order(Week& w) {
    for (int k = 0; k < 2; ++k) {
        const ordered_json r = w.q("rdm.collect", {"Puzzle", "TaskiP5"});
        ASSERT_EQ(r["canShow"], true) << r.dump();
        w.ledger["Puzzle"] += r["value"].get<double>();
    }
    ordered_json e = w.phone_case();
    ASSERT_TRUE(e["state"].is_null()) << e.dump();
    const double price = e["price"];
    ASSERT_GE(w.ledger["Puzzle"], price);
    const ordered_json r = w.q("iphone.redeem", {kPhoneCase});
    ASSERT_EQ(r["result"], "AccountEntry") << r.dump();
    const std::string form = r["entry"];
    for (const char* f : {"field1", "field2"})
        ASSERT_EQ(w.send({{"cmd", "type"}, {"path", form + "/" + f}, {"text", "week@example.com"}})["ok"], true);
    ASSERT_EQ(w.tap(form + "/redeemBtn")["reached"], true);
    w.advance(1);
    e = w.phone_case();
    ASSERT_EQ(e["state"], 0) << e.dump();
    EXPECT_EQ(w.q("iphone.redeem", {kPhoneCase})["result"], "Running") << "a second press orders nothing";
    w.ledger["Puzzle"] -= price;
    ++w.orders;
    const std::vector<server::StoredOrder> stored = w.stored();
    ASSERT_FALSE(stored.empty());
    EXPECT_EQ(stored.back().fields.currency, "Puzzle");
    EXPECT_EQ(stored.back().fields.item_name, e["name"].get<std::string>());
    EXPECT_EQ(stored.back().fields.email, "week@example.com");
}

// The ordered phone case's running task `task` (0: 3 adverts within its day, 1: 80 within three):
// the week's own rewarded adverts since the order count; what is still missing is watched (the first
// task) or counted as the advert facade reports it (the second), and the entry moves on.
Action phone_task(int task) {
    return [task](Week& w) {
        ordered_json e = w.phone_case();
        ASSERT_TRUE(e["state"] == task || e["state"] == task + 1) << e.dump();
        if (e["state"] == task) {
            const int missing = e["target"].get<int>() - e["count"].get<int>();
            if (task == 0)
                w.watch_adverts(missing);
            else
                w.q("cashout.addAdCount", {missing});
        }
        e = w.phone_case();
        EXPECT_EQ(e["state"], task + 1) << e.dump();
    };
}

// The entries shown once both tasks are done: the phone case is complete with its pending view.
void phone_shown(Week& w) {
    ASSERT_EQ(w.phone_case()["state"], 2);
    w.q("iphone.showEntries");
    w.advance(1);
    const ordered_json e = w.phone_case();
    EXPECT_EQ(e["state"], 3) << e.dump();
    EXPECT_FALSE(e["pendingLeft"].is_null()) << "the pending view runs";
    w.q("iphone.hideEntries");
}

const std::string kPhonePanel = "CashOutCanvas/Iphone12Panel";

// Ends what a wheel prize opened and notes what it paid: the claim view as a player collects it, or
// the reward pop-up by its take button (its advert button when it offers only that), whose pieces the
// panel reports credited.
void finish_wheel_prize(Week& w) {
    ordered_json p = w.q("iphone.panel");
    if (p["popup"]["open"] != true) {
        ASSERT_EQ(w.q("claim.cash")["showing"], true) << "a spin that paid nothing: " << p.dump();
        collect_claim(w);
        return;
    }
    const double before = p["popup"]["credited"];
    const std::string currency = p["popup"]["currency"];
    // The take button is `noADBtn`, or `double_RedeemBtn` under a doubling offer; an offer with
    // neither pays through its advert.
    auto open = [&w] { return w.q("iphone.panel")["popup"]["open"] == true; };
    if (p["popup"]["takeButton"] == true) w.tap(kPhonePanel + "/AdView/panel/noADBtn");
    if (open()) w.tap(kPhonePanel + "/AdView/panel/double_RedeemBtn");
    if (open()) {
        w.tap(kPhonePanel + "/AdView/panel/watchAdBtn");
        w.advance(3);
    }
    EXPECT_EQ(w.q("iphone.take"), false) << "a second take pays nothing";
    p = w.q("iphone.panel");
    EXPECT_EQ(p["popup"]["open"], false) << p.dump();
    w.ledger[currency] += p["popup"]["credited"].get<double>() - before;
}

// The daily wheel in the phone prize's panel, opened from the Amazon page's icon: the calendar day's
// free spin, and with `again` a second spin the same day, which asks for an advert; each prize is
// credited once.
Action wheel(bool again) {
    return [again](Week& w) {
        w.send({{"cmd", "ads.set"}, {"outcome", "reward"}, {"seconds", 1}});
        ASSERT_EQ(w.tap("CashOutCanvas/CashOutView/amazonBtn")["reached"], true);
        w.advance(0.6);
        const ordered_json icon = w.tap("CashOutCanvas/AmazonView/Iphone12View");
        ASSERT_EQ(icon["reached"], true) << icon.dump() << w.q("iphone.panel").dump();
        w.send({{"cmd", "step"}});
        ASSERT_EQ(w.q("iphone.tab", {"spin"}), true);
        ordered_json p = w.q("iphone.panel");
        ASSERT_EQ(p["wheel"]["free"], true) << "a new calendar day: " << p.dump();
        const int spins = p["wheel"]["spins"];
        ASSERT_EQ(w.tap(kPhonePanel + "/spin/spinBtn")["reached"], true);
        w.advance(7.7);
        p = w.q("iphone.panel");
        ASSERT_EQ(p["wheel"]["spins"], spins + 1) << p.dump();
        ASSERT_NO_FATAL_FAILURE(finish_wheel_prize(w));
        w.advance(2.5);
        ASSERT_EQ(w.q("iphone.panel")["wheel"]["free"], false) << "one free spin a day";
        if (again) {
            ASSERT_EQ(w.q("iphone.spin"), "advert") << "the second spin of the day asks for an advert";
            w.advance(9);
            p = w.q("iphone.panel");
            ASSERT_EQ(p["wheel"]["spins"], spins + 2) << p.dump();
            ASSERT_NO_FATAL_FAILURE(finish_wheel_prize(w));
            w.advance(2.5);
        }
        ASSERT_EQ(w.tap(kPhonePanel + "/header/backBtn")["reached"], true);
        w.advance(1);
    };
}

// A phone case ordered is not the panel's own prize: its delivery does not start, so the adverts
// after it fulfil nothing and the Amazon page keeps the panel's icon (and with it the wheel).
void wheel_stays(Week& w) {
    const auto order = w.q("iphone.order");
    ASSERT_EQ(order["started"], false) << order.dump();
    ASSERT_EQ(order["fulfilled"], false) << order.dump();
    ASSERT_EQ(w.tap("CashOutCanvas/CashOutView/amazonBtn")["reached"], true);
    w.advance(0.6);
    EXPECT_EQ(w.q("ui.rect", {"CashOutCanvas/AmazonView/Iphone12View"})["visible"], true);
    w.tap("CashOutCanvas/AmazonView/closeBtn");
    w.advance(1);
}

Action restart(bool graceful) {
    return [graceful](Week& w) {
        ASSERT_EQ(w.send({{"cmd", "restart"}, {"graceful", graceful}})["ok"], true);
        ASSERT_NO_FATAL_FAILURE(w.open_feature());
    };
}

struct Step {
    const char* name;
    Action run;
};

TEST(PrizesWeekTest, SevenDaysOfPrizesCreditEveryGrantOnceAcrossRestarts) {
    const std::vector<std::vector<Step>> days = {
        {{"wheel twice", wheel(true)}, {"mine 3", mine(3)}, {"gift chest", gift_chest}, {"marquee day 0", marquee_day(0)}},
        {{"wheel", wheel(false)},
         {"gift chest", gift_chest},
         {"gift chest", gift_chest},
         {"chest pick", chest_pick},
         {"marquee day 1", marquee_day(1)}},
        {{"restart", restart(true)},
         {"wheel", wheel(false)},
         {"mine 2", mine(2)},
         {"diamond", diamond},
         {"marquee day 2", marquee_day(2)},
         {"marquee withdraw", marquee_withdraw}},
        {{"wheel", wheel(false)}, {"exchange", exchange}, {"killed", restart(false)}, {"marquee over", marquee_over}},
        {{"wheel", wheel(false)}, {"gift chest", gift_chest}, {"mine 1", mine(1)}},
        {{"wheel twice", wheel(true)},
         {"phone order", phone_order},
         {"gift chest", gift_chest},
         {"phone first task", phone_task(0)},
         {"restart", restart(true)}},
        {{"wheel", wheel(false)},
         {"phone second task", phone_task(1)},
         {"wheel stays", wheel_stays},
         {"gift chest", gift_chest},
         {"chest pick", chest_pick},
         {"mine 4", mine(4)},
         {"phone shown", phone_shown},
         {"marquee over", marquee_over}},
    };
    Week w;
    w.game = std::make_unique<GameProcess>(w.args());
    // The cash-out guide (it dims the screen once a balance appears) is not part of this week.
    e2e::skip_cash_out_walkthrough(*w.game);
    ASSERT_NO_FATAL_FAILURE(w.open_feature());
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
    for (const char* c : kEarned) EXPECT_GT(w.ledger[c], 0) << c << ": the week earned some of each";
    ASSERT_EQ(w.send({{"cmd", "restart"}, {"graceful", false}})["ok"], true);
    ASSERT_NO_FATAL_FAILURE(w.open_feature());
    w.check("the last restart");
    EXPECT_EQ(w.phone_case()["state"], 3) << "the completed phone prize stays complete";
    EXPECT_EQ(w.q("cashout.marquee")["over"], true);
}

}  // namespace
