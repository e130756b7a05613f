#include "cashout/currency_view.hpp"

#include <charconv>

#include <fmt/format.h>

#include "cashout/claim_adverts.hpp"
#include "cashout/cash_out_info.hpp"
#include "cashout/cash_out_instance.hpp"
#include "cashout/cash_out_manager.hpp"
#include "cashout/currency_stage_views.hpp"
#include "cashout/market_price.hpp"
#include "cashout/iphone13_redeem_model.hpp"
#include "cashout/offer_flow.hpp"
#include "foundation/localization/language_manager.hpp"
#include "foundation/message_center.hpp"
#include "foundation/player_prefs.hpp"
#include "foundation/ui_helpers/tips_view.hpp"
#include "platform/core/context.hpp"
#include "platform/core/node.hpp"
#include "platform/core/template_values.hpp"
#include "platform/core/templates.hpp"
#include "platform/http/http_client.hpp"
#include "platform/http/network.hpp"
#include "platform/json/json.hpp"
#include "platform/log/log.hpp"
#include "platform/ui/button.hpp"
#include "platform/ui/image.hpp"
#include "platform/ui/input_field.hpp"
#include "platform/ui/text.hpp"
#include "platform/ui_tween/ui_tween.hpp"
#include "redeem/rdm_api.hpp"
#include "sound/music_util.hpp"

