#pragma once
// CashOutDiamondView: the diamond card panel over the DiamondCards model (on the cash-out canvas as
// "DiamondView", shown on "OpenDiamondView"), and CashOutDiamondBtn, the hub-side button that
// opens it. The manager's open check initialises the view (CashOutFeatureInit) with the network
// clock's time and the "Diamond" items' targets; every completed rewarded advert counts one for
// both offers (DiamondAds), after a deadline that has passed restarted its period.
//
//   all/closeBtn                    closes
//   all/Card<i> (i = 0, 1)          titleText, targetText (count "/" target), timeText (stage 1),
//                                   timeText2 (stage 2), progress (filled bar), redeemBtn
//   all/form                        the account entry of an unlocked offer: a CurrencyCashView
//                                   in e-mail mode (field1, field2, redeemBtn, closeBtn)
//
// Redeeming an unlocked offer sends its "Diamond" item as a review order through the redeem
// client (the one money path: kept across a kill, sent once, deducted on acceptance). The offer is
// marked redeemed and flushed before the order leaves, so a second tap sends nothing; a refusal in
// the same run unlocks it again (after a kill the refusal is only logged by the client).
//
// Once a second while shown (on the clock service), each stage-1/2 offer's period is checked and
// its time left shown as "Order Delivery Time:" + " " + H "h" M "m" S "s".
//
// Depends on: DiamondCards, the network clock, the redeem client's items, localization, tips.

#include <optional>
#include <string>

#include "cashout/cash_out_btn.hpp"
#include "cashout/cash_out_faces.hpp"
#include "cashout/diamond_cards.hpp"
#include "platform/core/behaviour.hpp"
#include "platform/core/connection.hpp"

namespace Velmora::CashOut {

/// The diamond card panel. Owned by its node on the cash-out canvas.
class CashOutDiamondView : public platform::Behaviour, public CashOutFeatureInit, public DiamondAds {
public:
    /// Engine lifecycle: the buttons.
    void awake() override;
    /// Engine lifecycle: shown: the texts and bars now.
    void on_enable() override;
    /// Engine lifecycle: the once-a-second refresh while shown.
    void update() override;
    /// Engine lifecycle: the handlers go.
    void on_destroy() override;
    /// The feature opened: the model's Init (once) with the network time and the items' targets.
    void InitView() override;
    /// One completed rewarded advert.
    void AddDamondCount() override;

    /// Redeem button of offer `i`.
    DiamondRedeem OnClickRedeem(int i);
    /// The account form's confirm (for the offer last opened): checks the fields and sends the
    /// order. False when no form is open, a field fails or no order was sent.
    bool OnClickSave();
    /// Orders sent in this run.
    int OrdersSent() const { return _ordersSent; }
    /// Orders of this run the server accepted.
    int OrdersAccepted() const { return _ordersAccepted; }
    /// The offer whose form is open.
    std::optional<int> FormOffer() const { return _succeedIndex; }
    /// The model.
    DiamondCards& Model() { return _model; }
    /// The network clock's local time now.
    static platform::DateTime Now();

private:
    void Refresh();
    void Close();
    bool Order(const std::string& email, const std::string& account);

    DiamondCards _model;
    std::vector<platform::Connection> _clicks;
    std::optional<int> _succeedIndex;
    bool _ordered = false;
    int _ordersSent = 0, _ordersAccepted = 0;
    double _sinceRefresh = 0;
    float _fill[DiamondCards::kOffers] = {-1, -1};
};

/// The button that opens the diamond view (shown while the feature is open). Owned by its node.
class CashOutDiamondBtn : public CashOutBtn {
public:
    /// The base's sound, then "OpenDiamondView".
    void OnClick() override;
};

}  // namespace Velmora::CashOut
