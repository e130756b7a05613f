/*
 * Shows the 24-hour cash-out on screen and turns taps into calls on the model, which holds the
 * activity's stored state. Buttons and message handlers are wired once in awake; every show then
 * creates the opening time if needed, refreshes, starts the opening animation and the one-second
 * repeat, and finally asks the model whether to hide again. Refresh is the shared path from model
 * to widgets, used by the repeat, the messages and the cash-out press. Opening and closing both
 * animate the node "all" and begin by stopping its running tweens, so either can interrupt the
 * other.
 */
#include "cashout/am24_cash_out_view.hpp"

#include "cashout/cash_out_info.hpp"
#include "cashout/cash_out_instance.hpp"
#include "cashout/cash_out_manager.hpp"
#include "cashout/currency_view.hpp"
#include "foundation/localization/language_manager.hpp"
#include "foundation/localization/ui_access.hpp"
#include "foundation/message_center.hpp"
#include "foundation/message_name.hpp"
#include "foundation/player_prefs.hpp"
#include "platform/core/context.hpp"
#include "platform/core/node.hpp"
#include "platform/core/template_values.hpp"
#include "platform/log/log.hpp"
#include "platform/ui/button.hpp"
#include "platform/ui/text.hpp"
#include "platform/ui_tween/ui_tween.hpp"
#include "redeem/rdm_api.hpp"

