#include "rewards/dsdk_manager.hpp"

#include <fmt/format.h>

#include "cashout/cash_out_instance.hpp"
#include "cashout/cash_out_manager.hpp"
#include "cashout/cash_out_view.hpp"
#include "cashout/cashout_game_new_guide.hpp"
#include "foundation/d_event_dispatcher.hpp"
#include "foundation/localization/language_manager.hpp"
#include "foundation/message_name.hpp"
#include "foundation/player_prefs.hpp"
#include "foundation/ui_helpers/ca_tool.hpp"
#include "foundation/ui_helpers/tips_view.hpp"
#include "platform/core/context.hpp"
#include "platform/core/node.hpp"
#include "platform/core/template_values.hpp"
#include "platform/log/log.hpp"
#include "platform/render/pictures.hpp"
#include "platform/ui/button.hpp"
#include "platform/ui/text.hpp"
#include "redeem/rdm_achievement_manager.hpp"
#include "redeem/rdm_api.hpp"
#include "redeem/rdm_sdk.hpp"
#include "redeem/requested_rewards.hpp"
#include "rewards/effect_mgr.hpp"
#include "rewards/init_cash_out_game.hpp"
#include "rewards/my_timer.hpp"

namespace Velmora::CashOutGame {

using Velmora::ToolUtil::Boxed;
using Velmora::ToolUtil::DEventDispatcher;
using Velmora::ToolUtil::DEventHandlers;
using Velmora::ToolUtil::DEventManager;
using Velmora::ToolUtil::EventEnum;
using Velmora::ToolUtil::EventHandler;
using Velmora::ToolUtil::MessageCenter;
using Velmora::ToolUtil::MessageName;
using Velmora::ToolUtil::PlayerPrefs;

namespace {
constexpr const char* kTag = "<Velmora>  DSDKManager";
}

DSDKManager* DSDKManager::instance() {
    if (!platform::AppContext::has_current()) return nullptr;
    return dynamic_cast<DSDKManager*>(CurrencyState().instance.get());
}

void DSDKManager::configure(const platform::TemplateValues& v) {
    v.read("AllBtn", _allBtnPath);
    v.read("PacketBtn", _packetBtnPath);
    v.read("redpackRainBtn", _rainBtnPath);
    v.read("NewGuide", _newGuidePath);
    v.read("packetView", _packetTemplate);
    v.read("signView", _signTemplate);
    v.read("redpackRainView", _rainTemplate);
    v.read("receiveView", _receiveTemplate);
    v.read("newGuideView", _walkthroughTemplate);
}

void DSDKManager::awake() {
    auto& s = CurrencyState();
    if (DSDKManager* other = instance(); other && other != this) {
        platform::log_warnf("{}: a second manager on '{}' is destroyed; '{}' stays", kTag, node().path(),
                            other->node().path());
        node().destroy();
        return;
    }
    AllBtn = node().find(_allBtnPath);
    if (platform::Node* all = AllBtn.get()) {
        DiamondBtn = all->child(0);
        GoldBtn = all->child(1);
    }
    PacketBtn = node().find(_packetBtnPath);
    // Whether the packet button leads the row (the balances then follow it when put back).
    _packetLeads = AllBtn.valid() && PacketBtn.valid() && DiamondBtn.valid() && PacketBtn->parent() == AllBtn.get() &&
                   PacketBtn->sibling_index() < DiamondBtn->sibling_index();
    redpackRainBtn = node().find(_rainBtnPath);
    NewGuide = node().find(_newGuidePath);
    if (!AllBtn.valid() || !DiamondBtn.valid() || !GoldBtn.valid())
        platform::log_warnf("{}: '{}' lacks its button row '{}' with the diamond and gold buttons", kTag, node().path(),
                            _allBtnPath);
    LoadCoin();
    s.instance = this;

    DEventHandlers h;
    h.UpdateDiamondNum = EventHandler::Bind(this, &DSDKManager::OnUpdateDiamondNum);
    h.UpdateGoldNum = EventHandler::Bind(this, &DSDKManager::OnUpdateGoldNum);
    h.ShowPacketView = EventHandler::Bind(this, &DSDKManager::OnShowPacketView);
    h.ShowSignView = EventHandler::Bind(this, &DSDKManager::OnShowSignView);
    h.ShowRedpackRainView = EventHandler::Bind(this, &DSDKManager::OnShowRedpackRainView);
    h.HidePacketView = EventHandler::Bind(this, &DSDKManager::OnHidePacketView);
    h.HideRedpackRainView = EventHandler::Bind(this, &DSDKManager::OnHideRedpackRainView);
    h.OnClickReedem1 = EventHandler::Bind(this, &DSDKManager::OnClickReedem1);
    h.OnClickReedem2 = EventHandler::Bind(this, &DSDKManager::OnClickReedem2);
    h.OnClickChangeDia1 = EventHandler::Bind(this, &DSDKManager::OnClickChangeDia1);
    h.OnClickChangeDia2 = EventHandler::Bind(this, &DSDKManager::OnClickChangeDia2);
    _events = &DEventManager::Instance();
    _timers = &MyTimer::Instance();
    _events->SetHandlers(std::move(h));
    _events->RegistEvent();
    _registered = true;
    _language = MessageCenter::Subscribe(MessageName::AmendInitLanguageTool,
                                         Velmora::ToolUtil::DelMessageDelivery::Bind(this, &DSDKManager::OnLanguage));

    if (platform::Node* b = PacketBtn.get())
        if (auto* button = b->get<platform::Button>()) _clicks.push_back(button->on_click().connect([this] { OnClickPacketBtn(); }));
    if (platform::Node* b = redpackRainBtn.get())
        if (auto* button = b->get<platform::Button>()) _clicks.push_back(button->on_click().connect([this] { OnClickRedpackRain(); }));
}

void DSDKManager::start() {
    IsShowRedpackRainBtn(false);
    ScheduleRainBtn();
    _freePacketCount = PlayerPrefs::GetInt(kFreePacketCountKey, 0);
    _started = true;
}

void DSDKManager::update() {
    MyTimer::Instance().UpdateTimer();
    // Kept so every frame: an open check may show the hub again while the packet view is up, and the
    // view may be hidden another way than its back button (a blocked return type, the starter).
    if (packetView.valid() && packetView->active_self()) CoverHub(true);
    else if (_hubCovered) CoverHub(false);
}

void DSDKManager::on_destroy() {
    auto& s = CurrencyState();
    if (s.instance.get() != this) return;
    // Services made before the manager outlive it; none may be created now (the run may be ending).
    if (_registered && _events) _events->UnregistEvent();
    if (_timers) _timers->RemoveTimerTask(kRainTimerId);
    if (_started) PlayerPrefs::SetInt(kFreePacketCountKey, _freePacketCount);
    _language = {};
    _clicks.clear();
    s.instance = {};
}

// --- balances and items --------------------------------------------------------------------------

double DSDKManager::GetCash(const std::string& currency) const { return RdmNS::RdmApi::GetCash(currency); }

std::string DSDKManager::GetCashText(const std::string& currency) const {
    return Velmora::CashOut::CashOutInstance::Instance().ShowCashText(GetCash(currency), 2, 1);
}

std::optional<RdmNS::RdmItem> DSDKManager::GetRdmItemByIndex(const std::string& currency, int index) {
    _rdmItem = RdmNS::RdmApi::GetRdmItemByIndex(currency, index);
    return _rdmItem;
}

double DSDKManager::GetRdmItemByIndexValue(const std::string& currency, int index) {
    auto item = GetRdmItemByIndex(currency, index);
    return item ? item->value : 0.0;
}

bool DSDKManager::CheckRdmItemEnough(const std::string& currency, int tier) const {
    PacketViewFace* view = Packet();
    if (!view || (tier != 0 && tier != 1)) return false;
    auto prices = view->GData(view->CurrChoseGame());
    if (!prices) return false;
    double price = 0;
    if (currency == Diamond_Currency)
        price = tier == 0 ? prices->rewardNum1 : prices->rewardNum2;
    else if (currency == Gold_Currency)
        price = tier == 0 ? prices->CoinNum1 : prices->CoinNum2;
    else
        return false;
    return price <= GetCash(currency);
}

bool DSDKManager::SubCash(CurrencyName currency, float amount) {
    const std::string name = CurrencyNameText(currency);
    if (!(amount >= 0)) {
        platform::log_warnf("{}: SubCash of {} {} refused (not a non-negative amount)", kTag, amount, name);
        return false;
    }
    if (GetCash(name) < amount) return false;
    auto* sdk = RdmNS::RdmSdk::GetInstance();
    if (!sdk || !sdk->achievementManager) return false;
    sdk->achievementManager->SubCash(name, amount).Save();
    RefreshButtons();
    return true;
}

void DSDKManager::Redeem(int tier) {
    PacketViewFace* view = Packet();
    if (!view) {
        platform::log_warnf("{}: a gift redemption without a red packet view", kTag);
        return;
    }
    const std::string id = tier == 0 ? view->ID1() : view->ID2();
    if (id.empty()) return Tip("ID cannot be empty");
    if (!CheckRdmItemEnough(Diamond_Currency, tier)) return Tip("Not enough diamond.");
    GetRdmItemByIndex(Diamond_Currency, 2 * view->CurrChoseGame() + tier);
    // The tier is known here: the same game ID typed into both tiers must not start tier 0's order.
    _redeemTier = tier;
    SendReviewByItem(id);
    _redeemTier.reset();
}

void DSDKManager::Exchange(int tier) {
    PacketViewFace* view = Packet();
    if (!view) {
        platform::log_warnf("{}: an exchange without a red packet view", kTag);
        return;
    }
    if (!CheckRdmItemEnough(Gold_Currency, tier)) return Tip("Not enough Gold.");
    const int page = view->CurrChoseGame();
    CurrencyState().ExchangeEventName = RdmNS::ExchangeDiamondEvent(2 * page + tier + 1);
    GetRdmItemByIndex(Gold_Currency, kGoldItemOffset + 2 * page + tier);
    SendReviewByItem("PacketViewID");
}

void DSDKManager::SendReviewByItem(const std::string& id) {
    if (!_rdmItem) return;
    const RdmNS::RdmItem item = *_rdmItem;
    // The client tracks one order at a time, and only an open client can send one: a second press
    // while a review is out, or a press before the configuration is there, sends nothing.
    if (RdmNS::RdmApi::GetRdmStatus() != RdmNS::RdmStatus::RDM_OPEN) {
        platform::log_warnf("{}: the redeem client is not open; \"{}\" was not sent", kTag, item.name);
        return;
    }
    if (_reviewInFlight) {
        platform::log_warnf("{}: a review is in flight; \"{}\" was not sent", kTag, item.name);
        return;
    }
    auto refresh = [] {
        DEventDispatcher::Global().DispatchEvent(EventEnum::UpdateDiamondNum);
        DEventDispatcher::Global().DispatchEvent(EventEnum::UpdateGoldNum);
    };
    // What an accepted review does: a gift starts its order on the page and tier it was redeemed
    // from, an exchange collects its diamonds. Nothing happens before the server accepts, so a
    // refused review leaves the orders, the IDs and the balances as they were.
    std::function<void()> accepted;
    if (item.currency != Gold_Currency) {
        PacketViewFace* view = Packet();
        if (!view) {
            platform::log_warnf("{}: a gift review without a red packet view", kTag);
            return;
        }
        const int page = view->CurrChoseGame();
        const std::string tier = _redeemTier ? (*_redeemTier == 0 ? "G0" : "G1") : id == view->ID1() ? "G0" : "G1";
        platform::Ref<DSDKManager> self = this;
        accepted = [self, page, tier] {
            if (DSDKManager* m = self.get())
                if (PacketViewFace* v = m->Packet()) {
                    v->ClaimStartTask(page, tier);
                    v->ClearID(tier);
                }
        };
    } else {
        const std::string event = CurrencyState().ExchangeEventName;
        const RdmNS::CanShowResult reward = RdmNS::RdmApi::ShowCollectWithEvent(Diamond_Currency, event);
        if (!reward.canShow) {
            platform::log_warnf("{}: the exchange event '{}' pays nothing ({}); not sent", kTag, event, reward.reason);
            return;
        }
        platform::Ref<DSDKManager> self = this;
        accepted = [self, reward, refresh] {
            RdmNS::RdmApi::CollectCash(reward);
            DSDKManager* m = self.get();
            if (EffectMgr* fx = EffectMgr::instance(); fx && m)
                Velmora::ToolUtil::CATool::CreatorGoldEffect(fx->node(), m->_coin, refresh, m->DiamondBtn.get());
        };
    }
    _reviewInFlight = true;
    platform::Ref<DSDKManager> self = this;
    RdmNS::RdmApi::SendReviewByItem(
        id, id, item,
        [self, accepted, refresh](const std::string&, int32_t) {
            if (DSDKManager* m = self.get()) m->_reviewInFlight = false;
            accepted();
            refresh();
        },
        [self, refresh, name = item.name](int64_t code, const std::string& message) {
            if (DSDKManager* m = self.get()) m->_reviewInFlight = false;
            platform::log_infof("{}: review of \"{}\" refused ({} {})", kTag, name, code, message);
            refresh();
        });
}

// --- views -----------------------------------------------------------------------------------------

platform::Node* DSDKManager::CreateView(platform::Ref<platform::Node>& live, const std::string& templ, bool& reported) {
    if (platform::Node* n = live.get()) return n;
    platform::Node* n = context().templates().instantiate(std::string_view(templ), &node());
    if (!n) {
        if (!reported) platform::log_warnf("{}: the view template \"{}\" is not built; the view stays closed", kTag, templ);
        reported = true;
        return nullptr;
    }
    live = n;
    return n;
}

PacketViewFace* DSDKManager::Packet() const {
    platform::Node* n = packetView.get();
    return n ? n->get<PacketViewFace>() : nullptr;
}

void DSDKManager::ShowPacketView() {
    if (platform::Node* rain = redpackRainView.get())
        if (auto* face = rain->get<RainViewFace>(); face && face->IsOpen()) return;
    const bool fresh = !packetView.valid();
    platform::Node* n = CreateView(packetView, _packetTemplate, _packetMissing);
    if (!n) return;
    if (fresh)
        if (PacketViewFace* face = Packet()) face->Init();
    n->set_active(CurrencyState().IsInitCashOutBool);
    if (n->active_self()) CoverHub(true);
}

void DSDKManager::HidePacketView() {
    if (platform::Node* n = packetView.get()) n->set_active(false);
    CoverHub(false);
    Restore();
}

void DSDKManager::CoverHub(bool covered) {
    // The red packet view is a full-screen page: the hub's strip must not show over its top bar.
    Velmora::CashOut::CashOutView* hub = Velmora::CashOut::CashOutInstance::Instance().CashOut();
    if (covered) {
        if (hub && hub->node().active_self()) {
            hub->node().set_active(false);
            _hubCovered = true;
        }
        return;
    }
    if (!_hubCovered) return;
    _hubCovered = false;
    // Back only while the feature is still open: a closed feature keeps its hub hidden.
    if (hub && Velmora::CashOut::CashOutManager::CashOutBool()) hub->node().set_active(true);
}

void DSDKManager::initPacketView() {
    const bool fresh = !packetView.valid();
    platform::Node* n = CreateView(packetView, _packetTemplate, _packetMissing);
    if (!n) return;
    if (fresh)
        if (PacketViewFace* face = Packet()) face->Init();
    n->set_active(false);
}

void DSDKManager::ShowSignView() {
    if (platform::Node* n = CreateView(signView, _signTemplate, _signMissing)) n->set_active(true);
}

void DSDKManager::ShowRedpackRainView() {
    if (platform::Node* n = CreateView(redpackRainView, _rainTemplate, _rainMissing)) n->set_active(true);
}

void DSDKManager::HideRedpackRainView() {
    if (platform::Node* n = redpackRainView.get()) n->set_active(false);
    IsShowRedpackRainBtn(false);
    ScheduleRainBtn();
}

void DSDKManager::ScheduleRainBtn() {
    // One pending task at most: hiding the rain view twice restarts the wait instead of stacking two.
    MyTimer& timers = MyTimer::Instance();
    timers.RemoveTimerTask(kRainTimerId);
    platform::Ref<DSDKManager> self = this;
    timers.AddTimerTask(
        kRainBtnSeconds,
        [self] {
            if (DSDKManager* m = self.get()) m->IsShowRedpackRainBtn(CurrencyState().IsInitCashOutBool);
        },
        false, -1, kRainTimerId);
}

void DSDKManager::IsShowRedpackRainBtn(bool show) {
    if (platform::Node* b = redpackRainBtn.get()) b->set_active(show);
}

bool DSDKManager::ShowReceiveView(CurrencyName currency, EventName eventName, std::function<void(bool)> callback,
                                  bool ignoreForms) {
    if (!ignoreForms && Velmora::CashOut::CashOutManager::FormCount() != 0) {
        if (callback) callback(false);
        return false;
    }
    const bool fresh = !receiveView.valid();
    platform::Node* n = CreateView(receiveView, _receiveTemplate, _receiveMissing);
    auto* face = n ? n->get<ReceiveViewFace>() : nullptr;
    if (!face) {
        // Nobody can show the claim: the caller hears at once that nothing was collected.
        if (callback) callback(false);
        return false;
    }
    if (fresh) face->Init();
    return face->ShowReceiveView(CurrencyNameText(currency), EventNameText(eventName), std::move(callback));
}

void DSDKManager::AddAdTimes() {
    if (!packetView.valid()) initPacketView();
    if (PacketViewFace* face = Packet()) face->AddAdTimes();
}

namespace {

// The red packet view's reads, answered by the live manager (the one implementation of prices,
// amounts, targets and balance texts).
class ManagerPacketOps final : public PacketOps {
public:
    std::vector<int> AdTargets() override {
        DSDKManager* m = DSDKManager::instance();
        if (!m) return {};
        m->SetAdTarget();
        return {DSDKManager::ADTarget().begin(), DSDKManager::ADTarget().end()};
    }
    double ItemValue(std::string_view currency, int index) override {
        DSDKManager* m = DSDKManager::instance();
        return m ? m->GetRdmItemByIndexValue(std::string(currency), index) : 0.0;
    }
    double ExchangeDiamonds(int number) override {
        const auto r = RdmNS::RdmApi::ShowCollectWithEvent(Diamond_Currency, RdmNS::ExchangeDiamondEvent(number));
        return r.canShow ? r.value : 0.0;
    }
    std::string CashText(std::string_view currency) override {
        DSDKManager* m = DSDKManager::instance();
        return m ? m->GetCashText(std::string(currency)) : std::string("0");
    }
};

}  // namespace

std::shared_ptr<PacketOps> DSDKManager::MakePacketOps() { return std::make_shared<ManagerPacketOps>(); }

void DSDKManager::SetAdTarget() {
    auto& targets = CurrencyState().ADTarget;
    if (!targets.empty()) return;
    for (int i = 0; i < kGiftItemCount; ++i) {
        auto item = GetRdmItemByIndex(Diamond_Currency, i);
        if (!item) continue;
        for (const auto& c : item->conditions)
            if (c.name == "show_ad_number") targets.push_back(c.value);
    }
}

// --- the packet-button introduction -----------------------------------------------------------------

void DSDKManager::FreePacketBtn() {
    _freePacketCount += 1;
    if (_freePacketCount <= 1) {
        set_isNewGuide(true);
        platform::Node* guide = NewGuide.get();
        platform::Node* btn = PacketBtn.get();
        if (guide && guide->child(0)) guide->child(0)->set_active(true);
        if (guide && btn) {
            btn->set_parent(*guide);
            auto& tweens = context().service<platform::TweenManager>();
            tweens.kill_target(btn->id());
            if (platform::Node* badge = btn->child(0)) badge->set_active(false);
            platform::Ref<DSDKManager> self = this;
            platform::Ref<platform::Node> button = btn;
            auto rot = [&](float z, int loops) {
                platform::TweenDef d;
                d.duration = 0.1;
                d.loops = loops;
                d.loop_type = platform::LoopType::Yoyo;
                return tweens.rotate_local(*btn, {0, 0, z}, d);
            };
            _introRotate = tweens.sequence();
            tweens.append(_introRotate, rot(5, 1));
            tweens.append(_introRotate, rot(-5, 10));
            tweens.append(_introRotate, rot(0, 1));
            tweens.append_callback(_introRotate, [self, button] {
                DSDKManager* m = self.get();
                platform::Node* b = button.get();
                if (m && b && m->_freePacketCount <= 1 && b->child(0)) b->child(0)->set_active(true);
            });
            _introScale = tweens.sequence();
            platform::TweenDef up;
            up.duration = 0.5;
            platform::TweenDef down;
            down.duration = 0.3;
            tweens.append(_introScale, tweens.scale(*btn, 1.5f, up));
            tweens.append(_introScale, tweens.scale(*btn, 1.0f, down));
        } else {
            platform::log_warnf("{}: the packet-button introduction lacks '{}' or '{}'", kTag, _newGuidePath, _packetBtnPath);
        }
    }
    PlayerPrefs::SetInt(kFreePacketCountKey, _freePacketCount);
}

void DSDKManager::CloseSelf() {
    platform::Node* btn = PacketBtn.get();
    if (btn && btn->child(0)) btn->child(0)->set_active(false);
    if (_freePacketCount > 1) return;
    _freePacketCount += 1;
    PlayerPrefs::SetInt(kFreePacketCountKey, _freePacketCount);
    if (btn && AllBtn.valid()) {
        btn->set_parent(*AllBtn.get());
        btn->set_sibling_index(0);
        _packetLeads = true;  // the balances follow it when put back
    }
    if (platform::Node* guide = NewGuide.get())
        if (guide->child(0)) guide->child(0)->set_active(false);
    // The walkthrough is made on its first use beside the manager, like the reward views.
    auto* walkthrough = CashoutGameNewGuide::instance();
    if (!walkthrough && !_walkthroughTemplate.empty())
        if (platform::Node* n = context().templates().instantiate(std::string_view(_walkthroughTemplate),
                                                                  node().parent() ? node().parent() : &node()))
            walkthrough = n->get<CashoutGameNewGuide>();
    if (walkthrough)
        walkthrough->showNewGuide();
    else
        platform::log_warnf("{}: the red packet walkthrough \"{}\" is not built", kTag, _walkthroughTemplate);
}

bool DSDKManager::IntroductionRunning() const {
    return PacketBtn.valid() && NewGuide.valid() && PacketBtn->parent() == NewGuide.get();
}

// --- flags -------------------------------------------------------------------------------------------

void DSDKManager::IsCashOutBool() {
    const bool on = CurrencyState().IsInitCashOutBool;
    // The first frame's texts were written before the redeem client had its balances; the open
    // check is where they become known, so the buttons read them again here.
    RefreshButtons();
    if (!on) {
        if (platform::Node* v = packetView.get()) v->set_active(false);
        IsShowRedpackRainBtn(false);
    }
    if (platform::Node* b = PacketBtn.get()) b->set_active(on);
}

void DSDKManager::GetReturnType() {
    std::optional<std::string> type;
    if (auto* sdk = RdmNS::RdmSdk::GetInstance()) type = sdk->GetReturnType();
    if (type == "pass") {
        if (platform::Node* b = PacketBtn.get()) b->set_active(true);
    } else if (type == "BLOCK_BUT_RETURN") {
        if (platform::Node* b = PacketBtn.get()) b->set_active(false);
        if (platform::Node* v = packetView.get()) v->set_active(false);
    }
    MessageCenter::DispatchMessage(MessageName::OpenCashOutView, nullptr);
}

void DSDKManager::SetBtnInteractable(bool on) {
    for (platform::Node* n : {DiamondBtn.get(), GoldBtn.get(), PacketBtn.get()})
        if (n)
            if (auto* b = n->get<platform::Button>()) b->set_interactable(on);
}

void DSDKManager::LiftBalanceButtons(platform::Node& holder, bool diamond, bool gold) {
    if (diamond && DiamondBtn.valid()) DiamondBtn->set_parent(holder);
    if (gold && GoldBtn.valid()) GoldBtn->set_parent(holder);
}

void DSDKManager::Restore() {
    platform::Node* all = AllBtn.get();
    if (!all) return;
    // The packet button leads the row after the introduction (or when built so); the balances
    // follow it in their own order, diamonds first.
    const size_t base = _packetLeads && PacketBtn.valid() && PacketBtn->parent() == all ? 1 : 0;
    if (platform::Node* d = DiamondBtn.get(); d && d->parent() != all) {
        d->set_parent(*all);
        d->set_sibling_index(base);
    }
    if (platform::Node* g = GoldBtn.get(); g && g->parent() != all) {
        g->set_parent(*all);
        const size_t diamondAt = DiamondBtn.valid() && DiamondBtn->parent() == all ? DiamondBtn->sibling_index() + 1 : base;
        g->set_sibling_index(diamondAt);
    }
}

// --- handlers -------------------------------------------------------------------------------------------

void DSDKManager::OnUpdateDiamondNum(const std::vector<Boxed>&) {
    if (PacketViewFace* face = Packet()) face->UpdateTopDiamondNum();
    if (ChangeBtnValue* texts = ChangeBtnValue::Find()) texts->UpdateDiamondBtn();
}

void DSDKManager::OnUpdateGoldNum(const std::vector<Boxed>&) {
    if (PacketViewFace* face = Packet()) face->UpdateTopCoinNum();
    if (ChangeBtnValue* texts = ChangeBtnValue::Find()) texts->UpdateGoldBtn();
}

void DSDKManager::RefreshButtons() {
    if (ChangeBtnValue* texts = ChangeBtnValue::Find()) texts->UpdateCash();
}

void DSDKManager::OnClickPacketBtn() {
    // The shaking button is the way out of the introduction: the tap ends it, starts the walkthrough
    // and opens the view the walkthrough explains.
    if (IntroductionRunning()) CloseSelf();
    DEventDispatcher::Global().DispatchEvent(EventEnum::ShowPacketView);
}
void DSDKManager::OnClickSignBtn() { DEventDispatcher::Global().DispatchEvent(EventEnum::ShowSignView); }
void DSDKManager::OnClickRedpackRain() { DEventDispatcher::Global().DispatchEvent(EventEnum::ShowRedpackRainView); }

void DSDKManager::LoadCoin() {
    if (const platform::Picture* p = Velmora::ToolUtil::LanguageMgr::Instance().GetImg("P1/EffectCoin")) _coin = p->key;
}

void DSDKManager::Tip(const char* key) { Velmora::ToolUtil::TipsView::Instance().OpenTipsView(key); }

}  // namespace Velmora::CashOutGame
