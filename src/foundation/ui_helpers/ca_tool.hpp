#pragma once
// CATool: the coin-fly effect and the ribbon effect.
//
// Coin fly: plays "reward_gold_show", lays a transparent 5000 x 5000 tap-blocking layer under the
// parent (it swallows every tap while the effect runs), and sends 50 coins from the layer's centre
// out to random offsets and then to the target's world position (as it was when the effect began).
// When the last coin has arrived the completion call runs (once), then the layer is destroyed. The
// timings are in units of `EffectTime`.
//
// Ribbons: 62 random pictures burst out from the parent's centre, shrink away from 0.7 s on and are
// destroyed on arrival after 1.5 s. It calls nothing when it ends.
//
// Offsets use the reference canvas size and the context's seeded random; a sign is negative when
// ceil(2 r) = 1 for its own draw r.

#include <functional>
#include <string>
#include <vector>

namespace platform {
class Node;
}

namespace Velmora::ToolUtil {

/// The reward effects (see the file comment).
class CATool {
  public:
    /// Seconds: the time unit of the coin-fly effect.
    static constexpr float EffectTime = 0.5f;
    /// Coins of one coin-fly effect.
    static constexpr int kCoinCount = 50;
    /// Ribbons of one ribbon effect.
    static constexpr int kRibbonCount = 62;
    /// Edge of the blocking layer in interface units.
    static constexpr float kBlockerSize = 5000.0f;
    /// Edge of a coin in interface units.
    static constexpr float kCoinSize = 100.0f;

    /// Starts the coin-fly effect under `parent` with coins showing picture `tex`, towards `target`
    /// (nullptr: towards the layer's centre, logged); `call` runs once when the last coin arrived.
    /// Returns the blocking layer (owned by `parent`, destroyed at the end of the effect).
    static platform::Node* CreatorGoldEffect(platform::Node& parent, const std::string& tex,
                                             std::function<void()> call, platform::Node* target);
    /// Starts the ribbon effect under `parent` with pictures drawn from `tex`; `call` and `target` are
    /// not used (the effect ends silently). Returns the number of ribbons made (0 without pictures).
    static int CreateRibbonEffect(platform::Node& parent, const std::vector<std::string>& tex,
                                  std::function<void()> call, platform::Node* target);
};

}  // namespace Velmora::ToolUtil