namespace Velmora::CashOut {

using Velmora::ToolUtil::MessageCenter;
using Velmora::ToolUtil::MessageEntity;
using Velmora::ToolUtil::MessageName;
using Velmora::ToolUtil::PlayerPrefs;

namespace {

constexpr const char* kTag = "<Velmora> CurrencyAM24HoursCashOut";
constexpr const char* kFill = "24hActivity/Fill";
constexpr const char* kRebind = "24hActivity/REBIND";

// Acts only on a difference, because Refresh repeats every second. It compares the node's own
// flag, not its visibility in the hierarchy, so a child of a hidden parent is still set correctly.
// A null node is skipped, which lets a template leave a widget out.
void set_shown(platform::Node* n, bool shown) {
    if (n && n->active_self() != shown) n->set_active(shown);
}

void set_text(platform::Node* n, const std::string& text) {
    if (auto* t = n ? n->get<platform::Text>() : nullptr; t && t->text() != text) t->set_text(text);
}

std::string amount(double value) { return CashOutInstance::Instance().ShowCashText(value, 2, 1); }

}  // namespace

void CurrencyAM24HoursCashOut::configure(const platform::TemplateValues& v) { v.read("target", _targetPath); }

platform::Node* CurrencyAM24HoursCashOut::Find(const char* path) const { return node().find(path); }

// Looks under the cash-out manager's node first, then in the whole tree. The result can be null;
// OnClickClose then shrinks the body in place without flying or bouncing.
platform::Node* CurrencyAM24HoursCashOut::Target() const {
    if (CashOutManager* m = CashOutManager::Find())
        if (platform::Node* n = m->node().find(_targetPath)) return n;
    return context().tree().find(_targetPath);
}

void CurrencyAM24HoursCashOut::awake() {
    // A missing button is logged and skipped, so the remaining buttons still get their handlers.
    auto bind = [this](const char* path, std::function<void()> f) {
        platform::Node* n = Find(path);
        auto* b = n ? n->get<platform::Button>() : nullptr;
        if (!b) {
            platform::log_warnf("{} {} has no button \"{}\"", kTag, node().path(), path);
            return;
        }
        _connections.push_back(b->on_click().connect(std::move(f)));
    };
    // The resting position is taken here, before a close animation can move the body; on_enable
    // and the end of closing both restore it.
    if (platform::Node* all = Find("all")) _home = all->local_position();
    bind("all/closeBtn1", [this] { OnClickClose(); });
    bind("all/closeBtn2", [this] { OnClickClose(); });
    bind("all/CashOutView/cashoutInfo/fillBtn", [this] { OnClickFill(); });
    bind("all/CashOutView/cashoutInfo/cashOutBtn", [this] { OnClickCashOut(); });
    // The advert facade counts a watched video, and the cash-out instance passes it on to the task.
    bind("all/CashOutView/ADTask/adBtn", [] {
        PlayButtonSound();
        ShowOfferAdvert("AM24HoursCashOut", "AdTask", [] {});
    });
    // Handlers stay connected while the view is hidden, so the two refreshing ones check
    // visibility first. A skipped message loses nothing: on_enable refreshes at the next show.
    auto shown = [this] { return node().active_in_hierarchy(); };
    _connections.push_back(MessageCenter::Listen(MessageName::SetFillBtn, [this](const MessageEntity*) { SetFillBtn(); }));
    // The model (a service installed before any view) has counted the advert when this runs.
    _connections.push_back(MessageCenter::Listen(CashOutInfo::IsAM24HoursCashOut, [this, shown](const MessageEntity*) {
        if (shown()) Refresh();
    }));
    _connections.push_back(MessageCenter::Listen(CashOutInfo::RefreshCash, [this, shown](const MessageEntity*) {
        if (shown()) Refresh();
    }));
}

// The handlers capture this view by raw pointer, so they must not outlive it.
void CurrencyAM24HoursCashOut::on_destroy() { _connections.clear(); }

void CurrencyAM24HoursCashOut::on_enable() {
    AM24HoursCashOut& model = AM24HoursCashOut::Current();
    // Must come before Refresh, so that the first show already has an opening time to count down
    // to.
    model.Create();
    // A close interrupted before its final callback leaves this flag set, and OnClickClose would
    // then ignore every later tap.
    _closing = false;
    set_shown(Find("loginPanel"), false);
    Refresh();
    // Refresh redraws the fill button only when its picture key changes; this message has it
    // redrawn on each show even with the same key.
    MessageCenter::DispatchMessage(MessageName::SetFillBtn);
    if (platform::Node* all = Find("all")) {
        auto& tw = platform::tweens_of(*all);
        // A close still in progress has scale, move and wait tweens under this id. They are
        // stopped before position and scale are reset, or they would go on shrinking the body and
        // then hide the reopened view.
        tw.kill_target(all->id());
        all->set_local_position(_home);
        all->set_local_scale({0, 0, 0});
        tw.scale(*all, 1.0f, {.duration = kAnimSeconds, .ease = platform::Ease::OutBack});
    }
    // Started before the show decision below: if that hides the view, on_disable cancels the
    // repeat. Started afterwards, it would be left running on a hidden view.
    invoke_repeating("AM24Tick", 1.0, 1.0, [this] { Refresh(); });
    if (model.OnShown() == AM24Show::Hide) {
        platform::log_infof("{} the activity's last day is over; the view hides", kTag);
        node().set_active(false);
    }
}

void CurrencyAM24HoursCashOut::on_disable() { cancel_invoke("AM24Tick"); }

void CurrencyAM24HoursCashOut::Refresh() {
    AM24HoursCashOut& model = AM24HoursCashOut::Current();
    // Read first, because Page() can change the store: it fails a task past its deadline and
    // clears its keys. The amount and advert count read later then match the page, and the repeat
    // itself ends an overdue task on screen.
    const AM24Page page = model.Page();
    const double balance = RdmNS::RdmApi::GetCash(AM24HoursCashOut::kCurrency);
    // None is drawn as the waiting page; without an opening time its countdown reads 00:00:00.
    const bool waiting = page == AM24Page::Waiting || page == AM24Page::None;
    // Keys with a "-" cannot be named by a node for the language tool, so these are written here
    // (again after a change of language).
    set_text(Find("all/header/TitleText"), Localized("24-hour cash-out"));
    set_text(Find("all/CountDownView/OpensInText"), Localized("Your Amazon cash-out opens in"));
    set_text(Find("all/CashOutView/ADTask/TaskInfoText"), Localized("Watch videos within 24 hours to finish your cash-out"));
    set_text(Find("all/CashOutView/processing/SucceededText"), Localized("Cash-out succeeded! Your gift card is on its way."));
    set_shown(Find("all/CountDownView"), waiting);
    set_shown(Find("all/CashOutView"), !waiting);
    set_text(Find("all/CountDownView/AMBalanceText_CD"), Localized("$") + amount(balance));
    set_text(Find("all/CountDownView/BalanceTimeText"), AM24HoursCashOut::Clock(model.ActivityLeft().value_or(0)));
    set_text(Find("all/CashOutView/cashoutInfo/cashoutInfoText"),
             Localized("You have earned * accumulatively \n please confitm your account", Localized("$") + amount(balance)));
    if (!waiting) ShowCashOutPage(page);
    // The account entry may have bound an account since the last look.
    const std::string& want = AM24HoursCashOut::Account().empty() ? std::string(kFill) : std::string(kRebind);
    // _fillImage starts empty and so differs from both keys, which makes the first refresh set the
    // picture. Later ticks reload it only after an account is bound or removed.
    if (want != _fillImage) SetFillBtn();
}

void CurrencyAM24HoursCashOut::ShowCashOutPage(AM24Page page) {
    AM24HoursCashOut& model = AM24HoursCashOut::Current();
    // Absent on the Ready page, where the live balance is shown. Once a request is stored, its own
    // amount is shown instead, so the figure stays put when the server deducts the balance.
    const auto spent = AM24HoursCashOut::SpentAmount();
    set_text(Find("all/CashOutView/BalanceLabel"), Localized(spent ? "Amount cashed out" : "Amazon balance"));
    platform::Node* balanceText = Find("all/CashOutView/AMBalanceText_CO");
    set_text(balanceText, Localized("$") + amount(spent ? *spent : RdmNS::RdmApi::GetCash(AM24HoursCashOut::kCurrency)));
    set_shown(Find("all/CashOutView/cashoutInfo"), page == AM24Page::Ready);
    set_shown(Find("all/CashOutView/ADTask"), page == AM24Page::Task);
    set_shown(Find("all/CashOutView/processing"), page == AM24Page::Succeeded);
    if (page == AM24Page::Ready) return;
    std::string need = Localized("show advertising need to reach *");
    // Keeps the text before the "*" and drops the rest; without a "*", find returns npos and the
    // whole text stays. With 7 adverts counted, the line reads "show advertising need to reach
    // 30(7/30)".
    need = need.substr(0, need.find('*'));
    const int target = AM24HoursCashOut::kAdTaskNum;
    set_text(Find("all/CashOutView/ADTask/TargetText"),
             need + "<color=#FF7F00>" + std::to_string(target) + "</color><color=#FFD700>(" +
                 std::to_string(AM24HoursCashOut::Adverts()) + "/" + std::to_string(target) + ")</color>");
    if (page == AM24Page::Task)
        set_text(Find("all/CashOutView/ADTask/ADBalanceTimeText"), AM24HoursCashOut::Clock(model.TaskLeft().value_or(0)));
}

AM24CashOut CurrencyAM24HoursCashOut::OnClickCashOut() {
    PlayButtonSound();
    const AM24CashOut result = AM24HoursCashOut::Current().CashOut();
    platform::log_infof("{} cash-out button: {}", kTag, ToString(result));
    if (result == AM24CashOut::NoAccount) OnClickFill();
    // Shows the new page at once, for example Task after Sent, instead of at the next tick.
    Refresh();
    return result;
}

void CurrencyAM24HoursCashOut::OnClickFill() {
    PlayButtonSound();
    platform::Node* panel = Find("loginPanel");
    auto* entry = panel ? panel->get<CurrencyCashView>() : nullptr;
    if (!entry) {
        platform::log_warnf("{} {} has no account entry \"loginPanel\"", kTag, node().path());
        return;
    }
    entry->Open(AM24HoursCashOut::kCurrency);
}

void CurrencyAM24HoursCashOut::SetFillBtn() {
    // Stored before the image is looked up, so a template without that image does not make Refresh
    // call this again every second. If no picture is found for the key, the old one stays.
    _fillImage = AM24HoursCashOut::Account().empty() ? kFill : kRebind;
    platform::Node* btn = Find("all/CashOutView/cashoutInfo/fillBtn");
    platform::Node* image = btn ? btn->child(0) : nullptr;
    if (!image) return;
    if (const platform::Picture* pic = Velmora::ToolUtil::LanguageMgr::Instance().GetImg(_fillImage))
        Velmora::ToolUtil::ui_access::SetImage(*image, *pic, true);
}

void CurrencyAM24HoursCashOut::OnClickClose() {
    PlayButtonSound();
    // A second tap during the animation would otherwise restart it.
    if (_closing) return;
    platform::Node* all = Find("all");
    if (!all) {
        node().set_active(false);
        return;
    }
    _closing = true;
    auto& tw = platform::tweens_of(*all);
    // Stops an opening animation that is still growing the body, which would work against the
    // shrink below.
    tw.kill_target(all->id());
    const platform::Vec3 home = _home;
    platform::Node* target = Target();
    tw.scale(*all, 0.0f, {.duration = kAnimSeconds, .ease = platform::Ease::InBack});
    if (target) tw.move(*all, target->world_position(), {.duration = kAnimSeconds, .ease = platform::Ease::InBack});
    // The callbacks run half a second or more later, when the view or the target may be gone, so
    // they hold Refs and check them instead of raw pointers.
    platform::Ref<CurrencyAM24HoursCashOut> self(this);
    platform::Ref<platform::Node> targetRef(target);
    // Lasts as long as the shrink and the flight, and carries the body's id, so that the
    // kill_target in on_enable covers it too.
    tw.wait({.duration = kAnimSeconds, .target = all->id(), .on_complete = [self, home, targetRef] {
                 CurrencyAM24HoursCashOut* v = self.get();
                 if (!v) return;
                 // The flight left the body at the target; it goes home before the node is hidden.
                 if (platform::Node* body = v->Find("all")) body->set_local_position(home);
                 v->_closing = false;
                 v->node().set_active(false);
                 platform::Node* t = targetRef.get();
                 if (!t) return;
                 auto& ttw = platform::tweens_of(*t);
                 const platform::Vec3 scale = t->local_scale();
                 ttw.kill_target(t->id());
                 // A target at scale 1 grows to 1.2 in 0.25 seconds, then returns to 1 in another
                 // 0.25. These tweens belong to the target's node, since the view is already
                 // hidden.
                 ttw.scale(*t, scale * kBounceScale, {.duration = kBounceSeconds, .ease = platform::Ease::Linear,
                                                      .on_complete = [targetRef, scale] {
                                                          if (platform::Node* n = targetRef.get())
                                                              platform::tweens_of(*n).scale(
                                                                  *n, scale, {.duration = kBounceSeconds,
                                                                              .ease = platform::Ease::Linear});
                                                      }});
             }});
}

}  // namespace Velmora::CashOut
