#pragma once
// The cash claim view: the pop-up through which a cash reward ("PayPal", "Amazon", "BTC") is
// collected. The cash-out manager shows it on "OpenRecvieView" after storing the currency and the
// event; each time it is shown it asks the redeem client what the event pays and how (the pick
// condition), offers the matching buttons on the currency's panel, collects into the balance after
// the coin-fly, and reports the end with "RecvieViewFinish" [bool]. The PayPal and Amazon panels
// also offer the other card after a rewarded advert (event "DoubleAM"). Template "CashReceiveView",
// placed on the cash-out canvas as "ReceiveView".
//
// Depends on: the redeem client, the advert facade, the analytics events, the coin-fly and ribbon
// effects, the cash-out instance's amount texts. Never: collects a session twice or reports its end
// twice (ClaimSession), or acts on an advert callback of a session that already ended.

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "cashout/claim_session.hpp"
#include "platform/core/behaviour.hpp"
#include "platform/core/connection.hpp"
#include "platform/core/object.hpp"
#include "platform/tween/tween_manager.hpp"

namespace platform {
class Button;
class Node;
}

namespace Velmora::CashOut {

/// The cash claim view; created with the cash-out canvas, then shown and hidden.
class ReceiveView : public platform::Behaviour {
public:
    /// Seconds before a hidden close button shows again.
    static constexpr double kCloseDelaySeconds = 3.0;
    /// Seconds the shown panel takes to shrink away after the close button, before the view hides.
    static constexpr float kShrinkSeconds = 0.3f;
    /// Event of the second-card offer.
    static constexpr const char* kSecondCardEvent = "DoubleAM";

    /// Template values: "coins" (3 pictures, PayPal/Amazon/BTC), "ribbons" (pictures).
    void configure(const platform::TemplateValues& v) override;
    void awake() override;
    void on_enable() override;
    /// Engine lifecycle: a close shrink cut short (the view hidden or destroyed) ends as if it had run.
    void on_disable() override;
    void on_destroy() override;

    /// A claim button of the current panel (plain or after-advert, whichever is shown).
    void OnRedeem();
    /// The take-single button: the single amount, no advert.
    void OnTakeSingle();
    /// The close button (ignored once pressed): the claim ends lost, the interstitial is asked for at
    /// once, the panel shrinks away over kShrinkSeconds, and "RecvieViewFinish" false goes out once
    /// both the interstitial is over and the view has hidden.
    void OnClose();
    /// The close button was pressed and the panel is still shrinking.
    bool Closing() const { return _closeShrinking; }
    /// The second-card offer's button on the current panel.
    void OnSecondCard();
    /// The claim button of the second-card offer.
    void OnSecondCardRedeem();

    /// The main claim.
    const ClaimSession& Session() const { return _session; }
    /// The second-card claim (Lost until offered).
    const ClaimSession& SecondCard() const { return _other; }
    /// 0 PayPal, 1 Amazon, 2 BTC.
    int Index() const { return _index; }
    /// The currency and event of the current claim.
    const std::string& Currency() const { return _currency; }
    const std::string& EventName() const { return _event; }
    /// The money text of the current panel.
    std::string MoneyText() const;

private:
    struct Panel {
        platform::Ref<platform::Node> root, money, redeem, adRedeem, single, badge, close, allBtn;
    };
    void ShowPanel();
    void SetButtons(ClaimButtons b);
    void RefreshBalances();
    void Fly(uint64_t ticket, int index, std::function<void()> done);
    void FinishSuccess(uint64_t ticket);
    void EndLost(uint64_t ticket, const char* tip);
    void Finish(bool success);
    void HidePanels();
    void EndCloseShrink();
    void CloseStepDone();
    void ShowAfter(platform::Node* n, const char* name);
    void CollectOther(uint64_t ticket);
    platform::Node* Target(int index) const;
    static platform::Button* ButtonOf(platform::Node* n);

    std::array<std::string, 3> _coins{"Imgs/En/P1/Coin", "Imgs/En/P2/Coin", "Imgs/En/P3/Coin"};
    std::vector<std::string> _ribbons{"Imgs/En/UI/Ribbon1", "Imgs/En/UI/Ribbon2"};
    std::array<Panel, 3> _panels;
    platform::Ref<platform::Node> _light, _usdText, _amazonText, _btcText, _allUI, _allText0, _allText1, _allBadge;
    std::array<platform::Ref<platform::Node>, 2> _allRedeemBtn;
    std::vector<platform::Connection> _clicks;
    ClaimSession _session, _other;
    std::string _currency, _event, _otherCurrency;
    int _index = 0;
    bool _isOnClickRedeem = false;  // close already pressed
    bool _taking = false;           // a claim button was pressed: its advert or coin-fly runs
    bool _otherTaking = false;
    bool _finished = true;          // "RecvieViewFinish" sent for this showing
    bool _closeShrinking = false;   // the close's shrink runs
    int _closeSteps = 0;            // of the shrink and the interstitial, those still to end
    platform::TweenId _closeWait{};  // the shrink's end
};

}  // namespace Velmora::CashOut
