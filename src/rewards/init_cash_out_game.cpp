#include "rewards/init_cash_out_game.hpp"

#include "foundation/message_name.hpp"
#include "platform/core/context.hpp"
#include "platform/core/node.hpp"
#include "platform/core/template_values.hpp"
#include "platform/log/log.hpp"
#include "platform/ui/text.hpp"
#include "redeem/rdm_api.hpp"
#include "rewards/currency_names.hpp"
#include "rewards/dsdk_manager.hpp"

namespace Velmora::CashOutGame {

InitCashOutGame::InitCashOutGame(platform::AppContext& ctx) : ctx_(ctx) {
    _open = Velmora::ToolUtil::MessageCenter::Listen(Velmora::ToolUtil::MessageName::IsCashOutBool,
                                                     [this](const Velmora::ToolUtil::MessageEntity*) {
                                                         if (_common.valid()) IsInitCashOut();
                                                     });
}

InitCashOutGame& InitCashOutGame::Instance() { return platform::AppContext::current().service<InitCashOutGame>(); }

bool InitCashOutGame::IsInitCashOutBool() { return CurrencyState().IsInitCashOutBool; }

void InitCashOutGame::IsCashOutView() {
    auto make = [this](platform::Ref<platform::Node>& live, const char* name) {
        if (live.valid()) return;
        platform::Node* n = ctx_.templates().instantiate(std::string_view(name));
        if (!n) {
            platform::log_errorf("<Velmora>  InitCashOutGame: the overlay template \"{}\" is missing", name);
            return;
        }
        ctx_.tree().dont_destroy_on_load(*n);
        live = n;
    };
    make(_common, kCommonCanvas);
    make(_effect, kEffectCanvas);
    IsInitCashOut();
}

void InitCashOutGame::IsInitCashOut() {
    bool& flag = CurrencyState().IsInitCashOutBool;
    switch (RdmNS::RdmApi::GetRdmStatus()) {
        case RdmNS::RdmStatus::NOT_INIT:
        case RdmNS::RdmStatus::INITING:
        case RdmNS::RdmStatus::RDM_CLOSE: flag = false; break;
        case RdmNS::RdmStatus::RDM_OPEN: flag = true; break;
        default: break;  // an unknown status leaves the flag as it was
    }
    if (platform::Node* c = _common.get()) c->set_active(true);
    if (DSDKManager* m = DSDKManager::instance()) m->IsCashOutBool();
    if (platform::Node* e = _effect.get()) e->set_active(true);
}

ChangeBtnValue* ChangeBtnValue::Find() {
    if (!platform::AppContext::has_current()) return nullptr;
    return platform::AppContext::current().tree().find_first<ChangeBtnValue>();
}

void ChangeBtnValue::configure(const platform::TemplateValues& v) {
    v.read("GoldText", _goldPath);
    v.read("DiamondText", _diamondPath);
}

void ChangeBtnValue::awake() {
    auto text = [this](const std::string& path) -> platform::Text* {
        if (path.empty()) return nullptr;
        platform::Node* n = node().find(path);
        platform::Text* t = n ? n->get<platform::Text>() : nullptr;
        if (!t) platform::log_warnf("<Velmora>  ChangeBtnValue: no text at '{}' under '{}'", path, node().path());
        return t;
    };
    _gold = text(_goldPath);
    _diamond = text(_diamondPath);
    // The balances are formatted with the language's separators and rate, so a language change
    // rewrites them even though no balance moved.
    _language = Velmora::ToolUtil::MessageCenter::Listen(Velmora::ToolUtil::MessageName::AmendInitLanguageTool,
                                                         [this](const Velmora::ToolUtil::MessageEntity*) { UpdateCash(); });
}

void ChangeBtnValue::on_destroy() { _language.reset(); }

void ChangeBtnValue::UpdateGoldBtn() {
    DSDKManager* m = DSDKManager::instance();
    if (platform::Text* t = _gold.get(); t && m) t->set_text(m->GetCashText(Gold_Currency));
}

void ChangeBtnValue::UpdateDiamondBtn() {
    DSDKManager* m = DSDKManager::instance();
    if (platform::Text* t = _diamond.get(); t && m) t->set_text(m->GetCashText(Diamond_Currency));
}

void ChangeBtnValue::UpdateCash() {
    UpdateGoldBtn();
    UpdateDiamondBtn();
}

void VelmoraTipsCanvas::awake() {
    // Only a top-level object can outlive its scene; a canvas nested in another lives with it.
    const platform::Node* parent = node().parent();
    if (parent && !parent->parent()) context().tree().dont_destroy_on_load(node());
}

}  // namespace Velmora::CashOutGame
