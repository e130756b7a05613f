// The operators' console over loopback HTTP against a real reference server: login, sessions, form
// tokens, escaping, the review actions and their history, economy uploads, the events dashboard.

#include "server/console.hpp"

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <map>
#include <fstream>
#include <regex>

#include "platform/crypto/aes128.hpp"
#include "platform/crypto/base64.hpp"
#include "platform/log/log.hpp"
#include "server/console_lint.hpp"
#include "server/redeem_server.hpp"
#include "server/server_test_support.hpp"
#include "support/temp_dir.hpp"

using json = nlohmann::ordered_json;
using namespace server;
using namespace server::console;
using testing_support::TempDir;

namespace {

const std::string kPassword = "correct horse battery";
// A cheap cost keeps the tests fast; the format and the check are those of the default cost.
const ScryptCost kTestCost{.log2_n = 10, .r = 8, .p = 1};

// One browser: a cookie jar over httplib, redirects not followed.
class Browser {
public:
    explicit Browser(int port) : client_("127.0.0.1", port) {}

    httplib::Result get(const std::string& path) { return keep(client_.Get(path, headers())); }
    httplib::Result post(const std::string& path, const std::map<std::string, std::string>& form) {
        httplib::Params params(form.begin(), form.end());
        return keep(client_.Post(path, headers(), params));
    }
    httplib::Result upload(const std::string& path, const std::string& document, const std::string& csrf) {
        httplib::MultipartFormDataItems items = {{"csrf", csrf, "", ""},
                                                 {"note", "test upload", "", ""},
                                                 {"document", document, "economy.json", "application/json"}};
        return keep(client_.Post(path, headers(), items));
    }
    // The form token of the page `path` (the first hidden "csrf" field).
    std::string csrf_of(const std::string& path) {
        auto r = get(path);
        std::smatch m;
        const std::string body = r ? r->body : "";
        return std::regex_search(body, m, std::regex("name=\"csrf\" value=\"([0-9a-f]+)\"")) ? m[1].str() : "";
    }
    // Logs in; returns the status of the login answer.
    int login(const std::string& name, const std::string& password) {
        const std::string token = csrf_of("/login");
        auto r = post("/login", {{"csrf", token}, {"operator", name}, {"password", password}});
        return r ? r->status : -1;
    }
    std::map<std::string, std::string> cookies;
    std::vector<std::string> set_cookie_lines;

private:
    httplib::Headers headers() const {
        std::string c;
        for (const auto& [k, v] : cookies) c += (c.empty() ? "" : "; ") + k + "=" + v;
        return c.empty() ? httplib::Headers{} : httplib::Headers{{"Cookie", c}};
    }
    httplib::Result keep(httplib::Result r) {
        if (!r) return r;
        for (const auto& [k, v] : r->headers) {
            if (k != "Set-Cookie") continue;
            set_cookie_lines.push_back(v);
            const auto eq = v.find('='), semi = v.find(';');
            const std::string name = v.substr(0, eq), value = v.substr(eq + 1, semi - eq - 1);
            if (v.find("Max-Age=0") != std::string::npos) cookies.erase(name);
            else cookies[name] = value;
        }
        return r;
    }
    httplib::Client client_;
};

json order(const std::string& device, const std::string& account, double amount = 12.5) {
    return {{"gameId", "velmora"},
            {"packageName", "com.example.velmora"},
            {"system", "android"},
            {"deviceId", device},
            {"idfa", "idfa-1"},
            {"cashInfo",
             {{"amount", amount},
              {"paypalAccount", account},
              {"email", "player@example.org"},
              {"itemName", "Card10"},
              {"itemValue", 10},
              {"itemCurrency", "Cash"}}},
            {"achievement", {{"RDM_show_ad_number", "7"}}}};
}

class ConsoleTest : public ::testing::Test {
protected:
    void SetUp() override { start(); }

