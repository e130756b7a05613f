#pragma once
// Fixed-step simulation time: the physics worlds advance in whole sub-steps of a fixed length,
// carrying what is left of each frame to the next. Header-only, no dependencies.

#include <algorithm>
#include <cmath>

namespace platform {

/// The number of fixed sub-steps of `fixed` seconds that a frame of `dt` seconds (finite, ≥ 0) runs,
/// with `accumulator` (seconds) carrying the remainder between frames. At most `max_steps`: the time
/// beyond them is dropped, since catching up would only slow a struggling machine further.
inline int take_fixed_steps(double& accumulator, double dt, double fixed, int max_steps) {
    accumulator += dt;
    // The tolerance keeps frame times that are whole multiples of the step (1/60 over 1/240) from
    // losing a sub-step to rounding.
    int n = static_cast<int>(std::floor(accumulator / fixed + 1e-4));
    accumulator = std::max(0.0, accumulator - n * fixed);
    if (n > max_steps) {
        n = max_steps;
        accumulator = std::fmod(accumulator, fixed);
    }
    return n;
}

}  // namespace platform
