/*
 * Keeps redeem orders, analytics events, a clock floor and published economies in SQLite, with the
 * order store and its embedded event store sharing one connection and one mutex. Opening has a
 * fixed order: make the file private, open it in WAL mode, then create or update the tables, and
 * the store is handed out only when these steps worked. Placing an order runs its duplicate
 * checks, rate limit and insert in one transaction. A file of events alone uses the same event
 * store class, which then owns its connection and lock. PostgreSQL addresses go to a separate
 * opener.
 */
#include "server/order_store.hpp"

#include <sqlite3.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <system_error>

#include <fmt/format.h>

#include "platform/log/log.hpp"
#include "platform/store/sqlite_wal.hpp"
#include "server/order_rows.hpp"

namespace server {
namespace {

// 1: orders. 2: the digest that makes an order once, analytics events, and the clock floor.
// 3: analytics events under the client's id, each stored once. 4: the published economies, and the
// events' index by day of receipt and name.
constexpr int kSchemaVersion = 4;

// The orders table as of schema 1; later columns are added by the steps after it, so a new
// database and an old one pass through the same statements. `review_id` may be NULL because a row
// is inserted first and gets its id from its row number afterwards.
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

// Run after kSchema on a database of version 0 or 1.
constexpr const char* kSchemaV2 = R"sql(
ALTER TABLE orders ADD COLUMN body_digest TEXT;
CREATE UNIQUE INDEX IF NOT EXISTS orders_body_digest ON orders(body_digest);
CREATE INDEX IF NOT EXISTS orders_device ON orders(device_id, created_ms);
CREATE TABLE IF NOT EXISTS server_clock (id INTEGER PRIMARY KEY CHECK (id = 1), floor_ms INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS events (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  received_ms INTEGER NOT NULL,
  client_ms INTEGER NOT NULL,
  game_id TEXT NOT NULL,
  device_id TEXT NOT NULL,
  name TEXT NOT NULL,
  params TEXT NOT NULL
);
)sql";

// The events table of a standalone events file, and of an order database from schema 3 on.
constexpr const char* kEventsSchema = R"sql(
CREATE TABLE IF NOT EXISTS events (
  seq INTEGER PRIMARY KEY AUTOINCREMENT,
  device_id TEXT NOT NULL,
  event_id TEXT NOT NULL,
  name TEXT NOT NULL,
  params TEXT NOT NULL,
  time_ms INTEGER NOT NULL,
  received_ms INTEGER NOT NULL,
  UNIQUE (device_id, event_id)
);
)sql";

using detail::kEventColumns;
using detail::kOrderColumns;

// A prepared statement that finalizes itself.
class Statement {
public:
    // The SQL is compiled inside the constructor and the text is not needed later, so callers may
    // pass the c_str() of a temporary string. A failure is kept in `rc_`, and callers check ok()
    // before they bind or step.
    Statement(sqlite3* db, const char* sql) { rc_ = sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr); }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    // The pointer is checked too, because SQLite reports success with a null statement for text
    // that holds no SQL.
    bool ok() const { return rc_ == SQLITE_OK && stmt_ != nullptr; }
    sqlite3_stmt* get() const { return stmt_; }
    // Parameters count from 1, while result columns count from 0. SQLITE_TRANSIENT makes SQLite
    // copy the bytes, so the string may change or go away before the step.
    void text(int i, const std::string& s) { sqlite3_bind_text(stmt_, i, s.data(), int(s.size()), SQLITE_TRANSIENT); }
    void int64(int i, int64_t v) { sqlite3_bind_int64(stmt_, i, v); }

private:
    sqlite3_stmt* stmt_ = nullptr;
    int rc_ = SQLITE_ERROR;
};

// A NULL column becomes an empty string. The text is fetched before its length, since fetching may
// convert the value and the byte count must describe the converted form; using the count also
// keeps embedded zero bytes.
std::string column_text(sqlite3_stmt* s, int i) {
    const auto* p = sqlite3_column_text(s, i);
    return p ? std::string(reinterpret_cast<const char*>(p), size_t(sqlite3_column_bytes(s, i))) : std::string();
}

