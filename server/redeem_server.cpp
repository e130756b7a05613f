#include "server/redeem_server.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include <cmath>
#include <fstream>
#include <mutex>

#include <fmt/format.h>
#include <openssl/evp.h>

#include "platform/crypto/aes128.hpp"
#include "platform/crypto/base64.hpp"
#include "platform/json/json.hpp"
#include "platform/log/log.hpp"

namespace server {
namespace {

using json = nlohmann::ordered_json;

constexpr const char* kAllAmountItem = "AllAmount";

// A decrypted request is a small flat document: an order with its counters, or an identity.
constexpr platform::json::JsonLimits kRequestLimits{.max_depth = 8, .max_bytes = 256 * 1024};

// The clock is written to the database when it has moved on by this much since the last write (and
// on stop), so after a crash the server may repeat at most this much of its time, never go back
// further.
constexpr int64_t kClockKeepEveryMs = 1000;

// How often (of the server's clock) a request asks the order store whether another process sharing
// it published a newer economy: a process serves another's upload at most this much later.
constexpr int64_t kEconomyCheckEveryMs = 1000;

// Clock arithmetic on values a time source handed over: clamped, never undefined.
int64_t saturating_add(int64_t a, int64_t b) {
    int64_t r = 0;
    return __builtin_add_overflow(a, b, &r) ? (b > 0 ? INT64_MAX : INT64_MIN) : r;
}
int64_t saturating_sub(int64_t a, int64_t b) {
    int64_t r = 0;
    return __builtin_sub_overflow(a, b, &r) ? (b < 0 ? INT64_MAX : INT64_MIN) : r;
}

std::string sha256_hex(std::string_view bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &n, EVP_sha256(), nullptr);
    std::string hex;
    hex.reserve(n * 2);
    for (unsigned i = 0; i < n; ++i) hex += fmt::format("{:02x}", digest[i]);
    return hex;
}

HttpReply text_reply(int status, std::string text) { return HttpReply{status, "text/plain", std::move(text)}; }

int64_t system_now_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// A request the server refuses outright: a 400 with a plain reason, and nothing changes.
struct BadRequest {
    std::string reason;
};

const std::string& need_string(const json& obj, const char* key, const char* where) {
    auto it = obj.find(key);
    if (it == obj.end() || !it->is_string())
        throw BadRequest{fmt::format("field \"{}\"{} is missing or not a string", key, where)};
    return it->get_ref<const std::string&>();
}

double need_number(const json& obj, const char* key, const char* where) {
    auto it = obj.find(key);
    if (it == obj.end() || !it->is_number())
        throw BadRequest{fmt::format("field \"{}\"{} is missing or not a number", key, where)};
    return it->get<double>();
}

const json& need_object(const json& obj, const char* key) {
    auto it = obj.find(key);
    if (it == obj.end() || !it->is_object())
        throw BadRequest{fmt::format("field \"{}\" is missing or not an object", key)};
    return *it;
}

}  // namespace

struct RedeemServer::Impl {
    std::string host;
    std::string key;
    std::function<int64_t()> source_ms;
    std::function<int64_t()> elapsed_ms;
    int64_t started_ms = 0;       // elapsed mode: the server's time at start
    int64_t elapsed_at_start = 0;  // elapsed mode: the elapsed count at start
    std::atomic<int64_t> answered_ms{INT64_MIN};
    std::atomic<int64_t> kept_ms{INT64_MIN};
    std::mutex keep_mutex;
    double btc_price = kDefaultBtcPriceUsd;
    OrderPolicy policy;
    // The economy served now, replaced whole by the console; every one served stays alive so that
    // references handed out by `RedeemServer::economy` never dangle.
    mutable std::mutex economy_mutex;
    std::shared_ptr<const Economy> economy_now;
    json economy_source;
    std::vector<std::shared_ptr<const Economy>> economies_served;
    // The published economy served now (version 0: the one the server started with; no document
    // kept here), the version found invalid last (not tried again), and the last check's time.
    PublishedEconomy economy_published;
    int64_t economy_rejected = 0;
    std::atomic<int64_t> economy_checked_ms{INT64_MIN};
    std::unique_ptr<OrderStore> orders;
    std::unique_ptr<EventStore> own_events;  // a file of events only (ServerDef::events_db_path)
    EventStore* events = nullptr;            // own_events, or the events of `orders`
    std::unique_ptr<MemorySettingsStore> settings;
    PushRegistry push;
    std::unique_ptr<HttpFront> front;
    std::unique_ptr<console::Console> console;
    int port = 0;
    bool stopped = false;

