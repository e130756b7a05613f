#include "server/redeem_server.hpp"

#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/stat.h>

#include <atomic>
#include <functional>
#include <memory>
#include <set>
#include <tuple>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "platform/crypto/aes128.hpp"
#include "platform/http/http_client.hpp"
#include "platform/log/log.hpp"
#include "server/order_rows.hpp"
#include "server/server_test_support.hpp"
#include "support/temp_dir.hpp"

using json = nlohmann::ordered_json;
using namespace server;

namespace {

const std::string kKey(kBundledSharedKey);

json config_request(const std::string& game = "velmora") {
    return {{"gameId", game},       {"system", "android"}, {"packageName", "com.example.velmora"},
            {"deviceId", "dev-1"},  {"idfa", "idfa-1"},    {"channel", "organic"},
            {"appVersion", "1.0.0"}};
}

json review_request(const std::string& item = "Card10", double amount = 12.5, double value = 10) {
    return {{"gameId", "velmora"},
            {"packageName", "com.example.velmora"},
            {"system", "android"},
            {"deviceId", "dev-1"},
            {"idfa", "idfa-1"},
            {"cashInfo",
             {{"amount", amount},
              {"paypalAccount", "player.one@example.com"},
              {"email", "player.mail@example.org"},
              {"itemName", item},
              {"itemValue", value},
              {"itemCurrency", "Cash"}}},
            {"achievement", {{"RDM_show_ad_number", "7"}, {"RDM_active_day", "2"}}}};
}

// A server on loopback with a clock the test moves, and the game's HTTP client to talk to it.
class RedeemServerTest : public ::testing::Test {
protected:
    void SetUp() override { start(); }

    void start(const std::filesystem::path& db = {}, OrderPolicy policy = {}) {
        server_ = RedeemServer::start(ServerDef{
            .db_path = db,
            .economy = json{{"default", server_test::small_document()}, {"closedgame", {{"isSuccess", false}}}},
            .now_ms = [this] { return clock_ms_.load(); },
            .order_policy = policy,
            .btc_price = 12345.5});
        ASSERT_NE(server_, nullptr);
    }

    // One exchange to its end, as the game makes it: wait for the transfer, then poll delivers.
    platform::HttpResponse exchange(const std::string& path, const std::string& body, bool post = true) {
        platform::HttpResponse seen;
        int calls = 0;
        auto done = [&](const platform::HttpResponse& r) {
            seen = r;
            ++calls;
        };
        if (post) client_->post(server_->base_url() + path, body, {{"Content-Type", "text/plain"}}, done);
        else client_->get(server_->base_url() + path, done);
        EXPECT_TRUE(client_->wait_all(10));
        client_->poll();
        EXPECT_EQ(calls, 1);
        return seen;
    }

    // Encrypted POST of a JSON body; returns the decrypted reply (HTTP status checked to be 200).
    json encrypted(const std::string& path, const json& body) {
        const auto reply = exchange(path, *platform::crypto::aes_encrypt_base64(body.dump(), kKey));
        EXPECT_EQ(reply.status, 200) << reply.body;
        auto plain = platform::crypto::aes_decrypt_base64(reply.body, kKey);
        EXPECT_TRUE(plain) << reply.body;
        return plain ? json::parse(*plain, nullptr, false) : json();
    }

    std::atomic<int64_t> clock_ms_{1'700'000'000'123};
    std::unique_ptr<RedeemServer> server_;
    // Declared after the server so it goes first: its idle keep-alive connections would hold the
    // server's stop for up to a second.
    std::unique_ptr<platform::HttpClient> client_ = std::make_unique<platform::HttpClient>();
};

}  // namespace

TEST_F(RedeemServerTest, ConfigurationIsTheGamesDocumentEncrypted) {
    const json doc = encrypted("/mulitConfigV2_1", config_request());
    EXPECT_EQ(doc.dump(), server_test::small_document().dump()) << "default document, key order kept";
    EXPECT_EQ(encrypted("/mulitConfigV2_1", config_request("closedgame")), json::parse(R"({"isSuccess":false})"));
}