// Gives the shared mapping three readers bound to this statement. The row must come from a SELECT
// of `kOrderColumns`, because the mapping goes by position and not by column name.
StoredOrder read_row(sqlite3_stmt* s) {
    return detail::order_from_row([s](int i) { return column_text(s, i); },
                                  [s](int i) { return int64_t(sqlite3_column_int64(s, i)); },
                                  [s](int i) { return sqlite3_column_double(s, i); });
}

// The payout data of every order is in this file, and devices' ids and their play in an events
// file: only its owner may read it. A missing folder is
// created owner-only when its own parent exists (a path under a missing tree is more likely a
// mistake than a wish); an existing folder is the operator's choice and is left as it is. SQLite
// gives its -wal and -shm files the mode of the database file.
bool prepare_private_file(const std::filesystem::path& path, const char* what) {
    std::error_code ec;
    const auto folder = path.parent_path();
    if (!folder.empty() && !std::filesystem::exists(folder, ec)) {
        // mkdir makes a single level, so it fails when the parent of the folder is missing too.
        if (::mkdir(folder.c_str(), 0700) != 0) {
            platform::log_errorf("redeem-server: cannot create the folder of {}: {}", path.string(),
                                 std::strerror(errno));
            return false;
        }
        ::chmod(folder.c_str(), 0700);  // whatever the umask
    }
    // The mode given here applies only to a file this call creates; one that exists keeps its own
    // and is examined below.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        platform::log_errorf("redeem-server: cannot open {} {}: {}", what, path.string(), std::strerror(errno));
        return false;
    }
    struct stat st {};
    // The mask 077 covers all bits of group and others. Mode 0644 leaves 044 and is reduced to
    // 0600; mode 0600 leaves 0 and is not touched.
    if (::fstat(fd, &st) == 0 && (st.st_mode & 077) != 0) {
        platform::log_warnf("redeem-server: {} {} was readable by others (mode {:o}); made owner-only", what,
                            path.string(), st.st_mode & 0777);
        ::fchmod(fd, 0600);
    }
    ::close(fd);
    return true;
}

// Runs one or several statements separated by semicolons and stops at the first that fails.
// Earlier ones in the text stay in effect unless the caller has opened a transaction and rolls it
// back, as `migrate` does.
bool exec_sql(sqlite3* db, const char* sql) {
    char* err = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
        platform::log_errorf("redeem-server: sqlite: {}", err ? err : "unknown error");
        // SQLite allocated the message, so it goes back through sqlite3_free, which accepts null.
        sqlite3_free(err);
        return false;
    }
    return true;
}