    void start(const std::filesystem::path& console_db = {}) {
        server_.reset();
        ServerDef def{.economy = economy_, .now_ms = [this] { return clock_ms_.load(); }};
        def.console.port = 0;
        def.console.operators = {{"alice", hash_password(kPassword, kTestCost)},
                                 {"bob", hash_password("bobs password", kTestCost)}};
        def.console.db_path = console_db;
        def.console.lint = lint_economy;
        server_ = RedeemServer::start(std::move(def));
        ASSERT_TRUE(server_);
        ASSERT_TRUE(server_->console());
    }

    Browser browser() const { return Browser(server_->console()->port()); }

    // Places an order through the game's endpoint; returns its review id.
    std::string submit(const json& o) {
        httplib::Client c("127.0.0.1", server_->port());
        auto r = c.Post("/submitV2_1", *platform::crypto::aes_encrypt_base64(o.dump(), std::string(kBundledSharedKey)),
                        "text/plain");
        EXPECT_TRUE(r && r->status == 200);
        if (!r) return {};
        const auto plain = platform::crypto::aes128_ecb_decrypt(*platform::crypto::base64_decode(r->body),
                                                                std::string(kBundledSharedKey));
        const json reply = json::parse(*plain);
        EXPECT_EQ(reply["isSuccess"], true) << reply.dump();
        return reply["data"].value("reviewId", "");
    }

    void advance(int64_t ms) { clock_ms_ += ms; }

    std::atomic<int64_t> clock_ms_{1'780'000'000'000};
    json economy_ = json{{"default", server_test::small_document()}};
    std::unique_ptr<RedeemServer> server_;
};

TEST_F(ConsoleTest, PagesNeedALoginAndAWrongPasswordGivesNoSession) {
    platform::Log log(std::nullopt, false);
    platform::install_log(&log);
    Browser b = browser();
    for (const char* page : {"/", "/orders", "/order?id=RV00000001", "/economy", "/dashboard"}) {
        auto r = b.get(page);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 303) << page;
        EXPECT_EQ(r->get_header_value("Location"), "/login") << page;
    }
    EXPECT_EQ(b.login("alice", "wrong"), 401);
    EXPECT_EQ(b.login("mallory", kPassword), 401) << "an unknown operator with a known password";
    EXPECT_EQ(b.cookies.count("velmora_console"), 0u);

    EXPECT_EQ(b.login("alice", kPassword), 303);
    ASSERT_EQ(b.cookies.count("velmora_console"), 1u);
    const std::string session_line = b.set_cookie_lines[b.set_cookie_lines.size() - 2];
    EXPECT_NE(session_line.find("HttpOnly"), std::string::npos) << session_line;
    EXPECT_NE(session_line.find("SameSite=Strict"), std::string::npos) << session_line;
    EXPECT_EQ(b.cookies["velmora_console"].size(), 64u);
    auto page = b.get("/orders");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_NE(page->body.find("alice"), std::string::npos);
    EXPECT_EQ(page->body.find(b.cookies["velmora_console"]), std::string::npos) << "the session id stays in the cookie";
    EXPECT_NE(page->get_header_value("Content-Security-Policy").find("default-src 'none'"), std::string::npos);
    platform::install_log(nullptr);
    bool logged_in = false;
    for (const auto& line : log.since(0)) {
        EXPECT_EQ(line.text.find(kPassword), std::string::npos) << line.text;
        EXPECT_EQ(line.text.find(b.cookies["velmora_console"]), std::string::npos) << line.text;
        logged_in |= line.text.find("operator alice logged in") != std::string::npos;
    }
    EXPECT_TRUE(logged_in);
}

