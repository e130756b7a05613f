/*
 * Runs the reward claim popup, from asking the redeem client what may be claimed to crediting or
 * losing it. on_enable starts a session from the currency and event in CashOutManager's state; its
 * ticket must still be live when an advert or coin flight returns, or that step is dropped. A
 * redeem tap goes through an optional advert and the flight to FinishSuccess, failures go to
 * EndLost, and closing waits for a shrink and an interstitial. A second session holds the other
 * card's reward. The outcome is reported through RecvieViewFinish.
 */
#include "cashout/cash_receive_view.hpp"

#include <cstdlib>

#include <fmt/format.h>

#include "analytics/c_data.hpp"
#include "cashout/cash_out_info.hpp"
#include "cashout/cash_out_instance.hpp"
#include "cashout/cash_out_manager.hpp"
#include "cashout/cash_out_view.hpp"
#include "cashout/claim_adverts.hpp"
#include "foundation/localization/language_manager.hpp"
#include "foundation/message_center.hpp"
#include "foundation/ui_helpers/ca_tool.hpp"
#include "foundation/ui_helpers/tips_view.hpp"
#include "platform/core/context.hpp"
#include "platform/core/node.hpp"
#include "platform/core/template_values.hpp"
#include "platform/log/log.hpp"
#include "platform/ui/button.hpp"
#include "platform/ui/text.hpp"
#include "platform/ui_tween/ui_tween.hpp"
#include "redeem/rdm_api.hpp"
#include "sound/music_util.hpp"

