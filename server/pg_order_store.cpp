// The order store and its analytics events in PostgreSQL: several server processes behind a load
// balancer share it, so every decision that makes an order once (the repeat checks and the rate) is
// taken inside one transaction that holds a lock on the device, never in a process's memory, and
// an event is once by the table's unique (device, event id).

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include <fmt/format.h>
#include <pqxx/pqxx>

#include "platform/log/log.hpp"
#include "server/order_rows.hpp"
#include "server/order_store.hpp"

namespace server {
namespace {

// Taken by every process that creates the schema, so two starting at once do not race.
constexpr int64_t kSchemaLock = 0x56656c6d6f7261;  // an arbitrary constant of this program

// One string holds several statements, so it has to go through plain `exec`: PostgreSQL accepts
// only a single statement per parameterized call. `review_id` is nullable because `place` learns
// the row number only after inserting, and UNIQUE lets several NULLs coexist. UNIQUE on
// `body_digest` backs up the repeat check in `place`. The CHECK on `server_clock` limits that
// table to one row, which the upsert in `raise_clock_floor` relies on.
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS orders (
  id BIGSERIAL PRIMARY KEY,
  review_id TEXT UNIQUE,
  created_ms BIGINT NOT NULL,
  game_id TEXT NOT NULL,
  package_name TEXT NOT NULL,
  system TEXT NOT NULL,
  device_id TEXT NOT NULL,
  idfa TEXT NOT NULL,
  currency TEXT NOT NULL,
  item_name TEXT NOT NULL,
  item_value DOUBLE PRECISION NOT NULL,
  amount DOUBLE PRECISION NOT NULL,
  email TEXT NOT NULL,
  account TEXT NOT NULL,
  achievement TEXT NOT NULL,
  body_digest TEXT UNIQUE
);
CREATE INDEX IF NOT EXISTS orders_device ON orders(device_id, created_ms);
CREATE TABLE IF NOT EXISTS server_clock (id INTEGER PRIMARY KEY CHECK (id = 1), floor_ms BIGINT NOT NULL);
CREATE TABLE IF NOT EXISTS events (
  seq BIGSERIAL PRIMARY KEY,
  device_id TEXT NOT NULL,
  event_id TEXT NOT NULL,
  name TEXT NOT NULL,
  params TEXT NOT NULL,
  time_ms BIGINT NOT NULL,
  received_ms BIGINT NOT NULL,
  UNIQUE (device_id, event_id)
);
)sql";

// Whether the events table is of the first shape (no client ids; it had a game id column).
constexpr const char* kFindV2Events =
    "SELECT 1 FROM information_schema.columns WHERE table_schema = current_schema() AND table_name = 'events' "
    "AND column_name = 'game_id'";

using detail::kEventColumns;
using detail::kOrderColumns;

// Hands the shared row decoder one reader per column type. The decoder picks columns by position,
// so the row must come from a SELECT of `kOrderColumns`. Reading a NULL as a plain string or
// number throws, which `run` turns into a failed read.
StoredOrder read_row(const pqxx::row& r) {
    return detail::order_from_row([&r](int i) { return r[i].as<std::string>(); },
                                  [&r](int i) { return r[i].as<int64_t>(); }, [&r](int i) { return r[i].as<double>(); });
}

// The connections of one store: each used by one caller at a time, kept for the next unless it broke.
class PgPool {
public:
    // Opens nothing yet: the first `lease` connects, so a bad URI or unreachable server shows up
    // there as an exception.
    explicit PgPool(std::string uri) : uri_(std::move(uri)) {}

