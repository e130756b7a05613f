#pragma once
// CashOutView: the cash-out hub. Three balances (PayPal and Amazon in the language's money, bitcoin
// with eight decimals or a suffix) and four buttons: PayPal posts "OpenPaypalView"; Amazon posts
// "OpenAM24HoursView" once the 24-hour activity has begun ("CashOuTActivityBeginKey" not 0), else
// "OpenAmazonView"; bitcoin posts "OpenBTCView"; sign-in posts "OpenSignView". Every button first
// plays "DL_Btn". The balances are refreshed on "RefreshCash" and on a language change
// ("AmendInitLanguageTool").
//
// The new-player guide lends the PayPal button to its mask (`LendPaypalButton`), and the claim view
// may take the currency buttons; `Restore` puts every lent button back where it was.
//
// Children (node names, from the fields): "usdText", "amazonText", "btcText" (texts), "paypalBtn",
// "amazonBtn", "signBtn", "btcBtn", "tasksBtn" (buttons; the last opens the task list). Depends on: the redeem client's balances,
// CashOutInstance's formatting, localization ("$"), the sound service.

#include <string>
#include <vector>

#include "platform/core/behaviour.hpp"
#include "platform/core/connection.hpp"
#include "platform/core/object.hpp"

namespace platform {
class Node;
}

namespace Velmora::CashOut {

/// The hub. Owned by its node on the cash-out canvas.
class CashOutView : public platform::Behaviour {
public:
    /// Engine lifecycle: when first shown (listeners, buttons, balances).
    void awake() override;
    /// Engine lifecycle: when destroyed (listeners go).
    void on_destroy() override;

    /// Re-reads the three balances into their texts.
    void Refresh();
    /// Puts the currency buttons back under the hub when another view took them.
    void Restore();
    /// Moves the PayPal button under `holder` (the guide's mask), to be put back by `Restore`.
    void LendPaypalButton(platform::Node& holder);

    /// PayPal button.
    void OnClickPaypal();
    /// Amazon button.
    void OnClickAmazon();
    /// Bitcoin button.
    void OnClickBtc();
    /// Sign-in button.
    void OnClickSign();
    /// Tasks button: posts "OpenCashoutTaskView".
    void OnClickTasks();

    double Usd() const { return _usd; }        ///< PayPal balance shown, dollars
    double Amazon() const { return _amazon; }  ///< Amazon balance shown, dollars
    double Btc() const { return _btc; }        ///< bitcoin balance shown

private:
    struct Home {
        platform::Ref<platform::Node> button;
        size_t index = 0;
    };
    void SetText(platform::Ref<platform::Node>& node, const char* child, const std::string& text);

    double _usd = 0, _amazon = 0, _btc = 0;
    // The texts, found once: a lent button takes its text along and must still be refreshed.
    platform::Ref<platform::Node> _usdText, _amazonText, _btcText;
    std::vector<Home> _homes;  // where the currency buttons belong
    std::vector<platform::Connection> _connections;
};

}  // namespace Velmora::CashOut
