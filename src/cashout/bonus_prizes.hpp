#pragma once
// The bonus prizes of the cash-out layer that sit on its canvas: the gift chest, the chest pick,
// the diamond cards, the award marquee with its slideshow and ribbon. Registers their behaviours and
// the driver's queries (see docs/automation.md).

namespace platform {
class AppContext;
}

namespace Velmora::CashOut {

/// Registers CashOutChestBtn, ReasureChestMrg, CashOutDiamondView, CashOutDiamondBtn,
/// CashOutAwardMarquee, CashOutAwardMarqueeBtn, CashOutSlideShow, CashOutRibbon and the
/// cashout.giftChest*, cashout.chests*, cashout.diamond*, cashout.marquee*, cashout.slideShow queries;
/// the iPhone prize (iphone12_view.hpp).
void install_bonus_prizes(platform::AppContext& ctx);

}  // namespace Velmora::CashOut
