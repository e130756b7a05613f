#pragma once
// Internal to the order stores: the columns a stored order is read from, in the order both stores
// select them, and the one mapping from such a row to a `StoredOrder`; the same for collected events,
// and the step both take to move the events table of the earlier shape to the current one.

#include "server/order_store.hpp"

namespace server::detail {

/// The selected columns of an order, in `order_from_row`'s order.
inline constexpr const char* kOrderColumns =
    "review_id, created_ms, game_id, package_name, system, device_id, idfa, currency, item_name, item_value, "
    "amount, email, account, achievement";

/// Builds an order from a row of `kOrderColumns`; `text(i)`, `int64(i)` and `real(i)` read column i.
template <class Text, class Int64, class Real>
StoredOrder order_from_row(Text text, Int64 int64, Real real) {
    StoredOrder o;
    o.review_id = text(0);
    o.created_ms = int64(1);
    o.fields.game_id = text(2);
    o.fields.package_name = text(3);
    o.fields.system = text(4);
    o.fields.device_id = text(5);
    o.fields.idfa = text(6);
    o.fields.currency = text(7);
    o.fields.item_name = text(8);
    o.fields.item_value = real(9);
    o.fields.amount = real(10);
    o.fields.email = text(11);
    o.fields.account = text(12);
    o.fields.achievement_json = text(13);
    return o;
}

/// The selected columns of an event, in `event_from_row`'s order.
inline constexpr const char* kEventColumns = "event_id, device_id, name, params, time_ms, received_ms";

/// Builds an event from a row of `kEventColumns`; `text(i)` and `int64(i)` read column i.
template <class Text, class Int64>
CollectedEvent event_from_row(Text text, Int64 int64) {
    return CollectedEvent{text(0), text(1), text(2), text(3), int64(4), int64(5)};
}

/// Stores one event unless its (device, id) is stored already; parameters in `kEventColumns` order.
/// SQLite and PostgreSQL both take "$N" parameters and this upsert, so both stores run the same text.
inline constexpr const char* kInsertEvent =
    "INSERT INTO events (event_id, device_id, name, params, time_ms, received_ms) VALUES ($1,$2,$3,$4,$5,$6) "
    "ON CONFLICT (device_id, event_id) DO NOTHING";

/// The index the dashboard's per-day counts read (`kEventsPerDay`): the day of receipt and the name.
/// Made on first open of a file or database that lacks it.
inline constexpr const char* kEventsDayIndex =
    "CREATE INDEX IF NOT EXISTS events_day_name ON events ((received_ms / 86400000), name)";

/// Counts per (day of receipt, name) of the $1 most recent days with events: the day expression is
/// the index's own, so both databases answer from the index.
inline constexpr const char* kEventsPerDay =
    "SELECT received_ms / 86400000 AS day, name, COUNT(*) FROM events "
    "WHERE received_ms / 86400000 >= (SELECT MIN(d) FROM (SELECT DISTINCT received_ms / 86400000 AS d FROM events "
    "ORDER BY d DESC LIMIT $1) AS recent) GROUP BY 1, 2 ORDER BY 1 DESC, 2";

/// The published economies, newest last; the same text creates it in SQLite and PostgreSQL but for
/// the key's type, given as `{}`.
inline constexpr const char* kEconomyTableFormat =
    "CREATE TABLE IF NOT EXISTS economy_published (version {} PRIMARY KEY, document TEXT NOT NULL, "
    "operator TEXT NOT NULL, published_ms BIGINT NOT NULL)";

/// The newest published economy, in `PublishedEconomy`'s order.
inline constexpr const char* kSelectNewestEconomy =
    "SELECT version, document, operator, published_ms FROM economy_published ORDER BY version DESC LIMIT 1";

/// The first order databases kept events without the client's id, in a table of another shape:
/// renamed to events_v2 by the caller, its rows move into the current table under ids that cannot
/// meet a client's ("v2-" and the old row number), and it is dropped.
inline constexpr const char* kMoveV2Events =
    "INSERT INTO events (event_id, device_id, name, params, time_ms, received_ms) "
    "SELECT 'v2-' || id, device_id, name, params, client_ms, received_ms FROM events_v2 ORDER BY id; "
    "DROP TABLE events_v2;";

}  // namespace server::detail
