#include "foundation/wait_to_do_something.hpp"

namespace Velmora::ToolUtil {

void WaitToDoSomething::WaitForTimeToDo(float time, std::function<void()> del) {
    ++pending_;
    // Owned by the runner: the wait ends with it (it lives as long as the app does). A null action
    // still waits out its time, as the design's routine does, and then does nothing.
    context().scheduler().schedule(
        {.delay = time > 0 ? static_cast<double>(time) : 0.0, .owner = id(), .name = "WaitForTimeToDo"},
        [this, del = std::move(del)] {
            --pending_;
            if (del) del();
        });
}

}  // namespace Velmora::ToolUtil
