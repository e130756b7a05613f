#pragma once
// The bonus prizes of the cash-out layer that sit on its canvas: the gift chest, the chest pick and
// the diamond cards. Registers their behaviours and the driver's queries (see docs/automation.md).

namespace platform {
class AppContext;
}

namespace Velmora::CashOut {

/// Registers CashOutChestBtn, ReasureChestMrg, CashOutDiamondView, CashOutDiamondBtn and the
/// cashout.giftChest*, cashout.chests*, cashout.diamond* queries; the iPhone prize (iphone12_view.hpp).
void install_bonus_prizes(platform::AppContext& ctx);

}  // namespace Velmora::CashOut