TEST_F(RedeemServerTest, AcceptedOrderIsStoredWithTheServersClock) {
    platform::Log log(std::nullopt, false);
    platform::install_log(&log);
    const json reply = encrypted("/submitV2_1", review_request());
    platform::install_log(nullptr);

    ASSERT_EQ(reply.at("isSuccess"), true) << reply.dump();
    const std::string id = reply.at("data").at("reviewId");
    EXPECT_EQ(reply.at("data").at("timestamp"), 1'700'000'000) << "Unix seconds of the injected clock";

    auto stored = server_->orders().find(id);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->created_ms, 1'700'000'000'123);
    EXPECT_EQ(stored->fields.game_id, "velmora");
    EXPECT_EQ(stored->fields.device_id, "dev-1");
    EXPECT_EQ(stored->fields.currency, "Cash");
    EXPECT_EQ(stored->fields.item_name, "Card10");
    EXPECT_EQ(stored->fields.item_value, 10.0);
    EXPECT_EQ(stored->fields.amount, 12.5);
    EXPECT_EQ(stored->fields.account, "player.one@example.com") << "payout data is kept as sent";
    EXPECT_EQ(stored->fields.email, "player.mail@example.org");
    EXPECT_EQ(json::parse(stored->fields.achievement_json).at("RDM_show_ad_number"), "7");

    // The log names the order but never the account, the e-mail or the key.
    bool named = false;
    for (const auto& line : log.since(0)) {
        EXPECT_EQ(line.text.find("player.one"), std::string::npos) << line.text;
        EXPECT_EQ(line.text.find("player.mail"), std::string::npos) << line.text;
        EXPECT_EQ(line.text.find(kKey), std::string::npos) << line.text;
        named = named || line.text.find(id) != std::string::npos;
    }
    EXPECT_TRUE(named);

    clock_ms_ = 1'800'000'000'999;
    json other = review_request();
    other["deviceId"] = "dev-other";
    const json second = encrypted("/submitV2_1", other);
    EXPECT_EQ(second.at("data").at("timestamp"), 1'800'000'000);
    EXPECT_NE(second.at("data").at("reviewId"), id);
}

TEST_F(RedeemServerTest, RefusedOrdersChangeNothing) {
    struct Case {
        const char* name;
        json request;
        const char* msg_part;
    };
    json closed = review_request();
    closed["gameId"] = "closedgame";
    json no_account = review_request();
    no_account["cashInfo"]["paypalAccount"] = "";
    const std::vector<Case> cases = {
        {"amount below value", review_request("Card10", 9.99, 10), "below the item's value"},
        {"value understated by the client", review_request("Card10", 5, 5), "below the item's value 10"},
        {"unknown item", review_request("Card99"), "unknown item"},
        {"whole balance of nothing", review_request("AllAmount", 0, 0), "nothing to withdraw"},
        {"closed game", closed, "closed"},
        {"no payout account", no_account, "account"},
    };
    platform::QuietLog quiet;
    for (const auto& c : cases) {
        const json reply = encrypted("/submitV2_1", c.request);
        EXPECT_EQ(reply.at("isSuccess"), false) << c.name;
        EXPECT_NE(reply.value("msg", std::string()).find(c.msg_part), std::string::npos) << c.name << ": " << reply.dump();
    }
    EXPECT_EQ(server_->orders().count(), 0u);

    // The whole-balance order is not a listed item, but it is a valid order for a listed currency.
    const json all = encrypted("/submitV2_1", review_request("AllAmount", 3.25, 3.25));
    EXPECT_EQ(all.at("isSuccess"), true) << all.dump();
    EXPECT_EQ(server_->orders().count(), 1u);
}

TEST_F(RedeemServerTest, BadRequestsGet400AndChangeNothing) {
    auto enc = [](const std::string& text, const std::string& key = kKey) {
        return *platform::crypto::aes_encrypt_base64(text, key);
    };
    auto without = [](json j, const std::string& key) {
        j.erase(key);
        return j.dump();
    };
    auto cash_with = [](const char* key, json value) {
        json j = review_request();
        if (value.is_discarded()) j["cashInfo"].erase(key);
        else j["cashInfo"][key] = value;
        return j.dump();
    };
    const json gone = json(json::value_t::discarded);
    json bad_achievement = review_request();
    bad_achievement["achievement"]["RDM_cp_level"] = 3;

    struct Case {
        const char* path;
        std::string body;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"/submitV2_1", "not base64 at all", "not Base64"},
        {"/submitV2_1", "", "does not decrypt"},
        {"/submitV2_1", enc(review_request().dump(), "another-key-0016"), "does not decrypt"},
        {"/submitV2_1", enc("hello"), "not a JSON object"},
        {"/submitV2_1", enc("[1,2]"), "not a JSON object"},
        // A whole order with a NUL byte and junk behind it is not one document.
        {"/submitV2_1", enc(review_request().dump() + std::string("\0junk", 5)), "not a JSON object"},
        {"/submitV2_1", enc(review_request().dump() + "{}"), "not a JSON object"},
        {"/submitV2_1", enc(review_request().dump() + "\xff"), "not a JSON object"},
        {"/submitV2_1", enc(without(review_request(), "gameId")), "\"gameId\""},
        {"/submitV2_1", enc(without(review_request(), "cashInfo")), "\"cashInfo\""},
        {"/submitV2_1", enc(without(review_request(), "achievement")), "\"achievement\""},
        {"/submitV2_1", enc(cash_with("amount", "12.5")), "\"amount\""},
        {"/submitV2_1", enc(cash_with("itemValue", gone)), "\"itemValue\""},
        {"/submitV2_1", enc(cash_with("email", nullptr)), "\"email\""},
        {"/submitV2_1", enc(bad_achievement.dump()), "RDM_cp_level"},
        {"/mulitConfigV2_1", "%%%", "not Base64"},
        {"/mulitConfigV2_1", enc(config_request().dump(), "another-key-0016"), "does not decrypt"},
        {"/mulitConfigV2_1", enc(without(config_request(), "channel")), "\"channel\""},
        {"/mulitConfigV2_1", enc(R"({"gameId":5})"), "\"gameId\""},
    };
    platform::QuietLog quiet;
    for (const auto& c : cases) {
        const auto reply = exchange(c.path, c.body);
        EXPECT_EQ(reply.status, 400) << c.path << " " << c.reason;
        EXPECT_NE(reply.body.find(c.reason), std::string::npos) << c.path << ": " << reply.body;
    }
    EXPECT_EQ(server_->orders().count(), 0u);
}

