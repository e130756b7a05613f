#include "cashout/diamond_view.hpp"

#include <fmt/format.h>

#include "cashout/cash_out_info.hpp"
#include "cashout/cash_out_manager.hpp"
#include "cashout/currency_view.hpp"
#include "foundation/ui_helpers/tips_view.hpp"
#include "platform/core/context.hpp"
#include "platform/core/node.hpp"
#include "platform/log/log.hpp"
#include "platform/ui/button.hpp"
#include "redeem/rdm_api.hpp"

namespace Velmora::CashOut {

namespace {
constexpr const char* kTag = "<Velmora> CashOutDiamondView";
std::string card(int i, const char* part) { return fmt::format("all/Card{}/{}", i, part); }
}  // namespace

platform::DateTime CashOutDiamondView::Now() { return CashOutManager::getDataTimeNetwork(); }

void CashOutDiamondView::awake() {
    auto bind = [this](const std::string& path, std::function<void()> f) {
        platform::Node* n = node().find(path);
        auto* b = n ? n->get<platform::Button>() : nullptr;
        if (!b) {
            platform::log_warnf("{} {} has no button \"{}\"", kTag, node().path(), path);
            return;
        }
        _clicks.push_back(b->on_click().connect(std::move(f)));
    };
    bind("all/closeBtn", [this] { Close(); });
    for (int i = 0; i < DiamondCards::kOffers; ++i) bind(card(i, "redeemBtn"), [this, i] { OnClickRedeem(i); });
    // The entry binds its own confirm and close; closing also forgets the offer it was opened for.
    bind("all/form/closeBtn", [this] { _succeedIndex.reset(); });
    if (platform::Node* f = node().find("all/form")) {
        if (!f->get<CurrencyCashView>())
            platform::log_warnf("{} {}: the form has no account entry; diamond offers cannot be redeemed", kTag,
                                node().path());
        f->set_active(false);
    }
}

void CashOutDiamondView::on_destroy() { _clicks.clear(); }

void CashOutDiamondView::InitView() {
    if (_model.IsInit()) return;
    _model.Init(Now(), DiamondCards::TargetsFromItems(RdmNS::RdmApi::GetAllItems(DiamondCards::kCurrency)));
    if (node().active_in_hierarchy()) Refresh();
}

void CashOutDiamondView::AddDamondCount() {
    if (!_model.IsInit()) return;
    _model.Update(Now());  // a period that ran out restarts before this advert counts
    _model.AddDamondCount();
    if (node().active_in_hierarchy()) Refresh();
}

void CashOutDiamondView::on_enable() {
    InitView();
    _sinceRefresh = 0;
    if (platform::Node* all = node().find("all")) PopIn(*all, kOpenFromScale, kOpenSeconds);
    Refresh();
}

void CashOutDiamondView::update() {
    _sinceRefresh += context().clock().unscaled_delta_time();
    if (_sinceRefresh < 1.0) return;
    _sinceRefresh = 0;
    Refresh();
}

void CashOutDiamondView::Refresh() {
    if (!_model.IsInit()) return;
    const platform::DateTime now = Now();
    _model.Update(now);
    SetNodeText(node().find("all/titleText"), Localized("Diamond Cards"));
    for (int i = 0; i < DiamondCards::kOffers; ++i) {
        const DiamondStage s = DiamondCards::Stage(i);
        const bool running = s == DiamondStage::Stage1 || s == DiamondStage::Stage2;
        SetNodeText(node().find(card(i, "titleText")),
                    Localized(DiamondCards::kPeriodDays[static_cast<size_t>(i)] == 1 ? "Daily diamond card"
                                                                                       : "Weekly diamond card"));
        SetNodeText(node().find(card(i, "targetText")), fmt::format("{}/{}", DiamondCards::Count(i), _model.Target(i)));
        const std::string left = fmt::format("{} {}", Localized("Order Delivery Time:"),
                                             DiamondCards::TimeLeftText(DiamondCards::SecondsLeft(i, now).value_or(0)));
        platform::Node* t1 = node().find(card(i, "timeText"));
        platform::Node* t2 = node().find(card(i, "timeText2"));
        if (t1) t1->set_active(running && s == DiamondStage::Stage1);
        if (t2) t2->set_active(running && s == DiamondStage::Stage2);
        SetNodeText(s == DiamondStage::Stage2 ? t2 : t1, left);
        AnimateFill(node().find(card(i, "progress")), DiamondCards::Fill(i), _fill[i]);
        platform::Node* btn = node().find(card(i, "redeemBtn"));
        if (auto* b = btn ? btn->get<platform::Button>() : nullptr) b->set_interactable(s != DiamondStage::Redeemed);
        SetNodeText(btn ? btn->find("text") : nullptr,
                    Localized(s == DiamondStage::Redeemed ? "Redeemed" : "Redeem"));
    }
}

DiamondRedeem CashOutDiamondView::OnClickRedeem(int i) {
    PlayButtonSound();
    const DiamondRedeem r = _model.Redeem(i);
    if (r == DiamondRedeem::NotReached) {
        Velmora::ToolUtil::TipsView::Instance().OpenTipsView(Localized(DiamondCards::kTipNotReached));
    } else if (r == DiamondRedeem::FormOpened) {
        _succeedIndex = i;
        platform::Node* f = node().find("all/form");
        if (auto* entry = f ? f->get<CurrencyCashView>() : nullptr) {
            // Set on every opening (the view may never have been shown, so its awake may not have
            // run): an e-mail entry whose good account sends this offer's order.
            entry->SetIPhoneMode(true, [this](const std::string& email, const std::string& account) {
                _ordered = Order(email, account);
            });
            entry->Open(DiamondCards::kCurrency);
        }
    }
    return r;
}

bool CashOutDiamondView::OnClickSave() {
    platform::Node* f = node().find("all/form");
    auto* entry = f ? f->get<CurrencyCashView>() : nullptr;
    if (!_succeedIndex || !entry || !f->active_self()) return false;
    _ordered = false;
    entry->OnClickRedeem();  // checks and stores the fields; a good account runs Order
    return _ordered;
}

bool CashOutDiamondView::Order(const std::string& email, const std::string& account) {
    if (!_succeedIndex) return false;
    const int i = *_succeedIndex;
    _succeedIndex.reset();
    const std::optional<RdmNS::RdmItem> item = RdmNS::RdmApi::GetRdmItemByIndex(DiamondCards::kCurrency, i);
    if (!item) {
        // Without the redeem client or its item no order can leave: the offer stays unlocked.
        platform::log_warnf("{}: offer {} has no \"{}\" item now; nothing is ordered", kTag, i, DiamondCards::kCurrency);
        Velmora::ToolUtil::TipsView::Instance().OpenTipsView(Localized("Network error, please try again later."));
        return false;
    }
    // Redeemed and flushed before the order leaves: a second tap or a kill sends nothing more (the
    // client keeps the order itself until its answer).
    if (!_model.Save(i)) return false;
    ++_ordersSent;
    platform::Ref<CashOutDiamondView> self(this);
    RdmNS::RdmApi::SendReviewByItem(
        email, account, *item,
        [self, i](const std::string& reviewId, int32_t) {
            platform::log_infof("{}: the order of offer {} was accepted ({})", kTag, i, reviewId);
            if (CashOutDiamondView* v = self.get()) ++v->_ordersAccepted;
            CashOutManager::Post(CashOutInfo::RefreshCash);
        },
        [self, i, value = item->value](int64_t code, const std::string& msg) {
            platform::log_warnf("{}: the order of offer {} failed ({}): {}", kTag, i, code, msg);
            if (CashOutDiamondView* v = self.get()) {
                v->_model.Refused(i);
                if (v->node().active_in_hierarchy()) v->Refresh();
            }
            // The player learns why the card is open again: most often the diamonds do not cover it.
            const char* why = code > 0 ? "Network error, please try again later."
                              : RdmNS::RdmApi::GetCash(DiamondCards::kCurrency) < value ? "Not enough diamond."
                                                                                         : DiamondCards::kTipNotReached;
            Velmora::ToolUtil::TipsView::Instance().OpenTipsView(Localized(why));
        });
    Refresh();
    return true;
}

void CashOutDiamondView::Close() {
    PlayButtonSound();
    node().set_active(false);
}

void CashOutDiamondBtn::OnClick() {
    CashOutBtn::OnClick();
    CashOutManager::Post(CashOutInfo::OpenDiamondView);
}

}  // namespace Velmora::CashOut
