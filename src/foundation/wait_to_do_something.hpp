#pragma once
// The delayed-action runner: `WaitToDoSomething::Instance().WaitForTimeToDo(1.0f, [] { ... })` runs
// the action after that many seconds of game time. The runner's object survives scene changes, so an
// action still runs after the scene that asked for it is gone; an action cannot be cancelled, and a
// 0 s action runs on a later frame, never inside the call. Actions are independent of each other.

#include <functional>

#include "foundation/singleton.hpp"

namespace Velmora::ToolUtil {

/// Runs actions after a delay in game time; a persistent singleton behaviour.
class WaitToDoSomething : public SingletonMono<WaitToDoSomething> {
public:
    /// Calls `del` (if not null) after `time` seconds of game time (negative counts as 0).
    void WaitForTimeToDo(float time, std::function<void()> del);
    /// Actions still waiting.
    size_t Pending() const { return pending_; }

private:
    size_t pending_ = 0;
};

}  // namespace Velmora::ToolUtil