TEST_F(RedeemServerTest, PlainEndpointsTimeAndMarketPrice) {
    auto time = exchange("/timestamp", "", false);
    ASSERT_EQ(time.status, 200);
    EXPECT_EQ(json::parse(time.body).at("timestamp"), 1'700'000'000'123) << "milliseconds of the injected clock";
    clock_ms_ += 60'000;
    EXPECT_EQ(json::parse(exchange("/timestamp", "", false).body).at("timestamp"), 1'700'000'060'123);

    auto market = exchange("/v2/assets/bitcoin/markets", "", false);
    ASSERT_EQ(market.status, 200);
    const json price = json::parse(market.body).at("data").at(0).at("priceUsd");
    ASSERT_TRUE(price.is_string());
    EXPECT_DOUBLE_EQ(std::stod(price.get<std::string>()), 12345.5);
}

TEST_F(RedeemServerTest, OrdersSurviveARestartOnTheSameDatabase) {
    testing_support::TempDir dir("redeem-server");
    const auto db = dir / "orders.sqlite";
    server_.reset();
    start(db);
    const json first = encrypted("/submitV2_1", review_request());
    ASSERT_EQ(first.at("isSuccess"), true);
    client_.reset();  // idle keep-alive connections would hold the stop
    server_->stop();
    server_.reset();

    client_ = std::make_unique<platform::HttpClient>();
    start(db);
    ASSERT_EQ(server_->orders().count(), 1u);
    const auto kept = server_->orders().all().front();
    EXPECT_EQ(kept.review_id, first.at("data").at("reviewId"));
    EXPECT_EQ(kept.fields.account, "player.one@example.com");

    // Text that would change the statement if it were spliced into SQL is stored as it came.
    json tricky = review_request();
    tricky["deviceId"] = "dev-tricky";
    tricky["cashInfo"]["email"] = "o'brien@example.com'); DROP TABLE orders;--";
    const json second = encrypted("/submitV2_1", tricky);
    ASSERT_EQ(second.at("isSuccess"), true);
    EXPECT_NE(second.at("data").at("reviewId"), first.at("data").at("reviewId"));
    EXPECT_EQ(server_->orders().count(), 2u);
    EXPECT_EQ(server_->orders().find(second.at("data").at("reviewId"))->fields.email,
              "o'brien@example.com'); DROP TABLE orders;--");
}

TEST(RedeemServerStart, RefusesWhatItCannotServe) {
    platform::QuietLog quiet;
    const json economy = {{"default", server_test::small_document()}};
    EXPECT_EQ(RedeemServer::start({.economy = economy, .key = "short"}), nullptr);
    EXPECT_EQ(RedeemServer::start({.economy = json{{"default", {{"isSuccess", true}}}}}), nullptr);
    EXPECT_EQ(RedeemServer::start({.economy_path = "/nonexistent/economy.json"}), nullptr);
    EXPECT_EQ(RedeemServer::start(ServerDef{}), nullptr) << "no economy at all";
    EXPECT_EQ(RedeemServer::start({.db_path = "/nonexistent/dir/orders.sqlite", .economy = economy}), nullptr);

    testing_support::TempDir dir("redeem-server");
    testing_support::write_file(dir / "junk.sqlite", std::string(4096, 'j'));
    EXPECT_EQ(RedeemServer::start({.db_path = dir / "junk.sqlite", .economy = economy}), nullptr);

    // A port already taken.
    auto first = RedeemServer::start({.economy = economy});
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(RedeemServer::start({.port = first->port(), .economy = economy}), nullptr);

    // The bundled economy file starts and serves.
    auto bundled = RedeemServer::start({.economy_path = server_test::bundled_economy()});
    ASSERT_NE(bundled, nullptr);
    EXPECT_EQ(bundled->base_url(), "http://127.0.0.1:" + std::to_string(bundled->port()));
    EXPECT_EQ(bundled->economy().game_ids(), std::vector<std::string>{"default"});
}