    // A connection used by one caller at a time; returned to the pool unless it broke.
    class Lease {
    public:
        // Takes ownership of the connection. The lease keeps a reference to the pool and must not
        // outlive it.
        Lease(const PgPool& p, std::unique_ptr<pqxx::connection> c) : pool_(p), conn_(std::move(c)) {}
        // Runs on every way out of a transaction, exceptions included. A connection dropped by
        // `broken` is null here, and one that libpqxx already knows is closed is destroyed instead
        // of being returned.
        ~Lease() {
            if (conn_ && conn_->is_open()) pool_.give_back(std::move(conn_));
        }
        // Two leases on one connection would let two callers use it at once. `lease` can still
        // return one by value, because the object is built directly in the caller.
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        pqxx::connection& operator*() { return *conn_; }
        // Destroys the connection at once, so the destructor finds nothing to give back. The lease
        // must not be dereferenced afterwards.
        void broken() { conn_.reset(); }

    private:
        const PgPool& pool_;
        std::unique_ptr<pqxx::connection> conn_;
    };

    // Takes the most recently returned connection, or opens a new one when none is idle. It never
    // waits for another caller to finish, so the number of open connections follows the number of
    // simultaneous callers; `kMaxIdle` limits only those kept afterwards.
    Lease lease() const {
        std::unique_lock lock(mutex_);
        if (!idle_.empty()) {
            auto c = std::move(idle_.back());
            idle_.pop_back();
            return Lease(*this, std::move(c));
        }
        // Connecting can take a network round trip or a long timeout, so it happens without the
        // mutex; otherwise one slow connect would hold up every other caller taking or returning a
        // connection.
        lock.unlock();
        return Lease(*this, std::make_unique<pqxx::connection>(uri_));
    }

    void give_back(std::unique_ptr<pqxx::connection> c) const {
        std::lock_guard lock(mutex_);
        // With 16 already idle, the connection is not stored and closes when `c` goes out of
        // scope.
        if (idle_.size() < kMaxIdle) idle_.push_back(std::move(c));
    }

    // Runs `body` in a transaction; a connection that broke is replaced and the body tried once more
    // (a transaction that did not commit changed nothing). Logs and returns `fallback` on failure.
    template <class T, class F>
    T run(const char* what, T fallback, F&& body) const {
        // Two attempts at most, and only a broken connection leads to the second. Since `body` may
        // run twice, it must build its result from scratch inside itself and leave outside state
        // alone.
        for (int attempt = 0; attempt < 2; ++attempt) {
            try {
                auto l = lease();
                try {
                    // Declared after the lease, so it is destroyed first: a throwing body rolls
                    // back while the connection still exists, and only then does the connection
                    // return to the pool.
                    pqxx::work w(*l);
                    T out = body(w);
                    // The result is returned only after the commit succeeds, so callers never see
                    // a value, such as a review id, from a transaction that rolled back.
                    w.commit();
                    return out;
                } catch (const pqxx::broken_connection&) {
                    // Has to happen in this inner handler, while the lease is still in scope; by
                    // the outer handler its destructor has already run.
                    l.broken();
                    throw;
                }
            } catch (const pqxx::broken_connection& e) {
                platform::log_warnf("redeem-server: postgresql connection lost while {}: {}", what, e.what());
            } catch (const std::exception& e) {
                // Everything else, such as an SQL error or a failed conversion, would likely fail
                // the same way again, so it ends here without a second attempt.
                platform::log_errorf("redeem-server: postgresql: {} failed: {}", what, e.what());
                return fallback;
            }
        }
        return fallback;
    }

private:
    static constexpr size_t kMaxIdle = 16;
    std::string uri_;
    mutable std::mutex mutex_;
    mutable std::vector<std::unique_ptr<pqxx::connection>> idle_;
};

// The events table in the order database, on the order store's connections.
class PostgresEventStore final : public EventStore {
public:
    explicit PostgresEventStore(const PgPool& pool) : pool_(pool) {}