namespace Velmora::CashOut {

using Velmora::ToolUtil::MessageCenter;
using Velmora::ToolUtil::MessageEntity;
using Velmora::ToolUtil::PlayerPrefs;

namespace {

constexpr const char* kTag = "<Velmora> CurrencyView";

void tip(const char* key) {
    platform::log_infof("{} tip: {}", kTag, key);
    Velmora::ToolUtil::TipsView::Instance().OpenTipsView(key);
}

// Binds the Button of the descendant `name` of `root` to `f`; logs when it is missing.
void bind_button(platform::Node& root, const char* name, std::vector<platform::Connection>& into, std::function<void()> f) {
    platform::Node* n = root.find_descendant(name);
    auto* b = n ? n->get<platform::Button>() : nullptr;
    if (!b) {
        platform::log_warnf("{} {} has no button \"{}\"", kTag, root.path(), name);
        return;
    }
    into.push_back(b->on_click().connect(std::move(f)));
}

std::string money_text(const std::string& currency, double value, int decimals) {
    CashOutInstance& cash = CashOutInstance::Instance();
    if (currency == "BTC") return cash.ShowCashText(value, 2, 2);
    return Localized("$") + cash.ShowCashText(value, decimals, 1);
}

// The offer's value as its button shows it (the all-balance offer shows the balance it asked for).
std::string offer_value_text(const std::string& currency, int index) {
    if (index == OfferFlow::kAllBalance) return Localized("$") + PlayerPrefs::GetString("TemporaryCurrencyMoney");
    auto item = OfferFlow::Item(currency, index);
    return item ? money_text(currency, item->value, 0) : std::string();
}

void set_shown(platform::Node* n, bool shown) {
    if (n && n->active_self() != shown) n->set_active(shown);
}

}  // namespace

void PlayButtonSound() {
    if (auto* music = Velmora::ToolUtil::MusicUtil::Find()) music->PlayEffectMusic("DL_Btn");
}

std::string Localized(const char* key, const std::string& value) {
    auto& lang = Velmora::ToolUtil::LanguageManager::Instance();
    return value.empty() ? lang.GetTextByKey(key) : lang.GetTextByKey(key, value);
}

std::string HoursMinutesSeconds(int64_t seconds) {
    if (seconds < 0) seconds = 0;
    return fmt::format("{}h{}m{}s", seconds / 3600, seconds % 3600 / 60, seconds % 60);
}

void ShowOfferAdvert(const std::string& scene, const std::string& position, std::function<void()> watched) {
    auto& adverts = ClaimAdvertHooks::Get();
    if (!adverts.show_reward) {
        platform::log_infof("{}: the advert facade has not started; no advert", kTag);
        Velmora::ToolUtil::TipsView::Instance().OpenTipsView("Ad is not ready yet, please try again later.");
        return;
    }
    adverts.show_reward(scene, position, std::move(watched), [] {}, [] {});
}

void SetNodeText(platform::Node* n, const std::string& text) {
    if (auto* t = n ? n->get<platform::Text>() : nullptr) t->set_text(text);
}

namespace {
// Interface moves run on unscaled time: a paused game still opens and closes its panels.
platform::TweenDef ui_tween(float seconds) {
    platform::TweenDef def;
    def.duration = seconds;
    def.unscaled = true;
    return def;
}
}  // namespace

void PopIn(platform::Node& n, float from, float seconds) {
    auto& tweens = platform::tweens_of(n);
    tweens.kill_target(n.id());
    n.set_active(true);
    n.set_local_scale({from, from, from});
    tweens.scale(n, 1.0f, ui_tween(seconds));
}

void ShrinkAndHide(platform::Node& n, float seconds, std::function<void()> then) {
    auto& tweens = platform::tweens_of(n);
    tweens.kill_target(n.id());
    platform::TweenDef def = ui_tween(seconds);
    def.ease = platform::Ease::InQuad;
    // The tween dies with the node, so its completion never meets a destroyed node.
    def.on_complete = [ref = platform::Ref<platform::Node>(&n), then = std::move(then)] {
        platform::Node* node = ref.get();
        if (!node) return;
        node->set_active(false);
        node->set_local_scale({1, 1, 1});
        if (then) then();
    };
    tweens.scale(n, 0.0f, std::move(def));
}

void AnimateFill(platform::Node* n, float to, float& shown) {
    auto* img = n ? n->get<platform::Image>() : nullptr;
    if (!img || to == shown) return;
    // The first target fills from empty; later ones go on from where the bar is, so a bar that
    // gains one advert grows by one step instead of emptying and filling again.
    if (shown < 0) img->set_fill_amount(0);
    shown = to;
    platform::tweens_of(*n).kill_target(n->id());
    platform::fill_amount(*img, to, kFillSeconds, ui_tween(kFillSeconds));
}

// --- CurrencyView -----------------------------------------------------------------------------

CurrencyView::CurrencyView() = default;
CurrencyView::~CurrencyView() = default;

void CurrencyView::configure(const platform::TemplateValues& v) {
    v.read("currency", _currency);
    if (_currency != "PayPal" && _currency != "Amazon" && _currency != "BTC") {
        platform::log_warnf("{}: unknown currency \"{}\"; PayPal is used", kTag, _currency);
        _currency = "PayPal";
    }
}

void CurrencyView::awake() {
    auto shown = [this] { return node().active_in_hierarchy(); };
    _connections.push_back(MessageCenter::Listen(CashOutInfo::OnClickCurrencyBtn, [this, shown](const MessageEntity* e) {
        if (!shown() || !e) return;
        const std::string text = e->StringAt(0);
        int index = -1;
        auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), index);
        if (ec != std::errc() || end != text.data() + text.size() || index < 0) {
            platform::log_warnf("{}: \"OnClickCurrencyBtn\" names no offer (\"{}\")", kTag, text);
            return;
        }
        OnClickCurrencyBtn(index);
    }));
    _connections.push_back(MessageCenter::Listen(CashOutInfo::OpenCurrencyConditionView, [this, shown](const MessageEntity*) {
        if (shown() && _moneyIndex >= 0) OnClickCurrencyBtn(_moneyIndex);
    }));
    _connections.push_back(MessageCenter::Listen(CashOutInfo::OnClickRedeemBtn, [this, shown](const MessageEntity*) {
        if (!shown()) return;
        if (auto* entry = CashEntry()) entry->Open(_currency);
    }));
    _connections.push_back(MessageCenter::Listen(CashOutInfo::CloseCurrency, [this, shown](const MessageEntity*) {
        if (!shown()) return;
        if (auto* panel = Conditions()) panel->node().set_active(false);
    }));
    _connections.push_back(MessageCenter::Listen(CashOutInfo::RefreshCash, [this](const MessageEntity*) { RefreshCash(); }));
    _connections.push_back(MessageCenter::Listen(CashOutInfo::SetRdmitemList, [this, shown](const MessageEntity*) {
        if (shown()) Rebuild();
    }));
    bind_button(node(), "closeBtn", _connections, [this] { OnClickClose(); });
    bind_button(node(), "adBtn", _connections, [this] { OnClickAd(); });
}