TEST_F(ConsoleTest, LoginFormWithoutItsTokenIsRefused) {
    struct Case {
        const char* what;
        bool send_cookie;
        const char* field;  // nullptr: the cookie's own token
    };
    for (const Case& c : {Case{"no token at all", false, ""}, Case{"cookie but no field", true, ""},
                          Case{"field that does not match the cookie", true, "00ff"},
                          Case{"field without the cookie", false, nullptr}}) {
        Browser b = browser();
        const std::string token = b.csrf_of("/login");
        if (!c.send_cookie) b.cookies.clear();
        std::map<std::string, std::string> form{{"operator", "alice"}, {"password", kPassword}};
        const std::string field = c.field ? c.field : token;
        if (!field.empty()) form["csrf"] = field;
        auto r = b.post("/login", form);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 403) << c.what;
        EXPECT_EQ(b.cookies.count("velmora_console"), 0u) << c.what;
    }
}

TEST_F(ConsoleTest, FailedLoginsAreBoundedPerPeerUntilTheWindowPasses) {
    Browser b = browser();
    for (int i = 0; i < 5; ++i) EXPECT_EQ(b.login("alice", "guess " + std::to_string(i)), 401);
    EXPECT_EQ(b.login("alice", kPassword), 429) << "even the right password waits out the window";
    advance(5 * 60 * 1000);
    EXPECT_EQ(b.login("alice", kPassword), 303);
}

TEST_F(ConsoleTest, SessionsEndWhenIdleAndAfterTheirLongestLife) {
    Browser b = browser();
    ASSERT_EQ(b.login("alice", kPassword), 303);
    const std::string token = b.csrf_of("/orders");
    advance(29 * 60 * 1000);
    EXPECT_EQ(b.get("/orders")->status, 200) << "used within the idle time";
    advance(30 * 60 * 1000);
    EXPECT_EQ(b.get("/orders")->status, 303) << "idle for 30 minutes";
    EXPECT_EQ(b.post("/order/approve", {{"csrf", token}, {"id", "RV00000001"}})->status, 403);

    ASSERT_EQ(b.login("alice", kPassword), 303);
    for (int i = 0; i < 16; ++i) {
        advance(29 * 60 * 1000);
        ASSERT_EQ(b.get("/orders")->status, 200) << i;
    }
    advance(29 * 60 * 1000);
    EXPECT_EQ(b.get("/orders")->status, 303) << "past 8 hours however active";
}

TEST_F(ConsoleTest, ActionsNeedTheirSessionsToken) {
    const std::string id = submit(order("dev-1", "payee@example.com"));
    Browser alice = browser(), bob = browser();
    ASSERT_EQ(alice.login("alice", kPassword), 303);
    ASSERT_EQ(bob.login("bob", "bobs password"), 303);
    const std::string bobs = bob.csrf_of("/orders");
    for (const auto& [what, token] : std::vector<std::pair<std::string, std::optional<std::string>>>{
             {"missing", std::nullopt}, {"wrong", std::string(64, 'a')}, {"another session's", bobs}, {"empty", ""}}) {
        std::map<std::string, std::string> form{{"id", id}, {"reason", "r"}};
        if (token) form["csrf"] = *token;
        for (const char* path : {"/order/approve", "/order/refuse", "/order/paid", "/logout"}) {
            auto r = alice.post(path, form);
            ASSERT_TRUE(r);
            EXPECT_EQ(r->status, 403) << what << " token on " << path;
        }
        auto up = alice.upload("/economy", json{{"default", server_test::small_document()}}.dump(), token.value_or(""));
        EXPECT_EQ(up->status, 403) << what << " token on the upload";
    }
    EXPECT_TRUE(server_->console()->store().history(id).empty());
    EXPECT_TRUE(server_->console()->store().versions().empty());
    EXPECT_EQ(alice.get("/orders")->status, 200) << "still logged in";
}