// Opens a SQLite database in WAL mode with NORMAL sync: a crash never loses a committed write
// (measured on these machines). Null (logged) when it cannot be opened.
sqlite3* open_database(const std::string& name, const char* what) {
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(name.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                                   nullptr);
    // A failed open usually still yields a handle, which holds the error text and must be closed.
    // When not even that could be allocated, the text comes from the result code.
    if (rc != SQLITE_OK) {
        platform::log_errorf("redeem-server: cannot open {} {}: {}", what, name,
                             db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
        sqlite3_close(db);
        return nullptr;
    }
    sqlite3_busy_timeout(db, 2000);
    if (!platform::keep_wal_at_close(db))
        platform::log_warnf("redeem-server: {} {} will be checkpointed at every close", what, name);
    // For ":memory:" SQLite keeps its memory journal and reports no error, so databases without a
    // file pass here as well.
    if (!exec_sql(db, "PRAGMA journal_mode=WAL;") || !exec_sql(db, "PRAGMA synchronous=NORMAL;")) {
        sqlite3_close(db);
        return nullptr;
    }
    return db;
}

// Events on a connection and its lock that another owns (the order database), or that this store
// owns (a file of events only).
class SqliteEventStore final : public EventStore {
public:
    // The mutex must be the one that guards `db`. Transactions belong to the connection, so with a
    // lock of its own this store could issue BEGIN inside an order's transaction, which SQLite
    // refuses, or have its rows undone by that order's rollback.
    SqliteEventStore(sqlite3* db, std::mutex& mutex) : db_(db), mutex_(mutex) {}
    // Takes `db` over and closes it when destroyed.
    explicit SqliteEventStore(sqlite3* db) : db_(db), own_mutex_(std::make_unique<std::mutex>()), mutex_(*own_mutex_) {}
    ~SqliteEventStore() override {
        // `own_mutex_` doubles as the mark of ownership: on the order database it is null, and the
        // order store closes the connection.
        if (own_mutex_) sqlite3_close(db_);
    }

    // Stores the batch whole or not at all and returns how many events were new; nullopt means
    // failure. A batch of 5 with 2 already stored returns 3, and an empty batch returns 0.
    std::optional<size_t> store(const std::vector<CollectedEvent>& batch) override {
        std::lock_guard lock(mutex_);
        if (!exec_sql(db_, "BEGIN IMMEDIATE;")) return std::nullopt;
        Statement s(db_, detail::kInsertEvent);
        size_t fresh = 0;
        bool ok = s.ok();
        for (size_t i = 0; ok && i < batch.size(); ++i) {
            const CollectedEvent& e = batch[i];
            // SQLite refuses to bind to a statement that has been stepped and not reset. On the
            // first round the reset changes nothing.
            sqlite3_reset(s.get());
            // SQLite numbers "$1" to "$6" by first appearance in the text, which matches their
            // names here, so the indexes below follow `kEventColumns`.
            s.text(1, e.id);
            s.text(2, e.device_id);
            s.text(3, e.name);
            s.text(4, e.params_json);
            s.int64(5, e.time_ms);
            s.int64(6, e.received_ms);
            ok = sqlite3_step(s.get()) == SQLITE_DONE;
            // An insert skipped by the conflict clause counts 0 changes and a stored one counts 1,
            // so a repeated event is neither an error nor counted as new.
            if (ok) fresh += size_t(sqlite3_changes(db_));
        }
        if (!ok || !exec_sql(db_, "COMMIT;")) {
            // Logged before the rollback, because a further statement on the connection replaces
            // the error text.
            platform::log_errorf("redeem-server: a batch of analytics events was not stored: {}", sqlite3_errmsg(db_));
            exec_sql(db_, "ROLLBACK;");
            return std::nullopt;
        }
        return fresh;
    }

    std::vector<CollectedEvent> all() const override {
        std::lock_guard lock(mutex_);
        std::vector<CollectedEvent> out;
        // Ordered by `seq`, the order of storing, and not by either timestamp.
        Statement s(db_, fmt::format("SELECT {} FROM events ORDER BY seq;", kEventColumns).c_str());
        if (!s.ok()) {
            platform::log_errorf("redeem-server: reading analytics events failed: {}", sqlite3_errmsg(db_));
            return out;
        }
        while (sqlite3_step(s.get()) == SQLITE_ROW)
            out.push_back(detail::event_from_row([&s](int i) { return column_text(s.get(), i); },
                                                 [&s](int i) { return int64_t(sqlite3_column_int64(s.get(), i)); }));
        return out;
    }

    size_t count() const override {
        std::lock_guard lock(mutex_);
        Statement s(db_, "SELECT COUNT(*) FROM events;");
        // COUNT yields one row even for an empty table, so a missing row is an error. The caller
        // gets 0 in both cases, and the log tells them apart.
        if (!s.ok() || sqlite3_step(s.get()) != SQLITE_ROW) {
            platform::log_errorf("redeem-server: counting analytics events failed: {}", sqlite3_errmsg(db_));
            return 0;
        }
        return size_t(sqlite3_column_int64(s.get(), 0));
    }

    std::vector<DayCount> per_day(size_t days) const override {
        std::lock_guard lock(mutex_);
        std::vector<DayCount> out;
        Statement s(db_, detail::kEventsPerDay);
        if (!s.ok()) {
            platform::log_errorf("redeem-server: counting analytics events per day failed: {}", sqlite3_errmsg(db_));
            return out;
        }
        // The clamp keeps the value positive as int64: a huge `days` would otherwise turn
        // negative, which SQLite reads as no limit. With 0 the inner query is empty, its MIN is
        // NULL, and no row matches.
        s.int64(1, int64_t(std::min<size_t>(days, INT64_MAX)));
        int rc = SQLITE_ROW;
        while ((rc = sqlite3_step(s.get())) == SQLITE_ROW)
            out.push_back(DayCount{sqlite3_column_int64(s.get(), 0), column_text(s.get(), 1),
                                   size_t(sqlite3_column_int64(s.get(), 2))});
        // The loop also ends on an error. The rows gathered so far are then dropped, so that
        // partial counts do not pass for whole ones.
        if (rc != SQLITE_DONE) {
            platform::log_errorf("redeem-server: counting analytics events per day failed: {}", sqlite3_errmsg(db_));
            out.clear();
        }
        return out;
    }

private:
    sqlite3* db_;
    // Declared before `mutex_`, because members are initialized in this order and the owning
    // constructor binds the reference to the mutex created here.
    std::unique_ptr<std::mutex> own_mutex_;  // set when this store owns db_
    std::mutex& mutex_;
};

class SqliteOrderStore final : public OrderStore {
public:
    // Takes over `db`. `events_` gets the connection and a reference to `mutex_`, which is
    // therefore declared before it.
    explicit SqliteOrderStore(sqlite3* db) : db_(db), events_(db, mutex_) {}
    // `events_` is destroyed after this body has run, but it owns no mutex here and so does not
    // close the connection a second time.
    ~SqliteOrderStore() override { sqlite3_close(db_); }

    bool exec(const char* sql) const { return exec_sql(db_, sql); }

    // Brings the database to `kSchemaVersion` in one transaction, or leaves it as it was and
    // returns false. It takes no lock, as `open_sqlite` calls it before anyone else has the store.
    bool migrate(const std::string& name) {
        int version = 0;
        {
            // A new database reports 0. The block ends the read and finalizes the statement before
            // the transaction begins.
            Statement s(db_, "PRAGMA user_version;");
            if (s.ok() && sqlite3_step(s.get()) == SQLITE_ROW) version = sqlite3_column_int(s.get(), 0);
        }
        // A database of a later schema is refused untouched, since this code cannot know what its
        // tables mean.
        if (version > kSchemaVersion) {
            platform::log_errorf("redeem-server: order database {} has schema {}, this server knows {}", name, version,
                                 kSchemaVersion);
            return false;
        }
        if (version == kSchemaVersion) return true;
        if (!exec("BEGIN IMMEDIATE;")) return false;
        // Each version enters the chain at its own step. 0 and 1 run both early schemas, where
        // creating the existing orders table does nothing for 1; 2 starts at the rename; 3 skips
        // to the steps below. The rename must precede the new table, which takes the name
        // `events`, and the move needs both tables.
        const bool to_v3 = version >= 3 || ((version >= 2 || (exec(kSchema) && exec(kSchemaV2))) &&
                                            exec("ALTER TABLE events RENAME TO events_v2;") && exec(kEventsSchema) &&
                                            exec(detail::kMoveV2Events));
        // The version number is written last and inside the transaction, so a database that
        // carries it also has the tables. The index needs the events table of schema 3, which has
        // been created by now.
        const bool ok = to_v3 && exec(fmt::format(detail::kEconomyTableFormat, "INTEGER").c_str()) &&
                        exec(detail::kEventsDayIndex) &&
                        exec(fmt::format("PRAGMA user_version={};", kSchemaVersion).c_str());
        if (!ok || !exec("COMMIT;")) {
            exec("ROLLBACK;");
            platform::log_errorf("redeem-server: order database {} could not be brought to schema {}", name,
                                 kSchemaVersion);
            return false;
        }
        if (version != 0) platform::log_infof("redeem-server: order database {} moved to schema {}", name, kSchemaVersion);
        return true;
    }

    // Answers with an earlier order, a rate limit refusal, a new order or a failure. Both
    // duplicate checks come before the limit, so a client that repeats a request at its limit
    // still gets its first answer and not a refusal.
    PlaceResult place(const OrderFields& o, const std::string& digest, int64_t now_ms,
                      const OrderPolicy& policy) override {
        std::lock_guard lock(mutex_);
        PlaceResult failed;
        // IMMEDIATE takes the write lock before the checks read, so another process cannot insert
        // between a check and the insert that relies on it. The mutex does the same for threads of
        // this process.
        if (!exec("BEGIN IMMEDIATE;")) return failed;
        auto rollback = [&](PlaceResult r) {
            exec("ROLLBACK;");
            return r;
        };
        // Steps a query that selects the review id and the creation time, in that order. A row
        // becomes a Repeated result carrying the first order's values; no row lets placing go on.
        auto earlier = [&](Statement& s) -> std::optional<PlaceResult> {
            if (sqlite3_step(s.get()) != SQLITE_ROW) return std::nullopt;
            return PlaceResult{PlaceOutcome::Repeated, column_text(s.get(), 0), sqlite3_column_int64(s.get(), 1)};
        };
        {
            // An identical digest matches however old the order is. Orders from before the column
            // existed hold NULL there, which equals nothing and which the unique index accepts
            // many times.
            Statement s(db_, "SELECT review_id, created_ms FROM orders WHERE body_digest = ?;");
            if (!s.ok()) return rollback(failed);
            s.text(1, digest);
            if (auto r = earlier(s)) return rollback(*r);
        }
        {
            // Catches a repeat whose digest differs. With now_ms 100000 and a window of 30000, an
            // order with the same five fields created at 70000 or later is a repeat; the oldest
            // match answers.
            Statement s(db_,
                        "SELECT review_id, created_ms FROM orders WHERE device_id = ? AND game_id = ? AND currency = ? "
                        "AND item_name = ? AND amount = ? AND created_ms >= ? ORDER BY id LIMIT 1;");
            if (!s.ok()) return rollback(failed);
            s.text(1, o.device_id);
            s.text(2, o.game_id);
            s.text(3, o.currency);
            s.text(4, o.item_name);
            sqlite3_bind_double(s.get(), 5, o.amount);
            s.int64(6, now_ms - policy.retry_window_ms);
            if (auto r = earlier(s)) return rollback(*r);
        }
        {
            Statement s(db_, "SELECT COUNT(*) FROM orders WHERE device_id = ? AND created_ms >= ?;");
            if (!s.ok() || (s.text(1, o.device_id), s.int64(2, now_ms - policy.rate_window_ms),
                            sqlite3_step(s.get()) != SQLITE_ROW))
                return rollback(failed);
            // Counts the device's orders over all games. With a limit of 3, two earlier orders in
            // the window let this one in as the third, and three refuse it.
            if (sqlite3_column_int64(s.get(), 0) >= policy.max_orders_per_window)
                return rollback(PlaceResult{PlaceOutcome::RateLimited, {}, 0});
        }
        {
            Statement s(db_,
                        "INSERT INTO orders (created_ms, game_id, package_name, system, device_id, idfa, currency, "
                        "item_name, item_value, amount, email, account, achievement, body_digest) "
                        "VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?);");
            if (!s.ok()) return rollback(failed);
            s.int64(1, now_ms);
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
            s.text(14, digest);
            if (sqlite3_step(s.get()) != SQLITE_DONE) {
                platform::log_errorf("redeem-server: storing an order failed: {}", sqlite3_errmsg(db_));
                return rollback(failed);
            }
        }
        // Read while the mutex is held: the value belongs to the connection, and an event insert
        // from another thread would replace it.
        const int64_t row = sqlite3_last_insert_rowid(db_);
        // The id follows the row number, so a replayed run against the same database repeats its ids.
        PlaceResult created{PlaceOutcome::Created, review_id_for_row(row), now_ms};
        {
            // Fills in the id left NULL by the insert. Both belong to one transaction, so other
            // connections do not see an order without its id.
            Statement s(db_, "UPDATE orders SET review_id = ? WHERE id = ?;");
            if (!s.ok()) return rollback(failed);
            s.text(1, created.review_id);
            s.int64(2, row);
            if (sqlite3_step(s.get()) != SQLITE_DONE) {
                platform::log_errorf("redeem-server: numbering an order failed: {}", sqlite3_errmsg(db_));
                return rollback(failed);
            }
        }
        // The order counts as created only once this succeeds; the id computed above is not given
        // out if the commit fails.
        if (!exec("COMMIT;")) return rollback(failed);
        return created;
    }

    std::optional<StoredOrder> find(const std::string& review_id) const override {
        std::lock_guard lock(mutex_);
        // Review ids are unique, so at most one row matches. An unknown id and a failed read both
        // give nullopt.
        Statement s(db_, fmt::format("SELECT {} FROM orders WHERE review_id = ?;", kOrderColumns).c_str());
        if (!s.ok()) return std::nullopt;
        s.text(1, review_id);
        if (sqlite3_step(s.get()) != SQLITE_ROW) return std::nullopt;
        return read_row(s.get());
    }

    std::vector<StoredOrder> all() const override {
        std::lock_guard lock(mutex_);
        std::vector<StoredOrder> out;
        Statement s(db_, fmt::format("SELECT {} FROM orders ORDER BY id;", kOrderColumns).c_str());
        if (!s.ok()) return out;
        while (sqlite3_step(s.get()) == SQLITE_ROW) out.push_back(read_row(s.get()));
        return out;
    }

    size_t count() const override { return count_rows("SELECT COUNT(*) FROM orders;"); }

    EventStore& events() override { return events_; }
    const EventStore& events() const override { return events_; }

    std::optional<int64_t> clock_floor() const override {
        std::lock_guard lock(mutex_);
        // The table holds at most one row, with id 1. Before the first raise there is none, and
        // the result is nullopt.
        Statement s(db_, "SELECT floor_ms FROM server_clock WHERE id = 1;");
        if (!s.ok() || sqlite3_step(s.get()) != SQLITE_ROW) return std::nullopt;
        return sqlite3_column_int64(s.get(), 0);
    }

    bool raise_clock_floor(int64_t unix_ms) override {
        std::lock_guard lock(mutex_);
        // Inserts the row or raises it, and never lowers it: with a floor of 500, raising to 300
        // keeps 500 and raising to 700 stores 700. Both uses of ?1 share one bound value.
        Statement s(db_,
                    "INSERT INTO server_clock (id, floor_ms) VALUES (1, ?1) "
                    "ON CONFLICT(id) DO UPDATE SET floor_ms = MAX(floor_ms, ?1);");
        if (!s.ok()) return false;
        s.int64(1, unix_ms);
        if (sqlite3_step(s.get()) != SQLITE_DONE) {
            platform::log_errorf("redeem-server: keeping the server clock failed: {}", sqlite3_errmsg(db_));
            return false;
        }
        return true;
    }

    std::optional<int64_t> economy_version() const override {
        std::lock_guard lock(mutex_);
        Statement s(db_, "SELECT MAX(version) FROM economy_published;");
        if (!s.ok() || sqlite3_step(s.get()) != SQLITE_ROW) {
            platform::log_errorf("redeem-server: reading the published economy's version failed: {}",
                                 sqlite3_errmsg(db_));
            return std::nullopt;
        }
        // MAX over an empty table returns one row holding NULL, which means nothing has been
        // published. This gives nullopt as a failure does, but without a log entry.
        if (sqlite3_column_type(s.get(), 0) == SQLITE_NULL) return std::nullopt;
        return sqlite3_column_int64(s.get(), 0);
    }

    std::optional<PublishedEconomy> published_economy() const override {
        std::lock_guard lock(mutex_);
        Statement s(db_, detail::kSelectNewestEconomy);
        if (!s.ok()) {
            platform::log_errorf("redeem-server: reading the published economy failed: {}", sqlite3_errmsg(db_));
            return std::nullopt;
        }
        if (sqlite3_step(s.get()) != SQLITE_ROW) return std::nullopt;
        return PublishedEconomy{sqlite3_column_int64(s.get(), 0), column_text(s.get(), 1), column_text(s.get(), 2),
                                sqlite3_column_int64(s.get(), 3)};
    }

    int64_t publish_economy(const std::string& document, const std::string& operator_name, int64_t at_ms) override {
        std::lock_guard lock(mutex_);
        // The version is left out so that SQLite assigns it: one above the highest present,
        // starting at 1. That leaves 0 free to report failure to the caller.
        Statement s(db_, "INSERT INTO economy_published (document, operator, published_ms) VALUES (?,?,?);");
        if (!s.ok()) return 0;
        s.text(1, document);
        s.text(2, operator_name);
        s.int64(3, at_ms);
        if (sqlite3_step(s.get()) != SQLITE_DONE) {
            platform::log_errorf("redeem-server: publishing an economy failed: {}", sqlite3_errmsg(db_));
            return 0;
        }
        return sqlite3_last_insert_rowid(db_);
    }

private:
    // Takes the mutex itself, so it must not be called with the mutex held; std::mutex cannot be
    // locked twice by one thread.
    size_t count_rows(const char* sql) const {
        std::lock_guard lock(mutex_);
        Statement s(db_, sql);
        if (!s.ok() || sqlite3_step(s.get()) != SQLITE_ROW) return 0;
        return size_t(sqlite3_column_int64(s.get(), 0));
    }

    sqlite3* db_;
    mutable std::mutex mutex_;
    SqliteEventStore events_;  // on db_ and mutex_
};

}  // namespace

