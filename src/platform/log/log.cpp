#include "platform/log/log.hpp"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <spdlog/logger.h>
#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/sinks/stdout_sinks.h>


namespace platform {

namespace {
spdlog::level::level_enum to_spd(LogLevel l) {
    switch (l) {
        case LogLevel::Debug: return spdlog::level::debug;
        case LogLevel::Info: return spdlog::level::info;
        case LogLevel::Warn: return spdlog::level::warn;
        case LogLevel::Error: return spdlog::level::err;
    }
    return spdlog::level::info;
}
int quiet_depth = 0;
Log* installed = nullptr;
// The log of a worker thread's own context, which hides the process-wide one on that thread.
thread_local Log* thread_installed = nullptr;

using FileSink = spdlog::sinks::rotating_file_sink_mt;

// The log says what the player did and where: it is the player's alone. The file is created 0600
// before the sink opens it (also after each rotation), and a file left by an older build is tightened.
spdlog::file_event_handlers private_file_handlers() {
    spdlog::file_event_handlers h;
    h.before_open = [](const spdlog::filename_t& name) {
        int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (fd >= 0) ::close(fd);
    };
    h.after_open = [](const spdlog::filename_t& name, std::FILE* f) {
        if (::fchmod(::fileno(f), 0600) != 0)
            std::fprintf(stderr, "log: cannot make %s owner-only: %s\n", name.c_str(), std::strerror(errno));
    };
    return h;
}
}  // namespace

Log::Log(std::optional<std::filesystem::path> file, bool to_stderr, size_t max_file_bytes) {
    std::vector<spdlog::sink_ptr> sinks;
    if (to_stderr) {
        auto s = std::make_shared<spdlog::sinks::stderr_sink_mt>();
        s->set_level(spdlog::level::info);
        sinks.push_back(s);
    }
    if (file) {
        try {
            if (!file->parent_path().empty() && !std::filesystem::exists(file->parent_path())) {
                std::filesystem::create_directories(file->parent_path());
                std::filesystem::permissions(file->parent_path(), std::filesystem::perms::owner_all);
            }
            auto s = std::make_shared<FileSink>(file->string(), max_file_bytes, kRotatedFiles, false,
                                                private_file_handlers());
            s->set_level(spdlog::level::debug);
            sinks.push_back(s);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "log: cannot open log file %s: %s\n", file->c_str(), e.what());
        }
    }
    logger_ = std::make_shared<spdlog::logger>("velmora", sinks.begin(), sinks.end());
    logger_->set_level(spdlog::level::debug);
    logger_->set_pattern("[%H:%M:%S.%e] [%l] %v");
    logger_->flush_on(spdlog::level::warn);
}

Log::~Log() { flush(); }

void Log::write(LogLevel level, std::string_view raw) {
    std::lock_guard lock(mutex_);
    const std::string clean = redacted(raw);
    const std::string_view text = clean;
    ring_.push_back(Line{++seq_, level, clean});
    if (ring_.size() > kRingSize) ring_.pop_front();
    if (quiet_depth > 0 && level != LogLevel::Debug) {
        // Still goes to the file; only the terminal is spared.
        for (auto& s : logger_->sinks())
            if (dynamic_cast<FileSink*>(s.get()))
                s->log(spdlog::details::log_msg("velmora", to_spd(level), text));
        return;
    }
    logger_->log(to_spd(level), "{}", text);
}

std::vector<Log::Line> Log::since(uint64_t since, std::string_view contains) const {
    std::lock_guard lock(mutex_);
    std::vector<Line> out;
    for (const auto& l : ring_)
        if (l.seq > since && (contains.empty() || l.text.find(contains) != std::string::npos)) out.push_back(l);
    return out;
}

uint64_t Log::last_seq() const {
    std::lock_guard lock(mutex_);
    return seq_;
}

void Log::set_stderr_level(LogLevel level) {
    for (auto& s : logger_->sinks())
        if (!dynamic_cast<FileSink*>(s.get())) s->set_level(to_spd(level));
}

void Log::flush() { logger_->flush(); }

void Log::redact(std::string secret, std::string replacement) {
    VM_ASSERT(secret.size() >= 4, "Log::redact: a secret this short would blank ordinary words");
    std::lock_guard lock(mutex_);
    for (const auto& r : redactions_)
        if (r.first == secret) return;
    redactions_.emplace_back(std::move(secret), std::move(replacement));
}

std::string Log::redacted(std::string_view text) const {
    std::string out(text);
    for (const auto& [secret, replacement] : redactions_)
        for (size_t at = out.find(secret); at != std::string::npos; at = out.find(secret, at + replacement.size()))
            out.replace(at, secret.size(), replacement);
    return out;
}

namespace {
char kept(char c) { return std::isalnum(static_cast<unsigned char>(c)) && static_cast<unsigned char>(c) < 0x80 ? c : '*'; }
}  // namespace

std::string mask_account(std::string_view text) {
    if (const auto at = text.find('@'); at != std::string_view::npos) {
        // The local part's first character is kept only when the rest still hides most of it.
        return at >= 3 ? std::string(1, kept(text.front())) + "***@***" : std::string("***@***");
    }
    if (text.size() >= 8) {
        std::string out{kept(text[0]), kept(text[1])};
        out += "***";
        out += kept(text[text.size() - 2]);
        out += kept(text.back());
        return out;
    }
    return "***";
}

Log& log() {
    if (thread_installed) return *thread_installed;
    if (installed) return *installed;
    static Log fallback;
    return fallback;
}

void install_log(Log* l) { installed = l; }
void install_thread_log(Log* l) { thread_installed = l; }

QuietLog::QuietLog() { ++quiet_depth; }
QuietLog::~QuietLog() { --quiet_depth; }

void assert_failed(const char* cond, const char* msg, const char* file, int line) {
    std::fprintf(stderr, "assertion failed: %s (%s) at %s:%d\n", msg, cond, file, line);
    std::fflush(stderr);
    std::abort();
}

}  // namespace platform