TEST_F(ConsoleTest, OrderFieldsWithMarkupAreEscapedOnEveryPage) {
    const std::string markup = "<script>alert('x')</script>";
    const std::string id = submit(order("dev-" + markup, "\"><img src=x onerror=alert(1)>" + markup));
    Browser b = browser();
    ASSERT_EQ(b.login("alice", kPassword), 303);
    for (const std::string& page : std::vector<std::string>{"/orders", "/order?id=" + id}) {
        auto r = b.get(page);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 200) << page;
        EXPECT_EQ(r->body.find("<script"), std::string::npos) << page;
        EXPECT_EQ(r->body.find("<img"), std::string::npos) << page;
    }
    const auto detail = b.get("/order?id=" + id)->body;
    EXPECT_NE(detail.find("dev-&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;"), std::string::npos);
    EXPECT_NE(detail.find("&quot;&gt;&lt;img"), std::string::npos);
    // A refusal reason with markup, shown in the history.
    const std::string token = b.csrf_of("/order?id=" + id);
    ASSERT_EQ(b.post("/order/refuse", {{"csrf", token}, {"id", id}, {"reason", markup}})->status, 303);
    const auto after = b.get("/order?id=" + id)->body;
    EXPECT_EQ(after.find("<script"), std::string::npos);
    EXPECT_NE(after.find("&lt;script&gt;"), std::string::npos);
}

TEST_F(ConsoleTest, ReviewActionsFollowTheStatesAndAreRecordedWithOperatorAndTime) {
    const json first = order("dev-1", "payee@example.com");
    const std::string a = submit(first);
    const std::string b_id = submit(order("dev-2", "other@example.com"));
    Browser b = browser();
    ASSERT_EQ(b.login("alice", kPassword), 303);
    const std::string token = b.csrf_of("/orders");
    auto act = [&](const char* path, const std::string& id, const std::string& reason = "") {
        return b.post(path, {{"csrf", token}, {"id", id}, {"reason", reason}})->status;
    };
    EXPECT_EQ(act("/order/paid", a), 409) << "a pending order is not paid";
    EXPECT_EQ(act("/order/approve", a), 303);
    advance(60'000);
    EXPECT_EQ(act("/order/approve", a), 409) << "approved once";
    EXPECT_EQ(act("/order/paid", a), 303);
    EXPECT_EQ(act("/order/refuse", a, "late"), 409) << "a paid order stays paid";
    EXPECT_EQ(act("/order/refuse", b_id, "   "), 422) << "a refusal needs a reason";
    EXPECT_EQ(act("/order/refuse", b_id, "account does not exist"), 303);
    EXPECT_EQ(act("/order/approve", "RV99999999"), 404);

    const auto history = server_->console()->store().history(a);
    ASSERT_EQ(history.size(), 2u);
    EXPECT_EQ(history[0].action, ReviewAction::Approve);
    EXPECT_EQ(history[0].operator_name, "alice");
    EXPECT_EQ(history[0].at_ms, 1'780'000'000'000);
    EXPECT_EQ(history[1].state, ReviewState::Paid);
    EXPECT_EQ(history[1].at_ms, 1'780'000'060'000);
    const auto page = b.get("/order?id=" + a)->body;
    EXPECT_NE(page.find("2026-05-28 20:26:40"), std::string::npos) << "the approval's time";
    EXPECT_NE(page.find("mark paid"), std::string::npos);
    EXPECT_EQ(page.find("id=\"approve\""), std::string::npos) << "no button for a move the state does not allow";
    const auto refused = b.get("/order?id=" + b_id)->body;
    EXPECT_NE(refused.find("account does not exist"), std::string::npos);
    const auto queue = b.get("/orders?state=refused")->body;
    EXPECT_NE(queue.find(b_id), std::string::npos);
    EXPECT_EQ(queue.find(">" + a + "<"), std::string::npos);

    // What the game reads back does not change: a repeat of the paid order still names it.
    EXPECT_EQ(submit(first), a);
    EXPECT_EQ(server_->orders().count(), 2u);
}

TEST_F(ConsoleTest, AnUploadIsAppliedOnlyWhenItLintsCleanAndKeptEitherWay) {
    TempDir dir;
    start(dir.path() / "console.db");
    Browser b = browser();
    ASSERT_EQ(b.login("alice", kPassword), 303);
    const std::string token = b.csrf_of("/economy");
    const std::string before = *server_->economy().document_text_for("default");

    json broken = json{{"default", server_test::small_document()}};
    broken["default"]["data"]["mulit_currency"][0]["item_configs"][0]["value"] = "ten";
    struct Case {
        const char* what;
        std::string document;
        const char* expect;
    };
    for (const Case& c : {Case{"not JSON", "{\"default\": ", "not JSON"},
                          Case{"not an object of documents", "[1, 2]", "keyed by game id"},
                          Case{"a value that is no decimal", broken.dump(), "default.data.mulit_currency[0].item_configs[0].value"}}) {
        auto r = b.upload("/economy", c.document, token);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 422) << c.what;
        EXPECT_NE(r->body.find("was refused"), std::string::npos) << c.what;
        EXPECT_NE(r->body.find(c.expect), std::string::npos) << c.what << "\n" << r->body;
        EXPECT_EQ(*server_->economy().document_text_for("default"), before) << c.what;
    }

    // A clean document: the bundled economy with another price of the first PayPal offer.
    json changed = json::parse(std::ifstream(server_test::bundled_economy()));
    auto& offer = changed["default"]["data"]["mulit_currency"][0]["item_configs"][0];
    ASSERT_EQ(changed["default"]["data"]["mulit_currency"][0]["currency"], "PayPal");
    offer["value"] = "12";
    const std::string offer_name = offer["item_name"];
    auto ok = b.upload("/economy", changed.dump(), token);
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->status, 200) << ok->body;
    EXPECT_EQ(server_->economy().find_item("velmora", "PayPal", offer_name)->value, 12);
    const auto versions = server_->console()->store().versions();
    ASSERT_EQ(versions.size(), 4u);
    EXPECT_TRUE(versions[0].applied);
    EXPECT_FALSE(versions[1].applied);
    EXPECT_NE(versions[1].findings.find("item_configs[0].value"), std::string::npos);

    // The applied version outlives a restart of the server.
    start(dir.path() / "console.db");
    EXPECT_EQ(server_->economy().find_item("velmora", "PayPal", offer_name)->value, 12);
}

