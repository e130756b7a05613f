#include "rewards/receive_view.hpp"

#include "analytics/c_data.hpp"
#include "cashout/cash_out_instance.hpp"
#include "cashout/claim_adverts.hpp"
#include "foundation/d_event_dispatcher.hpp"
#include "foundation/localization/language_manager.hpp"
#include "foundation/message_center.hpp"
#include "foundation/message_name.hpp"
#include "foundation/ui_helpers/ca_tool.hpp"
#include "platform/core/context.hpp"
#include "platform/core/node.hpp"
#include "platform/core/template_values.hpp"
#include "platform/log/log.hpp"
#include "platform/render/pictures.hpp"
#include "platform/ui/button.hpp"
#include "platform/ui/image.hpp"
#include "platform/ui/text.hpp"
#include "platform/ui_tween/ui_tween.hpp"
#include "redeem/rdm_api.hpp"
#include "rewards/dsdk_manager.hpp"
#include "rewards/effect_mgr.hpp"
#include "rewards/init_cash_out_game.hpp"

namespace Velmora::CashOutGame {

using Velmora::CashOut::ClaimAdvertHooks;
using Velmora::CashOut::ClaimButtons;
using Velmora::CashOut::ClaimSession;
using Velmora::ToolUtil::LanguageMgr;

namespace {

constexpr const char* kTag = "<Velmora>  CashOutGame.ReceiveView";
constexpr const char* kDoubleBadge = "x2";

void set_active(const platform::Ref<platform::Node>& n, bool on) {
    if (platform::Node* p = n.get()) p->set_active(on);
}

// The localized picture `name` as a key, or "" when the language and English both lack it.
std::string picture_key(const std::string& name) {
    const platform::Picture* p = LanguageMgr::Instance().GetImg(name);
    return p ? p->key : std::string();
}

void set_picture(const platform::Ref<platform::Node>& n, const std::string& prefix) {
    platform::Node* node = n.get();
    if (!node) return;
    auto* img = node->get<platform::Image>();
    const std::string key = picture_key(prefix + node->name());
    if (img && !key.empty()) img->set_picture(key);
}

}  // namespace

platform::Button* ReceiveView::ButtonOf(platform::Node* n) { return n ? n->get<platform::Button>() : nullptr; }

void ReceiveView::configure(const platform::TemplateValues& v) {
    std::vector<std::string> coins;
    if (v.read("coins", coins)) {
        if (coins.size() == 2) std::copy(coins.begin(), coins.end(), _coinDefaults.begin());
        else v.complain("coins", "needs two pictures (Diamond, Gold); the defaults are used");
    }
    _coins = _coinDefaults;
}

// The view is built inactive, so the manager's Init may come before the engine's awake: whichever
// comes first finds the parts.
void ReceiveView::awake() { FindParts(); }

void ReceiveView::FindParts() {
    if (_found) return;
    _found = true;
    platform::Node& me = node();
    _bgAmin = me.find("BgAmin");
    _logo = me.find("Logo");
    _centreLogo = me.find("CentreLogo");
    _moneyText = me.find("MoneyText");
    _getBtn = me.find("GetBtn");
    _adGetBtn = me.find("AdGetBtn");
    _closeBtn = me.find("CloseBtn");
    _double_RedeemBtns = me.find("Double_RedeemBtns");
    _multipleImg = me.find("MultipleImg");
    _parent = me.find("Parent");
    for (const char* part : {"CentreLogo", "MoneyText", "GetBtn", "AdGetBtn", "CloseBtn", "Parent"})
        if (!me.find(part)) platform::log_warnf("{} '{}' lacks its part '{}'", kTag, me.path(), part);
    // The badge reads the same in every language, so it is written here rather than keyed in the table.
    if (platform::Node* badge = _multipleImg.get())
        if (platform::Node* label = badge->find("Label"))
            if (auto* t = label->get<platform::Text>()) t->set_text(kDoubleBadge);
}

void ReceiveView::Init() {
    if (_initialised) return;
    _initialised = true;
    FindParts();
    platform::Ref<ReceiveView> self = this;
    _language = Velmora::ToolUtil::MessageCenter::Listen(Velmora::ToolUtil::MessageName::AmendInitLanguageTool,
                                                         [self](const Velmora::ToolUtil::MessageEntity*) {
                                                             if (ReceiveView* v = self.get()) v->OnLanguage();
                                                         });
    LoadCoins();
    if (auto* b = ButtonOf(_getBtn.get())) _clicks.push_back(b->on_click().connect([this] { OnGet(); }));
    if (auto* b = ButtonOf(_adGetBtn.get())) _clicks.push_back(b->on_click().connect([this] { OnAdGet(); }));
    if (auto* b = ButtonOf(_closeBtn.get())) _clicks.push_back(b->on_click().connect([this] { OnClose(); }));
    if (auto* b = ButtonOf(_double_RedeemBtns.get()))
        _clicks.push_back(b->on_click().connect([this] { OnTakeSingle(); }));
}

void ReceiveView::LoadCoins() {
    const std::array<const char*, 2> names{"P1/EffectCoin", "P2/EffectCoin"};
    for (size_t i = 0; i < names.size(); ++i) {
        const std::string key = picture_key(names[i]);
        _coins[i] = key.empty() ? _coinDefaults[i] : key;
    }
}

void ReceiveView::OnLanguage() {
    LoadCoins();
    // The amount follows the language's money rate while the claim is on screen.
    if (node().active_self() && _session.Result().canShow)
        if (platform::Node* t = _moneyText.get())
            if (auto* text = t->get<platform::Text>()) text->set_text(MoneyText());
}

const std::string& ReceiveView::CoinPicture() const { return _coins[_diamond ? 0 : 1]; }

void ReceiveView::on_destroy() {
    _clicks.clear();
    _language = {};
}

bool ReceiveView::ShowReceiveView(const std::string& currency, const std::string& eventName,
                                  std::function<void(bool)> done) {
    if (_callback) {
        platform::log_infof("{} a claim of {} / {} is pending; {} / {} is refused", kTag, _currency, _event, currency,
                            eventName);
        return false;
    }
    _callback = std::move(done);
    _currency = currency;
    _event = eventName;
    _diamond = currency != "Gold";
    _taking = _closing = false;

    platform::Node& me = node();
    me.set_active(true);
    // In front of every other view of the manager, the red packet view included.
    if (platform::Node* parent = me.parent()) me.set_sibling_index(parent->child_count() - 1);
    const std::string prefix = _diamond ? "P1/" : "P2/";
    set_picture(_centreLogo, prefix);
    set_picture(_getBtn, "P1/");
    set_picture(_adGetBtn, "P1/");
    if (DSDKManager* m = DSDKManager::instance())
        if (platform::Node* holder = _parent.get()) m->LiftBalanceButtons(*holder, _diamond, !_diamond);

    const uint64_t ticket = _session.Begin(RdmNS::RdmApi::ShowCollectWithEvent(currency, eventName));
    if (!ticket) {
        platform::log_infof("{} nothing to claim for {} / {}: {}", kTag, currency, eventName, _session.Result().reason);
        _callback = nullptr;  // dropped uncalled: the opener learns it from the false
        Hide();
        return false;
    }
    Velmora::Analytics::CData::LogEvent(Velmora::Analytics::CDataEvenName::CashOut_Reward_Open);
    const ClaimButtons buttons = ClaimSession::ButtonsOf(_session.Result().pickCondition);
    if (platform::Node* t = _moneyText.get())
        if (auto* text = t->get<platform::Text>()) text->set_text(MoneyText());
    const bool doubled = _session.Multiple() != 1;
    set_active(_multipleImg, doubled);
    set_active(_double_RedeemBtns, doubled);
    PlayOpening();
    SetButtons(buttons);
    if (buttons == ClaimButtons::None) Collect(ticket);
    return true;
}

std::string ReceiveView::MoneyText() const {
    return "+" + Velmora::CashOut::CashOutInstance::Instance().ShowCashText(_session.Result().value, 2, 1);
}

void ReceiveView::Pulse(platform::Node* n) {
    if (!n) return;
    auto& tweens = platform::tweens_of(node());
    tweens.kill_target(n->id());
    n->set_local_scale({1.1f, 1.1f, 1.1f});
    platform::TweenDef d;
    d.duration = 0.5;
    d.loops = -1;
    d.loop_type = platform::LoopType::Yoyo;
    d.ease = platform::Ease::InOutSine;
    _tweens.push_back(tweens.scale(*n, 1.0f, d));
}

void ReceiveView::SetButtons(ClaimButtons b) {
    cancel_invoke("ShowClose");
    set_active(_getBtn, b == ClaimButtons::Plain);
    set_active(_adGetBtn, b == ClaimButtons::AfterAdvert);
    set_active(_closeBtn, false);
    if (b == ClaimButtons::Plain) Pulse(_getBtn.get());
    if (b == ClaimButtons::AfterAdvert) {
        Pulse(_adGetBtn.get());
        platform::Ref<platform::Node> close = _closeBtn;
        invoke("ShowClose", kCloseDelaySeconds, [close] { set_active(close, true); });
    }
}

void ReceiveView::PlayOpening() {
    auto& tweens = platform::tweens_of(node());
    for (platform::TweenId id : _tweens) tweens.kill(id);
    _tweens.clear();
    if (platform::Node* bg = _bgAmin.get())
        if (auto* img = bg->get<platform::Image>()) {
            platform::Color c = img->color();
            c.a = 0;
            img->set_color(c);
            _tweens.push_back(platform::fade(*img, 0.5f, 0.3f));
        }
    if (platform::Node* logo = _logo.get()) {
        platform::Vec3 p = logo->local_position();
        p.y = kLogoStartY;
        logo->set_local_position(p);
        platform::TweenDef d;
        d.duration = 0.5;
        d.ease = platform::Ease::OutBack;
        _tweens.push_back(tweens.move_local_axis(*logo, 1, kLogoEndY, d));
    }
    platform::Node* picture = _centreLogo.get();
    if (!picture) return;
    platform::Ref<platform::Node> money = _moneyText, pic = picture;
    platform::Ref<ReceiveView> self = this;
    set_active(_moneyText, false);
    picture->set_local_scale({0, 0, 0});
    picture->set_local_euler({0, 0, 0});
    platform::TweenDef grow;
    grow.duration = 0.3;
    grow.ease = platform::Ease::OutBack;
    grow.on_complete = [self, money, pic] {
        ReceiveView* v = self.get();
        if (!v) return;
        auto& tw = platform::tweens_of(v->node());
        if (platform::Node* m = money.get()) {
            m->set_active(true);
            m->set_local_scale({1.8f, 1.8f, 1.8f});
            platform::TweenDef shrink;
            shrink.duration = 0.3;
            v->_tweens.push_back(tw.scale(*m, 1.0f, shrink));
        }
        platform::Node* p = pic.get();
        if (!p) return;
        // Wait 3 s, grow to 1.1 in 0.5 s, back in 0.3 s, wait 3 s, and again.
        platform::TweenDef endless;
        endless.loops = -1;
        const platform::TweenId seq = tw.sequence(endless);
        platform::TweenDef up, down;
        up.duration = 0.5;
        down.duration = 0.3;
        tw.append_interval(seq, 3.0);
        tw.append(seq, tw.scale(*p, 1.1f, up));
        tw.append(seq, tw.scale(*p, 1.0f, down));
        tw.append_interval(seq, 3.0);
        v->_tweens.push_back(seq);
    };
    _tweens.push_back(tweens.scale(*picture, 1.0f, grow));
    // The picture rocks: to 1° in 0.1 s, then between -1° and 1° every 0.1 s.
    platform::TweenDef tilt;
    tilt.duration = 0.1;
    tilt.on_complete = [self, pic] {
        ReceiveView* v = self.get();
        platform::Node* p = pic.get();
        if (!v || !p) return;
        platform::TweenDef rock;
        rock.duration = 0.1;
        rock.loops = -1;
        rock.loop_type = platform::LoopType::Yoyo;
        v->_tweens.push_back(platform::tweens_of(v->node()).rotate_local(*p, {0, 0, -1}, rock));
    };
    _tweens.push_back(tweens.rotate_local(*picture, {0, 0, 1}, tilt));
}

void ReceiveView::OnGet() {
    const uint64_t ticket = _session.Ticket();
    // A second tap while the first one's coin-fly runs, or a tap after the close, claims nothing.
    if (!_session.Live(ticket) || _taking || _closing) return;
    Velmora::Analytics::CData::LogEvent(Velmora::Analytics::CDataEvenName::CashOut_Reward_Get);
    Collect(ticket);
}

void ReceiveView::OnTakeSingle() {
    if (!_session.Live(_session.Ticket()) || _taking || _closing) return;
    _session.TakeSingle();
    OnGet();
}

void ReceiveView::OnAdGet() {
    const uint64_t ticket = _session.Ticket();
    if (!_session.Live(ticket) || _taking || _closing) return;
    _taking = true;
    Velmora::Analytics::CData::LogEvent(Velmora::Analytics::CDataEvenName::CashOut_Reward_Get);
    platform::Ref<ReceiveView> self = this;
    // The opener hears false, the view stays open and may still be claimed.
    auto failed = [self, ticket] {
        ReceiveView* v = self.get();
        if (!v || !v->_session.Live(ticket)) return;
        v->_taking = false;
        v->Answer(false);
    };
    auto& ad = ClaimAdvertHooks::Get().show_reward;
    if (!ad) {
        platform::log_infof("{} no advert facade: the claim after an advert cannot be taken now", kTag);
        failed();
        return;
    }
    // Each outcome checks the ticket: a callback for a claim that was closed meanwhile does nothing.
    ad(
        _currency, _event,
        [self, ticket] {
            if (ReceiveView* v = self.get(); v && v->_session.Live(ticket) && !v->_closing) v->Collect(ticket);
        },
        failed, failed);
}

void ReceiveView::Collect(uint64_t ticket) {
    RdmNS::CanShowResult r = _session.Result();
    r.value = _session.Collect(ticket);
    if (_session.Ended() != ClaimSession::End::Collected || _session.Ticket() != ticket) return;
    _taking = true;
    RdmNS::RdmApi::CollectCash(r);
    cancel_invoke("ShowClose");
    set_active(_getBtn, false);
    set_active(_adGetBtn, false);
    set_active(_double_RedeemBtns, false);
    set_active(_closeBtn, false);
    platform::Ref<ReceiveView> self = this;
    const bool diamond = _diamond;
    auto arrived = [self, ticket, diamond] {
        if (ChangeBtnValue* texts = ChangeBtnValue::Find()) {
            if (diamond) texts->UpdateDiamondBtn();
            else texts->UpdateGoldBtn();
        }
        ReceiveView* v = self.get();
        if (!v || v->_session.Ticket() != ticket) return;
        v->_taking = false;
        v->Answer(true);
        if (DSDKManager* m = DSDKManager::instance()) m->FreePacketBtn();
        v->Hide();
    };
    EffectMgr* fx = EffectMgr::instance();
    platform::Node* target = BalanceButton();
    if (!fx) {
        platform::log_warnf("{} no effect layer: the claim ends without its coin-fly", kTag);
        arrived();
        return;
    }
    Velmora::ToolUtil::CATool::CreatorGoldEffect(fx->node(), CoinPicture(), arrived, target);
}

platform::Node* ReceiveView::BalanceButton() const {
    DSDKManager* m = DSDKManager::instance();
    if (!m) return nullptr;
    return _diamond ? m->GetDiamondBtn() : m->GetGoldBtn();
}

void ReceiveView::OnClose() {
    const uint64_t ticket = _session.Ticket();
    // Allowed while a claim's advert plays: its late outcome then finds the claim ended.
    if (_closing || !_session.Live(ticket)) return;
    _closing = true;
    _session.Lose(ticket);
    Velmora::Analytics::CData::LogEvent(Velmora::Analytics::CDataEvenName::CashOut_Reward_Lost);
    Hide();
    platform::Ref<ReceiveView> self = this;
    // The opener hears false only once the interstitial is over; until then the claim stays pending.
    auto report = [self, ticket] {
        ReceiveView* v = self.get();
        if (v && v->_session.Ticket() == ticket) v->Answer(false);
    };
    if (auto& ad = ClaimAdvertHooks::Get().show_interstitial) ad(kCloseAdScene, kCloseAdPosition, report);
    else report();
}

void ReceiveView::Answer(bool collected) {
    std::function<void(bool)> call = std::move(_callback);
    _callback = nullptr;
    if (call) call(collected);
}

void ReceiveView::Hide() {
    node().set_active(false);  // on_disable stops the animations and puts the buttons back
}

void ReceiveView::on_disable() {
    cancel_invoke();
    if (platform::AppContext::has_current()) {
        auto& tweens = platform::tweens_of(node());
        for (platform::TweenId id : _tweens) tweens.kill(id);
        for (const auto& n : {_centreLogo, _getBtn, _adGetBtn, _moneyText, _logo})
            if (platform::Node* p = n.get()) tweens.kill_target(p->id());
    }
    _tweens.clear();
    if (DSDKManager* m = DSDKManager::instance()) m->Restore();
}

}  // namespace Velmora::CashOutGame