// A captured order sent again, and one order sent by many clients at once: one order, and every
// sender gets the first order's answer.
TEST_F(RedeemServerTest, ReplaysAndRetriesPlaceOneOrder) {
    platform::QuietLog quiet;
    const std::string body = *platform::crypto::aes_encrypt_base64(review_request().dump(), kKey);
    std::set<std::string> replies;
    for (int i = 0; i < 5; ++i) {
        const auto reply = exchange("/submitV2_1", body);
        ASSERT_EQ(reply.status, 200);
        replies.insert(*platform::crypto::aes_decrypt_base64(reply.body, kKey));
        clock_ms_ += 3'600'000;  // a replay hours later is still the same order
    }
    EXPECT_EQ(replies.size(), 1u) << "identical answers";
    EXPECT_EQ(server_->orders().count(), 1u);
    EXPECT_EQ(json::parse(*replies.begin()).at("data").at("timestamp"), 1'700'000'000) << "the first order's time";

    // Twenty clients at once, each with its own body (the counters differ) for the same device and item.
    std::vector<std::string> answers;
    for (int i = 0; i < 20; ++i) {
        json r = review_request();
        r["deviceId"] = "dev-2";
        r["achievement"]["RDM_show_ad_number"] = std::to_string(i);
        client_->post(server_->base_url() + "/submitV2_1", *platform::crypto::aes_encrypt_base64(r.dump(), kKey),
                      {{"Content-Type", "text/plain"}}, [&](const platform::HttpResponse& res) {
                          auto plain = platform::crypto::aes_decrypt_base64(res.body, kKey);
                          answers.push_back(plain ? *plain : "status " + std::to_string(res.status));
                      });
    }
    ASSERT_TRUE(client_->wait_all(20));
    client_->poll();
    ASSERT_EQ(answers.size(), 20u);
    EXPECT_EQ(std::set<std::string>(answers.begin(), answers.end()).size(), 1u) << answers.front();
    EXPECT_EQ(json::parse(answers.front()).at("isSuccess"), true) << answers.front();
    EXPECT_EQ(server_->orders().count(), 2u);

    // A second purchase of the same item names the balance left after the first: a new order.
    json second = review_request("Card10", 2.5, 10);
    second["deviceId"] = "dev-2";
    second["cashInfo"]["amount"] = 12.5 - 10 + 20;  // what was left, plus rewards collected since
    EXPECT_NE(encrypted("/submitV2_1", second).at("data").at("reviewId"), json::parse(answers.front()).at("data").at("reviewId"));
    EXPECT_EQ(server_->orders().count(), 3u);

    // After the retry window, the same item is a new order.
    clock_ms_ += OrderPolicy{}.retry_window_ms + 1;
    json later = review_request();
    later["deviceId"] = "dev-2";
    const json fresh = encrypted("/submitV2_1", later);
    EXPECT_EQ(fresh.at("isSuccess"), true);
    EXPECT_EQ(server_->orders().count(), 4u);
}

TEST_F(RedeemServerTest, AmountsAreTheEconomysOrRefused) {
    platform::QuietLog quiet;
    struct Case {
        const char* name;
        json request;
        const char* msg_part;  // nullptr: accepted
        double stored_value;
    };
    auto device = [](json r, const std::string& id) {
        r["deviceId"] = id;
        return r;
    };
    const std::vector<Case> cases = {
        {"whole balance of 1e308", review_request("AllAmount", 1e308, 1e308), "above the limit", 0},
        {"whole balance above the currency's dearest offer", review_request("AllAmount", 10.5, 10.5), "above the limit", 0},
        {"negative balance", review_request("Card10", -20, 10), "not a balance", 0},
        {"item claimed cheap", device(review_request("Card10", 12.5, 0.01), "dev-cheap"), nullptr, 10},
        {"item claimed dear", device(review_request("Card10", 1e9, 1e9), "dev-dear"), nullptr, 10},
        {"whole balance at the limit", device(review_request("AllAmount", 10, 10), "dev-all"), nullptr, 10},
    };
    size_t stored = 0;
    for (const auto& c : cases) {
        const json reply = encrypted("/submitV2_1", c.request);
        if (!c.msg_part) {
            ASSERT_EQ(reply.at("isSuccess"), true) << c.name << ": " << reply.dump();
            ++stored;
            EXPECT_EQ(server_->orders().find(reply.at("data").at("reviewId"))->fields.item_value, c.stored_value)
                << c.name;
            continue;
        }
        EXPECT_EQ(reply.at("isSuccess"), false) << c.name;
        EXPECT_NE(reply.value("msg", std::string()).find(c.msg_part), std::string::npos) << c.name << ": " << reply.dump();
        EXPECT_EQ(server_->orders().count(), stored) << c.name << " stored nothing";
    }
}

TEST_F(RedeemServerTest, ADeviceOverItsRateIsRefused) {
    platform::QuietLog quiet;
    server_.reset();
    start({}, OrderPolicy{.retry_window_ms = 1000, .max_orders_per_window = 3, .rate_window_ms = 60'000});
    int n = 0;
    auto order = [&](const std::string& dev) {
        json r = review_request();
        r["deviceId"] = dev;
        r["achievement"]["RDM_show_ad_number"] = std::to_string(++n);
        clock_ms_ += 2000;  // past the retry window: each is a new order
        return encrypted("/submitV2_1", r);
    };
    for (int i = 0; i < 3; ++i) EXPECT_EQ(order("busy").at("isSuccess"), true) << i;
    const json over = order("busy");
    EXPECT_EQ(over.at("isSuccess"), false);
    EXPECT_NE(over.value("msg", std::string()).find("too many orders"), std::string::npos) << over.dump();
    EXPECT_EQ(order("calm").at("isSuccess"), true) << "the limit is per device";
    EXPECT_EQ(server_->orders().count(), 4u);
    clock_ms_ += 60'000;
    EXPECT_EQ(order("busy").at("isSuccess"), true) << "the window has passed";
}

// The server's clock never goes back, whatever its time source does; an embedded server follows
// elapsed time from its first start and only reads the device clock to catch up with it.
TEST_F(RedeemServerTest, ServerTimeNeverGoesBack) {
    auto stamp = [&] { return json::parse(exchange("/timestamp", "", false).body).at("timestamp").get<int64_t>(); };
    const int64_t first = stamp();
    clock_ms_ -= 86'400'000;
    EXPECT_EQ(stamp(), first) << "a source moved back a day";
    clock_ms_ += 86'400'000 + 5;
    EXPECT_EQ(stamp(), first + 5);
}

TEST(RedeemServerClock, TwoDeviceDatesOverEightStartsGiveAtMostTwoDays) {
    platform::QuietLog quiet;
    testing_support::TempDir dir("redeem-clock");
    const json economy = {{"default", server_test::small_document()}};
    const int64_t day = 86'400'000;
    const int64_t dates[2] = {1'800'000'000'000, 1'800'000'000'000 + 9 * day};
    std::atomic<int64_t> device{0}, elapsed{0};
    std::set<int64_t> days;
    int64_t last = 0;
    for (int start = 0; start < 8; ++start) {
        device = dates[start % 2];
        auto srv = RedeemServer::start({.db_path = dir / "orders.db",
                                        .economy = economy,
                                        .now_ms = [&] { return device.load(); },
                                        .elapsed_ms = [&] { return elapsed.load(); }});
        ASSERT_NE(srv, nullptr);
        for (int minute = 0; minute < 3; ++minute) {
            const int64_t t = srv->now_ms();
            EXPECT_GE(t, last) << "start " << start;
            last = t;
            days.insert(t / day);
            elapsed += 60'000;
            device -= 3 * day;  // the player moves the date while it runs: the server does not follow
        }
        srv.reset();
        elapsed += 7'200'000;  // time passes while the game is closed: not seen by the next start
    }
    EXPECT_LE(days.size(), 2u);
    EXPECT_GE(last, dates[1]) << "caught up with the later device date once";
}

// Both homes of the collected events, a file of their own and the order database, keep a batch
// whole, keep each (device, id) once however often it comes, and keep it after a reopen.
TEST(EventStores, ARetriedBatchIsStoredOnceAndKept) {
    platform::QuietLog quiet;
    testing_support::TempDir dir("redeem-events");
    struct Opened {
        std::unique_ptr<OrderStore> orders;
        std::unique_ptr<EventStore> own;
        EventStore& events() { return own ? *own : orders->events(); }
    };
    const struct {
        const char* what;
        std::function<Opened()> open;
    } homes[] = {
        {"a file of events", [&] { return Opened{nullptr, EventStore::open_sqlite(dir / "events.db")}; }},
        {"the order database", [&] { return Opened{OrderStore::open((dir / "orders.db").string()), nullptr}; }},
    };
    for (const auto& home : homes) {
        SCOPED_TRACE(home.what);
        std::vector<CollectedEvent> batch = {{"1", "dev-1", "level_start", R"({"level":"1"})", 5, 100},
                                             {"2", "dev-1", "it's; DROP TABLE events;--", "{}", 6, 100}};
        {
            Opened s = home.open();
            ASSERT_TRUE(s.orders || s.own);
            EXPECT_EQ(s.events().store(batch), 2u);
            batch[0].received_ms = batch[1].received_ms = 200;
            EXPECT_EQ(s.events().store(batch), 0u) << "a retry adds nothing";
            batch.push_back({"3", "dev-1", "level_end", "{}", 7, 200});
            EXPECT_EQ(s.events().store(batch), 1u) << "a later batch that repeats the unacknowledged rest";
            EXPECT_EQ(s.events().store({{"1", "dev-2", "level_start", "{}", 5, 300}}), 1u)
                << "the same id from another device is another event";
            EXPECT_EQ(s.events().store({}), 0u);
        }
        Opened s = home.open();
        ASSERT_TRUE(s.orders || s.own);
        const auto all = s.events().all();
        ASSERT_EQ(all.size(), 4u);
        EXPECT_EQ(s.events().count(), 4u);
        EXPECT_EQ(all[1].name, "it's; DROP TABLE events;--") << "stored as text, never spliced";
        EXPECT_EQ(all[1].params_json, "{}");
        EXPECT_EQ(all[0].received_ms, 100) << "the first arrival is kept";
        EXPECT_EQ(all[2].id, "3");
        EXPECT_EQ(all[2].time_ms, 7);
        EXPECT_EQ(all[3].device_id, "dev-2");
    }
}

// The server keeps events beside its orders unless it is given a file of events.
TEST(EventStores, TheServerKeepsEventsWithTheOrdersOrInTheirOwnFile) {
    platform::QuietLog quiet;
    testing_support::TempDir dir("redeem-events-home");
    const std::string body = R"({"deviceId":"d1","events":[{"id":"e1","name":"C_Play","time":1}]})";
    for (const bool own_file : {false, true}) {
        SCOPED_TRACE(own_file ? "with a file of events" : "with the orders");
        const auto orders = dir / (own_file ? "orders-b.db" : "orders-a.db");
        const auto events = dir / "events.db";
        {
            auto srv = RedeemServer::start({.db_path = orders,
                                            .economy = json{{"default", server_test::small_document()}},
                                            .events_db_path = own_file ? events : std::filesystem::path()});
            ASSERT_NE(srv, nullptr);
            platform::HttpClient client;
            for (int attempt = 0; attempt < 2; ++attempt) {
                long status = 0;
                client.post(srv->base_url() + "/collect", body, {{"Content-Type", "application/json"}},
                            [&](const platform::HttpResponse& r) { status = r.status; });
                ASSERT_TRUE(client.wait_all(10));
                client.poll();
                EXPECT_EQ(status, 200);
            }
            EXPECT_EQ(srv->events().count(), 1u);
        }
        auto kept = OrderStore::open(orders.string());
        ASSERT_NE(kept, nullptr);
        EXPECT_EQ(kept->events().count(), own_file ? 0u : 1u);
        if (own_file) {
            auto file = EventStore::open_sqlite(events);
            ASSERT_NE(file, nullptr);
            EXPECT_EQ(file->count(), 1u);
        }
    }
}

// The orders table as the first schema made it.
constexpr const char* kFirstSchemaOrders = R"sql(
    CREATE TABLE orders (id INTEGER PRIMARY KEY AUTOINCREMENT, review_id TEXT UNIQUE, created_ms INTEGER NOT NULL,
      game_id TEXT NOT NULL, package_name TEXT NOT NULL, system TEXT NOT NULL, device_id TEXT NOT NULL,
      idfa TEXT NOT NULL, currency TEXT NOT NULL, item_name TEXT NOT NULL, item_value REAL NOT NULL,
      amount REAL NOT NULL, email TEXT NOT NULL, account TEXT NOT NULL, achievement TEXT NOT NULL);)sql";

// An order database of the second schema kept events without client ids: they stay, under ids of
// their own, and new events are kept once beside them.
TEST(OrderStoreSchema, ASecondSchemaDatabaseKeepsItsEvents) {
    platform::QuietLog quiet;
    testing_support::TempDir dir("redeem-schema-2");
    const auto path = dir / "orders.db";
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, kFirstSchemaOrders, nullptr, nullptr, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, R"sql(
        ALTER TABLE orders ADD COLUMN body_digest TEXT;
        CREATE UNIQUE INDEX orders_body_digest ON orders(body_digest);
        CREATE TABLE server_clock (id INTEGER PRIMARY KEY CHECK (id = 1), floor_ms INTEGER NOT NULL);
        INSERT INTO server_clock VALUES (1, 4242);
        CREATE TABLE events (id INTEGER PRIMARY KEY AUTOINCREMENT, received_ms INTEGER NOT NULL,
          client_ms INTEGER NOT NULL, game_id TEXT NOT NULL, device_id TEXT NOT NULL, name TEXT NOT NULL,
          params TEXT NOT NULL);
        INSERT INTO events VALUES (1, 100, 5, 'velmora', 'dev-1', 'level_start', '{"level":"1"}');
        INSERT INTO events VALUES (2, 100, 6, 'velmora', 'dev-1', 'level_end', '{}');
        PRAGMA user_version=2;)sql",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);

    auto store = OrderStore::open(path.string());
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(store->clock_floor(), 4242);
    auto all = store->events().all();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].id, "v2-1");
    EXPECT_EQ(all[0].device_id, "dev-1");
    EXPECT_EQ(all[0].name, "level_start");
    EXPECT_EQ(all[0].params_json, R"({"level":"1"})");
    EXPECT_EQ(all[0].time_ms, 5);
    EXPECT_EQ(all[0].received_ms, 100);
    EXPECT_EQ(all[1].id, "v2-2");
    const std::vector<CollectedEvent> batch = {{"1", "dev-1", "level_start", "{}", 7, 300}};
    EXPECT_EQ(store->events().store(batch), 1u);
    EXPECT_EQ(store->events().store(batch), 0u);
    store.reset();
    store = OrderStore::open(path.string());
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(store->events().count(), 3u);
}