TEST_F(ConsoleTest, TheDashboardCountsEventsPerDayOfReceipt) {
    httplib::Client c("127.0.0.1", server_->port());
    auto batch = [](const std::string& id, const char* name) {
        return json{{"deviceId", "dev-1"},
                    {"events", json::array({{{"id", id}, {"name", name}, {"time", 0}, {"params", json::object()}}})}}
            .dump();
    };
    ASSERT_EQ(c.Post("/collect", batch("1", "C_Play"), "application/json")->status, 200);
    ASSERT_EQ(c.Post("/collect", batch("2", "C_Play"), "application/json")->status, 200);
    advance(24 * 3600 * 1000);
    ASSERT_EQ(c.Post("/collect", batch("3", "<b>odd</b>"), "application/json")->status, 200);
    Browser b = browser();
    ASSERT_EQ(b.login("alice", kPassword), 303);
    const auto page = b.get("/dashboard")->body;
    EXPECT_NE(page.find("<td>2026-05-28</td><td class=\"num\">2</td>"), std::string::npos) << page;
    EXPECT_NE(page.find("<td>2026-05-29</td><td class=\"num\">1</td>"), std::string::npos);
    EXPECT_NE(page.find("<progress max=\"2\" value=\"1\">"), std::string::npos);
    EXPECT_NE(page.find("&lt;b&gt;odd&lt;/b&gt;"), std::string::npos);
}

