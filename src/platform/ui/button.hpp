#pragma once
// Button: a selectable that calls its click listeners when pressed and released on it while it can
// be used.

#include "platform/ui/selectable.hpp"
#include "platform/ui/signal.hpp"

namespace platform {

/// A push button.
class Button final : public Selectable {
public:
    /// Listeners of a click.
    Signal<>& on_click() { return on_click_; }
    /// Clicks the button as the pointer would (nothing happens when it cannot be used).
    void click();

    void on_pointer_click(const PointerEvent& e) override;

private:
    Signal<> on_click_;
};

}  // namespace platform