    // The whole batch is one transaction: an error at any event leaves none of them stored. The
    // result sums the rows the inserts report as affected, and an empty optional means failure, as
    // distinct from 0 for a batch that added nothing.
    std::optional<size_t> store(const std::vector<CollectedEvent>& batch) override {
        // A batch stored by another process at the same moment waits on the unique key and then
        // counts as stored: either way each event is in the table once.
        return pool_.run("storing analytics events", std::optional<size_t>(), [&](pqxx::work& w) -> std::optional<size_t> {
            size_t fresh = 0;
            for (const CollectedEvent& e : batch)
                fresh += size_t(w.exec_params(detail::kInsertEvent, e.id, e.device_id, e.name, e.params_json, e.time_ms,
                                              e.received_ms)
                                    .affected_rows());
            return fresh;
        });
    }

    std::vector<CollectedEvent> all() const override {
        return pool_.run("reading analytics events", std::vector<CollectedEvent>(), [](pqxx::work& w) {
            std::vector<CollectedEvent> out;
            for (const auto& r : w.exec(fmt::format("SELECT {} FROM events ORDER BY seq", kEventColumns)))
                out.push_back(detail::event_from_row([&r](int i) { return r[i].as<std::string>(); },
                                                     [&r](int i) { return r[i].as<int64_t>(); }));
            return out;
        });
    }

    size_t count() const override {
        return pool_.run("counting analytics events", size_t(0),
                         [](pqxx::work& w) { return size_t(w.exec("SELECT COUNT(*) FROM events")[0][0].as<int64_t>()); });
    }

    std::vector<DayCount> per_day(size_t days) const override {
        // The bound LIMIT is a signed 64-bit number. Without the clamp, a `days` of SIZE_MAX would
        // convert to -1, and PostgreSQL rejects a negative LIMIT.
        const auto limit = int64_t(std::min<size_t>(days, INT64_MAX));
        return pool_.run("counting analytics events per day", std::vector<DayCount>(), [&](pqxx::work& w) {
            std::vector<DayCount> out;
            for (const auto& r : w.exec_params(detail::kEventsPerDay, limit))
                out.push_back(DayCount{r[0].as<int64_t>(), r[1].as<std::string>(), size_t(r[2].as<int64_t>())});
            return out;
        });
    }

private:
    const PgPool& pool_;
};

// Each operation passes a body, a description for the log and a failure value to `run`. Since
// nothing is cached here, every answer reflects what the database holds, including rows written by
// other processes.
class PostgresOrderStore final : public OrderStore {
public:
    explicit PostgresOrderStore(std::string uri) : pool_(std::move(uri)), events_(pool_) {}

    template <class T, class F>
    T run(const char* what, T fallback, F&& body) const {
        return pool_.run(what, std::move(fallback), std::forward<F>(body));
    }

    // All steps share one transaction, and PostgreSQL rolls back schema changes too, so a failure
    // midway leaves an old events table under its own name with its rows. The lock is held until
    // commit; a second process starting then waits and finds the tables in place.
    bool create_schema() {
        return run("creating the schema", false, [](pqxx::work& w) {
            w.exec_params("SELECT pg_advisory_xact_lock($1)", kSchemaLock);
            // Must be asked before `kSchema` runs: with an old `events` table still under that
            // name, CREATE TABLE IF NOT EXISTS would skip the new one. The old rows are moved only
            // once the new table exists.
            const bool v2_events = !w.exec(kFindV2Events).empty();
            // A renamed table keeps its index names: the old key's would stand in the new table's way.
            if (v2_events) w.exec("ALTER TABLE events RENAME TO events_v2; ALTER INDEX events_pkey RENAME TO events_v2_pkey");
            w.exec(kSchema);
            if (v2_events) {
                w.exec(detail::kMoveV2Events);
                platform::log_info("redeem-server: the postgresql events table moved to keying by event id");
            }
            w.exec(fmt::format(detail::kEconomyTableFormat, "BIGSERIAL"));
            w.exec(detail::kEventsDayIndex);
            return true;
        });
    }

