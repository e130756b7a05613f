#pragma once
// The reference economy server: the three redeem endpoints and the market-data price, over HTTP,
// on a background thread. The game embeds it on loopback by default; the executable
// `velmora-redeem-server` runs it on its own.
// Depends on: the HTTP front (Boost.Asio/Beast), the order store (SQLite or PostgreSQL),
// nlohmann/json, platform/json (the strict reader of every request), platform/crypto, platform/log.
// Must never: act on a request it could not decrypt and validate completely (such a request gets a
// 400 and changes nothing), put request text into SQL, or log the shared key, a payout account or
// an e-mail address in the clear.
//
// Endpoints:
//   POST /mulitConfigV2_1   AES-128-ECB/Base64 request {gameId, system, packageName, deviceId, idfa,
//                           channel, appVersion}; reply: the game's configuration document, encrypted.
//   POST /submitV2_1        encrypted review order; reply {"isSuccess":true,"data":{"reviewId","timestamp"}}
//                           or {"isSuccess":false,"msg"}, encrypted.
//   GET  /timestamp         {"timestamp": <Unix ms>}
//   GET  /v2/assets/bitcoin/markets   {"data":[{"priceUsd":"<price>"}]}
//   POST /collect, /remoteSettings, /messaging/register, /messaging/pull: the analytics collector,
//                           remote settings and push messaging (collector.hpp, remote_settings.hpp).
//
// Orders are placed once: a submission that repeats an accepted one (the same decrypted body at any
// time, or the same game, device, currency, item and balance within `OrderPolicy::retry_window_ms`) gets the
// first order's reply and stores nothing. An itemised order is stored at the economy's price; a
// whole-balance order above the currency's ceiling is refused; a device placing more than the
// policy's rate is refused.
//
// The economy served is the one given at start until an operators' console publishes another into
// the order store; every process sharing that store then serves the newest published one, asking
// the store at most once a second on requests.
//
// The server's clock never goes back: it answers the later of its time source and the latest time
// it answered before (kept in the order database, also across restarts). An embedded server whose
// device clock the player can move uses `ServerDef::elapsed_ms`: it then reads the device clock once,
// at start, and afterwards follows elapsed time only.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "server/collector.hpp"
#include "server/console.hpp"
#include "server/economy.hpp"
#include "server/http_front.hpp"
#include "server/order_store.hpp"
#include "server/remote_settings.hpp"
#include "server/shared_key.hpp"

namespace server {

/// Bitcoin price in US dollars that the market-data endpoint reports unless told otherwise.
inline constexpr double kDefaultBtcPriceUsd = 30000.0;

/// How to start a server. Fields left at their defaults give a loopback server on a free port with
/// orders in memory.
struct ServerDef {
    /// Address to listen on; loopback unless the server is meant to be reached from elsewhere.
    std::string host = "127.0.0.1";
    /// TCP port; 0 picks a free one (see `RedeemServer::port`).
    int port = 0;
    /// SQLite file of accepted orders; empty keeps them in memory for the server's lifetime.
    std::filesystem::path db_path;
    /// A PostgreSQL connection URI ("postgresql://…"); when set, orders go there instead of `db_path`.
    std::string database_uri;
    /// JSON file: an object keyed by game id whose values are configuration documents.
    std::filesystem::path economy_path;
    /// The same, already parsed; used instead of `economy_path` when set.
    std::optional<nlohmann::ordered_json> economy;
    /// The shared AES key: exactly 16 bytes.
    std::string key = std::string(kBundledSharedKey);
    /// The server's time source in Unix milliseconds; empty: the system clock. Called on the
    /// server's threads, so it must be safe to call from any thread.
    std::function<int64_t()> now_ms;
    /// When set, a monotonic count of elapsed milliseconds (any origin): the server then reads
    /// `now_ms` once, at start (taking the later of it and its stored clock), and advances by this
    /// count afterwards. For a server embedded beside a device clock that the player may move.
    std::function<int64_t()> elapsed_ms;
    /// When two submissions are one order, and the per-device rate.
    OrderPolicy order_policy;
    /// Deadlines and connection caps of the HTTP front.
    HttpLimits limits;
    /// What the market-data endpoint reports, in US dollars per bitcoin.
    double btc_price = kDefaultBtcPriceUsd;
    /// SQLite file of collected analytics events of their own; empty keeps them in the order
    /// database (`database_uri` or `db_path`, so in memory when both are empty).
    std::filesystem::path events_db_path;
    /// The remote-settings values served (an object; empty: none).
    nlohmann::ordered_json remote_settings = nlohmann::ordered_json::object();
    /// How often one device may fetch remote settings.
    FetchLimit settings_limit;
    /// The operators' console on a listener of its own; off unless its port is set (>= 0).
    console::ConsoleDef console;
};

/// A running server. Stops (and joins its threads) when destroyed.
class RedeemServer {
public:
    /// Loads the economy, opens the order store, binds and starts serving on a background thread.
    /// Returns the running server, or nothing (logged) when any of that fails. Owned by the caller.
    static std::unique_ptr<RedeemServer> start(ServerDef def);
    /// Stops the server (see `stop`).
    ~RedeemServer();
    RedeemServer(const RedeemServer&) = delete;
    RedeemServer& operator=(const RedeemServer&) = delete;

    /// The port actually bound.
    int port() const;
    /// "http://<host>:<port>", without a trailing "/".
    std::string base_url() const;
    /// Stops serving (requests being answered may finish within a second), keeps the clock in the
    /// database and joins the server's threads. Idempotent.
    void stop();
    /// The server's clock now, in Unix milliseconds (what /timestamp would answer).
    int64_t now_ms() const;
    /// Connections open now (for tests and tools).
    int open_connections() const;

    /// The accepted orders (for tools and tests; safe while serving).
    const OrderStore& orders() const;
    /// The economy being served now (after following a newer one published by another process
    /// sharing the order store, checked at most once a second). The console may replace it; a
    /// reference stays valid for the server's lifetime (every economy served is kept).
    const Economy& economy() const;
    /// The operators' console, or nullptr when it is off.
    const console::Console* console() const;
    /// The collected analytics events (for tools and tests; safe while serving).
    const EventStore& events() const;
    /// Push-messaging registrations and queues (tests queue messages here).
    PushRegistry& push();

    /// The server's state (defined in the source file).
    struct Impl;

private:
    explicit RedeemServer(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace server
