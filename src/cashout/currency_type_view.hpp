#pragma once
// CurrencyTypeView: the plain offer list of one currency. It lists the same offers under the same
// keys as the withdrawal pages' list (NewCurrencyTypeView, through OfferFlow with
// OfferListRules::Plain()), but plainer: the first 4 items whatever the currency, no all-balance
// offer, every button a fresh one (value and lock, no stage display), no pending mode, and its
// delivery check, completion times and window expiry run whatever IsCountDown says (the delivery
// logs no analytics event; a completion sets no 24-hour activity key).
//
// Layout: one button per listed offer from the template "CurrencyBtn" under the child `list`, each
// `spacing` units below the previous (the first at the list's top, y = 0), named by its index; the
// list's height becomes spacing × count, and an empty list is hidden. Shown, it grows from scale 0.5
// to 1 in 0.5 s; its close button ("closeBtn", optional) plays "DL_Btn", shrinks it to 0 in 0.3 s
// (in-back) and then hides the page (its parent, or itself at the top).
//
// Rewarded adverts reach it as an OfferListAds face: order requests count them and the running
// offers take the advert path. An offer that the same currency's NewCurrencyTypeView also reaches is
// left to that list, so one advert never counts twice for one offer.
//
// No shipped page uses it: the three withdrawal pages show NewCurrencyTypeView's list. It is a
// behaviour type ("CurrencyTypeView") for a page that wants the plain list instead.
//
// Template values: {"currency": "PayPal" (or "Amazon", "BTC"), "list": "list" (child path),
//   "spacing": 210 (units between two buttons; the button template is 200 high)}.
//
// Depends on: OfferFlow, the message center, the template library, the tween manager, the sound
// service. Never: keeps a copy of an offer's state.

#include <string>
#include <vector>

#include "cashout/cash_out_faces.hpp"
#include "platform/core/behaviour.hpp"
#include "platform/core/connection.hpp"

namespace platform {
class Node;
}

namespace Velmora::CashOut {

class CurrencyBtn;

/// The plain offer list of one currency; a behaviour on a page node.
class CurrencyTypeView : public platform::Behaviour, public OfferListAds {
public:
    /// Items the plain list shows at most.
    static constexpr int kMaxItems = 4;

    /// Reads the template values listed at the top of this file.
    void configure(const platform::TemplateValues& v) override;
    /// Engine lifecycle: message handlers and the close button.
    void awake() override;
    /// Engine lifecycle: shown: grows in and rebuilds.
    void on_enable() override;
    /// Engine lifecycle: removes the handlers.
    void on_destroy() override;

    /// Rewarded adverts: AddOrderAD(count), then CurrencyIsUnlocking().
    void AddOrderRequestAds(int count) override;
    /// Rebuilds the list for its currency; returns the listed offer indices.
    const std::vector<int>& SetRdmitemList();
    /// The advert path of every listed offer whose review was sent.
    void CurrencyIsUnlocking();
    /// Counts `count` adverts into the order request of every listed offer whose review was sent.
    void AddOrderAD(int count);
    /// The close button.
    void OnClickClose();

    /// The offer indices as last built.
    const std::vector<int>& Listed() const { return _listed; }
    /// The list's currency.
    const std::string& Currency() const { return _currency; }
    /// The live button of offer `index`, or nullptr.
    CurrencyBtn* ButtonOf(int index) const;
    /// Units between two buttons.
    float Spacing() const { return _spacing; }

private:
    std::vector<int> OwnOffers() const;
    platform::Node* List() const;

    std::string _currency = "PayPal";
    std::string _listPath = "list";
    float _spacing = 210.0f;
    std::vector<int> _listed;
    std::vector<platform::Connection> _connections;
};

}  // namespace Velmora::CashOut
