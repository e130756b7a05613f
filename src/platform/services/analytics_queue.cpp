#include "platform/services/analytics_queue.hpp"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <random>
#include <system_error>

#include <fmt/format.h>

#include "platform/log/log.hpp"
#include "platform/store/sqlite_wal.hpp"

namespace platform {
namespace {

constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS events (
  seq INTEGER PRIMARY KEY AUTOINCREMENT,
  name TEXT NOT NULL,
  params TEXT NOT NULL,
  time_ms INTEGER NOT NULL,
  acked INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS meta (key TEXT PRIMARY KEY, value TEXT NOT NULL);
)sql";

std::string column_text(sqlite3_stmt* s, int i) {
    const auto* p = sqlite3_column_text(s, i);
    return p ? std::string(reinterpret_cast<const char*>(p), size_t(sqlite3_column_bytes(s, i))) : std::string();
}

std::vector<QueuedEvent> read_rows(sqlite3* db, const char* sql, int64_t a, int64_t b) {
    std::vector<QueuedEvent> out;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK) return out;
    sqlite3_bind_int64(st, 1, a);
    sqlite3_bind_int64(st, 2, b);
    while (sqlite3_step(st) == SQLITE_ROW) {
        QueuedEvent e;
        e.seq = sqlite3_column_int64(st, 0);
        e.name = column_text(st, 1);
        // Written by this class from a JSON object; a damaged row reads as no parameters.
        e.params = json::parse_strict(column_text(st, 2)).value_or(json::ordered_json::object());
        e.time_ms = sqlite3_column_int64(st, 3);
        e.acked = sqlite3_column_int(st, 4) != 0;
        out.push_back(std::move(e));
    }
    sqlite3_finalize(st);
    return out;
}

// What the player did and the installation id: only the player may read them, like the store. The
// file is created owner-only, or tightened when an older build left it readable by others; SQLite
// gives its -wal file the database file's mode.
void make_owner_only(const std::filesystem::path& path) {
    for (const char* suffix : {"", "-wal", "-shm"}) {
        auto file = path;
        file += suffix;
        std::error_code ec;
        if (*suffix && !std::filesystem::exists(file, ec)) continue;
        const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0) continue;  // the open that follows reports the reason
        struct stat st {};
        if (::fstat(fd, &st) == 0 && (st.st_mode & 077) != 0) ::fchmod(fd, 0600);
        ::close(fd);
    }
}

}  // namespace

