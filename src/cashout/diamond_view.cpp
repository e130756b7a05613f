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
    bind("all/form/saveBtn", [this] { OnClickSave(); });
    bind("all/form/closeBtn", [this] {
        PlayButtonSound();
        _succeedIndex.reset();
        if (platform::Node* f = node().find("all/form")) f->set_active(false);
    });
    if (platform::Node* f = node().find("all/form")) f->set_active(false);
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
        if (platform::Node* f = node().find("all/form")) PopIn(*f, kOpenFromScale, kOpenSeconds);
    }
    return r;
}

bool CashOutDiamondView::OnClickSave() {
    PlayButtonSound();
    if (!_succeedIndex) return false;
    const bool saved = _model.Save(*_succeedIndex);
    _succeedIndex.reset();
    if (platform::Node* f = node().find("all/form")) f->set_active(false);
    Refresh();
    return saved;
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