void CurrencyView::on_enable() {
    // A page closed half-way through its shrink opens whole.
    platform::tweens_of(node()).kill_target(node().id());
    _closing = false;
    for (size_t k = 0; k < node().child_count(); ++k) {
        platform::Node* c = node().child(k);
        platform::tweens_of(*c).kill_target(c->id());
        c->set_local_scale({1, 1, 1});
    }
    if (platform::Node* list = node().find_descendant("list")) PopIn(*list, kListFromScale, kListGrowSeconds);
    Rebuild();
    RefreshCash();
    if (_currency == "BTC") RequestPrice();
}

void CurrencyView::on_disable() {
    cancel_invoke("BtcPrice");
    if (_http) _http->cancel_all();
}

void CurrencyView::on_destroy() {
    _connections.clear();
    _http.reset();
}

void CurrencyView::RequestPrice() {
    if (_currency != "BTC" || !node().active_in_hierarchy()) return;
    cancel_invoke("BtcPrice");
    if (!_http) _http = std::make_unique<platform::HttpOwner>(context().service<platform::Network>().client());
    _http->cancel_all();
    const std::string url = MarketPriceUrl(context());
    platform::Node* usd = node().find_descendant("usdText");
    if (url.empty()) {
        SetNodeText(usd, " \u2248 0 USD");
        return;
    }
    _http->get(url, platform::HttpOptions{.timeout_s = kPriceTimeoutSeconds},
               [this](const platform::HttpResponse& r) {
                   platform::Node* text = node().find_descendant("usdText");
                   std::string why = r.error;
                   const auto price = r.ok() ? PriceUsdFromReply(r.body, &why) : std::nullopt;
                   if (!price) {
                       platform::log_infof("{}: no bitcoin price ({}); asking again in {} s", kTag, why,
                                           kPriceRetrySeconds);
                       SetNodeText(text, " \u2248 0 USD");
                       invoke("BtcPrice", kPriceRetrySeconds, [this] { RequestPrice(); });
                       return;
                   }
                   _priceUsd = price;
                   const double cash = RdmNS::RdmApi::GetCash("BTC");
                   SetNodeText(text, "\u2248" + CashOutInstance::Instance().ShowCashText(cash * *price, 2, 1) + "USD");
               });
}

CurrencyConditionView* CurrencyView::Conditions() const {
    platform::Node* n = node().find_descendant("CurrencyConditionView");
    return n ? n->get<CurrencyConditionView>() : nullptr;
}

CurrencyCashView* CurrencyView::CashEntry() const {
    platform::Node* n = node().find_descendant("CurrencyCashView");
    return n ? n->get<CurrencyCashView>() : nullptr;
}

const std::vector<int>& CurrencyView::Rebuild() {
    _listed = CashOutManager::CashOutBool() ? OfferFlow::Current().BuildList(_currency) : std::vector<int>{};
    platform::Node* list = node().find_descendant("list");
    if (!list) {
        platform::log_warnf("{} {}: no \"list\"; the offers are not shown", kTag, node().path());
        return _listed;
    }
    BuildOfferButtons(*list, _currency, _listed, 220, 210, false);
    return _listed;
}

void BuildOfferButtons(platform::Node& list, const std::string& currency, const std::vector<int>& indices, float top,
                       float spacing, bool fresh) {
    for (size_t k = 0; k < list.child_count(); ++k) list.child(k)->destroy();
    float y = top;
    for (int index : indices) {
        platform::Node* b = platform::AppContext::current().templates().instantiate(std::string_view("CurrencyBtn"), &list);
        auto* btn = b ? b->get<CurrencyBtn>() : nullptr;
        if (!btn) {
            if (b) b->destroy();
            platform::log_error("<Velmora> CurrencyView: the template \"CurrencyBtn\" is missing; no offer is shown");
            break;
        }
        b->set_local_position({0, y, 0});
        y -= spacing;
        if (fresh)
            btn->SetupFresh(currency, index);
        else
            btn->Setup(currency, index);
    }
}

CurrencyBtn* OfferButtonOf(const platform::Node* list, int index) {
    for (size_t k = 0; list && k < list->child_count(); ++k) {
        platform::Node* n = list->child(k);
        auto* b = n->destroying() ? nullptr : n->get<CurrencyBtn>();
        if (b && b->Index() == index) return b;
    }
    return nullptr;
}