    Impl(Economy e, json source) { set_economy(std::move(e), std::move(source), PublishedEconomy{}); }

    std::shared_ptr<const Economy> current_economy() const {
        std::lock_guard lock(economy_mutex);
        return economy_now;
    }

    // The economy to answer a request with: first, at most once a second, a newer one published by
    // another process sharing the order store.
    std::shared_ptr<const Economy> served_economy() {
        follow_published_economy();
        return current_economy();
    }

    // Serves `e` (its text `source`, published as `meta` without its document), unless a newer
    // published version is served already. Returns whether it is served.
    bool set_economy(Economy e, json source, PublishedEconomy meta) {
        auto next = std::make_shared<const Economy>(std::move(e));
        meta.document.clear();
        std::lock_guard lock(economy_mutex);
        if (meta.version != 0 && meta.version <= economy_published.version) return false;
        economies_served.push_back(next);
        economy_now = std::move(next);
        economy_source = std::move(source);
        economy_published = std::move(meta);
        return true;
    }

    json economy_document() {
        follow_published_economy();
        std::lock_guard lock(economy_mutex);
        return economy_source;
    }

    std::optional<PublishedEconomy> published_economy_served() {
        follow_published_economy();
        std::lock_guard lock(economy_mutex);
        if (economy_published.version == 0) return std::nullopt;
        return economy_published;
    }

    // A console took `games`: it goes to the order store first, so that every process sharing it
    // serves the same document, then is served here.
    bool apply_economy(const json& games, const std::string& operator_name, std::string& why) {
        auto e = Economy::from_json(games);
        if (!e) {
            why = "it is not a valid economy (see the server's log)";
            return false;
        }
        PublishedEconomy meta{0, games.dump(), operator_name, now()};
        meta.version = orders->publish_economy(meta.document, meta.operator_name, meta.published_ms);
        if (meta.version == 0) {
            why = "the order store did not keep it (see the server's log)";
            return false;
        }
        set_economy(std::move(*e), games, std::move(meta));
        return true;
    }

    // Serves the published economy `p` when it is newer than the one served and valid; an invalid
    // one is logged once and the served economy stays.
    void adopt(const PublishedEconomy& p) {
        {
            std::lock_guard lock(economy_mutex);
            if (p.version <= economy_published.version || p.version == economy_rejected) return;
        }
        json games = json::parse(p.document, nullptr, false);
        std::optional<Economy> e;
        if (!games.is_discarded()) e = Economy::from_json(games);
        if (!e) {
            std::lock_guard lock(economy_mutex);
            economy_rejected = p.version;
            platform::log_errorf("redeem-server: published economy version {} is not a valid economy; not served",
                                 p.version);
            return;
        }
        const int64_t version = p.version;
        if (set_economy(std::move(*e), std::move(games), p))
            platform::log_infof("redeem-server: serving published economy version {} (published by {})", version,
                                p.operator_name);
    }

    // Asks the order store for a newer published economy, at most once every kEconomyCheckEveryMs of
    // the server's clock and by one thread at a time; the others go on with the economy they have.
    void follow_published_economy() {
        const int64_t t = now();
        int64_t last = economy_checked_ms.load();
        if (saturating_sub(t, last) < kEconomyCheckEveryMs) return;
        if (!economy_checked_ms.compare_exchange_strong(last, t)) return;
        const auto newest = orders->economy_version();
        {
            std::lock_guard lock(economy_mutex);
            if (!newest || *newest <= economy_published.version || *newest == economy_rejected) return;
        }
        if (auto p = orders->published_economy()) adopt(*p);
    }

    // The server's time: its source, but never before a time it answered already.
    int64_t now() {
        const int64_t source = elapsed_ms ? saturating_add(started_ms, saturating_sub(elapsed_ms(), elapsed_at_start))
                                          : source_ms();
        int64_t prev = answered_ms.load();
        while (source > prev && !answered_ms.compare_exchange_weak(prev, source)) {
        }
        const int64_t t = std::max(source, prev);
        if (saturating_sub(t, kept_ms.load()) >= kClockKeepEveryMs) keep_clock(false);
        return t;
    }

