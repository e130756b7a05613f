#include "platform/store/store.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <unistd.h>

#include "platform/core/context.hpp"

namespace platform {

// --- DataDirLock ------------------------------------------------------------------------------------

std::optional<DataDirLock> DataDirLock::acquire(const std::filesystem::path& dir, std::string* error) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    auto file = dir / "velmora.lock";
    int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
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

// --- Store ------------------------------------------------------------------------------------------

Store::Store(AppContext& ctx) : ctx_(&ctx) {
    if (!ctx.options().data_dir.empty()) path_ = ctx.options().data_dir / "store.db";
    open();
}

Store::Store(const std::filesystem::path& db_path) : path_(db_path) { open(); }

Store::~Store() {
    if (db_ && !(ctx_ && ctx_->abandoned())) save();
    close();
}

void Store::detach() { close(); }

bool Store::exec(const char* sql) {
    char* err = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &err) != SQLITE_OK) {
        log_errorf("store: '{}' failed: {}", sql, err ? err : "?");
        sqlite3_free(err);
        return false;
    }
    return true;
}

bool Store::try_open(std::string* error) {
    if (sqlite3_open_v2(path_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
        *error = db_ ? sqlite3_errmsg(db_) : "cannot open";
        return false;
    }
    sqlite3_busy_timeout(db_, 2000);
    // The integrity check reads every page: a file that is not a database, or a torn one, fails here.
    sqlite3_stmt* check = nullptr;
    int rc = sqlite3_prepare_v2(db_, "PRAGMA quick_check", -1, &check, nullptr);
    std::string verdict;
    if (rc == SQLITE_OK && sqlite3_step(check) == SQLITE_ROW)
        verdict = reinterpret_cast<const char*>(sqlite3_column_text(check, 0));
    else
        verdict = sqlite3_errmsg(db_);
    sqlite3_finalize(check);
    if (verdict != "ok") {
        *error = verdict;
        return false;
    }
    const char* setup =
        "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"
        "CREATE TABLE IF NOT EXISTS kv (key TEXT PRIMARY KEY NOT NULL, type INTEGER NOT NULL, value) WITHOUT ROWID;";
    char* err = nullptr;
    if (sqlite3_exec(db_, setup, nullptr, nullptr, &err) != SQLITE_OK) {
        *error = err ? err : "setup failed";
        sqlite3_free(err);
        return false;
    }
    sqlite3_stmt* all = nullptr;
    if (sqlite3_prepare_v2(db_, "SELECT key, type, value FROM kv", -1, &all, nullptr) != SQLITE_OK) {
        *error = sqlite3_errmsg(db_);
        return false;
    }
    cache_.clear();
    while ((rc = sqlite3_step(all)) == SQLITE_ROW) {
        std::string key(reinterpret_cast<const char*>(sqlite3_column_text(all, 0)),
                        static_cast<size_t>(sqlite3_column_bytes(all, 0)));
        switch (sqlite3_column_int(all, 1)) {
            case 0: cache_[key] = static_cast<int>(sqlite3_column_int64(all, 2)); break;
            case 1: cache_[key] = static_cast<float>(sqlite3_column_double(all, 2)); break;
            case 2: {
                const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(all, 2));
                cache_[key] = std::string(t ? t : "", static_cast<size_t>(sqlite3_column_bytes(all, 2)));
                break;
            }
            default: log_warnf("store: key '{}' has an unknown type; ignored", key);
        }
    }
    sqlite3_finalize(all);
    if (rc != SQLITE_DONE) {
        *error = sqlite3_errmsg(db_);
        return false;
    }
    sqlite3_prepare_v2(db_, "INSERT INTO kv(key, type, value) VALUES(?1, ?2, ?3) "
                            "ON CONFLICT(key) DO UPDATE SET type = excluded.type, value = excluded.value",
                       -1, &upsert_, nullptr);
    sqlite3_prepare_v2(db_, "DELETE FROM kv WHERE key = ?1", -1, &delete_, nullptr);
    return upsert_ && delete_;
}

