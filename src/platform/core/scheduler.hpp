#pragma once
// Timed calls: named delayed and repeating calls owned by an engine object, and unowned delayed
// actions. Owned calls end with their owner. Due calls run once per frame in the timer phase, in
// order of due time then of scheduling; a call scheduled while timers run never runs in that same
// pass, so a 0 s delay always means "on a later frame".

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/object.hpp"

namespace platform {

class Clock;

/// Which clock a timed call waits on.
enum class TimeBase {
    Game,  ///< scaled game time (stops while the game is paused by time scale)
    Real,  ///< unscaled real time
};

/// Identifies one scheduled call (0 = none).
struct TimerId {
    uint64_t value = 0;
    friend constexpr bool operator==(TimerId, TimerId) = default;
};

/// What to schedule; fields have the usual defaults.
struct TimerDef {
    double delay = 0;                  ///< seconds before the first call
    double interval = -1;              ///< seconds between repeats; negative: call once
    ObjectId owner{};                  ///< the call ends when this object is destroyed (none: unowned)
    std::string name;                  ///< for cancel and pending-queries by name
    TimeBase base = TimeBase::Game;
};

/// The context's timer list.
class Scheduler {
public:
    explicit Scheduler(const Clock& clock) : clock_(clock) {}

    /// Schedules `fn` as described by `def`.
    TimerId schedule(TimerDef def, std::function<void()> fn);
    /// Shorthand: an unowned one-shot call after `delay` game seconds.
    TimerId after(double delay, std::function<void()> fn) { return schedule({.delay = delay}, std::move(fn)); }
    /// Cancels one call (no-op when it already ran or was cancelled).
    void cancel(TimerId id);
    /// Cancels the owner's calls of that name.
    void cancel(ObjectId owner, std::string_view name);
    /// Cancels every call of the owner.
    void cancel_all(ObjectId owner);
    /// Whether the owner has a pending call of that name.
    bool pending(ObjectId owner, std::string_view name) const;
    /// Runs the calls that are due; called once per frame by the scene tree.
    void tick();
    /// Number of pending calls.
    size_t size() const;

private:
    struct Timer {
        uint64_t id;
        double due;
        double interval;
        ObjectId owner;
        std::string name;
        TimeBase base;
        std::function<void()> fn;
        bool cancelled = false;
    };
    double now(TimeBase b) const;

    const Clock& clock_;
    std::vector<Timer> timers_;
    uint64_t next_id_ = 1;
    bool ticking_ = false;
};

}  // namespace platform