    PlaceResult place(const OrderFields& o, const std::string& digest, int64_t now_ms,
                      const OrderPolicy& policy) override {
        // The device lock lasts until this transaction ends. Under PostgreSQL's default isolation
        // each statement sees what was committed before it began, so the queries after the lock
        // include the order of whoever held it before. A snapshot fixed at the start of the
        // transaction would miss that order. Two devices with the same hash merely wait for each
        // other.
        return run("placing an order", PlaceResult{}, [&](pqxx::work& w) {
            // Orders of one device are decided one after another, whichever process takes them.
            w.exec_params("SELECT pg_advisory_xact_lock(hashtext($1))", o.device_id);
            // The digest is checked first and without an age limit. Only when it finds nothing
            // does the second query compare the order's fields within the retry window: with
            // `now_ms` 10,000,000 and the default 600,000, orders from 9,400,000 on count, that
            // bound included. The oldest match wins, so repeated retries all get the same review
            // id.
            auto r = w.exec_params("SELECT review_id, created_ms FROM orders WHERE body_digest = $1", digest);
            if (r.empty())
                r = w.exec_params(
                    "SELECT review_id, created_ms FROM orders WHERE device_id = $1 AND game_id = $2 AND currency = $3 "
                    "AND item_name = $4 AND amount = $5 AND created_ms >= $6 ORDER BY id LIMIT 1",
                    o.device_id, o.game_id, o.currency, o.item_name, o.amount, now_ms - policy.retry_window_ms);
            // Comes before the rate check, so a device at its limit still gets the answer for an
            // order it already placed.
            if (!r.empty())
                return PlaceResult{PlaceOutcome::Repeated, r[0][0].as<std::string>(), r[0][1].as<int64_t>()};
            const auto n = w.exec_params("SELECT COUNT(*) FROM orders WHERE device_id = $1 AND created_ms >= $2",
                                         o.device_id, now_ms - policy.rate_window_ms);
            // The count excludes the order being placed: with the default of 5, a device with four
            // recent orders may place a fifth, and the sixth is refused. Refused and repeated
            // submissions add no row and so never use up the allowance.
            if (n[0][0].as<int64_t>() >= policy.max_orders_per_window)
                return PlaceResult{PlaceOutcome::RateLimited, {}, 0};
            const auto row = w.exec_params(
                "INSERT INTO orders (created_ms, game_id, package_name, system, device_id, idfa, currency, item_name, "
                "item_value, amount, email, account, achievement, body_digest) "
                "VALUES ($1,$2,$3,$4,$5,$6,$7,$8,$9,$10,$11,$12,$13,$14) RETURNING id",
                now_ms, o.game_id, o.package_name, o.system, o.device_id, o.idfa, o.currency, o.item_name,
                o.item_value, o.amount, o.email, o.account, o.achievement_json, digest);
            // The review id is derived from the row number, which exists only after the insert,
            // hence the UPDATE that follows. Both are in one transaction, so no other connection
            // sees the order without its review id.
            const int64_t id = row[0][0].as<int64_t>();
            PlaceResult created{PlaceOutcome::Created, review_id_for_row(id), now_ms};
            w.exec_params("UPDATE orders SET review_id = $1 WHERE id = $2", created.review_id, id);
            return created;
        });
    }

    // An empty result means either an unknown id or a failed read; only the log tells them apart.
    std::optional<StoredOrder> find(const std::string& review_id) const override {
        return run("reading an order", std::optional<StoredOrder>(), [&](pqxx::work& w) -> std::optional<StoredOrder> {
            const auto r = w.exec_params(fmt::format("SELECT {} FROM orders WHERE review_id = $1", kOrderColumns), review_id);
            if (r.empty()) return std::nullopt;
            return read_row(r[0]);
        });
    }

    std::vector<StoredOrder> all() const override {
        return run("reading the orders", std::vector<StoredOrder>(), [&](pqxx::work& w) {
            std::vector<StoredOrder> out;
            for (const auto& row : w.exec(fmt::format("SELECT {} FROM orders ORDER BY id", kOrderColumns)))
                out.push_back(read_row(row));
            return out;
        });
    }