CurrencyBtn* CurrencyView::ButtonOf(int index) const { return OfferButtonOf(node().find_descendant("list"), index); }

void CurrencyView::RefreshCash() {
    const double cash = RdmNS::RdmApi::GetCash(_currency);
    CashOutInstance& inst = CashOutInstance::Instance();
    const std::string text = _currency == "BTC" ? inst.ShowCashText(cash, 2, 2)
                                                : "<size=70>" + Localized("$") + "</size> " + inst.ShowCashText(cash, 2, 1);
    SetNodeText(node().find_descendant("myCashText"), text);
    // The dollar estimate follows the balance (an accepted order lowers it) with the last price.
    if (_currency == "BTC" && _priceUsd)
        SetNodeText(node().find_descendant("usdText"), "\u2248" + inst.ShowCashText(cash * *_priceUsd, 2, 1) + "USD");
}

void CurrencyView::OnClickCurrencyBtn(int index) {
    _moneyIndex = index;
    if (!CashOutManager::CashOutBool()) return;
    const OfferTap result = OfferFlow::Current().Tap(_currency, index);
    platform::log_infof("{} {} offer {}: {}", kTag, _currency, index, ToString(result));
    CurrencyConditionView* panel = Conditions();
    switch (result) {
        case OfferTap::NeedAccount:
            if (panel) panel->node().set_active(false);
            if (auto* entry = CashEntry()) entry->Open(_currency);
            break;
        case OfferTap::Running:
        case OfferTap::OrderRequest:
            if (panel) panel->Show(_currency, index);
            Rebuild();
            break;
        case OfferTap::Completed:
            if (panel) panel->node().set_active(false);
            Rebuild();
            break;
        case OfferTap::NotEnough:  // the flow showed the tip
        case OfferTap::Unknown:
            if (panel) panel->node().set_active(false);
            break;
    }
}

void CurrencyView::OnClickAd() {
    // The facade counts a watched advert into the offers and shows the skip and no-fill tips.
    ShowOfferAdvert("CurrencyConditionView", "RefreshAdvertising", [] {});
}

void CurrencyView::OnClickClose() {
    PlayButtonSound();
    if (_closing) return;  // a second tap while the page shrinks
    _closing = true;
    // Everything but the dimmed backdrop shrinks; the page hides when the shrink is over.
    auto& tweens = platform::tweens_of(node());
    platform::TweenDef def;
    def.duration = kCloseSeconds;
    def.unscaled = true;
    def.ease = platform::Ease::InQuad;
    for (size_t k = 0; k < node().child_count(); ++k)
        if (platform::Node* c = node().child(k); c->name() != "Dim" && c->active_self()) {
            tweens.kill_target(c->id());
            tweens.scale(*c, 0.0f, def);
        }
    platform::TweenDef done;
    done.duration = kCloseSeconds;
    done.unscaled = true;
    done.target = node().id();
    done.on_complete = [this] { FinishClose(); };
    tweens.wait(std::move(done));
}

void CurrencyView::FinishClose() {
    _closing = false;
    node().set_active(false);
    for (size_t k = 0; k < node().child_count(); ++k) node().child(k)->set_local_scale({1, 1, 1});
    if (_currency == "PayPal" && PlayerPrefs::GetInt("CashOuTActivityBeginKey", -1) == 1) {
        PlayerPrefs::SetInt("CashOuTActivityBeginKey", 2);
        MessageCenter::DispatchMessage(CashOutInfo::OpenAM24HoursView);
    }
}

// --- CurrencyBtn --------------------------------------------------------------------------------

void CurrencyBtn::awake() {
    if (auto* b = get<platform::Button>()) _click = b->on_click().connect([this] { OnClick(); });
}

void CurrencyBtn::on_destroy() { _click = {}; }

void CurrencyBtn::Setup(const std::string& currency, int index) {
    _currency = currency;
    _index = index;
    node().set_name(std::to_string(index));
    SetNodeText(node().find_descendant("moneyText"), offer_value_text(currency, index));
    if (platform::Node* n = node().find_descendant("CurrencyCountDown"))
        if (auto* c = n->get<CurrencyCountDown>()) c->Bind(currency, index);
    if (platform::Node* n = node().find_descendant("CurrencyOrderRequest"))
        if (auto* o = n->get<CurrencyOrderRequest>()) o->Bind(currency, index);
    Refresh();
}

