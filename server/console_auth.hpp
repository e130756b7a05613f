#pragma once
// Who may use the operators' console: operator passwords kept only as scrypt hashes, sessions with
// an idle and an absolute expiry, and a bound on failed logins per peer address.
// Depends on: OpenSSL (scrypt, the random source, constant-time comparison), platform/log.
// Must never: keep or log a password, a session id or a form token in the clear, compare a secret
// with an early-exit comparison, or hand out an id that did not come from the CSPRNG.

#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace server::console {

/// Cost of a new password hash: scrypt with N = 2^15, r = 8, p = 1 (32 MiB, tens of milliseconds).
struct ScryptCost {
    /// log2 of scrypt's N.
    int log2_n = 15;
    /// Block size.
    int r = 8;
    /// Parallelism.
    int p = 1;
};

/// The text form of a new hash of `password` with a fresh random salt:
/// "scrypt$<log2 N>$<r>$<p>$<salt, Base64>$<key, Base64>".
std::string hash_password(std::string_view password, ScryptCost cost = {});

/// Whether `password` matches the hash `encoded` (the key compared in constant time). Nothing when
/// `encoded` is not a hash of that form or its cost is out of bounds.
std::optional<bool> verify_password(std::string_view password, std::string_view encoded);

/// Whether `text` has the form `hash_password` writes (the values are not checked further).
bool looks_like_password_hash(std::string_view text);

/// The cost a hash of that form was made with; nothing when it is not such a hash.
std::optional<ScryptCost> cost_of(std::string_view encoded);

/// 32 random bytes from OpenSSL's CSPRNG, as 64 hex digits (session ids, form tokens).
std::string random_token();

/// Compares two secrets in time that depends on their lengths only.
bool same_secret(std::string_view a, std::string_view b);

/// An operator who may log in.
struct Operator {
    /// The name shown with each action ("alice").
    std::string name;
    /// The password's hash, in the form `hash_password` writes.
    std::string password_hash;
};

/// Reads operators from lines "name:hash" (blank lines and lines starting with '#' skipped). Nothing
/// (logged, with the line number but never the line) when a line is malformed, a name repeats, or
/// the file cannot be read; a password in the clear is refused, so that none is ever kept.
std::optional<std::vector<Operator>> read_operators(const std::filesystem::path& file);

/// Parses one "name:hash" entry (see `read_operators`). Nothing when malformed.
std::optional<Operator> parse_operator(std::string_view entry);

/// How long a session lives.
struct SessionPolicy {
    /// Without a request for this long, in milliseconds (30 minutes), a session ends.
    int64_t idle_ms = 30 * 60 * 1000;
    /// However active, a session ends this long after its login, in milliseconds (8 hours).
    int64_t max_ms = 8 * 60 * 60 * 1000;
};

/// A signed-in operator's session.
struct Session {
    /// The operator's name.
    std::string operator_name;
    /// The token every form of this session carries.
    std::string csrf;
    /// Unix milliseconds of the login.
    int64_t opened_ms = 0;
    /// Unix milliseconds of the last request.
    int64_t used_ms = 0;
};

/// The open sessions, keyed by their random id. Thread-safe.
class Sessions {
public:
    /// Sessions that follow `policy`.
    explicit Sessions(SessionPolicy policy) : policy_(policy) {}
    /// Opens a session for `operator_name` at `now_ms`; returns its id (for the cookie only).
    std::string open(const std::string& operator_name, int64_t now_ms);
    /// The live session of `id` at `now_ms`, its use time moved on; nothing (and an expired one
    /// dropped) otherwise.
    std::optional<Session> use(const std::string& id, int64_t now_ms);
    /// Ends the session of `id` (no effect when there is none).
    void close(const std::string& id);
    /// Live sessions (for tests and tools).
    size_t count() const;

private:
    SessionPolicy policy_;
    mutable std::mutex mutex_;
    std::map<std::string, Session> sessions_;
};

/// Bounds failed logins: at most `max_failures` per peer address within `window_ms`, and at most
/// ten times that over every peer (a spread attack). Thread-safe.
class LoginLimiter {
public:
    /// A limiter with these bounds.
    LoginLimiter(int max_failures, int64_t window_ms) : max_(max_failures), window_ms_(window_ms) {}
    /// Whether `peer` may try a login at `now_ms`.
    bool allowed(const std::string& peer, int64_t now_ms);
    /// Records a failed login of `peer` at `now_ms`.
    void failed(const std::string& peer, int64_t now_ms);
    /// Forgets the failures of `peer` (after a successful login).
    void succeeded(const std::string& peer);

private:
    void expire(int64_t now_ms);
    int max_;
    int64_t window_ms_;
    std::mutex mutex_;
    std::map<std::string, std::deque<int64_t>> per_peer_;
    std::deque<int64_t> all_;
};

}  // namespace server::console
