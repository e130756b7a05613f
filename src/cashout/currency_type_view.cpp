#include "cashout/currency_type_view.hpp"

#include <algorithm>

#include "cashout/cash_out_info.hpp"
#include "cashout/cash_out_manager.hpp"
#include "cashout/currency_view.hpp"
#include "cashout/new_currency_type_view.hpp"
#include "cashout/offer_flow.hpp"
#include "foundation/message_center.hpp"
#include "platform/core/context.hpp"
#include "platform/core/node.hpp"
#include "platform/core/template_values.hpp"
#include "platform/log/log.hpp"
#include "platform/tween/tween_manager.hpp"
#include "platform/ui/button.hpp"

namespace Velmora::CashOut {

using Velmora::ToolUtil::MessageCenter;
using Velmora::ToolUtil::MessageEntity;

namespace {
constexpr const char* kTag = "<Velmora>  Currency1  ";
}

void CurrencyTypeView::configure(const platform::TemplateValues& v) {
    v.read("currency", _currency);
    if (_currency != "PayPal" && _currency != "Amazon" && _currency != "BTC") {
        v.complain("currency", "is not \"PayPal\", \"Amazon\" or \"BTC\"; PayPal is used");
        _currency = "PayPal";
    }
    v.read("list", _listPath);
    if (v.read("spacing", _spacing) && !(_spacing > 0)) {
        v.complain("spacing", "is not positive; 210 is used");
        _spacing = 210.0f;
    }
}

void CurrencyTypeView::awake() {
    _connections.push_back(MessageCenter::Listen(CashOutInfo::SetRdmitemList, [this](const MessageEntity*) {
        if (CashOutManager::CashOutBool()) SetRdmitemList();
    }));
    _connections.push_back(MessageCenter::Listen(CashOutInfo::SendReviewByItem, [this](const MessageEntity*) {
        OfferFlow::Current().CompletionBookkeeping(_currency, OfferListRules::Plain());
    }));
    _connections.push_back(MessageCenter::Listen(CashOutInfo::IsTimeType, [this](const MessageEntity*) {
        OfferFlow::Current().ExpireWindows(_currency);
    }));
    if (platform::Node* n = node().find_descendant("closeBtn"))
        if (auto* b = n->get<platform::Button>()) _connections.push_back(b->on_click().connect([this] { OnClickClose(); }));
}

void CurrencyTypeView::on_enable() {
    node().set_local_scale({0.5f, 0.5f, 1});
    platform::TweenDef d;
    d.duration = 0.5;
    context().service<platform::TweenManager>().scale(node(), 1.0f, d);
    if (CashOutManager::CashOutBool()) SetRdmitemList();
}

void CurrencyTypeView::on_destroy() { _connections.clear(); }

platform::Node* CurrencyTypeView::List() const {
    platform::Node* list = node().find(_listPath);
    if (!list) platform::log_warnf("{}{}: no \"{}\"; the offers are not shown", kTag, node().path(), _listPath);
    return list;
}

const std::vector<int>& CurrencyTypeView::SetRdmitemList() {
    _listed = OfferFlow::Current().BuildList(_currency, OfferListRules::Plain());
    platform::Node* list = List();
    if (!list) return _listed;
    list->set_active(!_listed.empty());
    BuildOfferButtons(*list, _currency, _listed, 0, _spacing, true);
    list->set_size({list->size().x, _spacing * static_cast<float>(_listed.size())});
    return _listed;
}

CurrencyBtn* CurrencyTypeView::ButtonOf(int index) const { return OfferButtonOf(node().find(_listPath), index); }

std::vector<int> CurrencyTypeView::OwnOffers() const {
    // The pages' list of the same currency already takes the adverts to the offers it reaches.
    bool pagesList = false;
    for (platform::Node* root : {&context().tree().persistent_root(), &context().tree().scene_root()})
        for (auto* l : root->get_all_in_children<NewCurrencyTypeView>(true))
            if (!l->destroying() && l->Currency() == _currency) pagesList = true;
    std::vector<int> own = _listed;
    if (pagesList) {
        const std::vector<int> theirs = OfferFlow::AdvertIndices(_currency);
        std::erase_if(own, [&](int i) { return std::find(theirs.begin(), theirs.end(), i) != theirs.end(); });
    }
    return own;
}

void CurrencyTypeView::AddOrderRequestAds(int count) {
    if (!CashOutManager::CashOutBool()) return;
    AddOrderAD(count);
    CurrencyIsUnlocking();
}

void CurrencyTypeView::AddOrderAD(int count) {
    OfferFlow& flow = OfferFlow::Current();
    for (int i : OwnOffers())
        if (OfferFlow::CashOut(_currency, i) == 2) flow.AddOrderAD(_currency, i, count);
}

void CurrencyTypeView::CurrencyIsUnlocking() {
    OfferFlow& flow = OfferFlow::Current();
    for (int i : OwnOffers()) flow.AdvertPath(_currency, i);
}

void CurrencyTypeView::OnClickClose() {
    PlayButtonSound();
    platform::TweenDef d;
    d.duration = 0.3;
    d.ease = platform::Ease::InBack;
    platform::Node* page = node().parent() && node().parent()->parent() ? node().parent() : &node();
    platform::Ref<platform::Node> pageRef = page;
    d.on_complete = [pageRef] {
        if (platform::Node* p = pageRef.get()) p->set_active(false);
    };
    context().service<platform::TweenManager>().scale(node(), 0.0f, d);
}

}  // namespace Velmora::CashOut
