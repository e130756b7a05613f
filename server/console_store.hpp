#pragma once
// What the operators' console keeps: every review action (who, when, what, why) and every economy
// document uploaded (applied or refused, with the linter's findings), in a SQLite file of its own.
// The review state of an order is the state its latest action left; an order without one is pending.
// Depends on: SQLite, platform/log. Must never: build SQL from operator or order text (every value
// is a bound parameter), or record an action whose transition the order's state does not allow.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

struct sqlite3;

namespace server::console {

/// Where an order stands in review.
enum class ReviewState { Pending, Approved, Refused, Paid };

/// What an operator does to an order.
enum class ReviewAction { Approve, Refuse, MarkPaid };

/// "pending", "approved", "refused", "paid".
const char* state_name(ReviewState state);
/// "approve", "refuse", "mark paid".
const char* action_name(ReviewAction action);
/// The state `action` leads to from `from`, or nothing when it is not allowed there (approve and
/// refuse only a pending order, refuse also an approved one not yet paid, mark paid an approved one).
std::optional<ReviewState> transition(ReviewState from, ReviewAction action);

/// One recorded action on an order.
struct ActionRecord {
    /// The order's review id.
    std::string review_id;
    /// What was done.
    ReviewAction action = ReviewAction::Approve;
    /// The state it left.
    ReviewState state = ReviewState::Pending;
    /// The operator's reason (refusals; may be empty otherwise).
    std::string reason;
    /// Who did it.
    std::string operator_name;
    /// When, in Unix milliseconds of the server's clock.
    int64_t at_ms = 0;
};

/// One uploaded economy document.
struct EconomyVersion {
    /// Its number, from 1 up.
    int64_t version = 0;
    /// When it was uploaded, Unix milliseconds.
    int64_t uploaded_ms = 0;
    /// Who uploaded it.
    std::string operator_name;
    /// The operator's note.
    std::string note;
    /// The document as uploaded.
    std::string document;
    /// Whether it was applied (it linted clean and the server took it).
    bool applied = false;
    /// The findings or the reason it was refused, one per line (empty when clean).
    std::string findings;
};

/// The console's database. Thread-safe; each method is one transaction.
class ConsoleStore {
public:
    /// Opens (creating when needed, owner-only) a SQLite file; an empty path keeps everything in
    /// memory. Nothing (logged) when it cannot be opened.
    static std::unique_ptr<ConsoleStore> open(const std::filesystem::path& path);
    /// Closes the database.
    ~ConsoleStore();
    ConsoleStore(const ConsoleStore&) = delete;
    ConsoleStore& operator=(const ConsoleStore&) = delete;

    /// Records `action` on `review_id` by `operator_name` at `at_ms` when the order's current state
    /// allows it. Returns the new state, or the reason it was not recorded (not allowed from the
    /// state, or a database error, logged).
    std::variant<ReviewState, std::string> act(const std::string& review_id, ReviewAction action,
                                                const std::string& reason, const std::string& operator_name,
                                                int64_t at_ms);
    /// The state of every order with an action (the others are pending).
    std::map<std::string, ReviewState> states() const;
    /// The actions on `review_id`, oldest first.
    std::vector<ActionRecord> history(const std::string& review_id) const;

    /// Keeps an uploaded document; returns its version number (0, logged, on a database error).
    int64_t add_version(const EconomyVersion& v);
    /// Every uploaded version, newest first, without the document text.
    std::vector<EconomyVersion> versions() const;
    /// One version with its document.
    std::optional<EconomyVersion> version(int64_t number) const;
    /// The newest applied version with its document.
    std::optional<EconomyVersion> latest_applied() const;

private:
    explicit ConsoleStore(sqlite3* db) : db_(db) {}
    sqlite3* db_;
    mutable std::mutex mutex_;
};

}  // namespace server::console
