#pragma once
// The persistent key-value store: ints, floats and strings by ASCII key, kept in an SQLite database in
// the data directory. Every write is its own committed transaction (WAL), so a value the game has
// written survives a kill; `save()` checkpoints with a full sync, so it also survives power loss.
// Reads are served from an in-memory copy. A write the database refuses is reported (false, logged)
// and leaves that copy as the database is. A write never waits more than a few milliseconds for a
// database that another process holds locked: it is queued, the copy shows it, and a background
// writer commits the queue in order once the lock is gone (a queued write that then fails is logged
// and the copy returns to the database's value). A damaged database file is reported and moved aside,
// never silently wiped. The folder and its files are owner-only. Main thread only (the background
// writer has its own connection). Depends on SQLite and the core.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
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

/// Creates `dir` and any missing parents owner-only (0700); false, with `error` set, when it cannot.
/// An existing folder is left as it is (the player may have chosen it).
bool make_private_dirs(const std::filesystem::path& dir, std::string* error);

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
    /// Stores an int (replacing any value of any type). False when the database refused the write
    /// (logged; memory keeps the database's value). True when it is committed, or queued behind a
    /// database that another process holds locked (`pending_writes`).
    bool set_int(std::string_view key, int value);
    /// Stores a float (as `set_int`).
    bool set_float(std::string_view key, float value);
    /// Stores a string (as `set_int`).
    bool set_string(std::string_view key, std::string_view value);
    /// Whether `key` holds a value.
    bool has(std::string_view key) const;
    /// The type of the value under `key`, if any.
    std::optional<StoreType> type_of(std::string_view key) const;
    /// Removes `key` (no effect when absent); false, as for `set_int`, when the database refused it.
    bool remove(std::string_view key);
    /// Removes every key; false, as for `set_int`, when the database refused it.
    bool remove_all();
    /// Makes every committed write safe against power loss (queued writes once they are committed and
    /// saved again; a database busy with another process is logged and saved at the next call).
    void save();
    /// Writes queued behind a locked database and not yet committed.
    size_t pending_writes() const;
    /// Waits up to `timeout` (real time) for the queued writes to be committed; true when none is left.
    /// For shutdown and tests: a frame never calls it.
    bool flush(std::chrono::milliseconds timeout);
    /// Queued writes that failed for good since the store opened (each logged).
    uint64_t failed_writes() const;
    /// Keys that start with `prefix`, sorted.
    std::vector<std::string> keys(std::string_view prefix = {}) const;
    /// The database file ("" when memory only).
    const std::filesystem::path& path() const { return path_; }
    /// Whether the store had to set a damaged file aside when it opened.
    bool recovered_from_damage() const { return recovered_; }
    /// Stops writing to disk: later writes change memory only (used when the run is abandoned).
    void detach();
    /// Called with the key after every change this store took (committed or queued; "" for
    /// `remove_all`); nothing to remove it. Tests use it to stop writing at a chosen write, as a kill
    /// would.
    void set_change_listener(std::function<void(std::string_view key)> listener) { listener_ = std::move(listener); }

    /// How long a write on the main thread waits for another process's lock before it is queued, in ms.
    static constexpr int kMainThreadBusyMs = 4;
    /// How long `~Store` waits for queued writes before it reports them lost, in ms.
    static constexpr int kShutdownWaitMs = 3000;

    using Value = std::variant<int, float, std::string>;
    /// One change: a value set, a key removed, or every key removed (`all`).
    struct Op {
        std::string key;
        std::optional<Value> value;  // nothing: remove
        bool all = false;
    };
    struct Connection;
    struct Writer;

private:
    using Cache = std::unordered_map<std::string, Value>;
    void open();
    bool try_open(std::string* error);
    void close();
    bool change(Op op);
    bool commit(Op op);
    void settle() const;
    void stop_writer(bool wait);
    static void apply(Cache& cache, const Op& op);

    std::filesystem::path path_;
    std::unique_ptr<Connection> conn_;
    std::unique_ptr<Writer> writer_;
    mutable Cache cache_;
    bool recovered_ = false;
    AppContext* ctx_ = nullptr;
    std::function<void(std::string_view)> listener_;
};

}  // namespace platform
