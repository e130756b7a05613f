#pragma once
// Fixed store keys of the cash-out layer, gathered in one place. Each key's meaning belongs to the
// feature that writes it.

namespace Velmora::ToolUtil {

/// Store key constants of the cash-out layer.
struct PlayerPrefsKey {
    static constexpr const char* BTC_BubbleCount = "BTC_BubbleCount";                          ///< bitcoin bubbles
    static constexpr const char* CurrencyCountDownTimeleft = "CurrencyCountDownTimeleft";      ///< offer countdown
    static constexpr const char* CashShowADKeys = "CashShowADKeys";                            ///< advert-window keys
    static constexpr const char* SendReviewByItemTime = "SendReviewByItemTime";                ///< review sent at
    static constexpr const char* CashOutSignViewDay = "CashOutSignViewDay";                    ///< sign-in day
    static constexpr const char* IPhone12RdmItem = "IPhone12RdmItem";                          ///< iPhone prize item
    static constexpr const char* OrderDeliveryTime = "OrderDeliveryTime";                      ///< order delivery moment
    static constexpr const char* OrderDeliveryShowAD = "OrderDeliveryShowAD";                  ///< order delivery adverts
    static constexpr const char* CurrencyOrderRequestTime = "CurrencyOrderRequestTime";        ///< order request moment
    static constexpr const char* CurrencyOrderRequestAdCount = "CurrencyOrderRequestAdCount";  ///< order request adverts
    static constexpr const char* CashOuTActivityBeginKey = "CashOuTActivityBeginKey";          ///< activity start
};

}  // namespace Velmora::ToolUtil
