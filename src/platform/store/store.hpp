#pragma once
// The persistent key-value store: ints, floats and strings by ASCII key, kept in an SQLite database in
// the data directory. Every write is its own committed transaction (WAL), so a value the game has
// written survives a kill; `save()` checkpoints with a full sync, so it also survives power loss.
// Reads are served from an in-memory copy that always equals the database. A damaged database file is
// reported and moved aside, never silently wiped. Main thread only. Depends on SQLite and the core.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace platform {

class AppContext;

/// The type a stored value has.
enum class StoreType { Int, Float, String };

/// Holds the data directory for this process: a second process on the same folder is refused.
class DataDirLock {
public:
    /// Takes the lock on `dir` (created if needed); nothing, with `error` set, when another process holds it.
    static std::optional<DataDirLock> acquire(const std::filesystem::path& dir, std::string* error);
    DataDirLock(DataDirLock&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
    DataDirLock& operator=(DataDirLock&& o) noexcept;
    DataDirLock(const DataDirLock&) = delete;
    DataDirLock& operator=(const DataDirLock&) = delete;
    ~DataDirLock();

private:
    explicit DataDirLock(int fd) : fd_(fd) {}
    int fd_ = -1;
};

/// The key-value store. A service of the application context (`ctx.service<Store>()`); opens
/// "<data dir>/store.db", or keeps values in memory only when the context has no data directory.
class Store {
public:
    explicit Store(AppContext& ctx);
    /// Opens the database at `db_path` (empty: memory only).
    explicit Store(const std::filesystem::path& db_path);
    ~Store();
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    /// The int under `key`; `fallback` when absent or not an int.
    int get_int(std::string_view key, int fallback = 0) const;
    /// The float under `key`; `fallback` when absent or not a float.
    float get_float(std::string_view key, float fallback = 0.0f) const;
    /// The string under `key`; `fallback` when absent or not a string.
    std::string get_string(std::string_view key, std::string_view fallback = {}) const;
    /// Stores an int (replacing any value of any type); false when the database refused the write.
    bool set_int(std::string_view key, int value);
    /// Stores a float.
    bool set_float(std::string_view key, float value);
    /// Stores a string.
    bool set_string(std::string_view key, std::string_view value);
    /// Whether `key` holds a value.
    bool has(std::string_view key) const;
    /// The type of the value under `key`, if any.
    std::optional<StoreType> type_of(std::string_view key) const;
    /// Removes `key` (no effect when absent).
    void remove(std::string_view key);
    /// Removes every key.
    void remove_all();
    /// Makes every write so far safe against power loss.
    void save();
    /// Keys that start with `prefix`, sorted.
    std::vector<std::string> keys(std::string_view prefix = {}) const;
    /// The database file ("" when memory only).
    const std::filesystem::path& path() const { return path_; }
    /// Whether the store had to set a damaged file aside when it opened.
    bool recovered_from_damage() const { return recovered_; }
    /// Stops writing to disk: later writes change memory only (used when the run is abandoned).
    void detach();

private:
    using Value = std::variant<int, float, std::string>;
    void open();
    bool try_open(std::string* error);
    void close();
    bool write(std::string_view key, const Value& v);
    bool exec(const char* sql);

    std::filesystem::path path_;
    sqlite3* db_ = nullptr;
    sqlite3_stmt* upsert_ = nullptr;
    sqlite3_stmt* delete_ = nullptr;
    std::unordered_map<std::string, Value> cache_;
    bool recovered_ = false;
    AppContext* ctx_ = nullptr;
};

}  // namespace platform
