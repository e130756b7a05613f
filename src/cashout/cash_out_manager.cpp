#include "cashout/cash_out_manager.hpp"

#include <type_traits>
#include <variant>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "cashout/cash_out_faces.hpp"
#include "cashout/cash_out_info.hpp"
#include "cashout/cash_out_instance.hpp"
#include "cashout/cash_out_view.hpp"
#include "cashout/cashout_task_view.hpp"
#include "foundation/message_center.hpp"
#include "foundation/player_prefs.hpp"
#include "platform/core/context.hpp"
#include "platform/core/node.hpp"
#include "platform/log/log.hpp"
#include "platform/core/template_values.hpp"
#include "redeem/rdm_api.hpp"
#include "rewards/timestamp_network.hpp"

namespace Velmora::CashOut {

using Velmora::ToolUtil::DelMessageDelivery;
using Velmora::ToolUtil::MessageCenter;
using Velmora::ToolUtil::MessageEntity;
using Velmora::ToolUtil::PlayerPrefs;

namespace {

constexpr const char* kTag = "<Velmora>  CashOutManager";

// Template field -> default node path; the order is the table at the top of the header.
constexpr std::pair<const char*, const char*> kViewDefaults[] = {
    {"cashOutView", "CashOutView"},   {"amazonView", "AmazonView"},       {"paypalView", "PaypalView"},
    {"awardRainView", "AwardRainView"}, {"RecvieView", "ReceiveView"},    {"Iphone12View", "Iphone12View"},
    {"signView", "SignView"},         {"onlineOften", "OnlineOften"},     {"flyCash", "CurrencyFlyCash"},
    {"btcView", "BTCView"},           {"AM24Hours", "AM24HoursView"},     {"slideShow", "SlideShow"},
    {"Evaluation_Panel", "Evaluation_Panel"}, {"NewGuide", "NewGuide"},   {"Mask", "Mask"},
    {"diamondView", "DiamondView"},   {"awardMarquee", "CashOutAwardMarquee"}, {"miningView", "BTC_MiningView"},
    {"cash", "ReasureChestMrg"},      {"timeleftView", "TimeleftView"},
    {"taskView", "CashoutTaskView"},
    {"iphonePanel", "Iphone12Panel"},
};

std::string payload_text(const MessageEntity* e) {
    if (!e || e->Count() == 0) return "";
    std::string out = "[";
    for (size_t i = 0; i < e->Count(); ++i) {
        if (i) out += ",";
        out += std::visit(
                   [](const auto& x) -> nlohmann::json {
                       if constexpr (std::is_same_v<std::decay_t<decltype(x)>, std::monostate>)
                           return nullptr;
                       else
                           return x;
                   },
                   e->Value->at(i).variant())
                   .dump();
    }
    return out + "]";
}

template <class Face>
Face* face_on(platform::Node* n) {
    if (!n) return nullptr;
    for (auto* b : n->get_all_in_children<platform::Behaviour>(true))
        if (auto* f = dynamic_cast<Face*>(b)) return f;
    return nullptr;
}

}  // namespace

CashOutManagerState& CashOutManager::State() {
    return platform::AppContext::current().service<CashOutManagerState>();
}

CashOutManager* CashOutManager::Find() {
    // A duplicate destroys its node in awake, so the finder never answers it.
    return platform::AppContext::has_current() ? platform::AppContext::current().tree().find_first<CashOutManager>()
                                               : nullptr;
}

void CashOutManager::Post(const char* message, const MessageEntity* entity) {
    auto& s = State();
    s.posts.push_back({s.posts.size() + 1, message, payload_text(entity)});
    MessageCenter::DispatchMessage(message, entity);
}

void CashOutManager::configure(const platform::TemplateValues& v) {
    if (_views.empty())
        for (auto [field, path] : kViewDefaults) _views.push_back({field, path});
    for (ViewPath& view : _views) v.read(view.field, view.path);
    v.read("IsCountDown", _isCountDown);
}

void CashOutManager::Listen(const char* message, void (CashOutManager::*handler)(const MessageEntity*)) {
    _listeners.push_back(MessageCenter::Subscribe(message, DelMessageDelivery::Bind(this, handler)));
}

void CashOutManager::awake() {
    if (_views.empty())
        for (auto [field, path] : kViewDefaults) _views.push_back({field, path});
    auto& s = State();
    if (s.CashOutManagerBool) {
        _duplicate = true;
        node().destroy();
        return;
    }
    s.CashOutManagerBool = true;
    // The setting "cashout.countDown" ("true"/"false") overrides the canvas's choice, so that a
    // build or a script can run completed orders without the pending period (30-day delivery).
    if (const std::string cd = context().setting("cashout.countDown"); cd == "true" || cd == "false")
        _isCountDown = cd == "true";
    CashOutInstance::Instance().IsCountDown = _isCountDown;
    Listen(CashOutInfo::OpenCashOutView, &CashOutManager::OnOpenCashOutView);
    Listen(CashOutInfo::OpenPaypalView, &CashOutManager::OnOpenPaypalView);
    Listen(CashOutInfo::OpenAM24HoursView, &CashOutManager::OnOpenAM24HoursView);
    Listen(CashOutInfo::OpenRecvieView, &CashOutManager::OnOpenRecvieView);
    Listen(CashOutInfo::RecvieViewFinish, &CashOutManager::OnRecvieViewFinish);
    Listen(CashOutInfo::CashOutFormCount, &CashOutManager::OnCashOutFormCount);
    Listen(CashOutInfo::ReasureChestsAnim, &CashOutManager::OnReasureChestsAnim);
    // The plain views: shown on their message while the feature is open.
    constexpr std::pair<const char*, const char*> kPlain[] = {
        {CashOutInfo::OpenAmazonView, "amazonView"},         {CashOutInfo::OpenBTCView, "btcView"},
        {CashOutInfo::OpenSignView, "signView"},             {CashOutInfo::OpenAwardRainView, "awardRainView"},
        {CashOutInfo::OpenDiamondView, "diamondView"},       {CashOutInfo::OpenAwardMarqueeView, "awardMarquee"},
        {CashOutInfo::OpenMiningView, "miningView"},         {CashOutInfo::OpenEvaluationView, "Evaluation_Panel"},
        {CashoutTaskView::kOpenMessage, "taskView"},
        {CashOutInfo::OpenIphone13View, "iphonePanel"},
    };
    for (auto [message, field] : kPlain)
        _listeners.push_back(MessageCenter::Listen(message, [this, field = field](const MessageEntity*) {
            if (State().CashOutBool) ShowView(field, true);
        }));
    invoke_repeating("GetCashOutView", 0, kOpenCheckSeconds, [this] { GetCashOutView(); });
}

void CashOutManager::on_destroy() {
    _listeners.clear();
    if (!_duplicate) State().CashOutManagerBool = false;
}

int64_t CashOutManager::getTimestampNetwork() {
    return Velmora::CashOutGame::TimestampNetwork::Instance().getTimestampNetwork();
}

platform::DateTime CashOutManager::getDataTimeNetwork() {
    return Velmora::CashOutGame::TimestampNetwork::Instance().getDataTimeNetwork();
}

platform::Node* CashOutManager::View(const std::string& field) const {
    for (const ViewPath& v : _views)
        if (field == v.field) {
            if (v.path.empty()) return nullptr;
            if (platform::Node* n = node().find(v.path)) return n;
            return context().tree().find(v.path);
        }
    return nullptr;
}

void CashOutManager::SetShown(const char* field, bool shown) {
    if (platform::Node* n = View(field)) n->set_active(shown);
}

void CashOutManager::ShowView(const char* field, bool shown) {
    platform::Node* n = View(field);
    if (!n) {
        std::string path = field;
        for (const ViewPath& v : _views)
            if (path == v.field) path = v.path;
        platform::log_infof("{} the view \"{}\" is not built; nothing to show", kTag, path);
        State().missingViews.push_back(path);
        return;
    }
    n->set_active(shown);
}

TimeleftGate* CashOutManager::Timeleft() const { return face_on<TimeleftGate>(View("timeleftView")); }

void CashOutManager::GetCashOutView() {
    if (!State().CashOutBool) OnOpenCashOutView(nullptr);
}

void CashOutManager::OnOpenCashOutView(const MessageEntity*) {
    auto& s = State();
    ++s.OpenChecks;
    platform::log_infof("{} -----------------RdmApi Start---------------------", kTag);
    switch (RdmNS::RdmApi::GetRdmStatus()) {
        case RdmNS::RdmStatus::NOT_INIT:
            s.CashOutBool = false;
            platform::log_infof("{} SDK 还没初始化", kTag);
            break;
        case RdmNS::RdmStatus::INITING:
            s.CashOutBool = false;
            platform::log_infof("{} SDK 正在初始化", kTag);
            break;
        case RdmNS::RdmStatus::RDM_OPEN:
            s.CashOutBool = true;
            platform::log_infof("{} SDK 返现开启", kTag);
            break;
        case RdmNS::RdmStatus::RDM_CLOSE:
            s.CashOutBool = false;
            platform::log_infof("{} SDK 被风控了", kTag);
            break;
        default: break;  // an unknown status leaves the flag as it was
    }
    const bool open = s.CashOutBool;
    platform::Node* hub = View("cashOutView");
    if (hub && hub->active_self() != open) {
        for (const char* field : {"cashOutView", "Iphone12View", "onlineOften", "slideShow"}) SetShown(field, open);
    } else if (!hub && open) {
        ShowView("cashOutView", true);  // logs that the hub is missing
    }
    if (open) {
        if (!_isOpenAM24HoursCashOut) {
            _isOpenAM24HoursCashOut = true;
            Post(CashOutInfo::OpenAM24HoursView);
        }
        for (const char* field : {"diamondView", "awardMarquee", "miningView"})
            if (auto* init = face_on<CashOutFeatureInit>(View(field))) init->InitView();
    }
    MessageEntity flag = MessageEntity::Of(open);
    Post(CashOutInfo::IsCashOutBool, &flag);
    platform::log_infof("{} -----------------RdmApi End---------------------", kTag);
    if (TimeleftGate* t = Timeleft()) t->SaveStamp();
}

void CashOutManager::OnOpenPaypalView(const MessageEntity*) {
    auto& s = State();
    if (!s.CashOutBool) return;
    TimeleftGate* timeleft = Timeleft();
    if (PlayerPrefs::GetInt(CashOutKeys::CashOutPaypalView, 0) != 0) {
        ShowView("paypalView", true);
    } else if (timeleft && (timeleft->GetIsEnable() || timeleft->GetIsTime()) &&
               PlayerPrefs::HasKey(CashOutKeys::PayPalCashOutEMail1) && PlayerPrefs::HasKey(CashOutKeys::PayPalCashOutEMail2)) {
        PlayerPrefs::SetInt(CashOutKeys::CashOutPaypalView, 1);
        ShowView("paypalView", true);
    } else {
        ShowView("timeleftView", true);
    }
    if (PlayerPrefs::GetInt(CashOutKeys::CashOutNewGuide, 0) == 1 && s.CurrencyType == "PayPal") {
        PlayerPrefs::SetInt(CashOutKeys::CashOutNewGuide, 2);
        SetShown("NewGuide", false);
        SetShown("Mask", false);
        if (auto* hub = CashOutInstance::Instance().CashOut()) hub->Restore();
    }
}

void CashOutManager::OnOpenAM24HoursView(const MessageEntity*) {
    if (!State().CashOutBool) return;
    if (!PlayerPrefs::HasKey(PlayerPrefsKey::CashOuTActivityBeginKey) ||
        PlayerPrefs::GetInt(PlayerPrefsKey::CashOuTActivityBeginKey) == 0)
        return;
    ShowView("AM24Hours", true);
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
    Post(CashOutInfo::IsCashOutFormCount, entity);
    platform::log_infof("{} ***********{}", kTag, s.FormCount);
}

void CashOutManager::OnOpenRecvieView(const MessageEntity* entity) {
    auto& s = State();
    if (!s.CashOutBool || _isRecvieView) return;
    _isRecvieView = true;
    s.CurrencyType = entity ? entity->StringAt(0) : "";
    s.CurrencyState = entity ? entity->StringAt(1) : "";
    platform::log_infof("{} claim view for {} / {}", kTag, s.CurrencyType, s.CurrencyState);
    if (View("RecvieView")) {
        SetShown("RecvieView", true);
        return;
    }
    // Without a claim view nobody would ever report back and every later claim would wait forever:
    // the request ends at once as a reward that was not shown.
    ShowView("RecvieView", true);
    _isRecvieView = false;
    CashOutInstance::Instance().RecvieViewFinish(false);
}

void CashOutManager::OnRecvieViewFinish(const MessageEntity* entity) {
    auto& s = State();
    if (!s.CashOutBool) return;
    _isRecvieView = false;
    const bool collected = entity ? entity->BoolAt(0) : false;
    CashOutInstance::Instance().RecvieViewFinish(collected);
    // The guide leads to the PayPal page to look at a balance just won: a claim that was refused or
    // closed leaves nothing to show, so the guide waits for the first PayPal claim collected.
    if (collected && PlayerPrefs::GetInt(CashOutKeys::CashOutNewGuide, 0) == 0 && s.CurrencyType == "PayPal") {
        PlayerPrefs::SetInt(CashOutKeys::CashOutNewGuide, 1);
        SetShown("NewGuide", true);
        SetShown("Mask", true);
        platform::Node* mask = View("Mask");
        CashOutView* hub = CashOutInstance::Instance().CashOut();
        if (mask && mask->child(0) && hub) hub->LendPaypalButton(*mask->child(0));
    }
}

void CashOutManager::OnReasureChestsAnim(const MessageEntity*) {
    platform::Node* chests = View("cash");
    auto* anim = face_on<ChestAnimation>(chests);
    if (!chests || !anim) {
        ShowView("cash", true);  // logs the missing chests
        return;
    }
    chests->set_active(true);
    anim->PlayChestAnim(node().world_position());
}

}  // namespace Velmora::CashOut