void CurrencyBtn::SetupFresh(const std::string& currency, int index) {
    _fresh = true;
    Setup(currency, index);
}

void CurrencyBtn::update() { Refresh(); }

void CurrencyBtn::Refresh() {
    if (_index < 0) return;
    const std::string marker = OfferFlow::Marker(_currency, _index);
    const bool complete = OfferFlow::CashOut(_currency, _index) == 1;
    _tappable = !complete;
    set_shown(node().find_descendant("Lock"), complete);
    if (_fresh) {
        for (const char* part : {"CurrencyPendingView", "CurrencyCountDown", "CurrencyOrderRequest", "adBar", "stepBar"})
            set_shown(node().find_descendant(part), false);
        SetNodeText(node().find_descendant("adText"), Localized("Redeem"));
        return;
    }
    platform::Node* pending = node().find_descendant("CurrencyPendingView");
    const bool showPending = complete && OfferFlow::IsCountDown();
    if (showPending && pending && !pending->active_self()) {
        pending->set_active(true);
        if (auto* p = pending->get<CurrencyPendingView>()) p->Bind(_currency, _index);
    } else if (!showPending) {
        set_shown(pending, false);
    }
    const bool window = OfferFlow::IsDateMarker(marker);
    const bool order = marker == "10";
    set_shown(node().find_descendant("CurrencyCountDown"), window);
    set_shown(node().find_descendant("CurrencyOrderRequest"), order);
    // The three steps: window (0.3), order request (0.6), complete (1).
    float step = 0;
    std::string stage = Localized("Redeem");
    if (window) step = 0.3f;
    if (order) step = 0.6f;
    if (marker == "1" || marker == "5" || marker == "9") step = 1.0f;
    if (window) {
        const int target = OfferFlow::WindowTarget(_currency, _index);
        const int count = OfferFlow::WindowCount(_currency, _index);
        stage = Localized("You must watch more * videos to active order", "<color=#FFD563>" + std::to_string(target) + "</color>");
        SetNodeText(node().find_descendant("barNum"), std::to_string(count) + "/" + std::to_string(target));
        AnimateFill(node().find_descendant("barImg"), target > 0 ? std::min(1.0f, float(count) / float(target)) : 0.0f,
                    _adFill);
    } else if (order) {
        stage = Localized("Processing");
    } else if (step == 1.0f) {
        stage = Localized(marker == "5" ? "In review" : "Successful");
    }
    set_shown(node().find_descendant("adBar"), window);
    SetNodeText(node().find_descendant("adText"), stage);
    if (platform::Node* bar = node().find_descendant("stepBar"); bar && bar->child("fill"))
        if (auto* img = bar->child("fill")->get<platform::Image>()) img->set_fill_amount(step);
}

void CurrencyBtn::OnClick() {
    if (auto* music = Velmora::ToolUtil::MusicUtil::Find()) music->PlayEffectMusic("DL_Btn2");
    if (!_tappable) return;
    MessageEntity e = MessageEntity::Of(std::to_string(_index));
    MessageCenter::DispatchMessage(CashOutInfo::OnClickCurrencyBtn, &e);
}

// --- CurrencyProgressbar ------------------------------------------------------------------------

bool CurrencyProgressbar::Set(int current, int target) {
    _fill = target > 0 ? std::min(1.0f, float(current) / float(target)) : 1.0f;
    SetNodeText(node().find_descendant("progressbarText"), std::to_string(current) + "/" + std::to_string(target));
    AnimateFill(node().find_descendant("fill"), _fill, _shown);
    return current >= target;
}

// --- CurrencyConditionView ----------------------------------------------------------------------

void CurrencyConditionView::awake() {
    bind_button(node(), "redeemBtn", _connections, [this] { OnClickRedeem(); });
    bind_button(node(), "closeBtn", _connections, [this] { OnClickClose(); });
    SetNodeText(node().find_descendant("lookADText"),
                Localized("Watch * videos to apply directly without waiting", "<color=#F0A53D>50</color>"));
}

void CurrencyConditionView::on_destroy() { _connections.clear(); }

