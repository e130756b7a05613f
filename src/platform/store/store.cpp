#include "platform/store/store.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/core/context.hpp"
#include "platform/store/sqlite_wal.hpp"

namespace platform {

// --- Private files ----------------------------------------------------------------------------------

bool make_private_dirs(const std::filesystem::path& dir, std::string* error) {
    if (dir.empty()) return true;
    std::filesystem::path at;
    for (const auto& part : dir) {
        at /= part;
        if (::mkdir(at.c_str(), 0700) != 0 && errno != EEXIST) {
            if (error) *error = fmt::format("cannot create {}: {}", at.string(), std::strerror(errno));
            return false;
        }
    }
    std::error_code ec;
    if (!std::filesystem::is_directory(dir, ec)) {
        if (error) *error = fmt::format("{} is not a folder", dir.string());
        return false;
    }
    return true;
}

namespace {

// Creates `file` owner-only if it is missing, and tightens one an older build left readable by others.
void make_private_file(const std::filesystem::path& file) {
    int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return;  // the open that follows reports the reason
    ::fchmod(fd, 0600);
    ::close(fd);
}

bool busy(int rc) {
    const int primary = rc & 0xff;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

}  // namespace

// --- DataDirLock ------------------------------------------------------------------------------------

std::optional<DataDirLock> DataDirLock::acquire(const std::filesystem::path& dir, std::string* error) {
    if (!make_private_dirs(dir, error)) return std::nullopt;
    auto file = dir / "velmora.lock";
    int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (error) *error = fmt::format("cannot open {}: {}", file.string(), std::strerror(errno));
        return std::nullopt;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        if (error) *error = fmt::format("another instance of the game is using the data directory {}", dir.string());
        return std::nullopt;
    }
    return DataDirLock(fd);
}

DataDirLock& DataDirLock::operator=(DataDirLock&& o) noexcept {
    if (this != &o) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(o.fd_, -1);
    }
    return *this;
}

DataDirLock::~DataDirLock() {
    if (fd_ >= 0) ::close(fd_);  // closing releases the flock
}

// --- Connection: one SQLite connection and its statements ---------------------------------------------

struct Store::Connection {
    sqlite3* db = nullptr;
    sqlite3_stmt* upsert = nullptr;
    sqlite3_stmt* remove = nullptr;
    sqlite3_stmt* clear = nullptr;

    Connection() = default;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection() {
        sqlite3_finalize(upsert);
        sqlite3_finalize(remove);
        sqlite3_finalize(clear);
        if (db) sqlite3_close_v2(db);
    }

    std::string error() const { return db ? sqlite3_errmsg(db) : "no database"; }

    bool open(const std::filesystem::path& path, int busy_ms, std::string* err) {
        if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                            nullptr) != SQLITE_OK) {
            *err = error();
            return false;
        }
        sqlite3_busy_timeout(db, busy_ms);
        if (!keep_wal_at_close(db)) log_warnf("store: {} will be checkpointed at every close", path.string());
        return true;
    }

    bool prepare(std::string* err) {
        sqlite3_prepare_v2(db, "INSERT INTO kv(key, type, value) VALUES(?1, ?2, ?3) "
                               "ON CONFLICT(key) DO UPDATE SET type = excluded.type, value = excluded.value",
                           -1, &upsert, nullptr);
        sqlite3_prepare_v2(db, "DELETE FROM kv WHERE key = ?1", -1, &remove, nullptr);
        sqlite3_prepare_v2(db, "DELETE FROM kv", -1, &clear, nullptr);
        if (upsert && remove && clear) return true;
        *err = error();
        return false;
    }

    // Commits one change (its own transaction); SQLite's result code.
    int run(const Op& op) {
        sqlite3_stmt* st = op.all ? clear : op.value ? upsert : remove;
        sqlite3_reset(st);
        if (!op.all) sqlite3_bind_text(st, 1, op.key.data(), static_cast<int>(op.key.size()), SQLITE_STATIC);
        if (op.value) {
            const Value& v = *op.value;
            sqlite3_bind_int(st, 2, static_cast<int>(v.index()));
            if (auto* i = std::get_if<int>(&v)) sqlite3_bind_int64(st, 3, *i);
            if (auto* f = std::get_if<float>(&v)) sqlite3_bind_double(st, 3, *f);
            if (auto* s = std::get_if<std::string>(&v))
                sqlite3_bind_text(st, 3, s->data(), static_cast<int>(s->size()), SQLITE_STATIC);
        }
        int rc = sqlite3_step(st);
        sqlite3_reset(st);
        sqlite3_clear_bindings(st);
        return rc;
    }

    // Reads every value; false, with `err` set, when the database cannot be read.
    bool load(Cache& out, std::string* err) {
        sqlite3_stmt* all = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT key, type, value FROM kv", -1, &all, nullptr) != SQLITE_OK) {
            *err = error();
            return false;
        }
        out.clear();
        int rc;
        while ((rc = sqlite3_step(all)) == SQLITE_ROW) {
            std::string key(reinterpret_cast<const char*>(sqlite3_column_text(all, 0)),
                            static_cast<size_t>(sqlite3_column_bytes(all, 0)));
            switch (sqlite3_column_int(all, 1)) {
                case 0: out[key] = static_cast<int>(sqlite3_column_int64(all, 2)); break;
                case 1: out[key] = static_cast<float>(sqlite3_column_double(all, 2)); break;
                case 2: {
                    const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(all, 2));
                    out[key] = std::string(t ? t : "", static_cast<size_t>(sqlite3_column_bytes(all, 2)));
                    break;
                }
                default: log_warnf("store: key '{}' has an unknown type; ignored", key);
            }
        }
        sqlite3_finalize(all);
        if (rc != SQLITE_DONE) {
            *err = error();
            return false;
        }
        return true;
    }
};

