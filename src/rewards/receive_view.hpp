#pragma once
// The in-game claim view: the pop-up through which a diamond (or, in builds whose gold is not cash,
// a gold) reward is collected. The currency manager creates it on first use and opens it with a
// currency and an event; the view asks the redeem client what the event pays and how it may be
// taken (the pick condition), offers the matching button, collects into the balance and flies the
// coins to the currency's overlay button, and tells the opener through its callback. It holds at
// most one pending claim: a second request while one is pending is refused without touching it.
//
// The rules of one reward on screen (multiple, buttons, collect once) are the cash-out layer's
// ClaimSession, shared with the cash claim view. Unlike that view this one never posts
// "RecvieViewFinish": its opener hears the end through the callback only.
//
// Ends of a claim: collected (callback true, after the coin-fly); closed (callback false once the
// interstitial that follows the close is over; a second press does nothing); a rewarded advert that
// was skipped or not available (callback false at once, the view stays open and may still be
// claimed); nothing to show (the view hides and the callback is dropped uncalled).
//
// Depends on: the redeem client, ClaimSession and the claim advert hooks of the cash-out layer, the
// currency manager (balance buttons, packet-button introduction), the effect layer, localization,
// tweens, analytics. Never: collects twice for one claim, calls a callback twice, or acts on an
// advert callback of a claim that already ended.
//
// Template values: {"coins": ["Imgs/En/P1/EffectCoin", "Imgs/En/P2/EffectCoin"]} (the coin-fly
// pictures of Diamond and Gold; replaced by the language's "P1/EffectCoin" and "P2/EffectCoin"
// whenever they exist).

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "cashout/claim_session.hpp"
#include "platform/core/behaviour.hpp"
#include "platform/core/connection.hpp"
#include "platform/core/object.hpp"
#include "platform/tween/tween_manager.hpp"
#include "rewards/currency_faces.hpp"

namespace platform {
class Button;
class Node;
}  // namespace platform

namespace Velmora::CashOutGame {

/// The in-game claim view; created once under the currency manager, then shown and hidden.
class ReceiveView : public platform::Behaviour, public ReceiveViewFace {
public:
    /// Seconds before the close button of an after-advert claim shows.
    static constexpr double kCloseDelaySeconds = 3.0;
    /// Advert tags of the interstitial after a close.
    static constexpr const char* kCloseAdScene = "C_Ad_Rewarded_NoAd";
    static constexpr const char* kCloseAdPosition = "C_Ad_Rewarded_WillDidShow";
    /// Logo heights (interface units) at the start and the end of the opening animation.
    static constexpr float kLogoStartY = 1500.0f, kLogoEndY = 470.0f;

    void configure(const platform::TemplateValues& v) override;
    void awake() override;
    void on_disable() override;
    void on_destroy() override;

    // --- ReceiveViewFace ---------------------------------------------------------------------------
    /// Listens to language changes and binds the buttons (once, after creation).
    void Init() override;
    /// Opens the claim of (`currency`, `eventName`); false when a claim is pending or nothing is to
    /// be shown (`done` is then not called).
    bool ShowReceiveView(const std::string& currency, const std::string& eventName,
                         std::function<void(bool)> done) override;

    // --- buttons ------------------------------------------------------------------------------------
    /// The plain claim button.
    void OnGet();
    /// The claim-after-advert button.
    void OnAdGet();
    /// The take-single button (the multiple becomes 1, no advert).
    void OnTakeSingle();
    /// The close button (once per claim).
    void OnClose();

    // --- observation --------------------------------------------------------------------------------
    /// The current (or last) claim's rules.
    const Velmora::CashOut::ClaimSession& Session() const { return _session; }
    /// The currency and event of the current (or last) claim.
    const std::string& Currency() const { return _currency; }
    const std::string& EventName() const { return _event; }
    /// Whether an opener waits for its answer.
    bool Pending() const { return static_cast<bool>(_callback); }
    /// Whether a claim button's advert or coin-fly runs.
    bool Taking() const { return _taking; }
    /// The money text shown ("+" and the amount).
    std::string MoneyText() const;
    /// Picture key of the coin-fly coin of the current currency.
    const std::string& CoinPicture() const;

private:
    void FindParts();
    void OnLanguage();
    void LoadCoins();
    void SetButtons(Velmora::CashOut::ClaimButtons b);
    void PlayOpening();
    void Pulse(platform::Node* n);
    void Collect(uint64_t ticket);
    void Answer(bool collected);
    void Hide();
    platform::Node* BalanceButton() const;
    static platform::Button* ButtonOf(platform::Node* n);

    std::array<std::string, 2> _coinDefaults{"Imgs/En/P1/EffectCoin", "Imgs/En/P2/EffectCoin"};
    std::array<std::string, 2> _coins = _coinDefaults;
    platform::Ref<platform::Node> _bgAmin, _logo, _centreLogo, _moneyText, _getBtn, _adGetBtn, _closeBtn,
        _double_RedeemBtns, _multipleImg, _parent;
    std::vector<platform::Connection> _clicks;
    platform::Connection _language;
    std::vector<platform::TweenId> _tweens;
    Velmora::CashOut::ClaimSession _session;
    std::function<void(bool)> _callback;
    std::string _currency, _event;
    bool _diamond = true;       // Diamond (else Gold)
    bool _taking = false;       // a claim button's advert or coin-fly runs
    bool _closing = false;      // close pressed for this claim
    bool _initialised = false;
    bool _found = false;        // the parts were looked up
};

}  // namespace Velmora::CashOutGame