void Store::open() {
    if (path_.empty()) return;  // memory only
    std::error_code ec;
    std::filesystem::create_directories(path_.parent_path(), ec);
    std::string error;
    if (try_open(&error)) return;
    close();
    // Keep the damaged file for inspection and start empty: the game must still run.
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
    if (!try_open(&error)) {
        log_errorf("store: cannot create a new database at {} ({}); values are kept in memory only", path_.string(),
                   error);
        close();
    }
}

void Store::close() {
    sqlite3_finalize(upsert_);
    sqlite3_finalize(delete_);
    upsert_ = delete_ = nullptr;
    if (db_) sqlite3_close_v2(db_);
    db_ = nullptr;
}

bool Store::write(std::string_view key, const Value& v) {
    cache_[std::string(key)] = v;
    if (!db_) return path_.empty();  // memory-only stores succeed; a lost database does not
    sqlite3_reset(upsert_);
    sqlite3_bind_text(upsert_, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int(upsert_, 2, static_cast<int>(v.index()));
    if (auto* i = std::get_if<int>(&v)) sqlite3_bind_int64(upsert_, 3, *i);
    if (auto* f = std::get_if<float>(&v)) sqlite3_bind_double(upsert_, 3, *f);
    if (auto* s = std::get_if<std::string>(&v))
        sqlite3_bind_text(upsert_, 3, s->data(), static_cast<int>(s->size()), SQLITE_STATIC);
    int rc = sqlite3_step(upsert_);
    sqlite3_reset(upsert_);
    sqlite3_clear_bindings(upsert_);
    if (rc != SQLITE_DONE) {
        log_errorf("store: writing '{}' failed: {}", key, sqlite3_errmsg(db_));
        return false;
    }
    return true;
}

int Store::get_int(std::string_view key, int fallback) const {
    auto it = cache_.find(std::string(key));
    if (it == cache_.end()) return fallback;
    auto* v = std::get_if<int>(&it->second);
    return v ? *v : fallback;
}

float Store::get_float(std::string_view key, float fallback) const {
    auto it = cache_.find(std::string(key));
    if (it == cache_.end()) return fallback;
    auto* v = std::get_if<float>(&it->second);
    return v ? *v : fallback;
}

std::string Store::get_string(std::string_view key, std::string_view fallback) const {
    auto it = cache_.find(std::string(key));
    if (it == cache_.end()) return std::string(fallback);
    auto* v = std::get_if<std::string>(&it->second);
    return v ? *v : std::string(fallback);
}

bool Store::set_int(std::string_view key, int value) { return write(key, value); }
bool Store::set_float(std::string_view key, float value) { return write(key, value); }
bool Store::set_string(std::string_view key, std::string_view value) { return write(key, std::string(value)); }

bool Store::has(std::string_view key) const { return cache_.count(std::string(key)) > 0; }

std::optional<StoreType> Store::type_of(std::string_view key) const {
    auto it = cache_.find(std::string(key));
    if (it == cache_.end()) return std::nullopt;
    return static_cast<StoreType>(it->second.index());
}

void Store::remove(std::string_view key) {
    cache_.erase(std::string(key));
    if (!db_) return;
    sqlite3_reset(delete_);
    sqlite3_bind_text(delete_, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    if (sqlite3_step(delete_) != SQLITE_DONE) log_errorf("store: deleting '{}' failed: {}", key, sqlite3_errmsg(db_));
    sqlite3_reset(delete_);
}

void Store::remove_all() {
    cache_.clear();
    if (db_) exec("DELETE FROM kv");
}

void Store::save() {
    if (!db_) return;
    // A full checkpoint syncs the log and then the database file.
    sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_FULL, nullptr, nullptr);
}

std::vector<std::string> Store::keys(std::string_view prefix) const {
    std::vector<std::string> out;
    for (const auto& [k, v] : cache_)
        if (k.compare(0, prefix.size(), prefix) == 0) out.push_back(k);
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace platform
