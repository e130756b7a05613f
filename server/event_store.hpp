#pragma once
// Where the analytics collector keeps the events it received: one interface, kept in SQLite (a file
// of its own, or the order database) or in PostgreSQL (the order database that several server
// processes share). Every event is stored once: its (device, event id) is unique in the table, so a
// batch sent again, to the same process or another one, adds nothing.
// Depends on: SQLite, libpqxx (in the order stores' sources), platform/log. Must never: store part
// of a batch, or build SQL from event text (every value is a bound parameter).

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace server {

/// One analytics event as the collector keeps it.
struct CollectedEvent {
    std::string id;           ///< the client's event id (unique per device)
    std::string device_id;    ///< the uploading device
    std::string name;         ///< event name ("C_Play")
    std::string params_json;  ///< the parameters as compact JSON (an object of strings and numbers)
    int64_t time_ms = 0;      ///< when the client logged it, Unix milliseconds of the device clock
    int64_t received_ms = 0;  ///< when the collector first stored it, Unix milliseconds of the server
};

/// Milliseconds of a UTC day: an event's day of receipt is `received_ms / kDayMs` (days since 1970-01-01).
inline constexpr int64_t kDayMs = 24 * 60 * 60 * 1000;

/// How many events of one name were received on one UTC day.
struct DayCount {
    int64_t day = 0;    ///< days since 1970-01-01 (UTC) of the events' receipt
    std::string name;   ///< event name
    size_t count = 0;   ///< events of that name received that day
};

/// The stored analytics events. Thread-safe; `store` is one transaction, also across processes
/// sharing a PostgreSQL database.
class EventStore {
public:
    /// Opens (creating when needed) a SQLite file of events only; an empty path keeps them in
    /// memory. Nothing (logged) when it cannot be opened or holds no usable events table. (The
    /// events kept beside the orders come from `OrderStore::events`.)
    static std::unique_ptr<EventStore> open_sqlite(const std::filesystem::path& path);
    /// Closes what this store opened.
    virtual ~EventStore() = default;
    EventStore(const EventStore&) = delete;
    EventStore& operator=(const EventStore&) = delete;

    /// Stores a batch in one transaction, skipping events whose (device, id) is stored already.
    /// Returns how many were new, or nothing (logged) when the write failed and nothing was stored.
    virtual std::optional<size_t> store(const std::vector<CollectedEvent>& batch) = 0;
    /// Every stored event, in the order stored (empty, logged, on a read error).
    virtual std::vector<CollectedEvent> all() const = 0;
    /// Number of stored events (0, logged, on a read error).
    virtual size_t count() const = 0;
    /// The events per day of receipt and name over the `days` most recent days that have events,
    /// newest day first, names in order within a day: one aggregate query over an index of the day
    /// and name, never a read of every event (empty, logged, on a read error).
    virtual std::vector<DayCount> per_day(size_t days) const = 0;

protected:
    EventStore() = default;
};

}  // namespace server