// --- Writer: commits the queue on its own thread and connection --------------------------------------

// The main thread pushes to `ops` and reads the outcome; the thread only pops, after a commit or a
// final failure. Nothing here logs from the thread: failures are handed to the main thread, which logs
// them and brings its copy back to the database.
struct Store::Writer {
    // How long one attempt of the thread waits for the other process's lock, in ms.
    static constexpr int kBusyMs = 250;

    std::mutex mutex;
    std::condition_variable changed;
    std::deque<Op> ops;
    std::vector<std::string> failures;  // reasons not yet logged
    uint64_t failed = 0;
    bool stop = false;
    bool drained = false;  // the queue emptied since the main thread last looked
    std::atomic<bool> attention{false};
    std::filesystem::path path;
    std::thread thread;

    explicit Writer(std::filesystem::path p) : path(std::move(p)) { thread = std::thread([this] { run(); }); }
    ~Writer() {
        {
            std::lock_guard lock(mutex);
            stop = true;
        }
        changed.notify_all();
        thread.join();
    }

    void fail_front(std::string reason) {
        std::lock_guard lock(mutex);
        const Op& op = ops.front();
        failures.push_back(fmt::format("{} '{}': {}", op.all ? "removing every key" : op.value ? "writing" : "deleting",
                                       op.key, reason));
        ++failed;
        ops.pop_front();
        if (ops.empty()) drained = true;
        attention = true;
        changed.notify_all();
    }

    void run() {
        std::unique_ptr<Connection> conn;
        for (;;) {
            Op op;
            {
                std::unique_lock lock(mutex);
                changed.wait(lock, [&] { return stop || !ops.empty(); });
                if (stop) return;
                op = ops.front();
            }
            if (!conn) {
                conn = std::make_unique<Connection>();
                std::string err;
                if (!conn->open(path, kBusyMs, &err) || !conn->prepare(&err)) {
                    conn.reset();
                    fail_front("cannot open the database: " + err);
                    continue;
                }
            }
            const int rc = conn->run(op);
            if (rc == SQLITE_DONE) {
                std::lock_guard lock(mutex);
                ops.pop_front();
                if (ops.empty()) {
                    drained = true;
                    attention = true;
                }
                changed.notify_all();
            } else if (!busy(rc)) {
                fail_front(conn->error());
            }  // busy: SQLite has waited kBusyMs; try again (or stop)
        }
    }
};

// --- Store ------------------------------------------------------------------------------------------

Store::Store(AppContext& ctx) : ctx_(&ctx) {
    if (!ctx.options().data_dir.empty()) path_ = ctx.options().data_dir / "store.db";
    open();
}

Store::Store(const std::filesystem::path& db_path) : path_(db_path) { open(); }

Store::~Store() {
    const bool abandoned = ctx_ && ctx_->abandoned();  // as killed: nothing more reaches the disk
    if (conn_ && !abandoned) {
        if (flush(std::chrono::milliseconds(kShutdownWaitMs)))
            sqlite3_busy_timeout(conn_->db, kShutdownWaitMs);  // closing may wait for the final sync
        else
            log_errorf("store: {} write(s) could not be stored before the game closed: the database {} is still "
                       "locked by another process", pending_writes(), path_.string());
        save();
    }
    close();
}

void Store::detach() { close(); }

