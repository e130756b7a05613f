#pragma once
// CurrencyAM24HoursCashOut: the 24-hour cash-out's view over AM24HoursCashOut (template
// "AM24HoursView", on the cash-out canvas as "AM24HoursView"; the cash-out manager shows it on
// "OpenAM24HoursView" while "CashOuTActivityBeginKey" allows). It keeps no state of its own: every
// second while shown it reads the model's page into the widgets.
//
//   all                        the body (grows from 0 when shown, flies to the hub's Amazon button
//                              when closed)
//   all/CountDownView          waiting page: BalanceTimeText (hh:mm:ss to the opening),
//                              AMBalanceText_CD (balance)
//   all/CashOutView            cash-out page: AMBalanceText_CO (balance, or the amount cashed out)
//     cashoutInfo              cashoutInfoText, fillBtn (its first child shows the localized
//                              "24hActivity/Fill" or "24hActivity/REBIND"), cashOutBtn
//     ADTask                   TargetText ("... 30 (n/30)"), ADBalanceTimeText (task countdown),
//                              adBtn (a rewarded advert)
//     processing               the success state
//   all/closeBtn1, all/closeBtn2  both close
//   loginPanel                 the Amazon account entry (CurrencyCashView)
//
// Messages: handles "SetFillBtn" (posted by itself when shown), "IsAM24HoursCashOut" (after the
// model counted it: the task text) and "RefreshCash"; posts "SetFillBtn".
// Template values: {"target": "CashOutView/amazonBtn"} (path under the cash-out canvas, else from
// the top: the button the body flies back to).
// Depends on: AM24HoursCashOut, the redeem client's balance, the amount texts, localization, tweens.

#include <string>
#include <vector>

#include "cashout/am24_cash_out.hpp"
#include "platform/core/behaviour.hpp"
#include "platform/core/connection.hpp"
#include "platform/core/math.hpp"
#include "platform/core/object.hpp"

namespace platform {
class Node;
}

namespace Velmora::CashOut {

/// The 24-hour cash-out view. Owned by its node on the cash-out canvas.
class CurrencyAM24HoursCashOut : public platform::Behaviour {
public:
    /// Seconds of the open and close animations; of each half of the target's bounce.
    static constexpr double kAnimSeconds = 0.5, kBounceSeconds = 0.25;
    /// Scale the target grows to when the body arrives.
    static constexpr float kBounceScale = 1.2f;

    /// Reads the template values listed at the top of this file.
    void configure(const platform::TemplateValues& v) override;
    /// Engine lifecycle: widgets, buttons, message handlers.
    void awake() override;
    /// Engine lifecycle: shown: creation on the first show, the pages, the open animation, the
    /// show decision (may hide at once).
    void on_enable() override;
    /// Engine lifecycle: hidden: the one-second repeat stops.
    void on_disable() override;
    /// Engine lifecycle: removes the handlers.
    void on_destroy() override;

    /// Reads the model into the widgets (the one-second repeat).
    void Refresh();
    /// The cash-out button.
    AM24CashOut OnClickCashOut();
    /// The fill button: the Amazon account entry.
    void OnClickFill();
    /// Either close button: the close animation, then hidden.
    void OnClickClose();
    /// "SetFillBtn": the fill button's image follows whether an Amazon account is bound.
    void SetFillBtn();
    /// The picture key the fill button shows ("24hActivity/Fill" or "24hActivity/REBIND").
    const std::string& FillImage() const { return _fillImage; }
    /// Whether the close animation runs.
    bool Closing() const { return _closing; }

private:
    platform::Node* Find(const char* path) const;
    platform::Node* Target() const;
    void ShowCashOutPage(AM24Page page);

    std::string _targetPath = "CashOutView/amazonBtn";
    std::string _fillImage;
    platform::Vec3 _home{};
    bool _closing = false;
    std::vector<platform::Connection> _connections;
};

}  // namespace Velmora::CashOut
