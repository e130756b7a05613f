#pragma once
// The review orders a redeem server accepted, in SQLite.
// Depends on: SQLite, platform/log. Must never: build SQL from request text (every value is a bound
// parameter), or log the payout account or e-mail of an order.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

struct sqlite3;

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
    /// The item's value as the client sent it, in units of `currency`.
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

/// The orders table. Thread-safe: one connection behind a mutex.
class OrderStore {
public:
    /// Opens (creating when needed) the database at `path`; an empty path keeps orders in memory.
    /// Nothing (logged) when the file cannot be opened or is not a database of this kind.
    static std::unique_ptr<OrderStore> open(const std::filesystem::path& path);
    /// Closes the database.
    ~OrderStore();
    OrderStore(const OrderStore&) = delete;
    OrderStore& operator=(const OrderStore&) = delete;

    /// Stores an order accepted at `created_ms`, committed before returning. Returns its review id
    /// ("RV" and eight or more digits, unique in this database), or nothing (logged) on a write error.
    std::optional<std::string> insert(const OrderFields& order, int64_t created_ms);
    /// The order with that review id.
    std::optional<StoredOrder> find(const std::string& review_id) const;
    /// Every order, oldest first.
    std::vector<StoredOrder> all() const;
    /// Number of stored orders.
    size_t count() const;

private:
    explicit OrderStore(sqlite3* db) : db_(db) {}
    bool exec(const char* sql) const;
    sqlite3* db_;
    mutable std::mutex mutex_;
};

}  // namespace server