// A database of the first schema (orders only) keeps its orders and gains what placing once needs.
TEST(OrderStoreSchema, AFirstSchemaDatabaseIsMovedOnWithItsOrders) {
    platform::QuietLog quiet;
    testing_support::TempDir dir("redeem-schema");
    const auto path = dir / "orders.db";
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, kFirstSchemaOrders, nullptr, nullptr, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, R"sql(
        INSERT INTO orders VALUES (1, 'RV00000001', 1000, 'velmora', 'p', 'android', 'dev-old', 'i', 'Cash', 'Card10',
          10, 12, 'e', 'a', '{}');
        PRAGMA user_version=1;)sql",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);

    auto store = OrderStore::open(path.string());
    ASSERT_NE(store, nullptr);
    ASSERT_EQ(store->count(), 1u);
    EXPECT_EQ(store->find("RV00000001")->fields.device_id, "dev-old");
    OrderFields o;
    o.device_id = "dev-new";
    o.currency = "Cash";
    o.item_name = "Card10";
    const auto first = store->place(o, "digest-1", 5000, {});
    EXPECT_EQ(first.outcome, PlaceOutcome::Created);
    EXPECT_EQ(first.review_id, "RV00000002");
    EXPECT_EQ(store->place(o, "digest-1", 9'000'000, {}).outcome, PlaceOutcome::Repeated);
    EXPECT_TRUE(store->raise_clock_floor(7000));
    EXPECT_TRUE(store->raise_clock_floor(6000));
    EXPECT_EQ(store->clock_floor(), 7000) << "the floor only rises";
    store.reset();
    store = OrderStore::open(path.string());
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(store->count(), 2u);
    EXPECT_EQ(store->clock_floor(), 7000);
}

