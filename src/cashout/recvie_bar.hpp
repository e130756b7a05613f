#pragma once
// RecvieBar: how much of one currency is still missing to the next withdrawal offer, on the
// currency's page. Each time it is shown (and on "RefreshCash" while shown) it reads the balance and
// the currency's offers as its page lists them (the first OfferFlow::ListSize offers: the PayPal
// list of the economy also carries the red packet's exchange prices, which are no withdrawal offer)
// and targets the first offer, in list order, whose value exceeds the balance; an offer equal to
// the balance counts as reached, and past every offer the last one is the target with nothing
// missing. The fill moves to balance ÷ target over kFillSeconds of game time.
//
//   bitcoin   CashText "Collect another * BTC to withdraw." with ShowCashText(missing, 2, 2);
//             BarText  ShowCashText(balance, 2, 2) + "/" + the target's value as general text
//   others    CashText "Collect another * to exchange for gift cards!" with "$" + ShowCashText(missing, 2, 1);
//             BarText  "$" + ShowCashText(balance, 2, 1) + "/" + "$" + ShowCashText(target, 0, 1)
//             ("$" localized)
// A currency without offers leaves the texts and the fill as they were (one log line).
//
// Template values: {"cashOutCurrency": "Currency_USD" | "Currency_Amazon" | "Currency_BTC" |
// "Other" (or 0…3), "currencyType": the redeem currency name used with "Other" ("PayPal")}.
// Children by name: "Bar" (a filled image), "BarText", "CashText" (texts). Holds nothing between
// showings. Depends on: the redeem client's balances and offers, CashOutInstance's formatting,
// localization, the tween manager.

#include <string>
#include <vector>

#include "platform/core/behaviour.hpp"
#include "platform/core/connection.hpp"
#include "platform/core/handle.hpp"
#include "platform/tween/tween_manager.hpp"

namespace Velmora::CashOut {

/// The next-offer progress bar of one currency. Owned by its node on a currency page.
class RecvieBar : public platform::Behaviour {
public:
    /// Which currency the bar follows.
    enum class CurrencyType : int { Currency_USD = 0, Currency_Amazon = 1, Currency_BTC = 2, Other = 3 };
    /// Seconds the fill takes to reach its new amount.
    static constexpr float kFillSeconds = 0.5f;

    /// Reads the template values listed at the top of this file.
    void configure(const platform::TemplateValues& v) override;
    /// Engine lifecycle: finds the children, listens to "RefreshCash".
    void awake() override;
    /// Engine lifecycle: shown: refreshes.
    void on_enable() override;
    /// Engine lifecycle: stops listening.
    void on_destroy() override;

    /// Reads the balance and the offers and rewrites the texts; starts the fill.
    void Refresh();

    /// The redeem currency name the bar follows.
    const std::string& Currency() const { return _currencyType; }
    /// Index of the target offer in the list (-1 before the first refresh with offers).
    int RdmIndex() const { return _rdmIndex; }
    /// Amount still missing to the target offer (0 once every offer is reached), in the currency.
    double Missing() const { return _value; }
    /// The balance text last shown.
    const std::string& MyCash() const { return _myCash; }
    /// The fill the bar is moving to (0…1).
    float TargetFill() const { return _targetFill; }

private:
    CurrencyType _cashOutCurrency = CurrencyType::Currency_USD;
    std::string _currencyType = "PayPal";
    std::string _myCash;
    double _value = 0;
    int _rdmIndex = -1;
    float _targetFill = 0;
    platform::TweenId _fill{};
    platform::Connection _refresh;
};

}  // namespace Velmora::CashOut
