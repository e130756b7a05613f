#pragma once
// The operators' console: server-rendered HTML pages on a listener of their own (off unless
// configured, loopback by default), behind a password login. Pages: the review queue with each
// order's state and history (approve, refuse with a reason, mark paid), the active economy document
// with the linter's findings and an upload of a new version (applied only when it lints clean, every
// upload kept), and a dashboard of analytics events per day.
// The game never reads an order's review state: an accepted order stays accepted on the wire, so a
// repeat of it still gets its first reply whatever the operators did. The state lives here.
// Depends on: the HTTP front, the order and event stores, the console's store and auth, platform/log;
// the economy linter is handed in by whoever starts the console (`ConsoleDef::lint`, console_lint.hpp).
// Must never: answer a page without a live session, take a form without its session's token (403),
// put unescaped text into HTML, show or log a password, session id or form token, or apply an
// economy document that has findings.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "server/console_auth.hpp"
#include "server/console_store.hpp"
#include "server/event_store.hpp"
#include "server/http_front.hpp"
#include "server/order_store.hpp"

namespace server::console {

/// One finding of the economy linter.
struct LintFinding {
    /// Where in the document: a JSON path ("default.data.mulit_currency[0].pop_rules").
    std::string path;
    /// What is wrong, in a sentence.
    std::string message;
    /// "error" or "warning".
    std::string severity;
};

/// Judges an economy file (an object keyed by game id): its findings, empty when it may be served.
/// Must not throw.
using EconomyLinter = std::function<std::vector<LintFinding>(const nlohmann::json& games)>;

/// How to start the console. `port` < 0 leaves it off.
struct ConsoleDef {
    /// Address to listen on; loopback unless operators reach it from elsewhere (then behind TLS).
    std::string host = "127.0.0.1";
    /// TCP port; 0 picks a free one; negative: no console.
    int port = -1;
    /// Who may log in.
    std::vector<Operator> operators;
    /// SQLite file of review actions and economy versions; empty keeps them in memory.
    std::filesystem::path db_path;
    /// Session lifetimes.
    SessionPolicy sessions;
    /// Failed logins one peer address may make within `login_window_ms`.
    int max_failed_logins = 5;
    /// The failed-login window, in milliseconds (5 minutes).
    int64_t login_window_ms = 5 * 60 * 1000;
    /// Marks the session cookie Secure (when a TLS proxy fronts the console).
    bool secure_cookie = false;
    /// Deadlines and caps of the console's HTTP front (bodies up to 1 MiB: an economy upload).
    HttpLimits limits;
    /// The economy linter (console_lint.hpp's `lint_economy` in the server program); the console
    /// does not start without one.
    EconomyLinter lint;
};

/// What the console reads and changes of the server it belongs to.
struct ConsoleBackend {
    /// The accepted orders.
    const OrderStore* orders = nullptr;
    /// The collected analytics events.
    const EventStore* events = nullptr;
    /// The server's clock, Unix milliseconds (sessions, rate limits and records follow it).
    std::function<int64_t()> now_ms;
    /// The economy file being served now (an object keyed by game id).
    std::function<nlohmann::ordered_json()> active_economy;
    /// Publishes `games` (uploaded by `operator_name`) to every server process sharing the order
    /// store and serves it from now on; false with a reason when the server cannot take it.
    std::function<bool(const nlohmann::ordered_json& games, const std::string& operator_name, std::string& why)>
        apply_economy;
    /// The published economy served now, without its document; nothing while the server serves the
    /// economy it started with.
    std::function<std::optional<PublishedEconomy>()> published_economy;
};

/// A running console. Stops its listener when destroyed.
class Console {
public:
    /// Opens the console's store, applies its newest applied economy version when there is one (so
    /// an upload survives a restart), and starts listening. Nothing (logged) when any of that fails.
    static std::unique_ptr<Console> start(ConsoleDef def, ConsoleBackend backend);
    /// Stops listening.
    ~Console();
    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;

    /// The port actually bound.
    int port() const;
    /// Stops the listener (idempotent).
    void stop();
    /// The console's records (for tests and tools).
    const ConsoleStore& store() const;

    /// The console's state (defined in the source file).
    struct Impl;

private:
    explicit Console(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

/// Escapes text for HTML content and attribute values (& < > " ').
std::string html_escape(std::string_view text);

/// The fields of an application/x-www-form-urlencoded body (or a query), decoded; a repeated name
/// keeps its first value.
std::map<std::string, std::string> parse_form(std::string_view body);

/// The named parts of a multipart/form-data body with `boundary`; nothing when malformed.
std::optional<std::map<std::string, std::string>> parse_multipart(std::string_view body, std::string_view boundary);

}  // namespace server::console
