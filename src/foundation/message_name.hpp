#pragma once
// Names of every message the game posts on the message center, as constants, so that a sender and
// its listeners cannot drift apart by a typo. Payloads (positions of MessageEntity::Value):
//   CashOutAwardMarqueeAddTarget  [0] int  progress source: 0 ball pocketed, 1 chest finished, 2 minute online
//   CashOutFormCount              [0] bool a cash-out window was shown (true) or hidden (false)
//   IsCashOutFormCount            [0] bool as CashOutFormCount (re-posted by the cash-out manager)
//   CurrencyIsUnlocking           [0] string name of the sending button's scene object
//   OnClickCurrencyBtn            [0] string name of the sending button's scene object
//   IsCashOutBool                 [0] bool the cash-out flag (listeners read the flag itself; may be empty)
//   OpenRecvieView                [0] string currency, [1] string event name, [2] bool false
//   RecvieViewFinish              [0] bool the claim succeeded
//   ReductionPool                 [0] int hash code of the object returned to its pool
// Every other message carries no entity (null). The odd spellings are the game's own.

#include <array>

namespace Velmora::ToolUtil {

/// The message names of the message center.
struct MessageName {
    static constexpr const char* AddBTC_Bubble = "AddBTC_Bubble";  ///< from CashOutInstance (after an advert is counted); to BTC_MiningView
    static constexpr const char* AddOrderDeliveryShowAD = "AddOrderDeliveryShowAD";  ///< from (no sender); to Iphone12View
    static constexpr const char* AmendInitLanguageTool = "AmendInitLanguageTool";  ///< from LanguageManager (language changed), test panels; to CashOutAwardMarquee, CashOutView, CurrencyBtn, DSDKManager, Iphone12Panel, LanguageTool, ReceiveView, SignView, test panels (each re-reads its texts)
    static constexpr const char* CashOutAwardMarqueeAddTarget = "CashOutAwardMarqueeAddTarget";  ///< from OV_CreateMap, OV_Mgr, CashOutChestBtn; to CashOutAwardMarquee
    static constexpr const char* CashOutFormCount = "CashOutFormCount";  ///< from the CashOutFormCount component of each cash-out window; to CashOutManager (adjusts FormCount by +1/−1, then re-posts the same entity as "IsCashOutFormCount")
    static constexpr const char* CloseAwardRainView = "CloseAwardRainView";  ///< from CashOutAwardRainView (rain over); to CashOutAwardRainBtn
    static constexpr const char* CloseCurrency = "CloseCurrency";  ///< from CurrencyConditionView; to CurrencyView
    static constexpr const char* CurrencyIsUnlocking = "CurrencyIsUnlocking";  ///< from CurrencyBtn; to CurrencyView
    static constexpr const char* Iphone12UpdatePuzzleAmount = "Iphone12UpdatePuzzleAmount";  ///< from CurrencyCashView; to Iphone12Panel
    static constexpr const char* IsAM24HoursCashOut = "IsAM24HoursCashOut";  ///< from CashOutInstance (after an advert is counted); to CurrencyAM24HoursCashOut
    static constexpr const char* IsCashOutBool = "IsCashOutBool";  ///< from CashOutManager, CashOutAwardMarquee; to OV_Mgr, OV_Table, CashOutBtn and the feature buttons derived from it
    static constexpr const char* IsCashOutFormCount = "IsCashOutFormCount";  ///< from CashOutManager; to OV_CreateMap (freezes or resumes the balls)
    static constexpr const char* IsCurrencyBtnOnClick = "IsCurrencyBtnOnClick";  ///< from CurrencyConditionView; to CurrencyBtn
    static constexpr const char* IsTimeType = "IsTimeType";  ///< from CashOutInstance (after an advert is counted); to CurrencyTypeView, NewCurrencyTypeView
    static constexpr const char* OnClickCurrencyBtn = "OnClickCurrencyBtn";  ///< from CurrencyBtn; to CurrencyView
    static constexpr const char* OnClickRedeemBtn = "OnClickRedeemBtn";  ///< from CurrencyConditionView; to CurrencyView, Iphone12View
    static constexpr const char* OnGetAllCurrencys = "OnGetAllCurrencys";  ///< from CurrencyPendingView; to (no listener)
    static constexpr const char* OpenAM24HoursView = "OpenAM24HoursView";  ///< from CashOutManager, NewCurrencyTypeView; to CashOutManager
    static constexpr const char* OpenAmazonView = "OpenAmazonView";  ///< from CashOutView; to CashOutManager
    static constexpr const char* OpenAwardMarqueeView = "OpenAwardMarqueeView";  ///< from CashOutAwardMarqueeBtn; to CashOutManager
    static constexpr const char* OpenAwardRainView = "OpenAwardRainView";  ///< from CashOutAwardRainBtn; to CashOutManager
    static constexpr const char* OpenBTCView = "OpenBTCView";  ///< from CashOutView; to CashOutManager
    static constexpr const char* OpenCashOutView = "OpenCashOutView";  ///< from CAdKestrav (redeem configuration ready), DSDKManager, test panels; to CashOutManager
    static constexpr const char* OpenCurrencyConditionView = "OpenCurrencyConditionView";  ///< from CurrencyCashView; to CurrencyView, TimeleftView
    static constexpr const char* OpenDiamondView = "OpenDiamondView";  ///< from CashOutDiamondBtn; to CashOutManager
    static constexpr const char* OpenEvaluationView = "OpenEvaluationView";  ///< from CAd (review prompt); to CashOutManager
    static constexpr const char* OpenIphone13View = "OpenIphone13View";  ///< from (no sender); to Iphone12View
    static constexpr const char* OpenMiningView = "OpenMiningView";  ///< from CashOutMiningBtn; to CashOutManager
    static constexpr const char* OpenPaypalView = "OpenPaypalView";  ///< from CashOutView, TimeleftView; to CashOutManager
    static constexpr const char* OpenRecvieView = "OpenRecvieView";  ///< from CashOutInstance.OpenRecvieView; to CashOutManager
    static constexpr const char* OpenShoppingView = "OpenShoppingView";  ///< from Iphone12Panel; to Iphone12View
    static constexpr const char* OpenSignView = "OpenSignView";  ///< from CashOutView; to CashOutManager
    static constexpr const char* PlugInSwitchCashout = "PlugInSwitchCashout";  ///< from test panels; to (no listener)
    static constexpr const char* ReasureChestSetStartTime = "ReasureChestSetStartTime";  ///< from ReasureChestMrg; to (no listener)
    static constexpr const char* ReasureChestsAnim = "ReasureChestsAnim";  ///< from (no sender); to CashOutManager
    static constexpr const char* RecvieViewFinish = "RecvieViewFinish";  ///< from ReceiveView; to CashOutManager
    static constexpr const char* ReductionPool = "ReductionPool";  ///< from the scene-object pool; to (no listener)
    static constexpr const char* RefreshCash = "RefreshCash";  ///< from CashOutInstance, CashOutSmallView, CurrencyAM24HoursCashOut, CurrencyConditionView, ReasureChest, ReceiveView, RedeemBTCBtn (after any cash balance change); to CashOutView, CurrencyView
    static constexpr const char* SendReviewByItem = "SendReviewByItem";  ///< from CurrencyConditionView; to CurrencyTypeView, NewCurrencyTypeView
    static constexpr const char* SetFillBtn = "SetFillBtn";  ///< from CurrencyAM24HoursCashOut; to CurrencyAM24HoursCashOut
    static constexpr const char* SetIphone12View = "SetIphone12View";  ///< from (no sender); to Iphone12View
    static constexpr const char* SetRdmitemList = "SetRdmitemList";  ///< from CashOutInstance, CurrencyCountDown, CurrencyOrderRequest; to NewCurrencyTypeView