    // Writes the latest answered time to the database; `wait`: also when another thread is writing.
    void keep_clock(bool wait) {
        std::unique_lock lock(keep_mutex, std::defer_lock);
        if (wait) lock.lock();
        else if (!lock.try_lock()) return;
        const int64_t t = answered_ms.load();
        if (t == INT64_MIN || t <= kept_ms.load()) return;
        if (orders->raise_clock_floor(t)) kept_ms = t;
    }

    HttpRoutes routes() {
        HttpRoutes r;
        r.add("POST", "/mulitConfigV2_1", [this](const HttpRequest& req) { return guarded(req, [&] { return on_config(req); }); });
        r.add("POST", "/submitV2_1", [this](const HttpRequest& req) { return guarded(req, [&] { return on_submit(req); }); });
        r.add("GET", "/timestamp", [this](const HttpRequest&) {
            return HttpReply{200, "application/json", json{{"timestamp", now()}}.dump()};
        });
        // The analytics and settings endpoints are plain functions (collector.cpp, remote_settings.cpp).
        auto plain = [](const EndpointReply& e) { return HttpReply{e.status, e.content_type, e.body}; };
        r.add("POST", "/collect", [this, plain](const HttpRequest& req) { return plain(handle_collect(req.body, *events, now())); });
        r.add("POST", "/remoteSettings", [this, plain](const HttpRequest& req) {
            return plain(handle_settings_fetch(req.body, *settings, now()));
        });
        r.add("POST", "/messaging/register", [this, plain](const HttpRequest& req) { return plain(handle_push_register(req.body, push)); });
        r.add("POST", "/messaging/pull", [this, plain](const HttpRequest& req) { return plain(handle_push_pull(req.body, push)); });
        r.add("GET", "/v2/assets/bitcoin/markets", [this](const HttpRequest&) {
            json body = {{"data", json::array({json{{"priceUsd", fmt::format("{:.8f}", btc_price)}}})}};
            return HttpReply{200, "application/json", body.dump()};
        });
        return r;
    }

    template <class F>
    HttpReply guarded(const HttpRequest& req, F&& body) {
        try {
            return body();
        } catch (const BadRequest& bad) {
            platform::log_warnf("redeem-server: 400 on {}: {}", req.path, bad.reason);
            return text_reply(400, bad.reason + "\n");
        }
    }

    // The request's document, read strictly: a document followed by anything (a NUL byte and junk
    // included) is not a document.
    json decrypt(const HttpRequest& req) const {
        const auto cipher = platform::crypto::base64_decode(req.body);
        if (!cipher) throw BadRequest{"request body is not Base64"};
        const auto plain = platform::crypto::aes128_ecb_decrypt(*cipher, key);
        if (!plain) throw BadRequest{"request body does not decrypt with the shared key"};
        std::string error;
        auto doc = platform::json::parse_strict(*plain, kRequestLimits, &error);
        if (!doc) throw BadRequest{"request body is not a JSON object: " + error};
        if (!doc->is_object()) throw BadRequest{"request body is not a JSON object"};
        return std::move(*doc);
    }

    HttpReply reply_encrypted(const std::string& text) const {
        const auto cipher = platform::crypto::aes_encrypt_base64(text, key);
        if (!cipher) return text_reply(500, "reply could not be encrypted\n");
        return text_reply(200, *cipher);
    }

    HttpReply on_config(const HttpRequest& req) {
        const json r = decrypt(req);
        const auto held = served_economy();
        const Economy& economy = *held;
        const char* where = "";
        const std::string& game = need_string(r, "gameId", where);
        for (const char* k : {"system", "packageName", "deviceId", "idfa", "channel", "appVersion"})
            need_string(r, k, where);
        const std::string* text = economy.document_text_for(game);
        static const std::string closed = json{{"isSuccess", false}}.dump();
        const auto ids = economy.game_ids();
        const bool own = std::find(ids.begin(), ids.end(), game) != ids.end();
        platform::log_infof("redeem-server: configuration for game \"{}\" ({})", game,
                            own ? "its own document" : text ? "the default document" : "no document: closed");
        return reply_encrypted(text ? *text : closed);
    }

