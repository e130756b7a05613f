/*
 * Keeps a handler list per event and runs it synchronously on dispatch. Lists are never edited in
 * place: adding or removing builds a new list and swaps it in, so a running dispatch keeps
 * iterating the one it captured. Each dispatch also records its event and depth in shared members,
 * which bound recursion and supply the trace logged when a handler throws.
 */
#include "foundation/d_event_dispatcher.hpp"

#include <algorithm>
#include <exception>
#include <stdexcept>

#include "platform/core/context.hpp"

namespace Velmora::ToolUtil {

DEventDispatcher::DEventDispatcher(platform::AppContext&) {}

DEventDispatcher& DEventDispatcher::Global() { return platform::AppContext::current().service<DEventDispatcher>(); }

void DEventDispatcher::AddEventListener(EventEnum evt, EventHandler handler) {
    if (!handler) {
        platform::log_warnf("Cannot bind a null handler with message {0}", EventEnumName(evt));
        return;
    }
    auto& slot = listeners_[evt];
    // Copies the list instead of appending to it, because a dispatch further up the stack may be
    // iterating the current one.
    auto next = slot ? std::make_shared<List>(*slot) : std::make_shared<List>();
    next->push_back(std::move(handler));
    slot = std::move(next);
}

void DEventDispatcher::RemoveEventListener(EventEnum evt, const EventHandler& handler) {
    if (!handler) {
        platform::log_warnf("Cannot unbind a null handler with event {0}", EventEnumName(evt));
        return;
    }
    auto it = listeners_.find(evt);
    if (it == listeners_.end()) {
        platform::log_warnf("There is no handler {0} bind with event {1}", handler.ToString(), EventEnumName(evt));
        return;
    }
    const List& cur = *it->second;
    // Searches backwards so that the newest of several equal registrations goes first. With [A, B,
    // A], removing A finds the last element; its distance to rend is 3, so index 2 is erased and
    // [A, B] stays.
    auto last = std::find(cur.rbegin(), cur.rend(), handler);
    if (last == cur.rend()) return;
    auto next = std::make_shared<List>(cur);
    next->erase(next->begin() + (std::distance(last, cur.rend()) - 1));
    // Dropping the empty entry keeps HasEvent true only for events that have handlers.
    if (next->empty())
        listeners_.erase(it);
    else
        it->second = std::move(next);
}

size_t DEventDispatcher::HandlerCount(EventEnum evt) const {
    auto it = listeners_.find(evt);
    return it == listeners_.end() ? 0 : it->second->size();
}

namespace {

// Innermost dispatch first, one line per nested DispatchEvent: C++ exceptions carry no trace of
// their own, and the chain of events is what tells a reader how the failing handler was reached.
std::string dispatch_trace(const std::vector<EventEnum>& chain) {
    std::string out;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        if (!out.empty()) out += '\n';
        out += "  at DEventDispatcher.DispatchEvent(" + EventEnumName(*it) + ")";
    }
    return out;
}

}  // namespace

void DEventDispatcher::DispatchEvent(EventEnum evt, const std::vector<Boxed>& objs) {
    ++stackDeep_;
    dispatching_.push_back(evt);
    // Undoes the depth and the trace entry on every way out, including the early return for an
    // event without listeners.
    struct Restore {
        DEventDispatcher& d;
        ~Restore() {
            --d.stackDeep_;
            d.dispatching_.pop_back();
        }
    } restore{*this};

    // Called from the catch blocks, before restore is destroyed, so the trace still includes the
    // failing event.
    auto fail = [&](std::string_view what) {
        platform::log_error(
            fmt::format(fmt::runtime(szErrorMessage), EventEnumName(evt), what, dispatch_trace(dispatching_)));
    };
    try {
        // The depth already counts this call, so 8 passes and 9 throws. The throw is caught below
        // in the same call, and the handler that made the nested dispatch carries on.
        if (stackDeep_ > MAX_STACK_DEEP) throw std::runtime_error("Event stack overflow");
        auto it = listeners_.find(evt);
        if (it == listeners_.end()) return;
        std::shared_ptr<const List> snapshot = it->second;  // handlers may change the list meanwhile
        for (const auto& h : *snapshot) {
            // Tested just before each call, since an earlier handler in this loop may have
            // destroyed the receiver.
            if (!h.receiver_alive()) {
                platform::log_warnf("DEventDispatcher: skipped a handler ({}) of {} whose object was destroyed",
                                    h.ToString(), EventEnumName(evt));
                continue;
            }
            h(objs);
        }
    } catch (const std::exception& e) {
        fail(e.what());
    } catch (...) {
        fail("unknown error");
    }
}

}  // namespace Velmora::ToolUtil
