#include "platform/core/scheduler.hpp"

#include <algorithm>

#include "platform/core/clock.hpp"

namespace platform {

double Scheduler::now(TimeBase b) const { return b == TimeBase::Game ? clock_.game_time() : clock_.real_time(); }

TimerId Scheduler::schedule(TimerDef def, std::function<void()> fn) {
    if (!fn) return {};
    Timer t{next_id_++, now(def.base) + std::max(0.0, def.delay), def.interval, def.owner, std::move(def.name),
            def.base, std::move(fn)};
    timers_.push_back(std::move(t));
    return {timers_.back().id};
}

void Scheduler::cancel(TimerId id) {
    for (auto& t : timers_)
        if (t.id == id.value) t.cancelled = true;
}

void Scheduler::cancel(ObjectId owner, std::string_view name) {
    for (auto& t : timers_)
        if (t.owner == owner && t.name == name) t.cancelled = true;
}

void Scheduler::cancel_all(ObjectId owner) {
    for (auto& t : timers_)
        if (t.owner == owner) t.cancelled = true;
}

bool Scheduler::pending(ObjectId owner, std::string_view name) const {
    return std::any_of(timers_.begin(), timers_.end(),
                       [&](const Timer& t) { return !t.cancelled && t.owner == owner && t.name == name; });
}

size_t Scheduler::size() const {
    return static_cast<size_t>(std::count_if(timers_.begin(), timers_.end(), [](const Timer& t) { return !t.cancelled; }));
}

void Scheduler::tick() {
    VM_ASSERT(!ticking_, "Scheduler::tick called from inside a timer");
    ticking_ = true;
    // Everything due now, as of the start of the pass; calls scheduled during the pass wait.
    const uint64_t horizon = next_id_;
    std::vector<std::pair<double, uint64_t>> due;
    for (const auto& t : timers_)
        if (!t.cancelled && t.id < horizon && t.due <= now(t.base)) due.emplace_back(t.due, t.id);
    std::sort(due.begin(), due.end());
    for (const auto& [when, id] : due) {
        auto it = std::find_if(timers_.begin(), timers_.end(), [id = id](const Timer& t) { return t.id == id; });
        if (it == timers_.end() || it->cancelled) continue;
        if (it->owner.assigned() && !object_registry().lookup(it->owner)) {
            it->cancelled = true;
            continue;
        }
        std::function<void()> fn;
        if (it->interval >= 0) {
            // Repeating: keep cadence from the due time, never more than once per pass.
            it->due = std::max(it->due + std::max(it->interval, 1e-6), now(it->base) - 1e-9);
            if (it->interval == 0) it->due = now(it->base) + 1e-9;
            fn = it->fn;  // copy: the callback may cancel (and so free) its own timer
        } else {
            it->cancelled = true;
            fn = std::move(it->fn);
        }
        fn();
    }
    std::erase_if(timers_, [](const Timer& t) { return t.cancelled; });
    ticking_ = false;
}

}  // namespace platform
