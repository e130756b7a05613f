#pragma once
// Currency and reward-event names passed to the claim view and the redeem client's pop-up rules.
// Values stand exactly as the economy configuration spells them (duplicates included).

namespace Velmora::CashOut {

/// Currency and event-name constants.
struct CashOutCurrency {
    static constexpr const char* Currency_PayPal = "PayPal";  ///< PayPal cash
    static constexpr const char* Currency_Amazon = "Amazon";  ///< Amazon card cash
    static constexpr const char* Currency_BTC = "BTC";        ///< bitcoin
    static constexpr const char* Currency_FreePP = "FreePP";  ///< first pocketed ball
    static constexpr const char* Currency_FreeAM = "FreeAM";  ///< second pocketed ball
    static constexpr const char* Currency_FreeBT = "FreeBT";  ///< bonus sprite at the fourth pocket
    static constexpr const char* Currency_HitPP = "HitPP";    ///< random PayPal pocket reward
    static constexpr const char* Currency_HitAM = "HitAM";    ///< random Amazon pocket reward
    static constexpr const char* Currency_DoubleBT = "DoubleBT";  ///< two or more balls in one shot
    static constexpr const char* Currency_HoleAM = "HoleAM";  ///< the "AM" bonus pocket
    static constexpr const char* Currency_HoleBT = "HoleBT";  ///< the "BTC" bonus pocket
};

}  // namespace Velmora::CashOut
