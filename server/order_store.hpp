#pragma once
// The review orders a redeem server accepted, the analytics events it collected, the clock floor of
// the embedded server, and the economies published through a console: in SQLite
// (one file, the embedded default) or in PostgreSQL (several server processes sharing one database).
// Depends on: SQLite, libpqxx, platform/log. Must never: build SQL from request text (every value is
// a bound parameter), store an order twice (see `place`), or log the payout account or e-mail of an
// order.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/event_store.hpp"

namespace server {

/// One review order as submitted (the payout data is kept as sent: it is what the payout needs).
struct OrderFields {
    /// The client's identity as it sent it ("gameId", "packageName", "system", "deviceId", "idfa").
    std::string game_id;
    /// The app's package identifier.
    std::string package_name;
    /// The device's system name ("android").
    std::string system;
    /// The device id of the order.
    std::string device_id;
    /// The advertising id of the order.
    std::string idfa;
    /// The currency the item is paid from ("itemCurrency").
    std::string currency;
    /// The item's name ("AllAmount" for a whole-balance order).
    std::string item_name;
    /// The item's value in units of `currency`: the economy's price (for a whole-balance order, the
    /// balance it withdraws), not what the client claimed.
    double item_value = 0;
    /// The player's balance of `currency` when the order was sent.
    double amount = 0;
    /// The e-mail address the player entered.
    std::string email;
    /// The payout account the player entered ("paypalAccount").
    std::string account;
    /// The client's counters as a compact JSON object of strings.
    std::string achievement_json = "{}";
};

/// A stored order with the identity the server gave it.
struct StoredOrder {
    /// The id the client receives ("reviewId").
    std::string review_id;
    /// Unix milliseconds of acceptance (the server's clock).
    int64_t created_ms = 0;
    /// The order as submitted.
    OrderFields fields;
};

/// When two submissions are one order, and how many orders a device may place.
struct OrderPolicy {
    /// An order of the same game, device, currency, item and balance within this many milliseconds
    /// of an earlier one is a retry of it (10 minutes). The balance tells a retry (the first answer
    /// was lost, so the device did not take the price off) from a second purchase (it did).
    int64_t retry_window_ms = 10 * 60 * 1000;
    /// Most new orders one device may place within `rate_window_ms`.
    int max_orders_per_window = 5;
    /// The rate window, in milliseconds (one hour).
    int64_t rate_window_ms = 60 * 60 * 1000;
};

/// What `OrderStore::place` did.
enum class PlaceOutcome {
    /// A new order was stored.
    Created,
    /// The submission repeats a stored order; nothing was stored. The result names the first order.
    Repeated,
    /// The device has placed too many orders recently; nothing was stored.
    RateLimited,
    /// The database failed (logged); nothing was stored.
    Failed,
};

/// The answer of `OrderStore::place`.
struct PlaceResult {
    /// What happened.
    PlaceOutcome outcome = PlaceOutcome::Failed;
    /// Created or Repeated: the order's review id.
    std::string review_id;
    /// Created or Repeated: Unix milliseconds of the order's acceptance.
    int64_t created_ms = 0;
};

/// An economy file the operators published through a console, for every server process that shares
/// the store.
struct PublishedEconomy {
    /// Its number in the store, from 1 up; the newest is the one served.
    int64_t version = 0;
    /// The economy file (an object keyed by game id) as JSON text.
    std::string document;
    /// The operator who published it.
    std::string operator_name;
    /// When, in Unix milliseconds of the publishing server's clock.
    int64_t published_ms = 0;
};

/// The order database. Thread-safe; every method is one transaction of its own, so several server
/// processes may share a PostgreSQL database.
class OrderStore {
public:
    /// Opens (creating when needed) the store `where` names: "postgresql://…" (or "postgres://…")
    /// is a PostgreSQL connection URI; anything else a SQLite file (created owner-only, its folder
    /// too when this creates it); empty keeps orders in memory. Nothing (logged) when it cannot be
    /// opened or is not a database of this kind.
    static std::unique_ptr<OrderStore> open(std::string_view where);
    /// Opens a SQLite file (see `open`).
    static std::unique_ptr<OrderStore> open_sqlite(const std::filesystem::path& path);
    /// Opens a PostgreSQL database by connection URI (see `open`).
    static std::unique_ptr<OrderStore> open_postgres(const std::string& uri);
    /// Closes the database.
    virtual ~OrderStore() = default;
    OrderStore(const OrderStore&) = delete;
    OrderStore& operator=(const OrderStore&) = delete;

    /// Stores an order accepted at `now_ms` unless it repeats one: the same `body_digest` (a digest
    /// of the decrypted request, any age) or, within the policy's retry window, the same game,
    /// device, currency, item and balance. Then refuses it when the device is over its rate. One atomic step,
    /// also across processes sharing the database.
    virtual PlaceResult place(const OrderFields& order, const std::string& body_digest, int64_t now_ms,
                              const OrderPolicy& policy) = 0;
    /// The order with that review id.
    virtual std::optional<StoredOrder> find(const std::string& review_id) const = 0;
    /// Every order, oldest first.
    virtual std::vector<StoredOrder> all() const = 0;
    /// Number of stored orders.
    virtual size_t count() const = 0;

    /// The analytics events kept in this same database (on its connections; owned by this store and
    /// valid as long as it is).
    virtual EventStore& events() = 0;
    /// The analytics events kept in this same database (see the other overload).
    virtual const EventStore& events() const = 0;

    /// The latest server time (Unix ms) this database has promised not to go back behind, if any.
    virtual std::optional<int64_t> clock_floor() const = 0;
    /// Raises the stored clock floor to `unix_ms` (never lowers it). False (logged) on a write error.
    virtual bool raise_clock_floor(int64_t unix_ms) = 0;

    /// The number of the newest published economy; nothing when none was published (or, logged,
    /// on a read error). One cheap query: servers ask it often to follow each other's uploads.
    virtual std::optional<int64_t> economy_version() const = 0;
    /// The newest published economy with its document; nothing when none (or, logged, on an error).
    virtual std::optional<PublishedEconomy> published_economy() const = 0;
    /// Keeps `document` as the newest published economy (every earlier one stays); returns its
    /// number, 0 (logged) on a write error.
    virtual int64_t publish_economy(const std::string& document, const std::string& operator_name, int64_t at_ms) = 0;

protected:
    OrderStore() = default;
};

/// "RV" and at least eight digits of a row number: the review id of the order in that row.
std::string review_id_for_row(int64_t row);

}  // namespace server
