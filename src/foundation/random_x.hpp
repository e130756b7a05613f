#pragma once
// One-off random doubles: each call seeds a fresh generator from the hash of a newly generated
// GUID-like value and returns its first draw. The GUID's bits come from the context's seeded random
// source, so a run started with a seed repeats exactly.

#include <string>

namespace Velmora::ToolUtil {

/// Fresh-generator random numbers.
class RandomX {
public:
    /// A uniform double in [0, 1), from a generator seeded anew for this call.
    static double NextDouble();
    /// A new random (version 4) GUID in its text form "xxxxxxxx-xxxx-4xxx-yxxx-xxxxxxxxxxxx".
    static std::string NewGuid();
};

}  // namespace Velmora::ToolUtil
