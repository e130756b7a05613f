#include "billiards/ov_mgr.hpp"

#include <algorithm>
#include <numeric>

#include "billiards/ov_create_map.hpp"
#include "billiards/ov_fast_settlement_view.hpp"
#include "billiards/ov_info.hpp"
#include "billiards/ov_table.hpp"
#include "billiards/ov_ui.hpp"
#include "billiards/sound_cue.hpp"
#include "cashout/cash_out_manager.hpp"
#include "foundation/message_center.hpp"
#include "foundation/message_name.hpp"
#include "foundation/wait_to_do_something.hpp"
#include "platform/core/context.hpp"
#include "platform/core/node.hpp"
#include "platform/log/log.hpp"

namespace billiards {

using Velmora::CashOut::CashOutManager;
using Velmora::ToolUtil::DelMessageDelivery;
using Velmora::ToolUtil::MessageCenter;
using Velmora::ToolUtil::MessageEntity;
using Velmora::ToolUtil::MessageName;

namespace {

void destroy_after(platform::Node* n, double seconds) {
    if (!n) return;
    platform::Ref<platform::Node> ref = n;
    n->tree().context().scheduler().schedule({.delay = seconds, .owner = n->id(), .name = "destroy"}, [ref] {
        if (auto* p = ref.get()) p->destroy();
    });
}

}  // namespace

OV_Mgr* OV_Mgr::Find() {
    if (exists()) return &Instance();
    if (!platform::AppContext::has_current()) return nullptr;
    for (OV_Mgr* m : platform::AppContext::current().tree().scene_root().get_all_in_children<OV_Mgr>(true))
        if (!m->node().destroying()) return m;
    return nullptr;
}

void OV_Mgr::configure(const nlohmann::ordered_json& v) {
    auto str = [&](const char* key, std::string& out) {
        if (auto it = v.find(key); it != v.end() && it->is_string()) out = it->get<std::string>();
    };
    str("CreateMapPre", CreateMapPre);
    str("Effects", Effects);
    str("SDKSprite", SDKSprite);
    str("CoinParMove", CoinParMove);
}

void OV_Mgr::start() {
    _createMapNode = context().templates().instantiate(std::string_view(CreateMapPre), nullptr);
    if (!_createMapNode.valid()) platform::log_errorf("billiards: level builder template \"{}\" is missing", CreateMapPre);
    PlayBGMusic("bgm_1");
    TimedHoleBonus();
    _cashOutListener =
        MessageCenter::Subscribe(MessageName::IsCashOutBool, DelMessageDelivery::Bind(this, &OV_Mgr::IsCashOutBool));
    invoke_repeating("OnlineMins", 0, 60, [] {
        MessageCenter::DispatchMessage(MessageName::CashOutAwardMarqueeAddTarget, MessageEntity::Of(2));
    });
}

void OV_Mgr::on_destroy() {
    if (auto* n = _createMapNode.get()) n->destroy();
}

OV_CreateMap* OV_Mgr::GetCreateMap() const {
    return _createMapNode.valid() ? _createMapNode->get<OV_CreateMap>() : nullptr;
}
OV_UI* OV_Mgr::UI() const { return context().tree().find_first<OV_UI>(); }
OV_FastSettlementView* OV_Mgr::FastSettlementView() const { return context().tree().find_first<OV_FastSettlementView>(); }

void OV_Mgr::RequestInterstitial(const char* scene, const char* position) {
    // Advert call site: the advert facade's ShowAdAnyway(scene, position, close) goes here.
    ++_interstitialRequests;
    platform::log_infof("billiards: interstitial requested ({}, {})", scene, position);
}

void OV_Mgr::AskForReviewNow() {
    // Review-prompt call site: the advert facade's AskForReviewNow goes here.
    ++_reviewRequests;
    platform::log_info("billiards: review prompt requested");
}

void OV_Mgr::NextLevel(int value) {
    auto handover = [this, value] {
        if (!CashOutManager::CashOutBool()) RequestInterstitial("WinView", "NextLevel");
        if (OV_CreateMap* map = GetCreateMap()) map->NextLevel(value);
        if (_isCreateSDKPockets) CreateSdkSprite();
        if (OV_UI* ui = UI()) ui->SetBg();
    };
    if ((OV_Info::Instance().Level() + 1) % 3 == 0 && value != 0) AskForReviewNow();
    if (OV_FastSettlementView* view = FastSettlementView())
        view->Show(handover);
    else
        handover();
}

void OV_Mgr::CreateEffects(platform::Vec3 pos, bool isMain) {
    if (!Effects.empty()) {
        if (platform::Node* fx = context().templates().instantiate(std::string_view(Effects), nullptr)) {
            fx->set_world_position(pos);
            destroy_after(fx, 1.0);
        }
    }
    if (isMain) return;
    if (!CoinParMove.empty()) {
        if (platform::Node* coin = context().templates().instantiate(std::string_view(CoinParMove), nullptr)) {
            coin->set_world_position(pos);
            destroy_after(coin, 2.0);
        }
    }
    // The coin is paid after its flight, also when the level has changed meanwhile.
    Velmora::ToolUtil::WaitToDoSomething::Instance().WaitForTimeToDo(1.5f, [] {
        OV_Info::Instance().SetCoin(OV_Info::Instance().Coin() + 5);
        if (OV_Mgr* mgr = OV_Mgr::Find())
            if (OV_UI* ui = mgr->UI()) ui->RefreshUI();
    });
}

void OV_Mgr::TimedHoleBonus() {
    if (CashOutManager::CashOutBool() && !_isTimedHoleBonus && OV_Info::Instance().Goal() >= 5) {
        _isTimedHoleBonus = true;
        invoke("CreateSDKPockets", 45, [this] { CreateSDKPockets(); });
    }
}

void OV_Mgr::CreateSDKPockets() {
    _isCreateSDKPockets = true;
    OV_CreateMap* map = GetCreateMap();
    OV_Table* table = map ? map->GetTable() : nullptr;
    size_t n = table ? table->GetPockets().size() : 0;
    ran.resize(n);
    std::iota(ran.begin(), ran.end(), 0);
    std::shuffle(ran.begin(), ran.end(), context().random().engine());
    CreateSdkSprite();
    invoke("DesSDKPockets", 20, [this] { DesSDKPockets(); });
}

void OV_Mgr::CreateSdkSprite() {
    _sDKPockets.clear();
    OV_CreateMap* map = GetCreateMap();
    OV_Table* table = map ? map->GetTable() : nullptr;
    if (!table || ran.size() < 2 || table->GetPockets().size() < 2) {
        platform::log_warn("billiards: the timed pocket bonus needs a table with at least two pockets");
        return;
    }
    const auto& pockets = table->GetPockets();
    PlaceSprite(*pockets[static_cast<size_t>(ran[0]) % pockets.size()], "P2/Coin", "AM", 0.76f);
    PlaceSprite(*pockets[static_cast<size_t>(ran[1]) % pockets.size()], "P3/Coin", "BTC", 4.0f);
}

void OV_Mgr::PlaceSprite(platform::Node& pocket, const std::string& image, const std::string& name, float scale) {
    platform::Node* s = SDKSprite.empty() ? nullptr : context().templates().instantiate(std::string_view(SDKSprite), &pocket);
    if (!s) s = &pocket.create_child(name);
    s->set_name(name);
    s->set_local_position({});
    s->set_world_rotation({});
    s->set_local_scale({scale, scale, scale});
    s->set_local_euler({0, 0, 5});  // the swing between +5° and −5° is the sprite's own animation
    _sDKPockets.emplace_back(s);
    (void)image;  // the picture key belongs to the sprite template's image, drawn by the interface toolkit
}

void OV_Mgr::DesSDKPockets() {
    for (auto& r : _sDKPockets)
        if (auto* s = r.get()) s->destroy();
    _sDKPockets.clear();
    _isTimedHoleBonus = false;
    _isCreateSDKPockets = false;
    TimedHoleBonus();
}

void OV_Mgr::IsCashOutBool(const MessageEntity*) { TimedHoleBonus(); }

}  // namespace billiards