TEST(ConsoleAuthTest, PasswordHashesVerifyAndMalformedOnesAreRejected) {
    const std::string h = hash_password("s3cret", kTestCost);
    EXPECT_EQ(verify_password("s3cret", h), true);
    EXPECT_EQ(verify_password("s3cret ", h), false);
    EXPECT_NE(hash_password("s3cret", kTestCost), h) << "a fresh salt each time";
    EXPECT_EQ(h.find("s3cret"), std::string::npos);
    const std::string salt_and_key = h.substr(h.find("$", 10));
    for (const std::string& bad : std::vector<std::string>{"s3cret", "", "scrypt$10$8$1$", "pbkdf2$10$8$1" + salt_and_key,
                                  "scrypt$40$8$1" + salt_and_key, "scrypt$10$8$0" + salt_and_key,
                                  "scrypt$x$8$1" + salt_and_key, h.substr(0, h.size() - 4)}) {
        EXPECT_FALSE(verify_password("s3cret", bad).has_value()) << bad;
        EXPECT_FALSE(parse_operator("alice:" + bad).has_value()) << bad;
    }
    EXPECT_TRUE(parse_operator("alice:" + h).has_value());
    EXPECT_FALSE(parse_operator(":" + h).has_value());
    EXPECT_FALSE(parse_operator("al ice:" + h).has_value());
}

TEST(ConsoleAuthTest, AnOperatorsFileWithAPasswordInTheClearIsRefusedWithoutEchoingIt) {
    TempDir dir;
    const auto file = dir.path() / "operators";
    std::ofstream(file) << "# operators\nalice:" << hash_password("a", kTestCost) << "\n\nbob:hunter2\n";
    platform::Log log(std::nullopt, false);
    platform::install_log(&log);
    EXPECT_FALSE(read_operators(file).has_value());
    platform::install_log(nullptr);
    for (const auto& line : log.since(0)) EXPECT_EQ(line.text.find("hunter2"), std::string::npos) << line.text;
    std::ofstream(file) << "alice:" << hash_password("a", kTestCost) << "\nbob:" << hash_password("b", kTestCost) << "\n";
    const auto ops = read_operators(file);
    ASSERT_TRUE(ops);
    EXPECT_EQ(ops->size(), 2u);
}

TEST(ConsoleFormTest, MultipartBodiesAreReadOrRefused) {
    const std::string ok = "--XyZ\r\nContent-Disposition: form-data; name=\"csrf\"\r\n\r\nabc\r\n"
                           "--XyZ\r\nContent-Disposition: form-data; name=\"document\"; filename=\"e.json\"\r\n"
                           "Content-Type: application/json\r\n\r\n{\"a\":\r\n--X}\r\n--XyZ--\r\n";
    const auto parts = parse_multipart(ok, "XyZ");
    ASSERT_TRUE(parts);
    EXPECT_EQ(parts->at("csrf"), "abc");
    EXPECT_EQ(parts->at("document"), "{\"a\":\r\n--X}");
    for (const std::string& bad : {std::string(""), std::string("--XyZ\r\nno headers end"),
                                  std::string("--XyZ\r\nContent-Disposition: form-data\r\n\r\nx\r\n--XyZ--"),
                                  std::string("--XyZ\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\nunterminated")})
        EXPECT_FALSE(parse_multipart(bad, "XyZ").has_value()) << bad;
    EXPECT_FALSE(parse_multipart(ok, "").has_value());
    const auto form = parse_form("a=1+2%3D3&b=%zz&a=second&c");
    EXPECT_EQ(form.at("a"), "1 2=3");
    EXPECT_EQ(form.at("b"), "%zz");
    EXPECT_EQ(form.at("c"), "");
}

}  // namespace

