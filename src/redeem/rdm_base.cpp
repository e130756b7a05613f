#include "redeem/rdm_base.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <system_error>

namespace RdmNS {

namespace {

std::string_view trim_blanks(std::string_view s) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

// Leading "+" is allowed once; from_chars itself accepts only "-".
std::string_view strip_plus(std::string_view s) {
    if (s.size() > 1 && s.front() == '+' && s[1] != '-' && s[1] != '+') s.remove_prefix(1);
    return s;
}

}  // namespace

void RdmBase::Log(std::string_view text, platform::LogLevel level) {
    if (!debug_) return;
    std::string line;
    line.reserve(text.size() + 4);
    line.append("rdm:").append(text);
    platform::log().write(level, line);
}

void RdmBase::LogException(std::string_view text, std::string_view error) {
    if (!debug_) return;
    Log(text, platform::LogLevel::Warn);
    platform::log().write(platform::LogLevel::Warn, error);
}

std::string RdmBase::FloatToStirng(float f) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, f);
    std::string out(buf, r.ptr);
    for (char& c : out)
        if (c == 'e') c = 'E';
    return out;
}

std::string RdmBase::DoubleToStirng(double d) {
    if (std::isnan(d)) return "NaN";
    if (std::isinf(d)) return d > 0 ? "Infinity" : "-Infinity";
    // %g rules at precision 15: 0.1 reads "0.1" and 0.1 + 0.2 reads "0.3", so stored balances do
    // not grow binary noise digits.
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::general, 15);
    std::string out(buf, r.ptr);
    // to_chars writes "1e+15"; the general format writes the exponent letter in upper case.
    for (char& c : out)
        if (c == 'e') c = 'E';
    return out;
}

std::optional<double> RdmBase::ParseDouble(std::string_view text) {
    std::string_view s = strip_plus(trim_blanks(text));
    if (s.empty()) return std::nullopt;
    // from_chars would also take "inf" and "nan"; a price must be a finite decimal.
    for (char c : s)
        if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == 'e' || c == 'E' || c == '+'))
            return std::nullopt;
    double v = 0;
    auto r = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
    if (r.ec != std::errc() || r.ptr != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

std::optional<int32_t> RdmBase::ParseInt(std::string_view text) {
    std::string_view s = strip_plus(trim_blanks(text));
    if (s.empty()) return std::nullopt;
    int32_t v = 0;
    auto r = std::from_chars(s.data(), s.data() + s.size(), v, 10);
    if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return std::nullopt;
    return v;
}

namespace {

// Unix time of 1970-01-01 00:00 on the local wall clock (minus the zone's offset east of UTC then).
// mktime costs microseconds, and the cool-down rule asks on every check, so the answer is kept
// until the TZ setting changes. mktime reads the zone rules of the C library, not the locale.
int64_t local_epoch_unix() {
    static std::string cached_tz = "\x01unset";
    static int64_t cached = 0;
    const char* tz_env = std::getenv("TZ");
    const std::string tz = tz_env ? std::string("=") + tz_env : std::string();
    if (tz != cached_tz) {
        std::tm epoch{};
        epoch.tm_year = 70;
        epoch.tm_mday = 1;
        epoch.tm_isdst = -1;
        const std::time_t t = std::mktime(&epoch);
        cached = t == static_cast<std::time_t>(-1) ? 0 : static_cast<int64_t>(t);
        cached_tz = tz;
    }
    return cached;
}

}  // namespace

int32_t RdmBase::ToTimestamp(std::chrono::system_clock::time_point t) {
    const int64_t since_unix = std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
    const int64_t v = since_unix - local_epoch_unix();
    if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

std::chrono::sys_seconds RdmBase::FromTimestamp(int64_t seconds) {
    return std::chrono::sys_seconds{std::chrono::seconds{seconds}};
}

}  // namespace RdmNS