// Pads to eight digits and does not cut longer numbers: row 42 gives "RV00000042" and row
// 123456789 gives "RV123456789".
std::string review_id_for_row(int64_t row) { return fmt::format("RV{:08d}", row); }

std::unique_ptr<OrderStore> OrderStore::open(std::string_view where) {
    if (where.starts_with("postgresql://") || where.starts_with("postgres://")) return open_postgres(std::string(where));
    return open_sqlite(std::filesystem::path(where));
}

std::unique_ptr<OrderStore> OrderStore::open_sqlite(const std::filesystem::path& path) {
    // An empty path opens a database in memory, which ends with its connection and needs no file
    // prepared.
    const std::string name = path.empty() ? std::string(":memory:") : path.string();
    if (!path.empty() && !prepare_private_file(path, "order database")) return nullptr;
    sqlite3* db = open_database(name, "order database");
    if (!db) return nullptr;
    // From here the store owns the connection, so returning null after a failed migration also
    // closes it.
    auto store = std::make_unique<SqliteOrderStore>(db);
    if (!store->migrate(name)) {
        platform::log_errorf("redeem-server: order database {} is not usable", name);
        return nullptr;
    }
    return store;
}

std::unique_ptr<EventStore> EventStore::open_sqlite(const std::filesystem::path& path) {
    const std::string name = path.empty() ? std::string(":memory:") : path.string();
    if (!path.empty() && !prepare_private_file(path, "events database")) return nullptr;
    sqlite3* db = open_database(name, "events database");
    if (!db) return nullptr;
    // This constructor takes the connection over, so the failure path below closes it. The tables
    // are made through `db` without the lock, which is fine while no other thread has the store.
    auto store = std::make_unique<SqliteEventStore>(db);
    // Both statements create only what is missing, so they run at each open and leave an existing
    // file's events as they are. The index comes second because it needs the table.
    if (!exec_sql(db, kEventsSchema) || !exec_sql(db, detail::kEventsDayIndex)) {
        platform::log_errorf("redeem-server: events database {} is not usable", name);
        return nullptr;
    }
    return store;
}

}  // namespace server
