#include "cashout/cash_out_manager.hpp"

#include "cashout/cash_out_instance.hpp"
#include "cashout/cashout_game_new_guide.hpp"
#include "cashout/dsdk_manager.hpp"
#include "foundation/message_center.hpp"
#include "foundation/message_name.hpp"
#include "platform/core/context.hpp"
#include "platform/core/node.hpp"
#include "platform/log/log.hpp"

namespace Velmora::CashOut {

using Velmora::ToolUtil::DelMessageDelivery;
using Velmora::ToolUtil::MessageCenter;
using Velmora::ToolUtil::MessageEntity;
using Velmora::ToolUtil::MessageName;

namespace {
constexpr const char* kTag = "<Velmora>  CashOutManager";
}

CashOutManagerState& CashOutManager::State() {
    return platform::AppContext::current().service<CashOutManagerState>();
}

void CashOutManager::awake() {
    auto& s = State();
    if (s.CashOutManagerBool) {
        _duplicate = true;
        node().destroy();
        return;
    }
    s.CashOutManagerBool = true;
    _formCount = MessageCenter::Subscribe(MessageName::CashOutFormCount,
                                          DelMessageDelivery::Bind(this, &CashOutManager::OnCashOutFormCount));
    _openRecvie = MessageCenter::Subscribe(MessageName::OpenRecvieView,
                                           DelMessageDelivery::Bind(this, &CashOutManager::OnOpenRecvieView));
    _recvieFinish = MessageCenter::Subscribe(MessageName::RecvieViewFinish,
                                             DelMessageDelivery::Bind(this, &CashOutManager::OnRecvieViewFinish));
}

void CashOutManager::on_destroy() {
    if (!_duplicate) State().CashOutManagerBool = false;
}

void CashOutManager::OnCashOutFormCount(const MessageEntity* entity) {
    bool shown = entity ? entity->BoolAt(0) : false;
    auto& s = State();
    s.FormCount += shown ? 1 : -1;
    if (s.FormCount < 0) {
        // More hides than shows: a form reported twice. Counting below zero would hold every later
        // claim back forever.
        platform::log_warnf("{} FormCount went below 0; kept at 0", kTag);
        s.FormCount = 0;
    }
    MessageCenter::DispatchMessage(MessageName::IsCashOutFormCount, entity);
    platform::log_infof("{} ***********{}", kTag, s.FormCount);
}

void CashOutManager::OnOpenRecvieView(const MessageEntity* entity) {
    auto& s = State();
    if (!s.CashOutBool || _isRecvieView) return;
    _isRecvieView = true;
    s.CurrencyType = entity ? entity->StringAt(0) : "";
    s.CurrencyState = entity ? entity->StringAt(1) : "";
    platform::log_infof("{} claim view for {} / {}", kTag, s.CurrencyType, s.CurrencyState);
}

void CashOutManager::OnRecvieViewFinish(const MessageEntity* entity) {
    if (!State().CashOutBool) return;
    _isRecvieView = false;
    CashOutInstance::Instance().RecvieViewFinish(entity ? entity->BoolAt(0) : false);
}

void install(platform::AppContext& ctx) {
    ctx.behaviours().add<CashOutManager>("CashOutManager");
    // The currency manager's stand-in and its red-packet walkthrough.
    ctx.behaviours().add<CashOutGame::DSDKManager>("DSDKManager");
    ctx.behaviours().add<CashOutGame::CashoutGameNewGuide>("CashoutGameNewGuide");
}

platform::Node& create_cash_out_manager(platform::AppContext& ctx) {
    if (auto* m = ctx.tree().find_first<CashOutManager>(); m && !m->node().destroying()) return m->node();
    platform::Node& n = ctx.tree().create_node("CashOutManager");
    ctx.tree().dont_destroy_on_load(n);
    n.add<CashOutManager>();
    return n;
}

}  // namespace Velmora::CashOut