// Two servers share one order file, as the processes of a cluster share their database: an upload
// through one's console is what the other answers games with, within a second of its clock.
TEST_F(ConsoleTest, AnUploadThroughOneServersConsoleIsServedByTheOtherServerOnTheStore) {
    TempDir dir;
    const auto db = dir.path() / "orders.db";
    auto def_on_db = [&] {
        return ServerDef{.db_path = db,
                         .economy = json{{"default", server_test::small_document()}},
                         .now_ms = [this] { return clock_ms_.load(); }};
    };
    ServerDef with_console = def_on_db();
    with_console.console.port = 0;
    with_console.console.operators = {{"alice", hash_password(kPassword, kTestCost)}};
    with_console.console.lint = lint_economy;
    server_ = RedeemServer::start(std::move(with_console));
    ASSERT_TRUE(server_ && server_->console());
    auto other = RedeemServer::start(def_on_db());
    ASSERT_TRUE(other);
    auto config_text = [](const RedeemServer& s) {
        httplib::Client c("127.0.0.1", s.port());
        const json request = {{"gameId", "velmora"}, {"system", "android"}, {"packageName", "p"}, {"deviceId", "d"},
                              {"idfa", "i"},         {"channel", "organic"}, {"appVersion", "1"}};
        const std::string key(kBundledSharedKey);
        auto r = c.Post("/mulitConfigV2_1", *platform::crypto::aes_encrypt_base64(request.dump(), key), "text/plain");
        EXPECT_TRUE(r && r->status == 200);
        return r ? platform::crypto::aes128_ecb_decrypt(*platform::crypto::base64_decode(r->body),
                                                        std::string(kBundledSharedKey))
                       .value_or("")
                 : std::string();
    };
    const std::string before = config_text(*other);

    json changed = json::parse(std::ifstream(server_test::bundled_economy()));
    changed["default"]["data"]["mulit_currency"][0]["item_configs"][0]["value"] = "12";
    Browser b = browser();
    ASSERT_EQ(b.login("alice", kPassword), 303);
    auto ok = b.upload("/economy", changed.dump(), b.csrf_of("/economy"));
    ASSERT_TRUE(ok);
    ASSERT_EQ(ok->status, 200) << ok->body;
    EXPECT_NE(ok->body.find("Serving published economy 1"), std::string::npos) << ok->body;
    const std::string uploaded = *server_->economy().document_text_for("velmora");
    EXPECT_EQ(config_text(*server_), uploaded);
    EXPECT_EQ(config_text(*other), before) << "the other server asked less than a second ago";
    advance(1000);
    EXPECT_EQ(config_text(*other), uploaded);
}

// The console judges uploads with the linter it is given; without one it does not start.
TEST(ConsoleStartTest, AConsoleWithoutALinterDoesNotStart) {
    platform::Log log(std::nullopt, false);
    platform::install_log(&log);
    ServerDef def{.economy = json{{"default", server_test::small_document()}}};
    def.console.port = 0;
    def.console.operators = {{"alice", hash_password(kPassword, kTestCost)}};
    EXPECT_EQ(RedeemServer::start(std::move(def)), nullptr);
    platform::install_log(nullptr);
    EXPECT_EQ(log.since(0, "no economy linter").size(), 1u);
}

// An order of a physical prize, paid in the fourth currency of the bundled economy (puzzle pieces),
// is stored and listed in the review queue like any withdrawal.
TEST_F(ConsoleTest, APrizeOrderInPuzzlePiecesShowsInTheReviewQueue) {
    std::ifstream in(std::filesystem::path(VELMORA_TEST_ASSETS) / "Configs" / "redeem_economy.json");
    ASSERT_TRUE(in);
    economy_ = json::parse(in);
    start();
    json o = order("dev-prize", "me@example.com", 20);
    o["cashInfo"]["itemName"] = "Phone case";
    o["cashInfo"]["itemValue"] = 20;
    o["cashInfo"]["itemCurrency"] = "Puzzle";
    const std::string id = submit(o);
    ASSERT_FALSE(id.empty());
    Browser b = browser();
    ASSERT_EQ(b.login("alice", kPassword), 303);
    const auto page = b.get("/orders");
    ASSERT_TRUE(page);
    EXPECT_NE(page->body.find(id), std::string::npos);
    EXPECT_NE(page->body.find("<td>Puzzle</td>"), std::string::npos) << page->body;
    EXPECT_NE(page->body.find("Phone case"), std::string::npos);
}
