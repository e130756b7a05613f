/*
 * Keeps review actions and uploaded economy versions in one SQLite database, where rows are only
 * ever inserted. An order has no row of its own: its state is the one written with its newest
 * action, and pending when it has none. act is the only writer of actions and asks transition
 * whether a move is allowed. The methods that query or write hold mutex_ throughout, because they
 * share one connection and with it its transaction and last inserted row id.
 */
#include "server/console_store.hpp"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/log/log.hpp"

namespace server::console {
namespace {

// Run at every open; IF NOT EXISTS leaves present tables untouched. Actions and states are stored
// as the numbers of their enumerators, so renumbering those would change the meaning of old rows.
// The index serves both the newest-action lookup and the history. AUTOINCREMENT keeps numbers
// rising without reuse, which the ordering by seq and version relies on.
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS review_actions (
  seq INTEGER PRIMARY KEY AUTOINCREMENT,
  review_id TEXT NOT NULL,
  action INTEGER NOT NULL,
  state INTEGER NOT NULL,
  reason TEXT NOT NULL,
  operator TEXT NOT NULL,
  at_ms INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS review_actions_order ON review_actions(review_id, seq);
CREATE TABLE IF NOT EXISTS economy_versions (
  version INTEGER PRIMARY KEY AUTOINCREMENT,
  uploaded_ms INTEGER NOT NULL,
  operator TEXT NOT NULL,
  note TEXT NOT NULL,
  document TEXT NOT NULL,
  applied INTEGER NOT NULL,
  findings TEXT NOT NULL
);
)sql";

// Owns one prepared statement for a scope. Each must be gone before the connection closes, since
// sqlite3_close refuses while statements remain.
class Stmt {
public:
    // A failed prepare leaves s_ null, which the bool conversion reports; callers test it before
    // binding or stepping.
    Stmt(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &s_, nullptr); }
    ~Stmt() { sqlite3_finalize(s_); }
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;
    explicit operator bool() const { return s_ != nullptr; }
    // Parameters count from 1, while the columns read below count from 0. SQLITE_TRANSIENT makes
    // SQLite copy the text, so `v` may be a temporary.
    Stmt& text(int i, const std::string& v) {
        sqlite3_bind_text(s_, i, v.data(), int(v.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Stmt& int64(int i, int64_t v) {
        sqlite3_bind_int64(s_, i, v);
        return *this;
    }
    int step() { return sqlite3_step(s_); }
    // Copies at once, because SQLite's pointer dies with the next step. NULL reads as an empty
    // string.
    std::string col_text(int i) const {
        const auto* p = sqlite3_column_text(s_, i);
        return p ? std::string(reinterpret_cast<const char*>(p), size_t(sqlite3_column_bytes(s_, i))) : std::string();
    }
    int64_t col_int(int i) const { return sqlite3_column_int64(s_, i); }

private:
    sqlite3_stmt* s_ = nullptr;
};

bool exec(sqlite3* db, const char* sql) {
    char* err = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
        platform::log_errorf("console: sqlite: {}", err ? err : "unknown error");
        sqlite3_free(err);
        return false;
    }
    return true;
}

// A number outside the enumerators reads as pending, so a damaged row cannot produce an invalid
// enum value. The check relies on Paid being the highest.
ReviewState state_from(int64_t v) {
    return v >= 0 && v <= int64_t(ReviewState::Paid) ? ReviewState(v) : ReviewState::Pending;
}
ReviewAction action_from(int64_t v) {
    return v >= 0 && v <= int64_t(ReviewAction::MarkPaid) ? ReviewAction(v) : ReviewAction::Approve;
}

// Columns are read by position, so every SELECT that ends here must keep this order, with the
// document last. Without `with_document` the seventh column is not touched, as the listing query
// does not fetch it.
EconomyVersion version_from(const Stmt& s, bool with_document) {
    EconomyVersion v;
    v.version = s.col_int(0);
    v.uploaded_ms = s.col_int(1);
    v.operator_name = s.col_text(2);
    v.note = s.col_text(3);
    v.applied = s.col_int(4) != 0;
    v.findings = s.col_text(5);
    if (with_document) v.document = s.col_text(6);
    return v;
}

}  // namespace

const char* state_name(ReviewState state) {
    switch (state) {
        case ReviewState::Pending: return "pending";
        case ReviewState::Approved: return "approved";
        case ReviewState::Refused: return "refused";
        case ReviewState::Paid: return "paid";
    }
    return "?";
}

const char* action_name(ReviewAction action) {
    switch (action) {
        case ReviewAction::Approve: return "approve";
        case ReviewAction::Refuse: return "refuse";
        case ReviewAction::MarkPaid: return "mark paid";
    }
    return "?";
}

// Refused and paid are final: no action leads out of them. An approved order can still be refused
// until it is paid, and a pending one cannot be paid directly.
std::optional<ReviewState> transition(ReviewState from, ReviewAction action) {
    switch (action) {
        case ReviewAction::Approve:
            if (from == ReviewState::Pending) return ReviewState::Approved;
            break;
        case ReviewAction::Refuse:
            if (from == ReviewState::Pending || from == ReviewState::Approved) return ReviewState::Refused;
            break;
        case ReviewAction::MarkPaid:
            if (from == ReviewState::Approved) return ReviewState::Paid;
            break;
    }
    return std::nullopt;
}

std::unique_ptr<ConsoleStore> ConsoleStore::open(const std::filesystem::path& path) {
    const std::string name = path.empty() ? std::string(":memory:") : path.string();
    // Creating the file here sets its mode before SQLite writes anything. The mode given to open
    // counts only for a new file, so fchmod also narrows one that already existed.
    if (!path.empty()) {
        // Operators' names and refusal reasons: owner-only, like the order database.
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0) {
            platform::log_errorf("console: cannot open {}: {}", name, std::strerror(errno));
            return nullptr;
        }
        ::fchmod(fd, 0600);
        ::close(fd);
    }
    sqlite3* db = nullptr;
    // On failure SQLite usually still hands back a handle, which carries the error message and has
    // to be closed; it is null only when memory ran out.
    if (sqlite3_open_v2(name.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
        platform::log_errorf("console: cannot open {}: {}", name, db ? sqlite3_errmsg(db) : "out of memory");
        sqlite3_close(db);
        return nullptr;
    }
    // Waits up to two seconds for another connection's lock before reporting busy. Set before the
    // first statements, as those may need the lock too.
    sqlite3_busy_timeout(db, 2000);
    if (!exec(db, "PRAGMA journal_mode=WAL;") || !exec(db, kSchema)) {
        platform::log_errorf("console: {} is not a usable console database", name);
        sqlite3_close(db);
        return nullptr;
    }
    return std::unique_ptr<ConsoleStore>(new ConsoleStore(db));
}

ConsoleStore::~ConsoleStore() { sqlite3_close(db_); }

std::variant<ReviewState, std::string> ConsoleStore::act(const std::string& review_id, ReviewAction action,
                                                          const std::string& reason, const std::string& operator_name,
                                                          int64_t at_ms) {
    std::lock_guard lock(mutex_);
    // The state is read and the action written in one transaction, so two operators acting on the
    // same order at once cannot both move it (approve and refuse, or pay twice).
    if (!exec(db_, "BEGIN IMMEDIATE;")) return std::string("the console database is busy");
    // Every exit between BEGIN and a successful COMMIT has to go through here; a transaction left
    // open would make the next BEGIN on this connection fail.
    auto fail = [&](std::string why) -> std::variant<ReviewState, std::string> {
        exec(db_, "ROLLBACK;");
        return why;
    };
    // Stands when the query finds no row, which is how an untouched order counts as pending.
    ReviewState from = ReviewState::Pending;
    {
        Stmt s(db_, "SELECT state FROM review_actions WHERE review_id = ? ORDER BY seq DESC LIMIT 1;");
        if (!s) return fail("the console database failed");
        s.text(1, review_id);
        const int rc = s.step();
        if (rc == SQLITE_ROW) from = state_from(s.col_int(0));
        else if (rc != SQLITE_DONE) return fail("the console database failed");
    }
    const auto to = transition(from, action);
    // Paying a refused order, for example, returns "cannot mark paid an order that is refused",
    // and nothing is recorded.
    if (!to) return fail(std::string("cannot ") + action_name(action) + " an order that is " + state_name(from));
    Stmt s(db_,
           "INSERT INTO review_actions (review_id, action, state, reason, operator, at_ms) VALUES (?,?,?,?,?,?);");
    if (!s) return fail("the console database failed");
    // Stores the resulting state beside the action, so readers need not replay the transitions.
    s.text(1, review_id).int64(2, int64_t(action)).int64(3, int64_t(*to)).text(4, reason).text(5, operator_name);
    s.int64(6, at_ms);
    if (s.step() != SQLITE_DONE) {
        platform::log_errorf("console: recording an action failed: {}", sqlite3_errmsg(db_));
        return fail("the console database failed");
    }
    if (!exec(db_, "COMMIT;")) return fail("the console database failed");
    return *to;
}

// Rows come oldest first and later ones overwrite, so approve followed by mark paid leaves paid.
// Orders nobody acted on are absent, and the caller has to treat them as pending.
std::map<std::string, ReviewState> ConsoleStore::states() const {
    std::lock_guard lock(mutex_);
    std::map<std::string, ReviewState> out;
    Stmt s(db_, "SELECT review_id, state FROM review_actions ORDER BY seq;");
    while (s && s.step() == SQLITE_ROW) out[s.col_text(0)] = state_from(s.col_int(1));
    return out;
}

// A failed query gives an empty list, the same as an order without actions.
std::vector<ActionRecord> ConsoleStore::history(const std::string& review_id) const {
    std::lock_guard lock(mutex_);
    std::vector<ActionRecord> out;
    Stmt s(db_, "SELECT action, state, reason, operator, at_ms FROM review_actions WHERE review_id = ? ORDER BY seq;");
    if (!s) return out;
    s.text(1, review_id);
    while (s.step() == SQLITE_ROW)
        out.push_back(ActionRecord{review_id, action_from(s.col_int(0)), state_from(s.col_int(1)), s.col_text(2),
                                   s.col_text(3), s.col_int(4)});
    return out;
}

// Ignores v.version, since the database assigns the number. Numbers start at 1, which leaves 0
// free to mean failure.
int64_t ConsoleStore::add_version(const EconomyVersion& v) {
    std::lock_guard lock(mutex_);
    Stmt s(db_,
           "INSERT INTO economy_versions (uploaded_ms, operator, note, document, applied, findings) "
           "VALUES (?,?,?,?,?,?);");
    if (!s) return 0;
    s.int64(1, v.uploaded_ms).text(2, v.operator_name).text(3, v.note).text(4, v.document);
    s.int64(5, v.applied ? 1 : 0).text(6, v.findings);
    if (s.step() != SQLITE_DONE) {
        platform::log_errorf("console: keeping an economy version failed: {}", sqlite3_errmsg(db_));
        return 0;
    }
    // Read under the same lock as the insert, or another thread's insert could change it first.
    return sqlite3_last_insert_rowid(db_);
}

// Newest first and without the documents, which version() fetches one at a time.
std::vector<EconomyVersion> ConsoleStore::versions() const {
    std::lock_guard lock(mutex_);
    std::vector<EconomyVersion> out;
    Stmt s(db_,
           "SELECT version, uploaded_ms, operator, note, applied, findings FROM economy_versions "
           "ORDER BY version DESC;");
    while (s && s.step() == SQLITE_ROW) out.push_back(version_from(s, false));
    return out;
}

std::optional<EconomyVersion> ConsoleStore::version(int64_t number) const {
    std::lock_guard lock(mutex_);
    Stmt s(db_,
           "SELECT version, uploaded_ms, operator, note, applied, findings, document FROM economy_versions "
           "WHERE version = ?;");
    if (!s) return std::nullopt;
    s.int64(1, number);
    if (s.step() != SQLITE_ROW) return std::nullopt;
    return version_from(s, true);
}

// Skips uploads that were kept but not applied: with 1 and 2 applied and 3 not, this returns 2.
// Nothing when none was applied or the query fails.
std::optional<EconomyVersion> ConsoleStore::latest_applied() const {
    std::lock_guard lock(mutex_);
    Stmt s(db_,
           "SELECT version, uploaded_ms, operator, note, applied, findings, document FROM economy_versions "
           "WHERE applied = 1 ORDER BY version DESC LIMIT 1;");
    if (!s || s.step() != SQLITE_ROW) return std::nullopt;
    return version_from(s, true);
}

}  // namespace server::console
