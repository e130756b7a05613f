#pragma once
// The application context: all process-wide state of one run of the game (the design's singletons
// and statics live here as services), so that a test creates a fresh one and nothing leaks between
// tests. Exactly one context is current at a time; it installs itself on construction.
//
// Teardown order: nodes (their on_destroy runs unless the context was abandoned), then services in
// reverse order of creation, then the scene tree, the scheduler, clock and registry, then the log.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <typeindex>
#include <vector>

#include "platform/core/clock.hpp"
#include "platform/core/object.hpp"
#include "platform/core/random.hpp"
#include "platform/core/resources.hpp"
#include "platform/core/scene_tree.hpp"
#include "platform/core/scheduler.hpp"
#include "platform/core/templates.hpp"
#include "platform/log/log.hpp"

namespace platform {

/// How a context is set up; defaults suit a test.
struct ContextOptions {
    std::filesystem::path data_dir;            ///< store, caches and logs (empty: no file output)
    std::filesystem::path assets_dir;          ///< empty: Resources::default_root()
    std::filesystem::path generated_dir;       ///< empty: Resources::default_generated_root()
    bool simulated_clock = true;               ///< time moves only with frames (tests, automation)
    std::optional<int64_t> start_wall_unix_ms; ///< the device clock at start (default: the machine's)
    uint64_t seed = 0;                         ///< 0: nondeterministic
    bool headless = true;                      ///< no window
    bool automation = false;                   ///< driven by the automation driver
    bool log_to_stderr = true;
    bool log_to_file = true;                   ///< "velmora.log" in the data dir (when one is set)
    std::vector<std::string> settings;         ///< "key=value" settings given on the command line
    /// Current only on the thread that creates it (with its own log there), so that worker threads
    /// each run a context of their own beside the process-wide one; false: current process-wide.
    bool thread_current = false;
};

/// Owner of every subsystem's process-wide state for one run.
class AppContext {
public:
    explicit AppContext(ContextOptions options = {});
    ~AppContext();
    AppContext(const AppContext&) = delete;
    AppContext& operator=(const AppContext&) = delete;

    /// The current context: this thread's own (`thread_current`) if it has one, else the
    /// process-wide one; a programmer error when there is none.
    static AppContext& current();
    /// Whether a context exists.
    static bool has_current();

    const ContextOptions& options() const { return options_; }
    Log& log() { return *log_; }
    ObjectRegistry& objects() { return objects_; }
    Clock& clock() { return clock_; }
    Scheduler& scheduler() { return scheduler_; }
    Random& random() { return random_; }
    Resources& resources() { return resources_; }
    BehaviourRegistry& behaviours() { return behaviours_; }
    Templates& templates() { return *templates_; }
    SceneTree& tree() { return *tree_; }

    /// The service of type T, created on first use with `T(AppContext&)` and owned by the context.
    template <class T>
    T& service() {
        if (T* p = find_service<T>()) return *p;
        VM_ASSERT(!tearing_down_, "service<T>() created during teardown; keep a pointer from before instead");
        auto holder = std::make_unique<Holder<T>>(*this);
        T& ref = holder->value;
        services_.push_back({std::type_index(typeid(T)), std::move(holder)});
        return ref;
    }
    /// The service of type T when it was created already, else nullptr.
    template <class T>
    T* find_service() {
        for (auto& s : services_)
            if (s.type == std::type_index(typeid(T))) return &static_cast<Holder<T>*>(s.holder.get())->value;
        return nullptr;
    }

    /// Marks the run as killed: at teardown no behaviour code runs and services must drop their
    /// state without writing (as a killed process would).
    void abandon() { abandoned_ = true; }
    /// Whether `abandon()` was called.
    bool abandoned() const { return abandoned_; }
    /// A named setting from the command line or settings file ("" when absent).
    std::string setting(std::string_view key, std::string_view fallback = {}) const;
    /// Sets a named setting (later ones override earlier ones).
    void set_setting(std::string key, std::string value);

private:
    struct HolderBase {
        virtual ~HolderBase() = default;
    };
    template <class T>
    struct Holder final : HolderBase {
        explicit Holder(AppContext& c) : value(c) {}
        T value;
    };
    struct ServiceEntry {
        std::type_index type;
        std::unique_ptr<HolderBase> holder;
    };

    ContextOptions options_;
    std::unique_ptr<Log> log_;
    ObjectRegistry objects_;
    Clock clock_;
    Scheduler scheduler_;
    Random random_;
    Resources resources_;
    BehaviourRegistry behaviours_;
    std::unique_ptr<Templates> templates_;
    std::unique_ptr<SceneTree> tree_;
    std::vector<ServiceEntry> services_;
    std::vector<std::pair<std::string, std::string>> settings_;
    AppContext* previous_ = nullptr;
    bool abandoned_ = false;
    bool tearing_down_ = false;
};

}  // namespace platform
