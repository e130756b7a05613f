#include "server/order_store.hpp"

#include <sqlite3.h>

#include <fmt/format.h>

#include "platform/log/log.hpp"

namespace server {
namespace {

constexpr int kSchemaVersion = 1;

constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS orders (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  review_id TEXT UNIQUE,
  created_ms INTEGER NOT NULL,
  game_id TEXT NOT NULL,
  package_name TEXT NOT NULL,
  system TEXT NOT NULL,
  device_id TEXT NOT NULL,
  idfa TEXT NOT NULL,
  currency TEXT NOT NULL,
  item_name TEXT NOT NULL,
  item_value REAL NOT NULL,
  amount REAL NOT NULL,
  email TEXT NOT NULL,
  account TEXT NOT NULL,
  achievement TEXT NOT NULL
);
)sql";

constexpr const char* kColumns =
    "review_id, created_ms, game_id, package_name, system, device_id, idfa, currency, item_name, item_value, "
    "amount, email, account, achievement";

// A prepared statement that finalizes itself.
class Statement {
public:
    Statement(sqlite3* db, const char* sql) { rc_ = sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr); }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    bool ok() const { return rc_ == SQLITE_OK && stmt_ != nullptr; }
    sqlite3_stmt* get() const { return stmt_; }
    void text(int i, const std::string& s) { sqlite3_bind_text(stmt_, i, s.data(), int(s.size()), SQLITE_TRANSIENT); }

private:
    sqlite3_stmt* stmt_ = nullptr;
    int rc_ = SQLITE_ERROR;
};

std::string column_text(sqlite3_stmt* s, int i) {
    const auto* p = sqlite3_column_text(s, i);
    return p ? std::string(reinterpret_cast<const char*>(p), size_t(sqlite3_column_bytes(s, i))) : std::string();
}

StoredOrder read_row(sqlite3_stmt* s) {
    StoredOrder o;
    o.review_id = column_text(s, 0);
    o.created_ms = sqlite3_column_int64(s, 1);
    o.fields.game_id = column_text(s, 2);
    o.fields.package_name = column_text(s, 3);
    o.fields.system = column_text(s, 4);
    o.fields.device_id = column_text(s, 5);
    o.fields.idfa = column_text(s, 6);
    o.fields.currency = column_text(s, 7);
    o.fields.item_name = column_text(s, 8);
    o.fields.item_value = sqlite3_column_double(s, 9);
    o.fields.amount = sqlite3_column_double(s, 10);
    o.fields.email = column_text(s, 11);
    o.fields.account = column_text(s, 12);
    o.fields.achievement_json = column_text(s, 13);
    return o;
}

}  // namespace

std::unique_ptr<OrderStore> OrderStore::open(const std::filesystem::path& path) {
    const std::string name = path.empty() ? std::string(":memory:") : path.string();
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(name.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                                   nullptr);
    if (rc != SQLITE_OK) {
        platform::log_errorf("redeem-server: cannot open order database {}: {}", name,
                             db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
        sqlite3_close(db);
        return nullptr;
    }
    std::unique_ptr<OrderStore> store(new OrderStore(db));
    sqlite3_busy_timeout(db, 2000);
    // WAL with NORMAL sync: a crash never loses a committed order (measured on these machines).
    if (!store->exec("PRAGMA journal_mode=WAL;") || !store->exec("PRAGMA synchronous=NORMAL;") ||
        !store->exec(kSchema)) {
        platform::log_errorf("redeem-server: order database {} is not usable", name);
        return nullptr;
    }
    int version = 0;
    {
        Statement s(db, "PRAGMA user_version;");
        if (s.ok() && sqlite3_step(s.get()) == SQLITE_ROW) version = sqlite3_column_int(s.get(), 0);
    }
    if (version == 0) {
        store->exec(fmt::format("PRAGMA user_version={};", kSchemaVersion).c_str());
    } else if (version != kSchemaVersion) {
        platform::log_errorf("redeem-server: order database {} has schema {}, this server knows {}", name, version,
                             kSchemaVersion);
        return nullptr;
    }
    return store;
}

OrderStore::~OrderStore() { sqlite3_close(db_); }

bool OrderStore::exec(const char* sql) const {
    char* err = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &err) != SQLITE_OK) {
        platform::log_errorf("redeem-server: sqlite: {}", err ? err : "unknown error");
        sqlite3_free(err);
        return false;
    }
    return true;
}

std::optional<std::string> OrderStore::insert(const OrderFields& o, int64_t created_ms) {
    std::lock_guard lock(mutex_);
    if (!exec("BEGIN IMMEDIATE;")) return std::nullopt;
    auto rollback = [&] {
        exec("ROLLBACK;");
        return std::nullopt;
    };
    {
        Statement s(db_,
                    "INSERT INTO orders (created_ms, game_id, package_name, system, device_id, idfa, currency, "
                    "item_name, item_value, amount, email, account, achievement) "
                    "VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?);");
        if (!s.ok()) return rollback();
        sqlite3_bind_int64(s.get(), 1, created_ms);
        s.text(2, o.game_id);
        s.text(3, o.package_name);
        s.text(4, o.system);
        s.text(5, o.device_id);
        s.text(6, o.idfa);
        s.text(7, o.currency);
        s.text(8, o.item_name);
        sqlite3_bind_double(s.get(), 9, o.item_value);
        sqlite3_bind_double(s.get(), 10, o.amount);
        s.text(11, o.email);
        s.text(12, o.account);
        s.text(13, o.achievement_json);
        if (sqlite3_step(s.get()) != SQLITE_DONE) {
            platform::log_errorf("redeem-server: storing an order failed: {}", sqlite3_errmsg(db_));
            return rollback();
        }
    }
    const int64_t row = sqlite3_last_insert_rowid(db_);
    // The id follows the row number, so a replayed run against the same database repeats its ids.
    const std::string review_id = fmt::format("RV{:08d}", row);
    {
        Statement s(db_, "UPDATE orders SET review_id = ? WHERE id = ?;");
        if (!s.ok()) return rollback();
        s.text(1, review_id);
        sqlite3_bind_int64(s.get(), 2, row);
        if (sqlite3_step(s.get()) != SQLITE_DONE) {
            platform::log_errorf("redeem-server: numbering an order failed: {}", sqlite3_errmsg(db_));
            return rollback();
        }
    }
    if (!exec("COMMIT;")) return rollback();
    return review_id;
}

std::optional<StoredOrder> OrderStore::find(const std::string& review_id) const {
    std::lock_guard lock(mutex_);
    Statement s(db_, fmt::format("SELECT {} FROM orders WHERE review_id = ?;", kColumns).c_str());
    if (!s.ok()) return std::nullopt;
    s.text(1, review_id);
    if (sqlite3_step(s.get()) != SQLITE_ROW) return std::nullopt;
    return read_row(s.get());
}

std::vector<StoredOrder> OrderStore::all() const {
    std::lock_guard lock(mutex_);
    std::vector<StoredOrder> out;
    Statement s(db_, fmt::format("SELECT {} FROM orders ORDER BY id;", kColumns).c_str());
    if (!s.ok()) return out;
    while (sqlite3_step(s.get()) == SQLITE_ROW) out.push_back(read_row(s.get()));
    return out;
}

size_t OrderStore::count() const {
    std::lock_guard lock(mutex_);
    Statement s(db_, "SELECT COUNT(*) FROM orders;");
    if (!s.ok() || sqlite3_step(s.get()) != SQLITE_ROW) return 0;
    return size_t(sqlite3_column_int64(s.get(), 0));
}

}  // namespace server