namespace Velmora::CashOut {

namespace {

constexpr const char* kTag = "<Velmora>  ReceiveView";
// Shares one order with kHubButtons and _coins: 0 PayPal, 1 Amazon, 2 bitcoin. Reordering one
// alone would pair a panel with the wrong coin or target button.
constexpr const char* kPanelNames[3] = {"PayPalReceive", "AmazonReceive", "BtcReceive"};
constexpr const char* kHubButtons[3] = {"paypalBtn", "amazonBtn", "btcBtn"};
constexpr const char* kDoubleBadge = "x2";

void set_active(const platform::Ref<platform::Node>& n, bool on) {
    if (platform::Node* p = n.get()) p->set_active(on);
}
void set_text(const platform::Ref<platform::Node>& n, const std::string& t) {
    if (platform::Node* p = n.get())
        if (auto* text = p->get<platform::Text>()) text->set_text(t);
}
std::string dollar() { return Velmora::ToolUtil::LanguageMgr::Instance().GetValueToKey("$"); }
void tip(const char* key) { Velmora::ToolUtil::TipsView::Instance().OpenTipsView(key); }
// The message carries a pointer to a local, so a receiver must not keep it after Post returns.
void post_finish(bool success) {
    Velmora::ToolUtil::MessageEntity e = Velmora::ToolUtil::MessageEntity::Of(success);
    CashOutManager::Post(CashOutInfo::RecvieViewFinish, &e);
}
void sound(std::string_view clip) { Velmora::ToolUtil::MusicUtil::Instance().PlayEffectMusic(clip); }

}  // namespace

platform::Button* ReceiveView::ButtonOf(platform::Node* n) { return n ? n->get<platform::Button>() : nullptr; }

void ReceiveView::configure(const platform::TemplateValues& v) {
    std::vector<std::string> coins;
    // A list of another length is reported as a template failure and leaves _coins as it was.
    if (v.read("coins", coins)) {
        if (coins.size() == 3) std::copy(coins.begin(), coins.end(), _coins.begin());
        else v.fail("coins", "needs three pictures (PayPal, Amazon, BTC)");
    }
    v.read("ribbons", _ribbons);
}

// An absent part stays an empty reference, which set_active, set_text and ButtonOf pass over, so
// the view runs without it.
void ReceiveView::awake() {
    platform::Node& me = node();
    _light = me.find("Light");
    _usdText = me.find("Balances/UsdText");
    _amazonText = me.find("Balances/AmazonText");
    _btcText = me.find("Balances/BtcText");
    _allUI = me.find("AllPanel");
    _allText0 = me.find("AllPanel/Text0");
    _allText1 = me.find("AllPanel/Text1");
    _allBadge = me.find("AllPanel/Badge");
    for (int i = 0; i < 2; ++i) _allRedeemBtn[size_t(i)] = me.find(std::string("AllPanel/Redeem") + char('0' + i));
    for (int i = 0; i < 3; ++i) {
        Panel& p = _panels[size_t(i)];
        const std::string base = kPanelNames[i];
        p.root = me.find(base);
        if (!p.root.valid()) platform::log_warnf("{} no panel \"{}\"", kTag, base);
        p.money = me.find(base + "/Money");
        p.redeem = me.find(base + "/Redeem");
        p.adRedeem = me.find(base + "/AdRedeem");
        p.single = me.find(base + "/Single");
        p.badge = me.find(base + "/Badge");
        p.close = me.find(base + "/Close");
        p.allBtn = me.find(base + "/AllBtn");
        // Both buttons lead to OnRedeem because it asks the session, not the button, whether an
        // advert is due.
        for (auto* b : {ButtonOf(p.redeem.get()), ButtonOf(p.adRedeem.get())})
            if (b) _clicks.push_back(b->on_click().connect([this] { OnRedeem(); }));
        if (auto* b = ButtonOf(p.single.get())) _clicks.push_back(b->on_click().connect([this] { OnTakeSingle(); }));
        if (auto* b = ButtonOf(p.close.get())) _clicks.push_back(b->on_click().connect([this] { OnClose(); }));
        if (auto* b = ButtonOf(p.allBtn.get())) _clicks.push_back(b->on_click().connect([this] { OnSecondCard(); }));
    }
    for (auto& r : _allRedeemBtn)
        if (auto* b = ButtonOf(r.get())) _clicks.push_back(b->on_click().connect([this] { OnSecondCardRedeem(); }));
    // The badge reads the same in every language, so it is written here rather than keyed in the table.
    for (const Panel& p : _panels)
        if (platform::Node* badge = p.badge.get()) set_text(badge->find("Label"), kDoubleBadge);
    if (platform::Node* badge = _allBadge.get()) set_text(badge->find("Label"), kDoubleBadge);
}

// The click handlers hold a raw this, unlike the advert callbacks, which hold a Ref, so they must
// be disconnected here.
void ReceiveView::on_destroy() { _clicks.clear(); }

void ReceiveView::HidePanels() {
    for (Panel& p : _panels) set_active(p.root, false);
    set_active(_allUI, false);
}

// Runs at each showing and clears what the previous claim left behind. Without the reset of
// _finished, a view that had finished once would return early from Finish and never report again.
void ReceiveView::on_enable() {
    cancel_invoke();
    _closeShrinking = false;
    _closeSteps = 0;
    HidePanels();
    set_active(_light, true);
    sound(std::rand() % 2 ? "RecvieView1" : "RecvieView2");
    const auto& s = CashOutManager::State();
    _currency = s.CurrencyType;
    _event = s.CurrencyState;
    // A currency that is neither "Amazon" nor "BTC" falls back to the PayPal panel.
    _index = _currency == "Amazon" ? 1 : _currency == "BTC" ? 2 : 0;
    _isOnClickRedeem = false;
    _taking = _otherTaking = false;
    _finished = false;
    // Replaces an offer left from the previous showing, so OnSecondCardRedeem cannot act on it.
    _other.Begin(RdmNS::CanShowResult::Fail("not offered"));
    // OnSecondCard disables this button once its advert has paid out, and the same view is shown
    // again for later claims.
    for (Panel& p : _panels)
        if (auto* b = ButtonOf(p.allBtn.get())) b->set_interactable(true);
    // A zero ticket means there is nothing to claim: the view hides at once and reports failure.
    const uint64_t ticket = _session.Begin(RdmNS::RdmApi::ShowCollectWithEvent(_currency, _event));
    if (!ticket) {
        platform::log_infof("{} nothing to claim for {} / {}: {}", kTag, _currency, _event, _session.Result().reason);
        Finish(false);
        return;
    }
    const RdmNS::PickCondition pick = _session.Result().pickCondition;
    // This condition needs no tap: the panel is filled and the reward is credited in the same
    // call, which also hides the view.
    if (pick == RdmNS::PickCondition::nopop) {
        ShowPanel();
        FinishSuccess(ticket);
        return;
    }
    SetButtons(ClaimSession::ButtonsOf(pick));
    RefreshBalances();
    ShowPanel();
    Velmora::Analytics::CData::LogEvent(Velmora::Analytics::CDataEvenName::CashOut_Reward_Open);
}

// Sets the buttons on all three panels, though one is shown. A value that is neither Plain nor
// AfterAdvert hides both.
void ReceiveView::SetButtons(ClaimButtons b) {
    for (Panel& p : _panels) {
        set_active(p.redeem, b == ClaimButtons::Plain);
        set_active(p.adRedeem, b == ClaimButtons::AfterAdvert);
    }
}

void ReceiveView::RefreshBalances() {
    CashOutInstance& inst = CashOutInstance::Instance();
    set_text(_usdText, dollar() + inst.ShowCashText(RdmNS::RdmApi::GetCash("PayPal"), 2, 1));
    set_text(_amazonText, dollar() + inst.ShowCashText(RdmNS::RdmApi::GetCash("Amazon"), 2, 1));
    set_text(_btcText, inst.ShowCashText(RdmNS::RdmApi::GetCash("BTC"), 2, 2));
}

// Hides the node, then brings it back after kCloseDelaySeconds. The timer holds a Ref, so a node
// destroyed meanwhile is skipped; Finish and OnClose cancel a pending timer.
void ReceiveView::ShowAfter(platform::Node* n, const char* name) {
    if (!n) return;
    n->set_active(false);
    platform::Ref<platform::Node> ref = n;
    invoke(name, kCloseDelaySeconds, [ref] { set_active(ref, true); });
}

// For PayPal or Amazon the text is "+", the localized dollar text and the amount; for bitcoin
// (index 2) it is "+" and the amount, formatted as in RefreshBalances.
std::string ReceiveView::MoneyText() const {
    CashOutInstance& inst = CashOutInstance::Instance();
    const double v = _session.Result().value;
    return _index == 2 ? "+" + inst.ShowCashText(v, 2, 2) : "+" + dollar() + inst.ShowCashText(v, 2, 1);
}

void ReceiveView::ShowPanel() {
    if (platform::Node* fx = &node(); !_ribbons.empty())
        Velmora::ToolUtil::CATool::CreateRibbonEffect(*fx, _ribbons, nullptr, nullptr);
    Panel& p = _panels[size_t(_index)];
    set_active(p.root, true);
    ShowAfter(p.close.get(), "ShowClose");
    set_text(p.money, MoneyText());
    // Taking the single amount makes sense only for a multiplied reward, so its button and the
    // badge appear together.
    const bool doubled = _session.Multiple() != 1;
    set_active(p.single, doubled);
    set_active(p.badge, doubled);
}

// Gives the hub button the coins fly to, or null when there is no hub or the button is not found
// under it.
platform::Node* ReceiveView::Target(int index) const {
    CashOutView* hub = CashOutInstance::Instance().CashOut();
    return hub ? hub->node().find(kHubButtons[index]) : nullptr;
}

// Hides the panels first, so their buttons cannot be tapped during the flight. The landing check
// uses the main session even when the second card's coin flies: if the main claim has ended, done
// is not run.
void ReceiveView::Fly(uint64_t ticket, int index, std::function<void()> done) {
    set_active(_light, false);
    HidePanels();
    platform::Ref<ReceiveView> self = this;
    Velmora::ToolUtil::CATool::CreatorGoldEffect(
        node(), _coins[size_t(index)],
        [self, ticket, done = std::move(done)] {
            if (ReceiveView* v = self.get(); v && v->_session.Live(ticket)) done();
        },
        Target(index));
}

void ReceiveView::OnRedeem() {
    sound("DL_Btn");
    const uint64_t ticket = _session.Ticket();
    // A second tap while the first one's advert or coin-fly runs must not start a second claim.
    if (!_session.Live(ticket) || _taking || _otherTaking) return;
    // Stays set on failure too, since a failed claim is over; on_enable clears it for the next
    // one.
    _taking = true;
    Velmora::Analytics::CData::LogEvent(Velmora::Analytics::CDataEvenName::CashOut_Reward_Get);
    platform::Ref<ReceiveView> self = this;
    // The ticket is captured now, so a late flight belongs to this claim and not to one started
    // afterwards. The credit waits until the coins have landed.
    auto fly = [self, ticket] {
        if (ReceiveView* v = self.get()) v->Fly(ticket, v->_index, [self, ticket] {
            if (ReceiveView* w = self.get()) w->FinishSuccess(ticket);
        });
    };
    if (!_session.NeedsAdvert()) {
        fly();
        return;
    }
    auto& ad = ClaimAdvertHooks::Get().show_reward;
    if (!ad) {
        platform::log_infof("{} no advert facade: the claim ends as without an advert", kTag);
        EndLost(ticket, "Ad is not ready yet, please try again later.");
        return;
    }
    // Each outcome checks the ticket: a callback for a view that was closed meanwhile does nothing.
    ad(
        _currency, _event,
        [self, ticket, fly] {
            ReceiveView* v = self.get();
            if (!v || !v->_session.Live(ticket)) return;
            sound("spcialCoinShow");
            fly();
        },
        [self, ticket] {
            if (ReceiveView* v = self.get()) v->EndLost(ticket, "Skip ads, lose rewards.");
        },
        [self, ticket] {
            if (ReceiveView* v = self.get()) v->EndLost(ticket, "Ad is not ready yet, please try again later.");
        });
}

void ReceiveView::OnTakeSingle() {
    // Checked before TakeSingle: OnRedeem would refuse the tap as well, but by then the running
    // claim would already have been switched to the single amount.
    if (!_session.Live(_session.Ticket()) || _taking) return;
    _session.TakeSingle();
    OnRedeem();
}

// Lose doubles as the gate: if the ticket can no longer be lost, neither the tip nor the result is
// sent.
void ReceiveView::EndLost(uint64_t ticket, const char* tipKey) {
    if (!_session.Lose(ticket)) return;
    tip(tipKey);
    Finish(false);
}

void ReceiveView::FinishSuccess(uint64_t ticket) {
    RdmNS::CanShowResult r = _session.Result();
    // The copied result keeps its other fields, while its value becomes the amount Collect
    // returns; that copy is what gets credited.
    r.value = _session.Collect(ticket);
    // A ticket that was lost or replaced in the meantime stops here, before any credit.
    if (_session.Ended() != ClaimSession::End::Collected || _session.Ticket() != ticket) return;
    RdmNS::RdmApi::CollectCash(r);
    // Posted after the credit, so a listener that re-reads the balances sees the new amount.
    CashOutManager::Post(CashOutInfo::RefreshCash);
    Finish(true);
}

// The flag is set before hiding and posting, so a repeated or nested call reports nothing more.
// The view is already inactive when the message goes out.
void ReceiveView::Finish(bool success) {
    if (_finished) return;
    _finished = true;
    cancel_invoke();
    node().set_active(false);
    post_finish(success);
}

void ReceiveView::OnClose() {
    sound("DL_Btn");
    if (_isOnClickRedeem) return;
    _isOnClickRedeem = true;
    const uint64_t ticket = _session.Ticket();
    // Losing the ticket here turns a still running advert or coin flight into a no-op when it
    // calls back.
    if (!_session.Lose(ticket)) return;
    Velmora::Analytics::CData::LogEvent(Velmora::Analytics::CDataEvenName::CashOut_Reward_Lost);
    _finished = true;  // reported once the interstitial is over and the view has hidden
    cancel_invoke();
    _closeShrinking = true;
    // The shrink and the interstitial may end in either order. Each counts down once, 2 to 1 to 0,
    // and the one that reaches 0 posts the result.
    _closeSteps = 2;
    // The shown panel and its glow shrink away (UI time, so a paused table does not hold them);
    // the backdrop and the balances stay until the view hides.
    auto& tweens = platform::tweens_of(node());
    platform::TweenDef shrink;
    shrink.duration = kShrinkSeconds;
    shrink.unscaled = true;
    shrink.ease = platform::Ease::InQuad;
    std::vector<platform::Ref<platform::Node>> parts{_light, _allUI};
    for (const Panel& p : _panels) parts.push_back(p.root);
    for (const auto& ref : parts)
        if (platform::Node* n = ref.get(); n && n->active_self()) {
            // Stops tweens already running on this node, so they do not compete with the shrink
            // over its scale.
            tweens.kill_target(n->id());
            tweens.scale(*n, 0.0f, shrink);
        }
    platform::TweenDef done;
    done.duration = kShrinkSeconds;
    done.unscaled = true;
    done.target = node().id();  // dies with the node, so `this` is alive when it completes
    done.on_complete = [this] { EndCloseShrink(); };
    _closeWait = tweens.wait(std::move(done));
    platform::Ref<ReceiveView> self = this;
    auto report = [self] {
        if (ReceiveView* v = self.get()) v->CloseStepDone();
        else post_finish(false);  // the view went away meanwhile; the manager still waits
    };
    // Without an interstitial hook its step is counted at once, 2 to 1, and the end of the shrink
    // posts the result.
    if (auto& ad = ClaimAdvertHooks::Get().show_interstitial) ad(_currency, _event, report);
    else report();
}

void ReceiveView::EndCloseShrink() {
    if (!_closeShrinking) return;
    // Cleared before hiding, because hiding runs on_disable, which would otherwise count the same
    // step a second time.
    _closeShrinking = false;
    if (node().active_self()) node().set_active(false);  // on_disable puts the scales back
    CloseStepDone();
}

// The check for zero ignores a late call, for instance from an interstitial that ends after
// on_enable has reset the counter.
void ReceiveView::CloseStepDone() {
    if (_closeSteps > 0 && --_closeSteps == 0) post_finish(false);
}

void ReceiveView::on_disable() {
    // The tweens need a current app context; without one this block is skipped, but the close step
    // below is still counted.
    if (platform::AppContext::has_current()) {
        auto& tweens = platform::tweens_of(node());
        if (_closeWait.assigned()) tweens.kill(_closeWait);
        std::vector<platform::Ref<platform::Node>> parts{_light, _allUI};
        for (const Panel& p : _panels) parts.push_back(p.root);
        for (const auto& ref : parts)
            if (platform::Node* n = ref.get()) {
                tweens.kill_target(n->id());
                // Without this, parts that had shrunk would still have scale 0 at the next
                // showing.
                n->set_local_scale({1, 1, 1});
            }
    }
    _closeWait = {};
    // Hidden (or destroyed) in the middle of the shrink: that step is over.
    if (_closeShrinking) {
        // EndCloseShrink clears the flag itself, so getting here means the shrink was cut off
        // before its step was counted.
        _closeShrinking = false;
        CloseStepDone();
    }
}

// Offers the other card's reward in return for an advert. Bitcoin is refused because the pair is
// PayPal and Amazon. A skipped or failed advert here shows a tip and leaves the main claim open,
// whereas in OnRedeem it loses the claim.
void ReceiveView::OnSecondCard() {
    sound("DL_Btn");
    const uint64_t ticket = _session.Ticket();
    if (!_session.Live(ticket) || _taking || _otherTaking || _index == 2) return;
    auto& ad = ClaimAdvertHooks::Get().show_reward;
    if (!ad) {
        tip("Ad is not ready yet, please try again later.");
        return;
    }
    platform::Ref<ReceiveView> self = this;
    ad(
        _currency, _event,
        [self, ticket] {
            ReceiveView* v = self.get();
            if (!v || !v->_session.Live(ticket)) return;
            if (auto* b = ButtonOf(v->_panels[size_t(v->_index)].allBtn.get())) b->set_interactable(false);
            // The two cards swap: a PayPal claim offers Amazon, an Amazon claim offers PayPal.
            v->_otherCurrency = v->_currency == "PayPal" ? "Amazon" : "PayPal";
            const uint64_t other = v->_other.Begin(RdmNS::RdmApi::ShowCollectWithEvent(v->_otherCurrency, kSecondCardEvent));
            set_active(v->_panels[0].root, false);
            set_active(v->_panels[1].root, false);
            // When the second offer is refused, the main claim ends as lost too and the view
            // closes.
            if (!other) {
                v->_session.Lose(ticket);
                v->Finish(false);
                return;
            }
            set_active(v->_allUI, true);
            const RdmNS::PickCondition pick = v->_other.Result().pickCondition;
            if (pick == RdmNS::PickCondition::nopop) {
                // The second reward is credited first, because FinishSuccess hides the view and
                // reports the end.
                v->CollectOther(other);
                v->FinishSuccess(ticket);
                return;
            }
            const bool afterAdvert = ClaimSession::ButtonsOf(pick) == ClaimButtons::AfterAdvert;
            // Redeem0 is the plain button and Redeem1 the one after an advert, so exactly one of
            // them is on.
            set_active(v->_allRedeemBtn[0], !afterAdvert);
            set_active(v->_allRedeemBtn[1], afterAdvert);
            if (afterAdvert)
                for (Panel& p : v->_panels) v->ShowAfter(p.close.get(), "ShowClose");
            // Two decimals and no currency sign: 3.5 becomes "+3.50".
            const std::string text = "+" + fmt::format("{:.2f}", v->_other.Result().value);
            set_text(v->_otherCurrency == "Amazon" ? v->_allText1 : v->_allText0, text);
            set_active(v->_allBadge, v->_other.Multiple() != 1);
            if (!v->_ribbons.empty()) Velmora::ToolUtil::CATool::CreateRibbonEffect(v->node(), v->_ribbons, nullptr, nullptr);
        },
        [] { tip("Skip ads, lose rewards."); }, [] { tip("Ad is not ready yet, please try again later."); });
}

// Follows the steps of FinishSuccess for the second session but does not call Finish, so the main
// reward can still be credited afterwards.
void ReceiveView::CollectOther(uint64_t ticket) {
    RdmNS::CanShowResult r = _other.Result();
    r.value = _other.Collect(ticket);
    if (_other.Ended() != ClaimSession::End::Collected || _other.Ticket() != ticket) return;
    RdmNS::RdmApi::CollectCash(r);
    CashOutManager::Post(CashOutInfo::RefreshCash);
}

void ReceiveView::OnSecondCardRedeem() {
    sound("DL_Btn");
    const uint64_t main = _session.Ticket(), other = _other.Ticket();
    if (!_session.Live(main) || !_other.Live(other) || _otherTaking || _taking) return;
    _otherTaking = true;
    platform::Ref<ReceiveView> self = this;
    // May run long after the tap, once an advert has ended, so both tickets are checked again; if
    // either is gone, neither reward is taken.
    auto take = [self, main, other] {
        ReceiveView* v = self.get();
        if (!v || !v->_session.Live(main) || !v->_other.Live(other)) return;
        // The main reward goes with it, without its own advert: the single amount.
        v->_session.TakeSingle();
        const int index = v->_otherCurrency == "Amazon" ? 1 : 0;
        // Coin and target belong to the second card, but the ticket is the main one, since that is
        // what Fly checks. On landing, CollectOther must come before FinishSuccess, which closes
        // the view.
        v->Fly(main, index, [self, main, other] {
            if (ReceiveView* w = self.get()) {
                w->CollectOther(other);
                w->FinishSuccess(main);
            }
        });
    };
    if (!_other.NeedsAdvert()) {
        take();
        return;
    }
    auto& ad = ClaimAdvertHooks::Get().show_reward;
    if (!ad) {
        // Losing the main ticket ends both rewards, since take needs the two of them live.
        EndLost(main, "Ad is not ready yet, please try again later.");
        return;
    }
    ad(
        _currency, _event, take,
        [self, main] {
            if (ReceiveView* v = self.get()) v->EndLost(main, "Skip ads, lose rewards.");
        },
        [self, main] {
            if (ReceiveView* v = self.get()) v->EndLost(main, "Ad is not ready yet, please try again later.");
        });
}

}  // namespace Velmora::CashOut
