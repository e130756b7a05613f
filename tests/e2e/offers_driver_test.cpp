// One PayPal offer walked end to end through the driver of the built game on its embedded economy
// server, with a restart at every stage, and the same walk killed (SIGKILL) at random moments: no
// stage goes backwards, no offer is sent twice, no balance is lost.

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <filesystem>
#include <random>
#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "redeem/redeem_fake_servers.hpp"
#include "server/order_store.hpp"
#include "server/redeem_server.hpp"

#include "game_start.hpp"

using nlohmann::ordered_json;
using testing_support::GameProcess;
using testing_support::query;
using testing_support::TempDir;

namespace {

std::unique_ptr<GameProcess> start(const TempDir& dir, const std::vector<std::string>& extra = {}) {
    auto game = e2e::start_game(dir, "2026-05-01 08:00:00", 5, extra);
    e2e::advance(*game, 2);
    return game;
}

// Time passes with the game closed (the computer asleep): the device and server clocks move on, and
// the restarted game reads the network time again from the server.
void pass_and_restart(GameProcess& game, int64_t seconds) {
    ASSERT_EQ(game.send({{"cmd", "clock.pass"}, {"seconds", seconds}})["ok"], true);
    ASSERT_EQ(game.send({{"cmd", "restart"}})["ok"], true);
    game.send({{"cmd", "advance"}, {"seconds", 2}});
}

ordered_json offer(GameProcess& game) { return query(game, "cashout.offer", {"PayPal", 0}); }

size_t orders(const TempDir& dir) {
    auto store = server::OrderStore::open_sqlite(dir.path() / "redeem_server_orders.db");
    return store ? store->count() : 0;
}

// The stage as one ordered number: idle 0, window 1, order request 2, met 3, complete 4.
int stage(const ordered_json& o) {
    const std::string m = o["marker"];
    if (m == "1" || m == "5") return 4;
    if (m == "9") return 3;
    if (m == "10") return 2;
    if (o["cashOut"] == 2) return 1;
    return 0;
}

void give(GameProcess& game, double value) {
    game.send({{"cmd", "store.set"}, {"key", "RDM_cash_amount_PayPal"}, {"type", "string"}, {"value", fmt::format("{}", value)}});
}

void adverts(GameProcess& game, int n) {
    for (int i = 0; i < n; ++i) query(game, "cashout.addAdCount", {1});
}

double cash(GameProcess& game) { return query(game, "rdm.cash", {"PayPal"}).get<double>(); }

// The PayPal $10 offer (a 20-advert window) started with a balance of 12: one order, balance 2.
void start_offer(GameProcess& game, const TempDir& dir) {
    give(game, 12);
    ASSERT_EQ(query(game, "cashout.bindAccount", {"PayPal", "me@example.com", "me@example.com"}), "Ok");
    ASSERT_EQ(query(game, "cashout.offerTap", {"PayPal", 0}), "Running");
    game.send({{"cmd", "step"}, {"frames", 3}});
    ASSERT_EQ(orders(dir), 1u);
    ASSERT_DOUBLE_EQ(cash(game), 2.0);
}

// The same offer brought to its order request (marker "10").
void start_order_request(GameProcess& game, const TempDir& dir) {
    start_offer(game, dir);
    adverts(game, 20);
    ASSERT_EQ(offer(game)["marker"], "10");
    ASSERT_EQ(offer(game)["orderCount"], 0);
}

// Whether a log line after `since` (a log sequence number) contains `text`.
bool logged(GameProcess& game, const std::string& text, int64_t since = 0) {
    return !game.send({{"cmd", "log"}, {"since", since}, {"contains", text}})["lines"].empty();
}

// The sequence number of the newest log line.
int64_t log_mark(GameProcess& game) {
    const auto lines = game.send({{"cmd", "log"}, {"since", 0}})["lines"];
    return lines.empty() ? 0 : lines.back()["seq"].get<int64_t>();
}

// The reference server run by the test, behind a relay that can hold the answers to orders: the
// server has stored the order, the game waits for its answer. A game pointed at it (`args`) can be
// killed in exactly that moment.
class HeldOrderServer {
public:
    explicit HeldOrderServer(const TempDir& dir) {
        server::ServerDef def;
        def.economy_path = std::filesystem::path(VELMORA_TEST_ASSETS) / "Configs" / "redeem_economy.json";
        def.db_path = dir.path() / "held_server_orders.db";
        server_ = server::RedeemServer::start(std::move(def));
        for (const char* route : {"/(.*)"}) {
            relay_.post(route, [this](const httplib::Request& q, httplib::Response& r) { forward(q, r, true); });
            relay_.get(route, [this](const httplib::Request& q, httplib::Response& r) { forward(q, r, false); });
        }
        relay_.start();
    }
    ~HeldOrderServer() { hold(false); }
    /// The game's arguments for this server.
    std::vector<std::string> args() const { return {"--redeem", relay_.base_url()}; }
    /// Whether order answers wait (released answers go on at once).
    void hold(bool on) {
        std::lock_guard lock(mutex_);
        hold_ = on;
        released_.notify_all();
    }
    /// Orders the server has stored.
    size_t orders() const { return server_ ? server_->orders().count() : 0; }
    /// Order answers being held now.
    int held() const { return held_; }

private:
    void forward(const httplib::Request& q, httplib::Response& r, bool post) {
        httplib::Client to(server_->base_url());
        auto a = post ? to.Post(q.path, q.body, "text/plain") : to.Get(q.path);
        if (!a) {
            r.status = 502;
            return;
        }
        if (q.path == "/submitV2_1") {
            std::unique_lock lock(mutex_);
            ++held_;
            released_.wait(lock, [this] { return !hold_; });
            --held_;
        }
        r.status = a->status;
        r.set_content(a->body, "text/plain");
    }