    /// Every name above, in alphabetical order.
    static constexpr std::array<const char*, 42> All = {
        AddBTC_Bubble,
        AddOrderDeliveryShowAD,
        AmendInitLanguageTool,
        CashOutAwardMarqueeAddTarget,
        CashOutFormCount,
        CloseAwardRainView,
        CloseCurrency,
        CurrencyIsUnlocking,
        Iphone12UpdatePuzzleAmount,
        IsAM24HoursCashOut,
        IsCashOutBool,
        IsCashOutFormCount,
        IsCurrencyBtnOnClick,
        IsTimeType,
        OnClickCurrencyBtn,
        OnClickRedeemBtn,
        OnGetAllCurrencys,
        OpenAM24HoursView,
        OpenAmazonView,
        OpenAwardMarqueeView,
        OpenAwardRainView,
        OpenBTCView,
        OpenCashOutView,
        OpenCurrencyConditionView,
        OpenDiamondView,
        OpenEvaluationView,
        OpenIphone13View,
        OpenMiningView,
        OpenPaypalView,
        OpenRecvieView,
        OpenShoppingView,
        OpenSignView,
        PlugInSwitchCashout,
        ReasureChestSetStartTime,
        ReasureChestsAnim,
        RecvieViewFinish,
        ReductionPool,
        RefreshCash,
        SendReviewByItem,
        SetFillBtn,
        SetIphone12View,
        SetRdmitemList,
    };
};

}  // namespace Velmora::ToolUtil
