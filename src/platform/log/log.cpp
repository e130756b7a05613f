#include "platform/log/log.hpp"

#include <cstdio>
#include <cstdlib>

#include <spdlog/logger.h>
#include <spdlog/sinks/basic_file_sink.h>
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
}  // namespace

Log::Log(std::optional<std::filesystem::path> file, bool to_stderr) {
    std::vector<spdlog::sink_ptr> sinks;
    if (to_stderr) {
        auto s = std::make_shared<spdlog::sinks::stderr_sink_mt>();
        s->set_level(spdlog::level::info);
        sinks.push_back(s);
    }
    if (file) {
        try {
            std::filesystem::create_directories(file->parent_path());
            auto s = std::make_shared<spdlog::sinks::basic_file_sink_mt>(file->string(), false);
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

void Log::write(LogLevel level, std::string_view text) {
    std::lock_guard lock(mutex_);
    ring_.push_back(Line{++seq_, level, std::string(text)});
    if (ring_.size() > kRingSize) ring_.pop_front();
    if (quiet_depth > 0 && level != LogLevel::Debug) {
        // Still goes to the file; only the terminal is spared.
        for (auto& s : logger_->sinks())
            if (dynamic_cast<spdlog::sinks::basic_file_sink_mt*>(s.get()))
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
        if (!dynamic_cast<spdlog::sinks::basic_file_sink_mt*>(s.get())) s->set_level(to_spd(level));
}

void Log::flush() { logger_->flush(); }

Log& log() {
    if (installed) return *installed;
    static Log fallback;
    return fallback;
}

void install_log(Log* l) { installed = l; }

QuietLog::QuietLog() { ++quiet_depth; }
QuietLog::~QuietLog() { --quiet_depth; }

void assert_failed(const char* cond, const char* msg, const char* file, int line) {
    std::fprintf(stderr, "assertion failed: %s (%s) at %s:%d\n", msg, cond, file, line);
    std::fflush(stderr);
    std::abort();
}

}  // namespace platform