bool Store::try_open(std::string* error) {
    conn_ = std::make_unique<Connection>();
    // Opening reads the whole file once, at start: it may wait for another process like a load does.
    if (!conn_->open(path_, 2000, error)) return false;
    // The integrity check reads every page: a file that is not a database, or a torn one, fails here.
    sqlite3_stmt* check = nullptr;
    int rc = sqlite3_prepare_v2(conn_->db, "PRAGMA quick_check", -1, &check, nullptr);
    std::string verdict;
    if (rc == SQLITE_OK && sqlite3_step(check) == SQLITE_ROW)
        verdict = reinterpret_cast<const char*>(sqlite3_column_text(check, 0));
    else
        verdict = conn_->error();
    sqlite3_finalize(check);
    if (verdict != "ok") {
        *error = verdict;
        return false;
    }
    const char* setup =
        "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"
        "CREATE TABLE IF NOT EXISTS kv (key TEXT PRIMARY KEY NOT NULL, type INTEGER NOT NULL, value) WITHOUT ROWID;";
    char* err = nullptr;
    if (sqlite3_exec(conn_->db, setup, nullptr, nullptr, &err) != SQLITE_OK) {
        *error = err ? err : "setup failed";
        sqlite3_free(err);
        return false;
    }
    if (!conn_->load(cache_, error) || !conn_->prepare(error)) return false;
    sqlite3_busy_timeout(conn_->db, kMainThreadBusyMs);
    return true;
}

void Store::open() {
    if (path_.empty()) return;  // memory only
    std::string error;
    if (!make_private_dirs(path_.parent_path(), &error)) log_errorf("store: {}", error);
    // SQLite gives its -wal and -shm files the database file's mode, so one owner-only file covers all.
    make_private_file(path_);
    for (const char* suffix : {"-wal", "-shm"}) {
        auto side = path_;
        side += suffix;
        if (std::error_code ec; std::filesystem::exists(side, ec)) make_private_file(side);
    }
    if (try_open(&error)) return;
    close();
    // Keep the damaged file for inspection and start empty: the game must still run.
    std::error_code ec;
    std::string stamp = fmt::format("{}", std::chrono::duration_cast<std::chrono::seconds>(
                                              std::chrono::system_clock::now().time_since_epoch()).count());
    auto aside = path_;
    aside += ".damaged-" + stamp;
    for (const char* suffix : {"", "-wal", "-shm"}) {
        auto from = path_;
        from += suffix;
        auto to = aside;
        to += suffix;
        if (std::filesystem::exists(from, ec)) std::filesystem::rename(from, to, ec);
    }
    log_errorf("store: the database {} is damaged ({}); it was moved to {} and the game starts with an empty store",
               path_.string(), error, aside.string());
    recovered_ = true;
    make_private_file(path_);
    if (!try_open(&error)) {
        log_errorf("store: cannot create a new database at {} ({}); values are kept in memory only", path_.string(),
                   error);
        close();
    }
}

void Store::close() {
    writer_.reset();  // stops the thread; what it still held is dropped, as a kill would
    conn_.reset();
}

void Store::apply(Cache& cache, const Op& op) {
    if (op.all)
        cache.clear();
    else if (op.value)
        cache[op.key] = *op.value;
    else
        cache.erase(op.key);
}

bool Store::change(Op op) {
    const std::string key = listener_ ? op.key : std::string();
    const bool ok = commit(std::move(op));
    if (ok && listener_) listener_(key);
    return ok;
}

bool Store::commit(Op op) {
    settle();
    if (!conn_) {
        apply(cache_, op);
        return path_.empty();  // memory-only stores succeed; a lost database does not
    }
    if (writer_) {
        std::lock_guard lock(writer_->mutex);
        if (!writer_->ops.empty()) {
            // Behind earlier queued writes: order is kept, so this one queues too. A repeat of the last
            // queued key replaces it, so a value written every frame does not grow the queue.
            apply(cache_, op);
            auto& last = writer_->ops.back();
            if (writer_->ops.size() > 1 && !last.all && !op.all && last.key == op.key)
                last = std::move(op);
            else
                writer_->ops.push_back(std::move(op));
            writer_->changed.notify_all();
            return true;
        }
    }
    const int rc = conn_->run(op);
    if (rc == SQLITE_DONE) {
        apply(cache_, op);
        return true;
    }
    const char* what = op.all ? "removing every key" : op.value ? "writing" : "deleting";
    if (!busy(rc)) {
        log_errorf("store: {} '{}' failed: {}; the value stays as stored", what, op.key, conn_->error());
        return false;
    }
    log_warnf("store: the database {} is locked by another process; {} '{}' is queued and retried in the "
              "background", path_.string(), what, op.key);
    if (!writer_) writer_ = std::make_unique<Writer>(path_);
    apply(cache_, op);
    std::lock_guard lock(writer_->mutex);
    writer_->ops.push_back(std::move(op));
    writer_->changed.notify_all();
    return true;
}

