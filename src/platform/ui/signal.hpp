#pragma once
// Listener lists of the UI toolkit (a button's click listeners, a slider's value listeners). A
// listener added with `listen` lives as long as the element; one added with `connect` ends with the
// returned connection, so a behaviour that keeps the connection as a member is unsubscribed when it
// is destroyed. Emission walks a snapshot: a listener may add or remove listeners.

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "platform/core/connection.hpp"

namespace platform {

/// A list of listeners called with `Args...`.
template <class... Args>
class Signal {
public:
    using Fn = std::function<void(Args...)>;

    Signal() : state_(std::make_shared<State>()) {}
    Signal(const Signal&) = delete;
    Signal& operator=(const Signal&) = delete;

    /// Adds a listener that lives as long as this signal.
    void listen(Fn fn) { add(std::move(fn)); }
    /// Adds a listener that is removed when the returned connection ends.
    [[nodiscard]] Connection connect(Fn fn) {
        uint64_t id = add(std::move(fn));
        std::weak_ptr<State> weak = state_;
        return Connection([weak, id] {
            if (auto s = weak.lock()) std::erase_if(s->slots, [id](const Slot& x) { return x.id == id; });
        });
    }
    /// Removes every listener.
    void clear() { state_->slots.clear(); }
    /// Number of listeners.
    size_t size() const { return state_->slots.size(); }
    /// Calls every listener in the order they were added.
    void emit(Args... args) const {
        auto keep = state_;  // the element may be destroyed by a listener
        std::vector<uint64_t> ids;
        for (auto& s : keep->slots) ids.push_back(s.id);
        for (uint64_t id : ids) {
            for (auto& s : keep->slots)
                if (s.id == id) {
                    auto fn = s.fn;
                    fn(args...);
                    break;
                }
        }
    }

private:
    struct Slot {
        uint64_t id;
        Fn fn;
    };
    struct State {
        std::vector<Slot> slots;
        uint64_t next = 1;
    };
    uint64_t add(Fn fn) {
        uint64_t id = state_->next++;
        state_->slots.push_back({id, std::move(fn)});
        return id;
    }
    std::shared_ptr<State> state_;
};

}  // namespace platform
