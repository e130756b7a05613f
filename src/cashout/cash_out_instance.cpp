#include "cashout/cash_out_instance.hpp"

#include "cashout/cash_out_manager.hpp"
#include "foundation/message_center.hpp"
#include "foundation/message_name.hpp"
#include "platform/core/context.hpp"
#include "platform/log/log.hpp"

namespace Velmora::CashOut {

using Velmora::ToolUtil::MessageCenter;
using Velmora::ToolUtil::MessageEntity;
using Velmora::ToolUtil::MessageName;

namespace {

struct CashBalanceSlot {
    explicit CashBalanceSlot(platform::AppContext&) {}
    CashOutInstance::CashBalance balance;
};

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
    MessageCenter::DispatchMessage(MessageName::OpenRecvieView, MessageEntity::Of(currency, eventName, false));
}

void CashOutInstance::RecvieViewFinish(bool isSucce) {
    // Take the callbacks first: one of them may ask for the next claim view at once.
    auto succe = std::move(_succeCall);
    auto noAd = std::move(_noAdCall);
    _succeCall = nullptr;
    _noAdCall = nullptr;
    _isRecvieView = false;
    if (isSucce && succe) succe();
    if (!isSucce && noAd) noAd();
    _isRestore = false;
}

bool CashOutInstance::SubCash(const std::string& currency, double value) {
    if (!CashOutManager::CashOutBool()) return false;
    auto& b = platform::AppContext::current().service<CashBalanceSlot>().balance;
    if (!b.get || !b.sub) {
        platform::log_warnf("<Velmora>  CashOutInstance SubCash({}, {}): no balance service; nothing taken",
                            currency, value);
        return false;
    }
    double cash = b.get(currency);
    bool enough = value <= cash;
    b.sub(currency, enough ? value : cash);
    MessageCenter::DispatchMessage(MessageName::RefreshCash);
    return enough;
}

void CashOutInstance::SetCashBalance(CashBalance balance) {
    platform::AppContext::current().service<CashBalanceSlot>().balance = std::move(balance);
}

}  // namespace Velmora::CashOut
