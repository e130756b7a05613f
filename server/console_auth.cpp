/*
 * Makes and checks salted scrypt password strings, loads the operators from their file, and holds
 * sessions and failed-login times in memory. Every stored hash goes through parse_hash before any
 * scrypt work, so verifying, reading a cost and loading operators accept the same strings.
 * Sessions and LoginLimiter each lock their own mutex and take the time from the caller; nothing
 * expires in the background, only during their calls. The limiter counts just what is reported to
 * it, so a login has to call allowed first and then failed or succeeded.
 */
#include "server/console_auth.hpp"

#include <charconv>
#include <fstream>

#include <fmt/format.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include "platform/crypto/base64.hpp"
#include "platform/log/log.hpp"

namespace server::console {
namespace {

constexpr size_t kSaltBytes = 16;
// Used both to derive a key and to accept a stored one, so changing it makes existing hashes
// unreadable.
constexpr size_t kKeyBytes = 32;
// Bounds on a stored hash's cost, so that a damaged or hostile file cannot make each login take
// gigabytes or minutes (scrypt needs about 128 * N * r bytes).
constexpr int kMaxLog2N = 20;
constexpr int kMaxR = 16;
constexpr int kMaxP = 4;
// 2^31 bytes. The highest accepted N and r need 128 * 2^20 * 16 = 2^31 bytes plus working buffers,
// so scrypt refuses that corner and verify_password returns nothing.
constexpr uint64_t kMaxMemory = 1ull << 31;

std::string random_bytes(size_t n) {
    std::string out(n, '\0');
    // Asserted because a failed call could leave the zero-filled buffer to serve as a salt or
    // session id.
    VM_ASSERT(RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), int(n)) == 1, "OpenSSL's random source failed");
    return out;
}

std::optional<std::string> scrypt_key(std::string_view password, std::string_view salt, int log2_n, int r, int p) {
    std::string key(kKeyBytes, '\0');
    if (EVP_PBE_scrypt(password.data(), password.size(), reinterpret_cast<const unsigned char*>(salt.data()),
                       salt.size(), uint64_t(1) << log2_n, uint64_t(r), uint64_t(p), kMaxMemory,
                       reinterpret_cast<unsigned char*>(key.data()), key.size()) != 1)
        return std::nullopt;
    return key;
}

// Empty parts are kept, so "a$$b" gives three parts and a stray separator changes the count that
// parse_hash checks. The views point into `text` and must not outlive it.
std::vector<std::string_view> split(std::string_view text, char sep) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    while (true) {
        const size_t at = text.find(sep, start);
        parts.push_back(text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
        if (at == std::string_view::npos) return parts;
        start = at + 1;
    }
}

// The whole text must be a number: the check on `end` refuses "15x". Negative values pass here and
// are refused by the ranges in parse_hash.
std::optional<int> small_int(std::string_view text) {
    int v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return v;
}

struct ParsedHash {
    int log2_n = 0, r = 0, p = 0;
    std::string salt, key;
};

// Splitting on '$' is unambiguous because the Base64 alphabet does not contain it. The cost is
// checked before anything is decoded or derived.
std::optional<ParsedHash> parse_hash(std::string_view encoded) {
    const auto parts = split(encoded, '$');
    if (parts.size() != 6 || parts[0] != "scrypt") return std::nullopt;
    const auto n = small_int(parts[1]), r = small_int(parts[2]), p = small_int(parts[3]);
    if (!n || !r || !p || *n < 1 || *n > kMaxLog2N || *r < 1 || *r > kMaxR || *p < 1 || *p > kMaxP)
        return std::nullopt;
    auto salt = platform::crypto::base64_decode(parts[4]);
    auto key = platform::crypto::base64_decode(parts[5]);
    if (!salt || !key || salt->size() < 8 || key->size() != kKeyBytes) return std::nullopt;
    return ParsedHash{*n, *r, *p, std::move(*salt), std::move(*key)};
}

}  // namespace

// `cost` has to stay within the bounds of parse_hash, otherwise the string made here cannot be
// verified later.
std::string hash_password(std::string_view password, ScryptCost cost) {
    const std::string salt = random_bytes(kSaltBytes);
    const auto key = scrypt_key(password, salt, cost.log2_n, cost.r, cost.p);
    VM_ASSERT(key.has_value(), "scrypt failed on a cost this program chose");
    return fmt::format("scrypt${}${}${}${}${}", cost.log2_n, cost.r, cost.p, platform::crypto::base64_encode(salt),
                       platform::crypto::base64_encode(*key));
}

// Cost and salt come from the stored string, so older hashes still verify after the default cost
// changes. A wrong password gives false; nothing means the hash itself could not be used.
std::optional<bool> verify_password(std::string_view password, std::string_view encoded) {
    const auto h = parse_hash(encoded);
    if (!h) return std::nullopt;
    const auto key = scrypt_key(password, h->salt, h->log2_n, h->r, h->p);
    if (!key) return std::nullopt;
    return same_secret(*key, h->key);
}

bool looks_like_password_hash(std::string_view text) { return parse_hash(text).has_value(); }

std::optional<ScryptCost> cost_of(std::string_view encoded) {
    const auto h = parse_hash(encoded);
    if (!h) return std::nullopt;
    return ScryptCost{h->log2_n, h->r, h->p};
}