void CurrencyConditionView::Show(const std::string& currency, int index) {
    _currency = currency;
    _index = index;
    if (platform::Node* n = node().find_descendant("CurrencyCountDown"))
        if (auto* c = n->get<CurrencyCountDown>()) c->Bind(currency, index);
    if (platform::Node* n = node().find_descendant("CurrencyOrderRequest"))
        if (auto* o = n->get<CurrencyOrderRequest>()) o->Bind(currency, index);
    if (!node().active_self() || node().local_scale().x < 1.0f) PopIn(node(), kOpenFromScale, kOpenSeconds);
    Refresh();
}

void CurrencyConditionView::OnClickClose() {
    PlayButtonSound();
    ShrinkAndHide(node(), kOpenSeconds);
}

void CurrencyConditionView::update() { Refresh(); }

void CurrencyConditionView::Refresh() {
    if (_index < 0) return;
    const std::string marker = OfferFlow::Marker(_currency, _index);
    if (OfferFlow::CashOut(_currency, _index) != 2) {  // idle again (window over) or complete
        node().set_active(false);
        return;
    }
    SetNodeText(node().find_descendant("currencyMoney"), offer_value_text(_currency, _index));
    const bool window = OfferFlow::IsDateMarker(marker);
    set_shown(node().find_descendant("CurrencyCountDown"), window);
    set_shown(node().find_descendant("CurrencyOrderRequest"), marker == "10");
    set_shown(node().find_descendant("progressbar"), window);
    if (platform::Node* n = node().find_descendant("progressbar"))
        if (auto* bar = n->get<CurrencyProgressbar>())
            bar->Set(OfferFlow::WindowCount(_currency, _index), OfferFlow::WindowTarget(_currency, _index));
}

void CurrencyConditionView::OnClickRedeem() {
    PlayButtonSound();
    if (_index >= 0 && OfferFlow::CashOut(_currency, _index) == 1)
        MessageCenter::DispatchMessage(CashOutInfo::OnClickRedeemBtn);
    else
        tip(OfferFlow::kTipNotReached);
}

// --- CurrencyCashView ---------------------------------------------------------------------------

void CurrencyCashView::configure(const platform::TemplateValues& v) { v.read("iphone", _iphone); }

void CurrencyCashView::awake() {
    bind_button(node(), "redeemBtn", _connections, [this] { OnClickRedeem(); });
    bind_button(node(), "closeBtn", _connections, [this] { OnClickClose(); });
    if (node().find_descendant("confirmPanel")) {
        bind_button(node(), "yesBtn", _connections, [this] { OnClickConfirmYes(); });
        bind_button(node(), "noBtn", _connections, [this] { OnClickConfirmNo(); });
    }
}

void CurrencyCashView::SetIPhoneMode(bool on, IPhoneRedeem redeem) {
    _iphone = on;
    _iphoneRedeem = std::move(redeem);
}

void CurrencyCashView::SetIPhone12RdmItem() {
    // Opening the form is not an achievement: the welcome pieces are granted once, not per open.
    if (!PlayerPrefs::HasKey(IphoneRedeemEntries::kPanelCreditKey)) {
        const RdmNS::CanShowResult r =
            RdmNS::RdmApi::ShowCollectWithEvent(IphoneRedeemEntries::kCurrency, "iPhone12Rv");
        if (r.canShow) {
            PlayerPrefs::SetInt(IphoneRedeemEntries::kPanelCreditKey, 1);
            PlayerPrefs::Save();
            RdmNS::RdmApi::CollectCash(r);
            MessageCenter::DispatchMessage(CashOutInfo::Iphone12UpdatePuzzleAmount);
        } else {
            platform::log_infof("{} {}: no \"iPhone12Rv\" pieces now: {}", kTag, node().path(), r.reason);
        }
    }
    SetRdmItemByIndex(0, {});
}

void CurrencyCashView::SetRdmItemByIndex(int index, std::function<void()> del) {
    _iphone = true;
    _iphoneRedeem = nullptr;
    _rdmIndex = index;
    _del = std::move(del);
}

void CurrencyCashView::OnClickClose() {
    PlayButtonSound();
    ShrinkAndHide(node(), kOpenSeconds);
}

void CurrencyCashView::on_destroy() { _connections.clear(); }

