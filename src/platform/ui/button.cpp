#include "platform/ui/button.hpp"

namespace platform {

void Button::click() {
    if (is_interactable()) on_click_.emit();
}

void Button::on_pointer_click(const PointerEvent&) { click(); }

}  // namespace platform