    HttpReply refuse(const std::string& msg) const {
        platform::log_infof("redeem-server: order refused: {}", msg);
        return reply_encrypted(json{{"isSuccess", false}, {"msg", msg}}.dump());
    }

    HttpReply on_submit(const HttpRequest& req) {
        const json r = decrypt(req);
        const auto held = served_economy();
        const Economy& economy = *held;
        OrderFields o;
        o.game_id = need_string(r, "gameId", "");
        o.package_name = need_string(r, "packageName", "");
        o.system = need_string(r, "system", "");
        o.device_id = need_string(r, "deviceId", "");
        o.idfa = need_string(r, "idfa", "");
        const json& cash = need_object(r, "cashInfo");
        const json& achievement = need_object(r, "achievement");
        const char* in_cash = " of cashInfo";
        o.amount = need_number(cash, "amount", in_cash);
        o.account = need_string(cash, "paypalAccount", in_cash);
        o.email = need_string(cash, "email", in_cash);
        o.item_name = need_string(cash, "itemName", in_cash);
        const double claimed_value = need_number(cash, "itemValue", in_cash);
        o.currency = need_string(cash, "itemCurrency", in_cash);
        for (const auto& [name, value] : achievement.items())
            if (!value.is_string()) throw BadRequest{fmt::format("achievement \"{}\" is not a string", name)};
        o.achievement_json = achievement.dump(-1, ' ', false, json::error_handler_t::replace);

        if (!economy.is_open_for(o.game_id)) return refuse("redeem is closed for this game");
        if (!(o.amount >= 0)) return refuse(fmt::format("amount {} is not a balance", o.amount));
        if (auto item = economy.find_item(o.game_id, o.currency, o.item_name)) {
            // The economy sets the price; the client's figure is only compared.
            o.item_value = item->value;
            if (claimed_value != item->value)
                platform::log_warnf("redeem-server: order for {}/{} names value {}, the economy says {}", o.currency,
                                    o.item_name, claimed_value, item->value);
        } else if (o.item_name == kAllAmountItem && economy.has_currency(o.game_id, o.currency)) {
            // The whole-balance order is not a listed item: its value is the balance it withdraws,
            // which the server can only bound.
            o.item_value = claimed_value;
            if (!(o.item_value > 0)) return refuse("nothing to withdraw");
            const double ceiling = *economy.all_amount_ceiling(o.game_id, o.currency);
            if (o.item_value > ceiling)
                return refuse(fmt::format("value {} is above the limit {} of a whole-balance order", o.item_value,
                                          ceiling));
        } else {
            return refuse(fmt::format("unknown item \"{}\" of currency \"{}\"", o.item_name, o.currency));
        }
        if (o.amount < o.item_value)
            return refuse(fmt::format("amount {} is below the item's value {}", o.amount, o.item_value));
        if (o.account.empty()) return refuse("payout account is empty");

        const int64_t t = now();
        const auto placed = orders->place(o, sha256_hex(platform::json::dump_compact(r)), t, policy);
        switch (placed.outcome) {
            case PlaceOutcome::Failed: return text_reply(500, "order could not be stored\n");
            case PlaceOutcome::RateLimited:
                return refuse(fmt::format("too many orders from this device; try again later"));
            case PlaceOutcome::Repeated:
                platform::log_infof("redeem-server: order {} sent again: answered as first, nothing stored",
                                    placed.review_id);
                break;
            case PlaceOutcome::Created:
                platform::log_infof("redeem-server: order {} accepted: game \"{}\", {} {} for {} (balance {}), "
                                    "account {}, e-mail {}",
                                    placed.review_id, o.game_id, o.currency, o.item_name, o.item_value, o.amount,
                                    platform::mask_account(o.account), platform::mask_account(o.email));
                break;
        }
        json reply = {{"isSuccess", true},
                      {"data", {{"reviewId", placed.review_id}, {"timestamp", placed.created_ms / 1000}}}};
        return reply_encrypted(reply.dump());
    }
};

RedeemServer::RedeemServer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

RedeemServer::~RedeemServer() { stop(); }

