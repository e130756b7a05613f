#pragma once
// ReasureChestMrg: the treasure-chest pick's view over TreasureChestPick (on the cash-out canvas as
// "ReasureChestMrg", shown by the cash-out manager on "ReasureChestsAnim"). Four children
// "Chest0"…"Chest3" (each: button, "picture", "moneyText" with two decimals, "cover") stand on their
// home positions in the template; "closeBtn" closes (posting "ReasureChestSetStartTime").
//
// Motion is read from the model's time each frame: chest i flies from the start point to its home
// from i × 0.4 s over 0.8 s growing from 0, arcing 200 px above its home; at 3 s it flips (its width
// to 0 in 0.5 s, covered, back in 0.5 s), then slides to the centre in 0.5 s; at 5 s it slides to
// the shuffled home in 0.5 s. A tap asks for a rewarded advert (scene = the chest's currency,
// position = its event); its success collects the chest's reward once and sends "RefreshCash",
// and a decoration coin of the pickup view flies from the chest to its balance button.
//
// Depends on: TreasureChestPick, the redeem client (reward query and collection), the advert hooks,
// the random permutation helper, tips, localization.

#include <array>
#include <vector>

#include "cashout/cash_out_faces.hpp"
#include "cashout/treasure_chest.hpp"
#include "platform/core/behaviour.hpp"
#include "platform/core/connection.hpp"
#include "platform/core/math.hpp"

namespace Velmora::CashOut {

/// The chest pick. Owned by its node on the cash-out canvas.
class ReasureChestMrg : public platform::Behaviour, public ChestAnimation {
public:
    /// Seconds of each slide and of each half of the flip.
    static constexpr double kSlideSeconds = 0.5;
    /// Height of the deal-in's arc above the home, canvas pixels.
    static constexpr float kArcHeight = 200.0f;

    /// Engine lifecycle: the homes, the buttons (the template starts hidden).
    void awake() override;
    /// Engine lifecycle: the model's clock and the chests' motion.
    void update() override;
    /// Engine lifecycle: the handlers go.
    void on_destroy() override;
    /// Starts a showing (the manager has shown the node).
    void PlayChestAnim(platform::Vec3 from) override;
    /// A tap on chest `i` (false when it takes none).
    bool OnClickChest(int i);
    /// The close button (false while it is hidden).
    bool OnClickClose();

    /// The model.
    const TreasureChestPick& Model() const { return _model; }

private:
    void Place();

    TreasureChestPick _model;
    std::array<platform::Vec3, TreasureChestPick::kChests> _pos{};
    platform::Vec3 _startpos{0, -520, 0};
    std::vector<platform::Connection> _clicks;
};

}  // namespace Velmora::CashOut
