#pragma once
// The event dispatcher: the currency framework's small enum-keyed, synchronous bus. Unlike the
// message center it shields the sender: a handler's error is caught and logged with the event's
// name, and nesting is bounded (a ninth nested dispatch fails with "Event stack overflow").
// Handlers run in registration order over the list captured when the dispatch began. One instance
// per application context (`Global()`). Main thread only; never takes a lock.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "foundation/boxed.hpp"
#include "foundation/delegate.hpp"
#include "foundation/event_enum.hpp"

namespace platform { class AppContext; }

namespace Velmora::ToolUtil {

/// An event handler: called with the dispatch's argument list (valid only during the call).
using EventHandler = Delegate<const std::vector<Boxed>&>;

/// The enum-keyed dispatcher; a service of the application context.
class DEventDispatcher {
public:
    /// Deepest nesting of DispatchEvent that still runs handlers.
    static constexpr int MAX_STACK_DEEP = 8;
    /// Format of a dispatch failure: {0} event name, {1} error message, {2} stack trace.
    static constexpr const char* szErrorMessage = "DispatchEvent Error, Event:{0}, Error:{1}\n{2}";

    explicit DEventDispatcher(platform::AppContext& ctx);

    /// The dispatcher of the current context (created on first use).
    static DEventDispatcher& Global();

    /// Appends `handler` to the list of `evt`; a null handler is refused with a warning.
    void AddEventListener(EventEnum evt, EventHandler handler);
    /// Alias of AddEventListener.
    void Regist(EventEnum evt, EventHandler handler) { AddEventListener(evt, std::move(handler)); }
    /// Removes the last handler equal to `handler`; the event's entry goes when its list empties.
    void RemoveEventListener(EventEnum evt, const EventHandler& handler);
    /// Alias of RemoveEventListener.
    void Unregist(EventEnum evt, const EventHandler& handler) { RemoveEventListener(evt, handler); }
    /// Calls the handlers of `evt` with `objs`; errors are logged, never passed to the caller.
    void DispatchEvent(EventEnum evt, const std::vector<Boxed>& objs = {});
    /// Whether `evt` has a handler list.
    bool HasEvent(EventEnum evt) const { return listeners_.count(evt) != 0; }
    /// Drops every handler of `evt`.
    void ClearEvent(EventEnum evt) { listeners_.erase(evt); }

    /// Current nesting depth of DispatchEvent (0 outside any dispatch).
    int stackDeep() const { return stackDeep_; }
    /// Handlers registered for `evt`.
    size_t HandlerCount(EventEnum evt) const;

private:
    using List = std::vector<EventHandler>;
    std::map<EventEnum, std::shared_ptr<const List>> listeners_;
    int stackDeep_ = 0;
    std::vector<EventEnum> dispatching_;  // events being dispatched, outermost first: the "stack trace"
};

}  // namespace Velmora::ToolUtil