TEST(RedeemServerFiles, OrderDatabaseIsOwnerOnly) {
    platform::QuietLog quiet;
    testing_support::TempDir dir("redeem-private");
    const auto db = dir / "fresh" / "orders.db";
    auto srv = RedeemServer::start({.db_path = db, .economy = json{{"default", server_test::small_document()}}});
    ASSERT_NE(srv, nullptr);
    struct stat st {};
    ASSERT_EQ(::stat(db.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(db.parent_path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    srv.reset();

    // A database left readable by others is made owner-only when opened.
    ::chmod(db.c_str(), 0644);
    srv = RedeemServer::start({.db_path = db, .economy = json{{"default", server_test::small_document()}}});
    ASSERT_NE(srv, nullptr);
    ASSERT_EQ(::stat(db.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(RedeemServerFiles, EventsFileIsOwnerOnly) {
    platform::QuietLog quiet;
    testing_support::TempDir dir("redeem-events-private");
    const auto events = dir / "events.db";
    const ServerDef def{.economy = json{{"default", server_test::small_document()}}, .events_db_path = events};
    auto srv = RedeemServer::start(def);
    ASSERT_NE(srv, nullptr);
    struct stat st {};
    ASSERT_EQ(::stat(events.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    srv.reset();

    // A file an older server left readable by others is made owner-only when opened.
    ::chmod(events.c_str(), 0644);
    srv = RedeemServer::start(def);
    ASSERT_NE(srv, nullptr);
    ASSERT_EQ(::stat(events.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

namespace {

// An economy file of the small document with another price of its one item.
json economy_priced(const char* value) {
    json doc = server_test::small_document();
    doc["data"]["mulit_currency"][0]["item_configs"][0]["value"] = value;
    return json{{"default", doc}};
}

double served_price(const RedeemServer& s) { return s.economy().find_item("velmora", "Cash", "Card10")->value; }

}  // namespace

// Several servers share one order store: an economy published into it (as a console does) is served
// by every one of them within a second of its clock, an invalid one by none, and a restarted server
// serves the newest from the start.
TEST(PublishedEconomy, EveryServerOnTheStoreFollowsTheNewestValidOne) {
    platform::Log log(std::nullopt, false);
    platform::install_log(&log);
    testing_support::TempDir dir("redeem-published");
    const auto db = dir / "orders.db";
    std::atomic<int64_t> clock{1'700'000'000'000};
    auto start = [&] {
        return RedeemServer::start(ServerDef{.db_path = db,
                                             .economy = json{{"default", server_test::small_document()}},
                                             .now_ms = [&clock] { return clock.load(); }});
    };
    auto a = start();
    auto b = start();
    ASSERT_TRUE(a && b);
    EXPECT_EQ(served_price(*b), 10);  // b asks the store now

    auto publisher = OrderStore::open(db.string());
    ASSERT_EQ(publisher->publish_economy(economy_priced("20").dump(), "alice", clock), 1);
    EXPECT_EQ(served_price(*b), 10) << "b asked less than a second ago";
    clock += 999;
    EXPECT_EQ(served_price(*b), 10);
    clock += 1;
    EXPECT_EQ(served_price(*b), 20);
    EXPECT_EQ(served_price(*a), 20);

    // Published documents that are no economy: each is logged once and nothing changes.
    int64_t version = 1;
    for (const char* bad : {"{\"default\": ", "[1, 2]", R"({"default": {"isSuccess": true}})"}) {
        ASSERT_EQ(publisher->publish_economy(bad, "mallory", clock), ++version);
        for (int i = 0; i < 3; ++i) {
            clock += 1000;
            EXPECT_EQ(served_price(*a), 20) << bad;
            EXPECT_EQ(served_price(*b), 20) << bad;
        }
        EXPECT_EQ(log.since(0, fmt::format("published economy version {} is not a valid economy", version)).size(), 2u)
            << "once per server: " << bad;
    }
    ASSERT_EQ(publisher->publish_economy(economy_priced("30").dump(), "alice", clock), ++version);
    clock += 1000;
    EXPECT_EQ(served_price(*a), 30);
    EXPECT_EQ(served_price(*b), 30);

    // A server started afterwards serves the newest from its start, whatever economy it was given.
    b.reset();
    b = start();
    ASSERT_TRUE(b);
    EXPECT_EQ(served_price(*b), 30);
    platform::install_log(nullptr);
}

namespace {

// The query plan's lines of `sql` on the database file `path`.
std::string query_plan(const std::filesystem::path& path, const std::string& sql) {
    sqlite3* db = nullptr;
    std::string plan;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, ("EXPLAIN QUERY PLAN " + sql).c_str(), -1, &st, nullptr) == SQLITE_OK)
            while (sqlite3_step(st) == SQLITE_ROW)
                plan += reinterpret_cast<const char*>(sqlite3_column_text(st, 3)) + std::string("\n");
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return plan;
}

}  // namespace

// An order database of the third schema (before published economies and the events' day index)
// keeps its orders and events and gains both; so does an events file of its own.
TEST(OrderStoreSchema, AThirdSchemaDatabaseGainsPublishedEconomiesAndTheDayIndex) {
    platform::QuietLog quiet;
    testing_support::TempDir dir("redeem-schema-3");
    const auto path = dir / "orders.db";
    const auto events_path = dir / "events.db";
    constexpr const char* kThirdSchemaEvents = R"sql(
        CREATE TABLE events (seq INTEGER PRIMARY KEY AUTOINCREMENT, device_id TEXT NOT NULL, event_id TEXT NOT NULL,
          name TEXT NOT NULL, params TEXT NOT NULL, time_ms INTEGER NOT NULL, received_ms INTEGER NOT NULL,
          UNIQUE (device_id, event_id));
        INSERT INTO events (device_id, event_id, name, params, time_ms, received_ms)
          VALUES ('dev-1', '1', 'C_Play', '{}', 5, 86400000 * 3 + 7);)sql";
    for (const auto& [file, sql] : {std::pair{path, std::string(kFirstSchemaOrders) + R"sql(
            ALTER TABLE orders ADD COLUMN body_digest TEXT;
            CREATE UNIQUE INDEX orders_body_digest ON orders(body_digest);
            CREATE INDEX orders_device ON orders(device_id, created_ms);
            CREATE TABLE server_clock (id INTEGER PRIMARY KEY CHECK (id = 1), floor_ms INTEGER NOT NULL);
            INSERT INTO orders VALUES (1, 'RV00000001', 1000, 'velmora', 'p', 'android', 'dev-old', 'i', 'Cash',
              'Card10', 10, 12, 'e', 'a', '{}', 'digest-old');)sql" + kThirdSchemaEvents + "PRAGMA user_version=3;"},
                                    std::pair{events_path, std::string(kThirdSchemaEvents)}}) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        sqlite3_close(db);
    }

    auto store = OrderStore::open(path.string());
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(store->count(), 1u);
    EXPECT_EQ(store->events().count(), 1u);
    EXPECT_FALSE(store->economy_version());
    EXPECT_FALSE(store->published_economy());
    EXPECT_EQ(store->publish_economy("{}", "alice", 42), 1);
    auto events = EventStore::open_sqlite(events_path);
    ASSERT_NE(events, nullptr);
    const EventStore* both[] = {&store->events(), events.get()};
    for (const EventStore* e : both) {
        const auto days = e->per_day(30);
        ASSERT_EQ(days.size(), 1u);
        EXPECT_EQ(days[0].day, 3);
        EXPECT_EQ(days[0].name, "C_Play");
    }
    store.reset();
    events.reset();
    store = OrderStore::open(path.string());
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(store->economy_version(), 1);
    const auto published = store->published_economy();
    ASSERT_TRUE(published);
    EXPECT_EQ(published->operator_name, "alice");
    EXPECT_EQ(published->published_ms, 42);
    store.reset();
    // The dashboard's count is answered from the index, in both files.
    for (const auto& file : {path, events_path})
        EXPECT_NE(query_plan(file, detail::kEventsPerDay).find("events_day_name"), std::string::npos)
            << file << ":\n" << query_plan(file, detail::kEventsPerDay);
}

// The per-day counts: by the UTC day of receipt (never the device's clock), names in order, only the
// newest days asked for, each event once; the same in the order database, an events file and memory.
TEST(EventStoreDays, CountsPerDayOfReceiptAndNameOverTheNewestDays) {
    platform::QuietLog quiet;
    testing_support::TempDir dir("redeem-event-days");
    auto orders = OrderStore::open((dir / "orders.db").string());
    auto file = EventStore::open_sqlite(dir / "events.db");
    auto memory = EventStore::open_sqlite({});
    ASSERT_TRUE(orders && file && memory);
    constexpr int64_t d = 20'000;  // a day number (2024-10-04)
    const std::vector<CollectedEvent> batch = {
        {"1", "dev-1", "C_Play", "{}", 0, d * kDayMs},
        {"2", "dev-1", "C_Play", "{}", 0, d * kDayMs + 5},
        {"3", "dev-2", "B_Ad", "{}", 0, (d + 1) * kDayMs - 1},  // the last millisecond of day d
        {"4", "dev-2", "C_Play", "{}", 9 * kDayMs * 1000, (d + 1) * kDayMs},  // a device clock far off
        {"5", "dev-2", "A_Start", "{}", 0, (d + 5) * kDayMs + 1},
    };
    struct Case {
        size_t days;
        std::vector<std::tuple<int64_t, std::string, size_t>> expect;
    };
    const Case cases[] = {
        {0, {}},
        {1, {{d + 5, "A_Start", 1}}},
        {2, {{d + 5, "A_Start", 1}, {d + 1, "C_Play", 1}}},
        {30, {{d + 5, "A_Start", 1}, {d + 1, "C_Play", 1}, {d, "B_Ad", 1}, {d, "C_Play", 2}}},
    };
    for (EventStore* store : {&orders->events(), file.get(), memory.get()}) {
        EXPECT_TRUE(store->per_day(30).empty()) << "no events yet";
        ASSERT_EQ(store->store(batch), batch.size());
        ASSERT_EQ(store->store(batch), 0u) << "a batch sent again adds nothing";
        for (const Case& c : cases) {
            std::vector<std::tuple<int64_t, std::string, size_t>> got;
            for (const auto& day : store->per_day(c.days)) got.emplace_back(day.day, day.name, day.count);
            EXPECT_EQ(got, c.expect) << c.days << " day(s)";
        }
    }
}