    size_t count() const override {
        return run("counting the orders", size_t(0),
                   [](pqxx::work& w) { return size_t(w.exec("SELECT COUNT(*) FROM orders")[0][0].as<int64_t>()); });
    }

    EventStore& events() override { return events_; }
    const EventStore& events() const override { return events_; }

    std::optional<int64_t> clock_floor() const override {
        return run("reading the server clock", std::optional<int64_t>(), [](pqxx::work& w) -> std::optional<int64_t> {
            const auto r = w.exec("SELECT floor_ms FROM server_clock WHERE id = 1");
            if (r.empty()) return std::nullopt;
            return r[0][0].as<int64_t>();
        });
    }

    // A lower value leaves the row as it is and still returns true: with 2000 stored, raising to
    // 1500 keeps 2000. The comparison happens inside the one statement, so processes raising it
    // together cannot overwrite a higher floor with a lower one.
    bool raise_clock_floor(int64_t unix_ms) override {
        return run("keeping the server clock", false, [&](pqxx::work& w) {
            w.exec_params("INSERT INTO server_clock (id, floor_ms) VALUES (1, $1) "
                          "ON CONFLICT (id) DO UPDATE SET floor_ms = GREATEST(server_clock.floor_ms, $1)",
                          unix_ms);
            return true;
        });
    }

    std::optional<int64_t> economy_version() const override {
        return run("reading the published economy's version", std::optional<int64_t>(),
                   [](pqxx::work& w) -> std::optional<int64_t> {
                       const auto r = w.exec("SELECT MAX(version) FROM economy_published");
                       // MAX over an empty table still yields one row, holding NULL, so the test
                       // is for NULL and not for an empty result.
                       if (r[0][0].is_null()) return std::nullopt;
                       return r[0][0].as<int64_t>();
                   });
    }

    std::optional<PublishedEconomy> published_economy() const override {
        return run("reading the published economy", std::optional<PublishedEconomy>(),
                   [](pqxx::work& w) -> std::optional<PublishedEconomy> {
                       const auto r = w.exec(detail::kSelectNewestEconomy);
                       if (r.empty()) return std::nullopt;
                       // Columns are read by position: `kSelectNewestEconomy` has to deliver
                       // version, document, operator and time in this order.
                       return PublishedEconomy{r[0][0].as<int64_t>(), r[0][1].as<std::string>(),
                                               r[0][2].as<std::string>(), r[0][3].as<int64_t>()};
                   });
    }

    // Only ever inserts, so earlier economies stay. The database assigns the number from a
    // sequence starting at 1, which leaves 0 free to mean failure; a rolled-back insert can leave
    // a gap in the numbers.
    int64_t publish_economy(const std::string& document, const std::string& operator_name, int64_t at_ms) override {
        return run("publishing an economy", int64_t(0), [&](pqxx::work& w) {
            return w.exec_params("INSERT INTO economy_published (document, operator, published_ms) VALUES ($1, $2, $3) "
                                 "RETURNING version",
                                 document, operator_name, at_ms)[0][0]
                .as<int64_t>();
        });
    }

private:
    // Must stay declared before `events_`, which keeps a reference to it: members are built in
    // this order and destroyed in reverse.
    PgPool pool_;
    PostgresEventStore events_;  // on pool_
};

}  // namespace

std::unique_ptr<OrderStore> OrderStore::open_postgres(const std::string& uri) {
    // Constructing the store does not connect. `create_schema` makes the first connection, so an
    // unreachable server or a refused login also ends in the null result below.
    auto store = std::make_unique<PostgresOrderStore>(uri);
    // The URI may carry a password: it is never logged.
    if (!store->create_schema()) {
        platform::log_error("redeem-server: the postgresql order database is not usable");
        return nullptr;
    }
    return store;
}

}  // namespace server
