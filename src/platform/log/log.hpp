#pragma once
// The debug log: every module writes its lines here. Lines go to standard error (never standard
// output, which belongs to the automation driver), to the log file of the data directory, and to an
// in-memory ring that the driver's `log` command reads. The file is owner-only (0600) and rotates at a
// size limit, keeping two older files; values registered with `redact` never reach any of the three.
// Depends on spdlog only; never throws.

#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

namespace spdlog { class logger; }

namespace platform {

/// Severity of a log line.
enum class LogLevel { Debug, Info, Warn, Error };

/// A sink of log lines with a numbered in-memory history. Owned by the application context.
class Log {
public:
    /// One remembered line; `seq` counts from 1 and never repeats within one Log.
    struct Line {
        uint64_t seq;
        LogLevel level;
        std::string text;
    };

    /// Size at which the log file is rotated, in bytes.
    static constexpr size_t kDefaultMaxFileBytes = 4u * 1024u * 1024u;
    /// Rotated files kept beside the current one ("velmora.1.log", "velmora.2.log").
    static constexpr size_t kRotatedFiles = 2;

    /// Opens the log. `file` (optional) is appended to, created owner-only, and rotated when it would
    /// pass `max_file_bytes`; `to_stderr` mirrors lines to standard error.
    explicit Log(std::optional<std::filesystem::path> file = std::nullopt, bool to_stderr = true,
                 size_t max_file_bytes = kDefaultMaxFileBytes);
    ~Log();
    Log(const Log&) = delete;
    Log& operator=(const Log&) = delete;

    /// Writes one line at `level`.
    void write(LogLevel level, std::string_view text);
    /// Lines with a sequence number above `since` whose text contains `contains` (empty: all).
    std::vector<Line> since(uint64_t since, std::string_view contains = {}) const;
    /// Sequence number of the newest line (0 before the first).
    uint64_t last_seq() const;
    /// Lines below this level are not mirrored to standard error (they are still remembered).
    void set_stderr_level(LogLevel level);
    /// Flushes the file sink.
    void flush();
    /// From now on every occurrence of `secret` (at least 4 characters) in a line is written as
    /// `replacement`: for identifiers that must never be logged, whichever module writes the line.
    void redact(std::string secret, std::string replacement);

private:
    std::string redacted(std::string_view text) const;  // caller holds mutex_
    std::vector<std::pair<std::string, std::string>> redactions_;
    std::shared_ptr<spdlog::logger> logger_;
    mutable std::mutex mutex_;  // the network clock's ticker thread may log too
    std::deque<Line> ring_;
    uint64_t seq_ = 0;
    static constexpr size_t kRingSize = 200000;
};

/// The log of the current application context (see `Log::install`), or a process-wide fallback that
/// writes to standard error only.
Log& log();

/// Makes `log` the one that `platform::log()` returns; nullptr restores the fallback. The application
/// context installs its own log for its lifetime.
void install_log(Log* log);
/// Makes `log` this thread's log, ahead of the process-wide one (nullptr: back to that one).
void install_thread_log(Log* log);

inline void log_debug(std::string_view text) { log().write(LogLevel::Debug, text); }
inline void log_info(std::string_view text) { log().write(LogLevel::Info, text); }
inline void log_warn(std::string_view text) { log().write(LogLevel::Warn, text); }
inline void log_error(std::string_view text) { log().write(LogLevel::Error, text); }

/// Formatted variants: `log_infof("loaded {} maps", n)`.
template <class... A>
void log_infof(fmt::format_string<A...> f, A&&... a) { log_info(fmt::format(f, std::forward<A>(a)...)); }
template <class... A>
void log_warnf(fmt::format_string<A...> f, A&&... a) { log_warn(fmt::format(f, std::forward<A>(a)...)); }
template <class... A>
void log_errorf(fmt::format_string<A...> f, A&&... a) { log_error(fmt::format(f, std::forward<A>(a)...)); }

/// An account or e-mail address as it may appear in a log line, masked one way for every log of the
/// client and the server: an e-mail keeps at most the first character of its local part and nothing of
/// its domain ("j***@***"); another account of 8 characters or more keeps two at each end
/// ("1B***yT"); anything shorter is "***". Only ASCII letters and digits are ever kept.
std::string mask_account(std::string_view text);

/// While alive, lines of the current log at or below Error are not mirrored to standard error.
/// Tests put one around code that provokes expected errors.
class QuietLog {
public:
    QuietLog();
    ~QuietLog();
    QuietLog(const QuietLog&) = delete;
    QuietLog& operator=(const QuietLog&) = delete;
};

}  // namespace platform

/// Programmer-error check: aborts with a message naming the likely misuse. Active in every build,
/// because a broken invariant must never silently corrupt saved state.
#define VM_ASSERT(cond, msg)                                                                  \
    do {                                                                                     \
        if (!(cond)) ::platform::assert_failed(#cond, msg, __FILE__, __LINE__);               \
    } while (0)

namespace platform {
[[noreturn]] void assert_failed(const char* cond, const char* msg, const char* file, int line);
}