    std::unique_ptr<server::RedeemServer> server_;
    redeem_test::FakeHttpServer relay_;
    std::mutex mutex_;
    std::condition_variable released_;
    bool hold_ = false;
    std::atomic<int> held_{0};
};

// A game on `held` with `balance` on PayPal and the PayPal account bound.
std::unique_ptr<GameProcess> bound_game(const TempDir& dir, HeldOrderServer& held, double balance) {
    auto game = start(dir, held.args());
    give(*game, balance);
    EXPECT_EQ(query(*game, "cashout.bindAccount", {"PayPal", "me@example.com", "me@example.com"}), "Ok");
    return game;
}

// Taps the PayPal offers (the first by default) and kills the game while the server has stored the
// first one's order and its answer is held; the others wait behind it.
void tap_and_kill_before_the_answer(GameProcess& game, HeldOrderServer& held, const std::vector<int>& offers = {0}) {
    const size_t before = held.orders();
    const double balance = cash(game);
    held.hold(true);
    for (int index : offers) ASSERT_EQ(query(game, "cashout.offerTap", {"PayPal", index}), "Running") << index;
    EXPECT_DOUBLE_EQ(cash(game), balance) << "nothing is deducted before an answer";
    game.write_input(R"({"cmd":"step"})" "\n");  // the frame waits for the answer
    for (int k = 0; k < 1000 && held.held() == 0; ++k) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(held.held(), 1);
    ASSERT_EQ(held.orders(), before + 1);
    game.kill_now();
    held.hold(false);
}

TEST(OffersDriverTest, OnePaypalOfferWalksEveryStageAndEachStageSurvivesARestart) {
    TempDir dir;
    auto game = start(dir);
    ASSERT_EQ(query(*game, "cashout.open"), true);
    give(*game, 9.99);
    ASSERT_EQ(query(*game, "cashout.bindAccount", {"PayPal", " me@example.com", "ME@example.com "}), "Ok");
    EXPECT_EQ(query(*game, "cashout.offerTap", {"PayPal", 0}), "NotEnough");
    EXPECT_EQ(stage(offer(*game)), 0);
    give(*game, 12);
    EXPECT_EQ(query(*game, "cashout.offerTap", {"PayPal", 0}), "Running");
    EXPECT_EQ(query(*game, "cashout.offerTap", {"PayPal", 0}), "Running");  // a second tap sends nothing
    game->send({{"cmd", "step"}, {"frames", 3}});
    EXPECT_EQ(orders(dir), 1u);
    EXPECT_DOUBLE_EQ(query(*game, "rdm.cash", {"PayPal"}).get<double>(), 2.0);
    auto o = offer(*game);
    EXPECT_GE(o["windowLeft"].get<int>(), 12 * 3600 - 2) << o.dump();  // opened a tick or two ago
    EXPECT_LE(o["windowLeft"].get<int>(), 12 * 3600) << o.dump();
    EXPECT_EQ(o["windowTarget"], 20);

    auto restart = [&] {
        game->wait();
        game = start(dir);
    };
    adverts(*game, 5);
    restart();
    EXPECT_EQ(offer(*game)["windowCount"], 5);
    adverts(*game, 15);
    EXPECT_EQ(offer(*game)["marker"], "10");
    restart();
    EXPECT_EQ(offer(*game)["marker"], "10");
    EXPECT_EQ(offer(*game)["orderCount"], 0);
    adverts(*game, 40);
    restart();
    EXPECT_EQ(offer(*game)["orderCount"], 40);
    adverts(*game, 40);
    o = offer(*game);
    EXPECT_EQ(o["marker"], "1");
    ASSERT_TRUE(o["pendingLeft"].is_number());
    const int pending = o["pendingLeft"];
    EXPECT_LE(pending, 604800 - 300);  // the completing advert took its 5 minutes already
    adverts(*game, 2);
    EXPECT_LE(offer(*game)["pendingLeft"].get<int>(), pending - 600);
    restart();
    o = offer(*game);
    EXPECT_EQ(o["marker"], "1");
    EXPECT_TRUE(o["pendingLeft"].is_number());
    EXPECT_EQ(query(*game, "cashout.offerTap", {"PayPal", 0}), "Completed");
    game->wait();
    EXPECT_EQ(orders(dir), 1u);
}

// SIGKILL at random moments of the walk: each run taps, watches adverts and is killed after a
// random number of commands.
TEST(OffersDriverTest, KilledAtRandomMomentsNoStageGoesBackNoOrderTwiceNoBalanceLost) {
    TempDir dir;
    HeldOrderServer held(dir);  // the server outlives the games: a kill can land while it answers
    std::mt19937 rng(11);
    int best = 0;
    size_t sent = 0;
    bool killedBeforeTheAnswer = false;
    {
        auto game = start(dir, held.args());
        give(*game, 12);
        ASSERT_EQ(query(*game, "cashout.bindAccount", {"PayPal", "me@example.com", "me@example.com"}), "Ok");
        game->wait();
    }
    double balance = 12;
    for (int run = 0; run < 100; ++run) {
        auto game = start(dir, held.args());
        auto o = offer(*game);
        const int now = stage(o);
        ASSERT_GE(now, best) << "run " << run << ": " << o.dump();
        best = now;
        const double now_cash = cash(*game);
        // The balance only drops by the offer's value, once, when the server accepted it.
        EXPECT_TRUE(now_cash == balance || (balance == 12 && now_cash == 2)) << "run " << run << ": " << now_cash;
        balance = now_cash;
        if (now == 0 && !killedBeforeTheAnswer) {
            // Once, the kill lands between the server storing the order and the answer being read.
            killedBeforeTheAnswer = true;
            tap_and_kill_before_the_answer(*game, held);
            continue;
        }
        const int steps = std::uniform_int_distribution<int>(0, 12)(rng);
        for (int s = 0; s < steps; ++s) {
            if (s == 0)
                query(*game, "cashout.offerTap", {"PayPal", 0});
            else
                query(*game, "cashout.addAdCount", {1});
            if (s % 3 == 0) game->send({{"cmd", "step"}});
        }
        game->kill_now();
        sent = held.orders();
        ASSERT_LE(sent, 1u) << "run " << run;
    }
    auto game = start(dir, held.args());
    EXPECT_GE(stage(offer(*game)), best);
    EXPECT_DOUBLE_EQ(cash(*game), 2.0);  // the one order's value, taken once
    game->wait();
    EXPECT_EQ(held.orders(), 1u);
}

ordered_json node_of(GameProcess& game, const std::string& path) {
    auto reply = game.send({{"cmd", "node"}, {"path", path}});
    EXPECT_EQ(reply["ok"], true) << path << " -> " << reply.dump();
    return reply;
}

// A screenshot to look at, when VELMORA_SHOTS names a folder; the panels' opening moves end first
// (always, so that a run with screenshots is the same run).
void shot(GameProcess& game, const std::string& name) {
    game.send({{"cmd", "advance"}, {"seconds", 0.6}});
    if (const char* dir = std::getenv("VELMORA_SHOTS"))
        game.send({{"cmd", "screenshot"}, {"file", std::string(dir) + "/" + name + ".png"}});
}

// The game in German (the long-text language), from its next start on.
void speak_german(GameProcess& game) {
    game.send({{"cmd", "store.set"}, {"key", "AmendInitLanguageType"}, {"type", "int"}, {"value", 12}});
    game.send({{"cmd", "restart"}});
    game.send({{"cmd", "advance"}, {"seconds", 2}});
}

void tap(GameProcess& game, const std::string& path) {
    auto reply = game.send({{"cmd", "tap"}, {"path", path}});
    ASSERT_EQ(reply["ok"], true) << path << " -> " << reply.dump();
    game.send({{"cmd", "step"}, {"frames", 2}});
}

// The same offer started the way a player does it: the hub's PayPal button, the offer's button,
// the account entry typed into, the conditions panel that follows the window.
TEST(OffersDriverTest, APaypalOfferStartedByTapsOnTheRealButtons) {
    for (const std::string lang : {"en_", "de_"}) {
        SCOPED_TRACE(lang);
        TempDir dir;
        auto game = start(dir);
        if (lang == "de_") speak_german(*game);
        ASSERT_EQ(query(*game, "cashout.open"), true);
        give(*game, 12);
        // The PayPal page was unlocked in an earlier session (the waiting day has its own tests).
        game->send({{"cmd", "store.set"}, {"key", "CashOutPaypalView"}, {"type", "int"}, {"value", 1}});
        game->send({{"cmd", "store.set"}, {"key", "CashOutNewGuide"}, {"type", "int"}, {"value", 2}});
        const std::string page = "CashOutCanvas/PaypalView";
        tap(*game, "OV_StartupView/all/StartBtn");
        game->send({{"cmd", "advance"}, {"seconds", 2}});
        tap(*game, "CashOutCanvas/CashOutView/paypalBtn");
        ASSERT_EQ(node_of(*game, page)["visible"], true) << game->send({{"cmd", "log"}, {"contains", "View"}}).dump();
        const auto listed = node_of(*game, page + "/list")["children"];
        ASSERT_FALSE(listed.empty());
        tap(*game, page + "/list/0");
        // No account yet: the entry opens and nothing was sent.
        ASSERT_EQ(node_of(*game, page + "/CurrencyCashView")["visible"], true);
        EXPECT_EQ(offer(*game)["cashOut"], 0);
        game->send({{"cmd", "type"}, {"path", page + "/CurrencyCashView/field1"}, {"text", "me@example.com"}});
        game->send({{"cmd", "type"}, {"path", page + "/CurrencyCashView/field2"}, {"text", "someone@example.com"}});
        tap(*game, page + "/CurrencyCashView/redeemBtn");
        EXPECT_EQ(node_of(*game, page + "/CurrencyCashView")["visible"], true) << "two different accounts";
        shot(*game, lang + "paypal_account_mismatch");
        EXPECT_EQ(query(*game, "cashout.offer", {"PayPal", 0})["accountBound"], false);
        game->send({{"cmd", "type"}, {"path", page + "/CurrencyCashView/field2"}, {"text", " ME@example.com"}});
        tap(*game, page + "/CurrencyCashView/redeemBtn");
        game->send({{"cmd", "step"}, {"frames", 3}});
        EXPECT_EQ(node_of(*game, page + "/CurrencyCashView")["visible"], false);
        auto o = offer(*game);
        EXPECT_EQ(o["cashOut"], 2) << o.dump();
        EXPECT_EQ(o["reviewsSent"], 1);
        EXPECT_EQ(orders(dir), 1u);
        EXPECT_EQ(node_of(*game, page + "/CurrencyConditionView")["visible"], true);
        EXPECT_EQ(node_of(*game, page + "/CurrencyConditionView/progressbar/progressbarText")["text"], "0/20");
        adverts(*game, 3);
        game->send({{"cmd", "step"}, {"frames", 2}});
        EXPECT_EQ(node_of(*game, page + "/CurrencyConditionView/progressbar/progressbarText")["text"], "3/20");
        EXPECT_EQ(node_of(*game, page + "/list/0/adBar/barNum")["text"], "3/20");
        // Tapping the offer again shows the panel and sends nothing more.
        tap(*game, page + "/CurrencyConditionView/closeBtn");
        EXPECT_EQ(node_of(*game, page + "/CurrencyConditionView")["visible"], true) << "it shrinks away first";
        game->send({{"cmd", "advance"}, {"seconds", 0.3}});
        EXPECT_EQ(node_of(*game, page + "/CurrencyConditionView")["visible"], false);
        tap(*game, page + "/list/0");
        EXPECT_EQ(node_of(*game, page + "/CurrencyConditionView")["visible"], true);
        game->send({{"cmd", "step"}, {"frames", 3}});
        EXPECT_EQ(orders(dir), 1u);
        shot(*game, lang + "paypal_conditions");
        tap(*game, page + "/CurrencyConditionView/closeBtn");
        game->send({{"cmd", "advance"}, {"seconds", 0.3}});
        shot(*game, lang + "paypal_page");

        // Window target, then the order request: the offer completes and its button shows the pending
        // period; the 30-minute speed-up plays a rewarded advert through the advert facade.
        adverts(*game, 17);
        game->send({{"cmd", "step"}, {"frames", 2}});
        EXPECT_EQ(offer(*game)["marker"], "10");
        EXPECT_EQ(node_of(*game, page + "/list/0/CurrencyOrderRequest")["visible"], true);
        shot(*game, lang + "paypal_order_request");
        adverts(*game, 80);
        game->send({{"cmd", "step"}, {"frames", 3}});
        o = offer(*game);
        ASSERT_EQ(o["cashOut"], 1) << o.dump();
        ASSERT_EQ(node_of(*game, page + "/list/0/CurrencyPendingView")["visible"], true);
        EXPECT_EQ(node_of(*game, page + "/list/0/Lock")["visible"], true);
        const int before = o["pendingLeft"];
        game->send({{"cmd", "ads.set"}, {"rewardedFill", true}, {"outcome", "reward"}, {"seconds", 1}});
        tap(*game, page + "/list/0/CurrencyPendingView/SpeedUP/btn30");
        game->send({{"cmd", "advance"}, {"seconds", 3}});
        o = offer(*game);
        EXPECT_LE(o["pendingLeft"].get<int>(), before - 30 * 60) << o.dump();
        EXPECT_GT(o["speedUp30Cooldown"].get<int>(), 0) << o.dump();
        const std::string label = node_of(*game, page + "/list/0/CurrencyPendingView/SpeedUP/btn30/ad30Text")["text"];
        EXPECT_EQ(label.size(), 5u) << label;  // the cooldown as MM:SS
        shot(*game, lang + "paypal_pending");
        game->wait();
    }
}

// Every page in a long-text language: the texts come from the table (not the keys), and the
// bitcoin page shows its dollar estimate from the embedded server's market data.
TEST(OffersDriverTest, ThePagesSpeakTheChosenLanguage) {
    TempDir dir;
    auto game = start(dir);
    game->send({{"cmd", "store.set"}, {"key", "AmendInitLanguageType"}, {"type", "int"}, {"value", 12}});  // German
    game->send({{"cmd", "store.set"}, {"key", "CashOutPaypalView"}, {"type", "int"}, {"value", 1}});
    game->send({{"cmd", "store.set"}, {"key", "CashOutNewGuide"}, {"type", "int"}, {"value", 2}});
    game->send({{"cmd", "store.set"}, {"key", "RDM_cash_amount_BTC"}, {"type", "string"}, {"value", "0.0005"}});
    game->send({{"cmd", "restart"}});
    game->send({{"cmd", "advance"}, {"seconds", 2}});
    ASSERT_EQ(query(*game, "cashout.open"), true);
    tap(*game, "OV_StartupView/all/StartBtn");
    game->send({{"cmd", "advance"}, {"seconds", 2}});
    const std::pair<const char*, const char*> pages[] = {
        {"paypalBtn", "PaypalView"}, {"amazonBtn", "AmazonView"}, {"btcBtn", "BTCView"}};
    for (auto [button, view] : pages) {
        const std::string page = std::string("CashOutCanvas/") + view;
        tap(*game, std::string("CashOutCanvas/CashOutView/") + button);
        ASSERT_EQ(node_of(*game, page)["visible"], true) << view;
        EXPECT_EQ(node_of(*game, page + "/adBtn/Title-Watch a video")["text"], "Video ansehen") << view;
        if (std::string(view) == "BTCView") {
            game->send({{"cmd", "step"}, {"frames", 3}});
            const std::string usd = node_of(*game, page + "/header/usdText")["text"];
            EXPECT_EQ(usd.rfind("\u2248", 0), 0u) << usd;  // the price arrived: not " ≈ 0 USD"
            EXPECT_NE(usd, "\u22480USD");
            EXPECT_EQ(usd.substr(usd.size() - 3), "USD") << usd;
        }
        shot(*game, std::string("de_") + view);
        tap(*game, page + "/list/0");
        shot(*game, std::string("de_") + view + "_tapped");
        tap(*game, page + "/closeBtn");
        game->send({{"cmd", "advance"}, {"seconds", 0.3}});
        EXPECT_EQ(node_of(*game, page)["visible"], false) << view;
    }
    game->wait();
}

// The bitcoin entry: the bound address is shown once more, and the wallet sign-up page asked for,
// before the offer goes on; "no" goes back to the fields and starts nothing, "yes" starts the
// offer. In English and German, with screenshots of the bitcoin and Amazon pages and panels.
TEST(OffersDriverTest, ABitcoinAddressIsConfirmedOnceMoreBeforeTheOfferGoesOn) {
    const std::string address = "1BoatSLRHtKNngkdXEeobR76b53LETtpyT";
    for (const std::string lang : {"en_", "de_"}) {
        SCOPED_TRACE(lang);
        TempDir dir;
        auto game = start(dir);
        if (lang == "de_") speak_german(*game);
        game->send({{"cmd", "store.set"}, {"key", "CashOutPaypalView"}, {"type", "int"}, {"value", 1}});
        game->send({{"cmd", "store.set"}, {"key", "CashOutNewGuide"}, {"type", "int"}, {"value", 2}});
        game->send({{"cmd", "store.set"}, {"key", "RDM_cash_amount_BTC"}, {"type", "string"}, {"value", "0.2"}});
        game->send({{"cmd", "store.set"}, {"key", "RDM_cash_amount_Amazon"}, {"type", "string"}, {"value", "3"}});
        ASSERT_EQ(query(*game, "cashout.open"), true);
        tap(*game, "OV_StartupView/all/StartBtn");
        game->send({{"cmd", "advance"}, {"seconds", 2}});

        const std::string amazon = "CashOutCanvas/AmazonView";
        tap(*game, "CashOutCanvas/CashOutView/amazonBtn");
        shot(*game, lang + "amazon_page");
        tap(*game, amazon + "/list/0");
        shot(*game, lang + "amazon_not_enough");
        tap(*game, amazon + "/closeBtn");
        game->send({{"cmd", "advance"}, {"seconds", 0.3}});

        const std::string page = "CashOutCanvas/BTCView";
        const std::string entry = page + "/CurrencyCashView";
        tap(*game, "CashOutCanvas/CashOutView/btcBtn");
        shot(*game, lang + "btc_page");
        tap(*game, page + "/list/0");
        ASSERT_EQ(node_of(*game, entry)["visible"], true);
        shot(*game, lang + "btc_entry");
        game->send({{"cmd", "type"}, {"path", entry + "/field1"}, {"text", address}});
        game->send({{"cmd", "type"}, {"path", entry + "/field2"}, {"text", address + " "}});
        tap(*game, entry + "/redeemBtn");
        ASSERT_EQ(node_of(*game, entry + "/confirmPanel")["visible"], true);
        EXPECT_EQ(node_of(*game, entry + "/confirmPanel/accountText")["text"], address);
        shot(*game, lang + "btc_confirm");
        bool signUp = false;
        for (const auto& c : query(*game, "ad.platformCalls"))
            signUp = signUp || (c["method"] == "openURL" && c["arg"].get<std::string>().find("signup") != std::string::npos);
        EXPECT_TRUE(signUp) << query(*game, "ad.platformCalls").dump();

        tap(*game, entry + "/confirmPanel/noBtn");
        EXPECT_EQ(node_of(*game, entry + "/confirmPanel")["visible"], false);
        EXPECT_EQ(node_of(*game, entry)["visible"], true) << "back to the fields";
        EXPECT_EQ(query(*game, "cashout.offer", {"BTC", 0})["cashOut"], 0);
        EXPECT_EQ(orders(dir), 0u);

        const std::string usdBefore = node_of(*game, page + "/header/usdText")["text"];
        tap(*game, entry + "/redeemBtn");
        tap(*game, entry + "/confirmPanel/yesBtn");
        game->send({{"cmd", "advance"}, {"seconds", 0.3}});
        EXPECT_EQ(node_of(*game, entry)["visible"], false);
        EXPECT_EQ(node_of(*game, page + "/CurrencyConditionView")["visible"], true);
        auto o = query(*game, "cashout.offer", {"BTC", 0});
        EXPECT_EQ(o["cashOut"], 2) << o.dump();
        EXPECT_EQ(o["windowTarget"], 30);
        shot(*game, lang + "btc_conditions");
        EXPECT_EQ(orders(dir), 1u);
        // The accepted order took 0.1 of 0.2: the balance and its dollar estimate both follow.
        EXPECT_EQ(query(*game, "rdm.cash", {"BTC"}), 0.1);
        EXPECT_NE(node_of(*game, page + "/header/usdText")["text"], usdBefore);
        game->wait();
    }
}

// The window's 12 hours pass with the game closed: the next advert finds the window over and the
// offer idle; a new tap (with the balance for it) sends a second order and opens a fresh window.
TEST(OffersDriverTest, TheTwelveHourWindowExpiresAcrossARestart) {
    TempDir dir;
    auto game = start(dir);
    start_offer(*game, dir);
    adverts(*game, 3);
    pass_and_restart(*game, 12 * 3600 - 60);
    auto o = offer(*game);
    EXPECT_EQ(o["cashOut"], 2) << o.dump();
    EXPECT_GT(o["windowLeft"].get<int>(), 0) << o.dump();
    EXPECT_EQ(o["windowCount"], 3);
    pass_and_restart(*game, 120);
    o = offer(*game);
    EXPECT_EQ(o["windowLeft"], 0) << o.dump();
    adverts(*game, 1);
    o = offer(*game);
    EXPECT_EQ(o["cashOut"], 0) << o.dump();
    EXPECT_EQ(o["marker"], "") << o.dump();
    EXPECT_EQ(query(*game, "cashout.offerTap", {"PayPal", 0}), "NotEnough");  // 2 left of 12
    give(*game, 12);
    EXPECT_EQ(query(*game, "cashout.offerTap", {"PayPal", 0}), "Running");
    game->send({{"cmd", "step"}, {"frames", 3}});
    o = offer(*game);
    EXPECT_EQ(o["windowCount"], 0) << o.dump();
    EXPECT_GE(o["windowLeft"].get<int>(), 12 * 3600 - 5) << o.dump();
    game->wait();
    EXPECT_EQ(orders(dir), 2u);
}

// The order request's 3 days on the network clock, across restarts: the 80th advert one moment
// before the deadline completes the offer; the same advert after it resets the offer silently.
TEST(OffersDriverTest, TheOrderRequestCompletesWithinThreeDaysAndResetsAfterThem) {
    for (const bool late : {false, true}) {
        SCOPED_TRACE(late ? "after the deadline" : "before the deadline");
        TempDir dir;
        auto game = start(dir);
        start_order_request(*game, dir);
        adverts(*game, 40);
        pass_and_restart(*game, 2 * 86400);
        adverts(*game, 39);
        auto o = offer(*game);
        ASSERT_EQ(o["orderCount"], 79) << o.dump();
        const int left = o["orderLeft"];
        ASSERT_GT(left, 86400 - 60) << o.dump();
        // The restart itself takes a few seconds of network time.
        pass_and_restart(*game, late ? left + 10 : left - 30);
        o = offer(*game);
        ASSERT_EQ(o["marker"], "10") << o.dump();
        if (late) {
            EXPECT_EQ(o["orderLeft"], 0) << o.dump();
        } else {
            EXPECT_GT(o["orderLeft"].get<int>(), 0) << o.dump();
        }
        adverts(*game, 1);
        o = offer(*game);
        if (late) {
            EXPECT_EQ(o["cashOut"], 0) << o.dump();
            EXPECT_EQ(o["marker"], "") << o.dump();
            EXPECT_EQ(o["orderCount"], 0) << o.dump();
            EXPECT_FALSE(logged(*game, "Have not reach the goal yet."));  // found while counting: no tip
        } else {
            EXPECT_EQ(o["cashOut"], 1) << o.dump();
            EXPECT_EQ(o["marker"], "1") << o.dump();
        }
        game->wait();
        EXPECT_EQ(orders(dir), 1u);
    }
}

// Without the pending period a completed offer is delivered 30 days after its completion notice:
// still listed just before, marked "2" and gone from the list just after.
TEST(OffersDriverTest, ACompletedOfferIsDeliveredThirtyDaysLaterWithoutThePendingPeriod) {
    TempDir dir;
    auto game = start(dir, {"--set", "cashout.countDown=false"});
    ASSERT_EQ(query(*game, "cashout.state")["isCountDown"], false);
    start_order_request(*game, dir);
    adverts(*game, 80);
    game->send({{"cmd", "step"}, {"frames", 2}});
    auto o = offer(*game);
    ASSERT_EQ(o["marker"], "1") << o.dump();
    EXPECT_TRUE(o["pendingLeft"].is_null()) << o.dump();
    const auto noticed = game->send({{"cmd", "store.get"}, {"key", "SendReviewByItemTimePayPal0"}});
    ASSERT_EQ(noticed["exists"], true) << noticed.dump();
    pass_and_restart(*game, 30 * 86400 - 120);
    auto listed = query(*game, "cashout.offerList", {"PayPal"});
    EXPECT_NE(std::find(listed.begin(), listed.end(), 0), listed.end()) << listed.dump();
    EXPECT_EQ(offer(*game)["marker"], "1");
    EXPECT_FALSE(logged(*game, "PayPal 0 delivered"));
    pass_and_restart(*game, 240);
    listed = query(*game, "cashout.offerList", {"PayPal"});
    EXPECT_EQ(std::find(listed.begin(), listed.end(), 0), listed.end()) << listed.dump();
    EXPECT_EQ(offer(*game)["marker"], "2");
    EXPECT_TRUE(logged(*game, "PayPal 0 delivered"));
    game->wait();
}

// The all-balance offer through the real gate: the PayPal page is first refused (the waiting day
// runs and the balance is below the first offer); a day later the gate opens it, the list makes the
// all-balance offer and it taps itself: one order for the whole balance. Never a second one, however
// often the list is built again, across restarts and with a new balance.
TEST(OffersDriverTest, TheAllBalanceOfferIsMadeOnceThroughTheWaitingDayGate) {
    TempDir dir;
    auto game = start(dir);
    game->send({{"cmd", "store.set"}, {"key", "CashOutNewGuide"}, {"type", "int"}, {"value", 2}});
    ASSERT_EQ(query(*game, "cashout.open"), true);
    give(*game, 5);
    ASSERT_EQ(query(*game, "cashout.bindAccount", {"PayPal", "me@example.com", "me@example.com"}), "Ok");
    tap(*game, "OV_StartupView/all/StartBtn");
    game->send({{"cmd", "advance"}, {"seconds", 2}});
    tap(*game, "CashOutCanvas/CashOutView/paypalBtn");
    EXPECT_EQ(node_of(*game, "CashOutCanvas/PaypalView")["visible"], false);
    EXPECT_EQ(query(*game, "cashout.offer", {"PayPal", 1000})["cashOut"], 0);
    EXPECT_EQ(orders(dir), 0u);

    pass_and_restart(*game, 86400 + 60);
    tap(*game, "OV_StartupView/all/StartBtn");
    game->send({{"cmd", "advance"}, {"seconds", 2}});
    tap(*game, "CashOutCanvas/CashOutView/paypalBtn");
    game->send({{"cmd", "step"}, {"frames", 3}});
    ASSERT_EQ(node_of(*game, "CashOutCanvas/PaypalView")["visible"], true);
    auto all = query(*game, "cashout.offer", {"PayPal", 1000});
    EXPECT_EQ(all["cashOut"], 2) << all.dump();
    EXPECT_EQ(all["windowTarget"], 30);
    EXPECT_EQ(orders(dir), 1u);
    EXPECT_DOUBLE_EQ(cash(*game), 0.0);
    EXPECT_EQ(game->send({{"cmd", "store.get"}, {"key", "TemporaryCurrencyMoney"}})["value"], "5.00");
    EXPECT_EQ(game->send({{"cmd", "store.get"}, {"key", "IsPayPalTimeleft"}})["value"], 2);
    auto listed = query(*game, "cashout.offerList", {"PayPal"});
    ASSERT_FALSE(listed.empty());
    EXPECT_EQ(listed[0], 1000) << listed.dump();

    give(*game, 7);
    pass_and_restart(*game, 60);
    for (int k = 0; k < 3; ++k) query(*game, "cashout.offerList", {"PayPal"});
    game->send({{"cmd", "step"}, {"frames", 3}});
    EXPECT_EQ(query(*game, "cashout.offer", {"PayPal", 1000})["reviewsSent"], 0);
    EXPECT_DOUBLE_EQ(cash(*game), 7.0);
    game->wait();
    EXPECT_EQ(orders(dir), 1u);
}

// The moment between the server storing an order and the game reading its answer: killed there,
// the next run sends the same order again, the server answers with the first one, and the balance
// goes down once.
TEST(OffersDriverTest, AKillBetweenTheServerTakingTheOrderAndItsAnswerDeductsOnceOnTheNextRun) {
    TempDir dir;
    HeldOrderServer held(dir);
    auto game = bound_game(dir, held, 12);
    tap_and_kill_before_the_answer(*game, held);
    game = start(dir, held.args());
    EXPECT_DOUBLE_EQ(cash(*game), 2.0);
    EXPECT_TRUE(logged(*game, "had no answer; sending it again"));
    EXPECT_EQ(offer(*game)["cashOut"], 2);
    const int64_t mark = log_mark(*game);
    game->send({{"cmd", "restart"}, {"graceful", false}});
    game->send({{"cmd", "advance"}, {"seconds", 2}});
    EXPECT_DOUBLE_EQ(cash(*game), 2.0);  // settled: nothing is sent a third time
    EXPECT_FALSE(logged(*game, "had no answer; sending it again", mark));
    game->wait();
    EXPECT_EQ(held.orders(), 1u);
}

// A second offer tapped while the first one's answer is out waits behind it, in the store: killed
// there, the next run sends the first again (the server answers with the first order), then the
// second, built from the balance the first left. Each is stored once and deducted once.
TEST(OffersDriverTest, ASecondOfferTappedWhileTheFirstIsOutGoesAfterItAlsoAcrossAKill) {
    TempDir dir;
    HeldOrderServer held(dir);
    auto game = bound_game(dir, held, 62);
    tap_and_kill_before_the_answer(*game, held, {0, 1});  // $10, then $50 behind it
    game = start(dir, held.args());
    game->send({{"cmd", "step"}, {"frames", 3}});
    EXPECT_DOUBLE_EQ(cash(*game), 2.0) << "62 - 10 - 50, each once";
    EXPECT_EQ(held.orders(), 2u);
    EXPECT_EQ(query(*game, "cashout.offer", {"PayPal", 1})["cashOut"], 2);
    game->send({{"cmd", "restart"}, {"graceful", false}});
    game->send({{"cmd", "advance"}, {"seconds", 2}});
    EXPECT_DOUBLE_EQ(cash(*game), 2.0);
    game->wait();
    EXPECT_EQ(held.orders(), 2u);
}

}  // namespace