void Store::settle() const {
    if (!writer_ || !writer_->attention.load()) return;
    std::vector<std::string> failures;
    std::deque<Op> still_queued;
    bool drained = false;
    {
        std::lock_guard lock(writer_->mutex);
        writer_->attention = false;
        failures.swap(writer_->failures);
        still_queued = writer_->ops;  // taken before the database is read (see below)
        drained = std::exchange(writer_->drained, false);
    }
    for (const auto& f : failures) log_errorf("store: a queued write failed: {}; the value stays as stored", f);
    if (!failures.empty()) {
        // Back to the database, with the writes still queued on top. The queue was copied first: a write
        // the thread commits meanwhile is then both in the database and in the copy, and applying it
        // again changes nothing, whereas the other order could miss it.
        Cache fresh;
        std::string error;
        if (conn_->load(fresh, &error)) {
            for (const auto& op : still_queued) apply(fresh, op);
            cache_.swap(fresh);
        } else {
            log_errorf("store: cannot read the database back ({}); retrying", error);
            writer_->attention = true;
        }
    }
    if (drained && still_queued.empty() && failures.empty()) log_info("store: the queued writes are stored");
}

bool Store::set_int(std::string_view key, int value) { return change(Op{std::string(key), Value(value)}); }
bool Store::set_float(std::string_view key, float value) { return change(Op{std::string(key), Value(value)}); }
bool Store::set_string(std::string_view key, std::string_view value) {
    return change(Op{std::string(key), Value(std::string(value))});
}
bool Store::remove(std::string_view key) { return change(Op{std::string(key), std::nullopt}); }
bool Store::remove_all() { return change(Op{{}, std::nullopt, true}); }

int Store::get_int(std::string_view key, int fallback) const {
    settle();
    auto it = cache_.find(std::string(key));
    if (it == cache_.end()) return fallback;
    auto* v = std::get_if<int>(&it->second);
    return v ? *v : fallback;
}

float Store::get_float(std::string_view key, float fallback) const {
    settle();
    auto it = cache_.find(std::string(key));
    if (it == cache_.end()) return fallback;
    auto* v = std::get_if<float>(&it->second);
    return v ? *v : fallback;
}

std::string Store::get_string(std::string_view key, std::string_view fallback) const {
    settle();
    auto it = cache_.find(std::string(key));
    if (it == cache_.end()) return std::string(fallback);
    auto* v = std::get_if<std::string>(&it->second);
    return v ? *v : std::string(fallback);
}

bool Store::has(std::string_view key) const {
    settle();
    return cache_.count(std::string(key)) > 0;
}

std::optional<StoreType> Store::type_of(std::string_view key) const {
    settle();
    auto it = cache_.find(std::string(key));
    if (it == cache_.end()) return std::nullopt;
    return static_cast<StoreType>(it->second.index());
}

void Store::save() {
    settle();
    if (!conn_) return;
    // The committed writes are in the log: syncing it is enough (the database file is only synced by
    // the automatic checkpoints). Without a log, a full checkpoint syncs the log and then the database
    // file; another process's lock makes it give up after the short wait, safe from a kill meanwhile.
    if (sync_wal(conn_->db)) return;
    const int rc = sqlite3_wal_checkpoint_v2(conn_->db, nullptr, SQLITE_CHECKPOINT_FULL, nullptr, nullptr);
    if (busy(rc)) log_infof("store: the database {} is busy; it is saved at the next save", path_.string());
}

size_t Store::pending_writes() const {
    if (!writer_) return 0;
    std::lock_guard lock(writer_->mutex);
    return writer_->ops.size();
}

bool Store::flush(std::chrono::milliseconds timeout) {
    if (writer_) {
        std::unique_lock lock(writer_->mutex);
        writer_->changed.wait_for(lock, timeout, [&] { return writer_->ops.empty(); });
    }
    settle();
    return pending_writes() == 0;
}

uint64_t Store::failed_writes() const {
    if (!writer_) return 0;
    std::lock_guard lock(writer_->mutex);
    return writer_->failed;
}

std::vector<std::string> Store::keys(std::string_view prefix) const {
    settle();
    std::vector<std::string> out;
    for (const auto& [k, v] : cache_)
        if (k.compare(0, prefix.size(), prefix) == 0) out.push_back(k);
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace platform
