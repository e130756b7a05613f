#include "platform/core/context.hpp"

namespace platform {

namespace {
AppContext* g_current = nullptr;
// A worker thread's own context (ContextOptions::thread_current) hides the process-wide one there.
thread_local AppContext* t_current = nullptr;

std::optional<std::filesystem::path> log_file(const ContextOptions& o) {
    if (o.data_dir.empty() || !o.log_to_file) return std::nullopt;
    return o.data_dir / "velmora.log";
}
}  // namespace

AppContext::AppContext(ContextOptions options)
    : options_(std::move(options)),
      log_(std::make_unique<Log>(log_file(options_), options_.log_to_stderr)),
      clock_(options_.simulated_clock ? Clock::Mode::Simulated : Clock::Mode::Real, options_.start_wall_unix_ms),
      scheduler_(clock_),
      random_(options_.seed),
      resources_(options_.assets_dir.empty() ? Resources::default_root() : options_.assets_dir,
                 options_.generated_dir.empty() ? Resources::default_generated_root() : options_.generated_dir) {
    if (options_.thread_current) {
        previous_ = t_current;
        t_current = this;
        install_thread_log(log_.get());
    } else {
        previous_ = g_current;
        g_current = this;
        install_log(log_.get());
    }
    for (const auto& kv : options_.settings) {
        auto eq = kv.find('=');
        if (eq == std::string::npos)
            log_warnf("settings: ignoring '{}' (expected key=value)", kv);
        else
            set_setting(kv.substr(0, eq), kv.substr(eq + 1));
    }
    templates_ = std::make_unique<Templates>(*this);
    tree_ = std::make_unique<SceneTree>(*this);
}

AppContext::~AppContext() {
    tearing_down_ = true;
    tree_->destroy_all(!abandoned_);
    // Services may hold frame hooks (Connections into the tree): they go before the tree itself.
    while (!services_.empty()) services_.pop_back();  // reverse order of creation
    tree_.reset();
    templates_.reset();
    log_->flush();
    if (options_.thread_current) {
        t_current = previous_;
        install_thread_log(previous_ ? &previous_->log() : nullptr);
    } else {
        g_current = previous_;
        install_log(previous_ ? &previous_->log() : nullptr);
    }
}

AppContext& AppContext::current() {
    if (t_current) return *t_current;
    VM_ASSERT(g_current, "no AppContext: create one first (tests: use the test fixture)");
    return *g_current;
}

bool AppContext::has_current() { return t_current != nullptr || g_current != nullptr; }

std::string AppContext::setting(std::string_view key, std::string_view fallback) const {
    for (auto it = settings_.rbegin(); it != settings_.rend(); ++it)
        if (it->first == key) return it->second;
    return std::string(fallback);
}

void AppContext::set_setting(std::string key, std::string value) { settings_.emplace_back(std::move(key), std::move(value)); }

}  // namespace platform
