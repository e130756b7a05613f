#include "cashout/cash_out_instance.hpp"

#include "cashout/cash_out_faces.hpp"
#include "cashout/cash_out_info.hpp"
#include "cashout/cash_out_manager.hpp"
#include "cashout/cash_out_view.hpp"
#include "cashout/cash_text.hpp"
#include "cashout/iphone13_redeem_model.hpp"
#include "foundation/localization/language_manager.hpp"
#include "foundation/message_center.hpp"
#include "foundation/tool.hpp"
#include "platform/core/context.hpp"
#include "platform/core/node.hpp"
#include "platform/log/log.hpp"
#include "redeem/rdm_achievement_manager.hpp"
#include "redeem/rdm_api.hpp"
#include "redeem/rdm_sdk.hpp"
#include "redeem/rdm_store.hpp"
#include "rewards/online_often.hpp"

namespace Velmora::CashOut {

using Velmora::ToolUtil::MessageEntity;

namespace {

constexpr const char* kTag = "<Velmora>  CashOutInstance";

struct CashBalanceSlot {
    explicit CashBalanceSlot(platform::AppContext&) {}
    CashOutInstance::CashBalance balance;
};

template <class Face>
void each_face(platform::AppContext& ctx, const std::function<void(Face&)>& fn) {
    for (platform::Node* root : {&ctx.tree().persistent_root(), &ctx.tree().scene_root()})
        for (auto* b : root->get_all_in_children<platform::Behaviour>(true))
            if (auto* f = dynamic_cast<Face*>(b); f && !b->destroying()) fn(*f);
}

}  // namespace

void CashOutInstance::OpenRecvieView(const std::string& currency, const std::string& eventName,
                                     std::function<void()> succeCall, std::function<void()> noAdCall, bool ingore,
                                     bool isRestore) {
    if (!ingore && CashOutManager::FormCount() > 0) {
        if (noAdCall) noAdCall();
        return;
    }
    if (_isRecvieView || !CashOutManager::CashOutBool()) return;
    _succeCall = std::move(succeCall);
    _noAdCall = std::move(noAdCall);
    _isRestore = isRestore;
    _isRecvieView = true;
    ++_posted;
    MessageEntity e = MessageEntity::Of(currency, eventName, false);
    CashOutManager::Post(CashOutInfo::OpenRecvieView, &e);
}

void CashOutInstance::RecvieViewFinish(bool isSucce) {
    // Take the callbacks first: one of them may ask for the next claim view at once.
    auto succe = std::move(_succeCall);
    auto noAd = std::move(_noAdCall);
    _succeCall = nullptr;
    _noAdCall = nullptr;
    const bool restore = _isRestore;
    _isRestore = false;
    _isRecvieView = false;
    if (isSucce && succe) succe();
    if (!isSucce && noAd) noAd();
    if (restore)
        if (CashOutView* hub = CashOut()) hub->Restore();
}

void CashOutInstance::AddAdCount(int count) {
    if (!CashOutManager::CashOutBool()) return;
    // The per-order advert counters of the withdrawal offers.
    for (const std::string& key : Velmora::ToolUtil::Tool::GetStringArray(PlayerPrefsKey::CashShowADKeys))
        if (!key.empty()) RdmNS::RdmStore::AddInt(key, count);
    CashOutManager::Post(CashOutInfo::IsTimeType);
    CurrencyIsUnlocking(count);
    CashOutManager::Post(CashOutInfo::IsAM24HoursCashOut);
    if (OnlineOften* online = onlineOften()) online->SpeedAllUpTime();
    // The iPhone prize's entries count in their model (built or not); the panel's face only redraws.
    IphoneRedeemEntries::Current().AddRedeemCount(count);
    each_face<IphonePrizeAds>(context(), [count](IphonePrizeAds& p) { p.AddRedeemCount(count); });
    for (int k = 0; k < count; ++k) AddDamondCount();
    CashOutManager::Post(CashOutInfo::AddBTC_Bubble);
}

void CashOutInstance::CurrencyIsUnlocking(int count) {
    each_face<OfferListAds>(context(), [count](OfferListAds& list) { list.AddOrderRequestAds(count); });
    CashOutManager::Post(CashOutInfo::SetRdmitemList);
}

void CashOutInstance::CloseCashOutView() {
    if (!CashOutManager::CashOutBool()) return;
    if (CashOutView* hub = CashOut()) hub->node().set_active(false);
    if (platform::Node* n = Iphone12()) n->set_active(false);
    if (platform::Node* n = CurrencyFly()) n->set_active(false);
}

void CashOutInstance::AddDamondCount() {
    each_face<DiamondAds>(context(), [](DiamondAds& d) { d.AddDamondCount(); });
}

bool CashOutInstance::SubCash(const std::string& currency, double value) {
    if (!CashOutManager::CashOutBool()) return false;
    auto& b = platform::AppContext::current().service<CashBalanceSlot>().balance;
    double cash = 0;
    if (b.get && b.sub) {
        cash = b.get(currency);
    } else {
        RdmNS::RdmSdk* sdk = RdmNS::RdmSdk::GetInstance();
        if (!sdk || !sdk->achievementManager) {
            platform::log_warnf("{} SubCash({}, {}): the redeem client does not exist; nothing taken", kTag, currency,
                                value);
            return false;
        }
        cash = RdmNS::RdmApi::GetCash(currency);
    }
    const bool enough = value <= cash;
    const double take = enough ? value : cash;
    if (b.get && b.sub)
        b.sub(currency, take);
    else
        RdmNS::RdmSdk::GetInstance()->achievementManager->SubCash(currency, take).Save();
    CashOutManager::Post(CashOutInfo::RefreshCash);
    return enough;
}

void CashOutInstance::SetCashBalance(CashBalance balance) {
    platform::AppContext::current().service<CashBalanceSlot>().balance = std::move(balance);
}

std::string CashOutInstance::ShowCashText(double cash, int decimals, int type) {
    const auto lang = Velmora::ToolUtil::LanguageManager::Instance().GetLanguageType();
    std::string text = CashText::ShowCashText(cash, decimals, type, lang);
    if (type == 1 && cash > 0) {
        // The product before its suffix, as the hub's callers read it back.
        std::string fixed = CashText::ShowIphoneText(cash, decimals);
        if (auto rate = CashText::Rate(lang)) fixed = CashText::ProductString(fixed, *rate);
        _cash = std::move(fixed);
    }
    return text;
}

std::string CashOutInstance::ShowIphoneText(double value, int decimals) { return CashText::ShowIphoneText(value, decimals); }

CashOutManager* CashOutInstance::CashOutMrg() {
    if (!_cashOutMrg.valid()) _cashOutMrg = CashOutManager::Find();
    return _cashOutMrg.get();
}

CashOutView* CashOutInstance::CashOut() {
    if (!_cashOutView.valid())
        if (CashOutManager* m = CashOutMrg())
            if (platform::Node* n = m->View("cashOutView")) _cashOutView = n->get<CashOutView>();
    return _cashOutView.get();
}

platform::Node* CashOutInstance::CachedView(platform::Ref<platform::Node>& cache, const char* field) {
    if (!cache.valid())
        if (CashOutManager* m = CashOutMrg()) cache = m->View(field);
    return cache.get();
}

platform::Node* CashOutInstance::DiamondView() { return CachedView(_diamondView, "diamondView"); }
platform::Node* CashOutInstance::Iphone12() { return CachedView(_iphone12View, "Iphone12View"); }
platform::Node* CashOutInstance::CurrencyFly() { return CachedView(_currencyFlyCash, "flyCash"); }

platform::Node* CashOutInstance::Iphone12Panel() {
    CachedView(_iphone12Panel, "iphonePanel");
    if (!_iphone12Panel.valid()) platform::log_infof("{} _iphone12Panel-----null", kTag);
    return _iphone12Panel.get();
}

OnlineOften* CashOutInstance::onlineOften() {
    if (!_onlineOften.valid())
        if (CashOutManager* m = CashOutMrg())
            if (platform::Node* n = m->View("onlineOften")) _onlineOften = n->get<OnlineOften>();
    if (!_onlineOften.valid()) platform::log_infof("{} OnlineOften-----null", kTag);
    return _onlineOften.get();
}

}  // namespace Velmora::CashOut