std::string random_token() {
    std::string hex;
    // Two padded digits per byte (10 becomes "0a") keep the token at 64 characters.
    for (unsigned char b : random_bytes(32)) hex += fmt::format("{:02x}", b);
    return hex;
}

bool same_secret(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    // Empty input is answered first, as an empty view may hold a null pointer.
    return a.empty() || CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::optional<Operator> parse_operator(std::string_view entry) {
    const auto colon = entry.find(':');
    if (colon == std::string_view::npos || colon == 0) return std::nullopt;
    const std::string_view name = entry.substr(0, colon), hash = entry.substr(colon + 1);
    for (char c : name)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.')) return std::nullopt;
    if (name.size() > 64 || !looks_like_password_hash(hash)) return std::nullopt;
    return Operator{std::string(name), std::string(hash)};
}

// One bad line rejects the whole file, so the console never runs with part of its operators. A
// file with no entries is not an error: it gives an empty list and a warning.
std::optional<std::vector<Operator>> read_operators(const std::filesystem::path& file) {
    std::ifstream in(file);
    if (!in) {
        platform::log_errorf("console: cannot read the operators file {}", file.string());
        return std::nullopt;
    }
    std::vector<Operator> out;
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        // getline leaves the '\r' of a CRLF ending, which would otherwise spoil the Base64 key at
        // the end of the line.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line.front() == '#') continue;
        auto op = parse_operator(line);
        if (!op) {
            // The line itself may be a password typed in the clear: it is never echoed.
            platform::log_errorf("console: {} line {} is not \"name:scrypt$…\" (make a hash with "
                                 "velmora-redeem-server --hash-password)", file.string(), number);
            return std::nullopt;
        }
        for (const auto& other : out)
            if (other.name == op->name) {
                platform::log_errorf("console: {} line {} repeats the operator \"{}\"", file.string(), number, op->name);
                return std::nullopt;
            }
        out.push_back(std::move(*op));
    }
    if (out.empty()) platform::log_warnf("console: the operators file {} names no operator", file.string());
    return out;
}

std::string Sessions::open(const std::string& operator_name, int64_t now_ms) {
    std::string id = random_token();
    std::lock_guard lock(mutex_);
    // Sessions that nobody closed are dropped here, so the map cannot grow without bound.
    for (auto it = sessions_.begin(); it != sessions_.end();) {
        const Session& s = it->second;
        // The same expiry test as in use(); the limit itself counts as expired, so 30 idle minutes
        // exactly end a session.
        if (now_ms - s.used_ms >= policy_.idle_ms || now_ms - s.opened_ms >= policy_.max_ms) it = sessions_.erase(it);
        else ++it;
    }
    sessions_[id] = Session{operator_name, random_token(), now_ms, now_ms};
    return id;
}

// Returns a copy, so the caller holds no reference into the map once the lock is released.
std::optional<Session> Sessions::use(const std::string& id, int64_t now_ms) {
    std::lock_guard lock(mutex_);
    auto it = sessions_.find(id);
    if (it == sessions_.end()) return std::nullopt;
    Session& s = it->second;
    if (now_ms - s.used_ms >= policy_.idle_ms || now_ms - s.opened_ms >= policy_.max_ms) {
        sessions_.erase(it);
        return std::nullopt;
    }
    // Requests on several threads may arrive with their times out of order; the maximum keeps an
    // older one from shortening the session.
    s.used_ms = std::max(s.used_ms, now_ms);
    return s;
}

void Sessions::close(const std::string& id) {
    std::lock_guard lock(mutex_);
    sessions_.erase(id);
}

size_t Sessions::count() const {
    std::lock_guard lock(mutex_);
    return sessions_.size();
}

// The caller must hold mutex_. Times are appended in order, so only the front needs testing: with
// a window of 300000, a failure at 1000 stops counting at 301000. Peers left without failures are
// erased to keep the map small.
void LoginLimiter::expire(int64_t now_ms) {
    while (!all_.empty() && all_.front() + window_ms_ <= now_ms) all_.pop_front();
    for (auto it = per_peer_.begin(); it != per_peer_.end();) {
        auto& times = it->second;
        while (!times.empty() && times.front() + window_ms_ <= now_ms) times.pop_front();
        it = times.empty() ? per_peer_.erase(it) : std::next(it);
    }
}

bool LoginLimiter::allowed(const std::string& peer, int64_t now_ms) {
    std::lock_guard lock(mutex_);
    expire(now_ms);
    // With a maximum of 5, the 50th failure still in the window, over all peers together, refuses
    // everyone.
    if (int(all_.size()) >= max_ * 10) return false;
    auto it = per_peer_.find(peer);
    return it == per_peer_.end() || int(it->second.size()) < max_;
}

void LoginLimiter::failed(const std::string& peer, int64_t now_ms) {
    std::lock_guard lock(mutex_);
    per_peer_[peer].push_back(now_ms);
    all_.push_back(now_ms);
}

// Leaves all_ alone, so a successful login does not give back any of the shared budget.
void LoginLimiter::succeeded(const std::string& peer) {
    std::lock_guard lock(mutex_);
    per_peer_.erase(peer);
}

}  // namespace server::console