std::unique_ptr<AnalyticsQueue> AnalyticsQueue::open(const std::filesystem::path& path, uint64_t id_seed) {
    sqlite3* db = nullptr;
    const std::string name = path.empty() ? std::string(":memory:") : path.string();
    if (!path.empty()) make_owner_only(path);
    if (sqlite3_open_v2(name.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
        log_errorf("analytics: cannot open {}: {}", name, db ? sqlite3_errmsg(db) : "out of memory");
        sqlite3_close(db);
        return nullptr;
    }
    // WAL with NORMAL sync: a commit is one append to the log without an fsync, and a killed process
    // still loses no committed event. Small pages keep that append (and the checkpoints' writes)
    // short, and the exclusive lock keeps the log's index in memory instead of a shared file: one
    // process owns a data directory anyway. A checkpoint (the one fsync) every 8000 pages instead of
    // 1000 spreads its cost over eight times as many events; the log shrinks back to 1 MiB after it.
    // Together these cut the cost of an event on ext4 to a third.
    // No index on `acked`: it would double the writes per event, and the uploader's scan for the
    // oldest unacknowledged rows runs once per batch over at most kKeepAcked marked rows.
    if (!keep_wal_at_close(db)) log_warnf("analytics: {} will be checkpointed at every close", name);
    char* err = nullptr;
    const std::string setup =
        std::string("PRAGMA page_size=1024; PRAGMA locking_mode=EXCLUSIVE; PRAGMA journal_mode=WAL; "
                    "PRAGMA synchronous=NORMAL; PRAGMA wal_autocheckpoint=8000; PRAGMA journal_size_limit=1048576; ") +
        kSchema;
    if (sqlite3_exec(db, setup.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
        log_errorf("analytics: {} is not usable: {}", name, err ? err : "?");
        sqlite3_free(err);
        sqlite3_close(db);
        return nullptr;
    }
    std::unique_ptr<AnalyticsQueue> q(new AnalyticsQueue(db));
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT value FROM meta WHERE key = 'installation'", -1, &st, nullptr);
    if (st && sqlite3_step(st) == SQLITE_ROW) q->installation_id_ = column_text(st, 0);
    sqlite3_finalize(st);
    if (q->installation_id_.empty()) {
        std::mt19937_64 gen(id_seed ? id_seed : (uint64_t(std::random_device{}()) << 32 | std::random_device{}()));
        q->installation_id_ = fmt::format("{:016x}{:016x}", gen(), gen());
        st = nullptr;
        sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO meta (key, value) VALUES ('installation', ?)", -1, &st, nullptr);
        if (st) sqlite3_bind_text(st, 1, q->installation_id_.c_str(), -1, SQLITE_TRANSIENT);
        if (!st || sqlite3_step(st) != SQLITE_DONE) log_errorf("analytics: cannot store the installation id: {}", sqlite3_errmsg(db));
        sqlite3_finalize(st);
    }
    if (sqlite3_prepare_v2(db, "INSERT INTO events (name, params, time_ms) VALUES (?, ?, ?)", -1, &q->insert_,
                           nullptr) != SQLITE_OK) {
        log_errorf("analytics: cannot prepare the insert: {}", sqlite3_errmsg(db));
        return nullptr;
    }
    return q;
}

AnalyticsQueue::~AnalyticsQueue() {
    sqlite3_finalize(insert_);
    sqlite3_close(db_);
}

int64_t AnalyticsQueue::append(std::string_view name, const json::ordered_json& params, int64_t time_ms) {
    const std::string text = json::dump_compact(params);
    sqlite3_reset(insert_);
    sqlite3_bind_text(insert_, 1, name.data(), int(name.size()), SQLITE_STATIC);
    sqlite3_bind_text(insert_, 2, text.data(), int(text.size()), SQLITE_STATIC);
    sqlite3_bind_int64(insert_, 3, time_ms);
    if (sqlite3_step(insert_) != SQLITE_DONE) {
        log_errorf("analytics: event \"{}\" not stored: {}", name, sqlite3_errmsg(db_));
        sqlite3_reset(insert_);
        return 0;
    }
    sqlite3_reset(insert_);
    return sqlite3_last_insert_rowid(db_);
}

std::vector<QueuedEvent> AnalyticsQueue::pending(int limit) const {
    return read_rows(db_, "SELECT seq, name, params, time_ms, acked FROM events WHERE acked = 0 AND seq > ?1 "
                          "ORDER BY seq LIMIT ?2", 0, limit);
}

int64_t AnalyticsQueue::pending_count() const {
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db_, "SELECT COUNT(*) FROM events WHERE acked = 0", -1, &st, nullptr);
    int64_t n = st && sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int64(st, 0) : 0;
    sqlite3_finalize(st);
    return n;
}

bool AnalyticsQueue::mark_acked(const std::vector<int64_t>& seqs) {
    if (seqs.empty()) return true;
    bool ok = sqlite3_exec(db_, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_stmt* st = nullptr;
    ok = ok && sqlite3_prepare_v2(db_, "UPDATE events SET acked = 1 WHERE seq = ?", -1, &st, nullptr) == SQLITE_OK;
    for (int64_t s : seqs) {
        if (!ok) break;
        sqlite3_reset(st);
        sqlite3_bind_int64(st, 1, s);
        ok = sqlite3_step(st) == SQLITE_DONE;
    }
    sqlite3_finalize(st);
    if (ok) {
        st = nullptr;
        sqlite3_prepare_v2(db_,
                           "DELETE FROM events WHERE acked = 1 AND seq <= "
                           "(SELECT seq FROM events WHERE acked = 1 ORDER BY seq DESC LIMIT 1 OFFSET ?)",
                           -1, &st, nullptr);
        if (st) sqlite3_bind_int64(st, 1, kKeepAcked);
        ok = st && sqlite3_step(st) == SQLITE_DONE;
        sqlite3_finalize(st);
    }
    if (!ok || sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
        log_errorf("analytics: acknowledgements not stored: {}", sqlite3_errmsg(db_));
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        return false;
    }
    return true;
}

std::vector<QueuedEvent> AnalyticsQueue::since(int64_t since, int limit) const {
    return read_rows(db_, "SELECT seq, name, params, time_ms, acked FROM events WHERE seq > ?1 ORDER BY seq LIMIT ?2",
                     since, limit);
}

}  // namespace platform