std::unique_ptr<RedeemServer> RedeemServer::start(ServerDef def) {
    if (def.key.size() != platform::crypto::kAes128KeyBytes) {
        platform::log_errorf("redeem-server: the shared key must be {} bytes, got {}",
                             platform::crypto::kAes128KeyBytes, def.key.size());
        return nullptr;
    }
    std::optional<Economy> economy;
    json source;
    if (def.economy) {
        economy = Economy::from_json(*def.economy);
        source = *def.economy;
    } else if (!def.economy_path.empty()) {
        economy = Economy::from_file(def.economy_path);
        // Kept as written for the console's economy page; the file parsed once already.
        if (economy) source = json::parse(std::ifstream(def.economy_path), nullptr, false);
    } else {
        platform::log_error("redeem-server: no economy given (neither a document nor a file)");
    }
    if (!economy) return nullptr;

    auto impl = std::make_unique<Impl>(std::move(*economy), std::move(source));
    impl->host = def.host;
    impl->key = std::move(def.key);
    impl->source_ms = def.now_ms ? std::move(def.now_ms) : std::function<int64_t()>(&system_now_ms);
    impl->btc_price = def.btc_price;
    impl->policy = def.order_policy;
    impl->orders = def.database_uri.empty() ? OrderStore::open_sqlite(def.db_path)
                                            : OrderStore::open_postgres(def.database_uri);
    if (!impl->orders) return nullptr;
    if (def.database_uri.empty() && def.db_path.empty())
        platform::log_info("redeem-server: orders are kept in memory only");
    // An economy a console published (this process before a restart, or another sharing the store)
    // replaces the one given.
    if (auto published = impl->orders->published_economy()) impl->adopt(*published);
    if (!def.events_db_path.empty()) {
        impl->own_events = EventStore::open_sqlite(def.events_db_path);
        if (!impl->own_events) return nullptr;
        impl->events = impl->own_events.get();
    } else {
        impl->events = &impl->orders->events();
    }
    impl->settings = std::make_unique<MemorySettingsStore>(std::move(def.remote_settings), def.settings_limit);

    const std::optional<int64_t> floor = impl->orders->clock_floor();
    if (floor) impl->answered_ms = impl->kept_ms = *floor;
    if (def.elapsed_ms) {
        impl->elapsed_ms = std::move(def.elapsed_ms);
        impl->elapsed_at_start = impl->elapsed_ms();
        const int64_t device = impl->source_ms();
        impl->started_ms = floor ? std::max(*floor, device) : device;
        if (floor && *floor > device)
            platform::log_infof("redeem-server: the device clock is behind the time this server last answered; "
                                "continuing from that");
    }

    impl->front = HttpFront::start(def.host, def.port, impl->routes(), def.limits);
    if (!impl->front) return nullptr;
    impl->port = impl->front->port();
    if (def.console.port >= 0) {
        Impl* raw = impl.get();
        console::ConsoleBackend backend{
            .orders = raw->orders.get(),
            .events = raw->events,
            .now_ms = [raw] { return raw->now(); },
            .active_economy = [raw] { return nlohmann::ordered_json(raw->economy_document()); },
            .apply_economy = [raw](const nlohmann::ordered_json& games, const std::string& operator_name,
                                   std::string& why) { return raw->apply_economy(games, operator_name, why); },
            .published_economy = [raw] { return raw->published_economy_served(); }};
        impl->console = console::Console::start(std::move(def.console), std::move(backend));
        if (!impl->console) return nullptr;
    }
    platform::log_infof("redeem-server: serving {} game document(s) on http://{}:{}", impl->current_economy()->game_ids().size(),
                        def.host, impl->port);
    return std::unique_ptr<RedeemServer>(new RedeemServer(std::move(impl)));
}

int RedeemServer::port() const { return impl_->port; }

std::string RedeemServer::base_url() const { return fmt::format("http://{}:{}", impl_->host, impl_->port); }

void RedeemServer::stop() {
    if (!impl_ || impl_->stopped) return;
    impl_->stopped = true;
    if (impl_->console) impl_->console->stop();
    impl_->front->stop();
    impl_->keep_clock(true);
}

int64_t RedeemServer::now_ms() const { return impl_->now(); }

int RedeemServer::open_connections() const { return impl_->front->open_connections(); }

const OrderStore& RedeemServer::orders() const { return *impl_->orders; }

const Economy& RedeemServer::economy() const { return *impl_->served_economy(); }

const console::Console* RedeemServer::console() const { return impl_->console.get(); }

const EventStore& RedeemServer::events() const { return *impl_->events; }

PushRegistry& RedeemServer::push() { return impl_->push; }

}  // namespace server
