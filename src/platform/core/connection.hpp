#pragma once
// A subscription that ends with its owner: destroying (or resetting) a Connection undoes whatever
// registration produced it, so listeners never outlive the object that registered them.

#include <functional>
#include <utility>

namespace platform {

/// Move-only owner of one registration; the registration is removed on destruction or `reset()`.
class Connection {
public:
    Connection() = default;
    /// Takes ownership of the undo action.
    explicit Connection(std::function<void()> undo) : undo_(std::move(undo)) {}
    Connection(Connection&& o) noexcept : undo_(std::exchange(o.undo_, nullptr)) {}
    Connection& operator=(Connection&& o) noexcept {
        if (this != &o) {
            reset();
            undo_ = std::exchange(o.undo_, nullptr);
        }
        return *this;
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection() { reset(); }
    /// Removes the registration now (no-op when already removed).
    void reset() {
        if (auto u = std::exchange(undo_, nullptr)) u();
    }
    /// Forgets the registration without removing it.
    void release() { undo_ = nullptr; }
    /// Whether a registration is held.
    bool connected() const { return static_cast<bool>(undo_); }

private:
    std::function<void()> undo_;
};

}  // namespace platform