void CurrencyCashView::Open(const std::string& currency) {
    _currency = currency;
    set_shown(node().find_descendant("confirmPanel"), false);
    PopIn(node(), kOpenFromScale, kOpenSeconds);
    const char* names[] = {"field1", "field2"};
    const std::string keys[] = {currency + "CashOutEMail1", currency + "CashOutEMail2"};
    for (int k = 0; k < 2; ++k) {
        platform::Node* n = node().find_descendant(names[k]);
        auto* f = n ? n->get<platform::InputField>() : nullptr;
        if (!f) continue;
        if (PlayerPrefs::HasKey(keys[k])) f->set_text_without_notify(PlayerPrefs::GetString(keys[k]));
        if (auto* img = n->get<platform::Image>()) img->set_color(platform::Color{});
    }
}

void CurrencyCashView::OnClickRedeem() {
    PlayButtonSound();
    platform::InputField* fields[2] = {};
    platform::Node* nodes[2] = {node().find_descendant("field1"), node().find_descendant("field2")};
    for (int k = 0; k < 2; ++k) fields[k] = nodes[k] ? nodes[k]->get<platform::InputField>() : nullptr;
    if (!fields[0] || !fields[1]) {
        platform::log_warnf("{} {}: the account entry needs \"field1\" and \"field2\"", kTag, node().path());
        return;
    }
    const AccountCheck check = OfferFlow::BindAccount(_currency, fields[0]->text(), fields[1]->text(), _iphone);
    const int failing = check == AccountCheck::Ok ? -1
                        : (check == AccountCheck::FirstEmpty || check == AccountCheck::NotAnAddress) ? 0
                                                                                                      : 1;
    for (int k = 0; k < 2; ++k)
        if (auto* img = nodes[k]->get<platform::Image>()) img->set_color(k == failing ? kTint : platform::Color{});
    platform::log_infof("{} account entry {}: {}", kTag, _currency, ToString(check));
    if (check == AccountCheck::NotAnAddress) tip("Please input the real account");
    if (check != AccountCheck::Ok) return;
    const std::string email = PlayerPrefs::GetString(_currency + "CashOutEMail1");
    if (_iphone) {
        node().set_active(false);
        const std::string account = PlayerPrefs::GetString(_currency + "CashOutEMail2");
        if (_iphoneRedeem) {
            _iphoneRedeem(email, account);
        } else if (_rdmIndex >= 0) {
            // A second tap finds the entry ordered (stored before the review left) and sends nothing.
            const IphoneOrder sent = IphoneRedeemEntries::Current().Order(_rdmIndex, email, account);
            platform::log_infof("{} iPhone order of item {}: {}", kTag, _rdmIndex, ToString(sent));
            if (sent == IphoneOrder::Sent) {
                auto del = std::move(_del);
                _del = nullptr;
                if (del) del();
            }
        } else {
            platform::log_warnf("{} {}: iPhone mode without a prize redeem; the account is only stored", kTag, node().path());
        }
        return;
    }
    if (platform::Node* confirm = _currency == "BTC" ? node().find_descendant("confirmPanel") : nullptr) {
        // A mistyped bitcoin address loses the payout for good: it is shown once more, and the
        // wallet sign-up opens for a player who has none yet.
        SetNodeText(confirm->find_descendant("accountText"), email);
        PopIn(*confirm, kOpenFromScale, kOpenSeconds);
        std::string url = context().setting(kSignUpSetting);
        if (url.empty()) url = kDefaultSignUpUrl;
        if (auto& open = ClaimAdvertHooks::Get().open_url) open(url);
        else platform::log_infof("{}: the advert facade has not started; the sign-up page is not opened", kTag);
        return;
    }
    node().set_active(false);
    MessageCenter::DispatchMessage(CashOutInfo::OpenCurrencyConditionView);
}

void CurrencyCashView::OnClickConfirmYes() {
    PlayButtonSound();
    set_shown(node().find_descendant("confirmPanel"), false);
    MessageCenter::DispatchMessage(CashOutInfo::OpenCurrencyConditionView);
    ShrinkAndHide(node(), kOpenSeconds);
}

void CurrencyCashView::OnClickConfirmNo() {
    PlayButtonSound();
    set_shown(node().find_descendant("confirmPanel"), false);
}

std::string CurrencyCashView::ReturnCashOutEMailKey() const {
    return PlayerPrefs::HasKey(_currency + "CashOutEMail1") ? _currency : std::string();
}

}  // namespace Velmora::CashOut
