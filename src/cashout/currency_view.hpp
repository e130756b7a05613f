#pragma once
// The withdrawal pages: thin views over OfferFlow. They show what the flow's keys say and forward
// the player's taps to it; none of them keeps a copy of an offer's state, so a page opened after a
// restart (or driven by a script with no page on screen) shows the same stage.
//
//   CurrencyView           one page ("PaypalView", "AmazonView", "BTCView" on the cash-out canvas):
//                          the balance, the offer list (one CurrencyBtn per listed offer, built
//                          from the template "CurrencyBtn"), the conditions panel, the account entry,
//                          the advert button.
//   CurrencyBtn            one offer: its value, its stage (fresh, window with its advert count,
//                          order request, complete/pending), a lock once complete; a tap posts
//                          "OnClickCurrencyBtn" [index].
//   CurrencyConditionView  the conditions panel of the offer last tapped: its value, the window's
//                          advert bar (CurrencyProgressbar), the window countdown (CurrencyCountDown)
//                          and the order request (CurrencyOrderRequest).
//   CurrencyCashView       the account entry: two fields that must match; the first failing field
//                          is tinted (255, 180, 180, 150).
//
// Messages: the page answers "OnClickCurrencyBtn" [index text], "OpenCurrencyConditionView",
// "OnClickRedeemBtn", "CloseCurrency", "RefreshCash" and "SetRdmitemList" while it is shown.
//
// The bitcoin page shows the balance in dollars from the market-data service (setting "market.url",
// by default the redeem service's address, which the reference server answers): a GET of
// kMarketPath with a 5-second time-out while the page is shown; the first element of the reply's
// "data" with a "priceUsd" gives the price; a failure shows " ≈ 0 USD" and asks again 4 s later.
//
// Template values: CurrencyView {"currency": "PayPal" | "Amazon" | "BTC"}. Children by name:
// "myCashText", "usdText", "list", "closeBtn", "adBtn", "CurrencyConditionView",
// "CurrencyCashView". Depends on: OfferFlow, the redeem client's balances, the advert facade, the
// template library, localization, the sound service.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/behaviour.hpp"
#include "platform/core/connection.hpp"
#include "platform/core/math.hpp"
#include "platform/core/object.hpp"

namespace platform {
class Node;
class HttpOwner;
}

namespace Velmora::CashOut {

class CurrencyBtn;
class CurrencyConditionView;
class CurrencyCashView;

/// Plays the button sound "DL_Btn" (when the sound service exists).
void PlayButtonSound();
/// Text of `key` in the current language; with `value` in place of its "*" when given.
std::string Localized(const char* key, const std::string& value = {});
/// Time left as the countdowns show it: (days × 24 + hours) + "h" + minutes + "m" + seconds + "s".
std::string HoursMinutesSeconds(int64_t seconds);
/// A rewarded advert through the advert facade; `watched` runs when it was seen to the end.
void ShowOfferAdvert(const std::string& scene, const std::string& position, std::function<void()> watched);
/// Sets the Text of `n` (no-op when `n` has none).
void SetNodeText(platform::Node* n, const std::string& text);
/// Replaces the buttons under `list` with one "CurrencyBtn" per offer of `indices`, the first at
/// y = `top`, each `spacing` units lower; `fresh` sets them up as fresh buttons (value and lock).
void BuildOfferButtons(platform::Node& list, const std::string& currency, const std::vector<int>& indices, float top,
                       float spacing, bool fresh);
/// The live button of offer `index` under `list`, or nullptr.
CurrencyBtn* OfferButtonOf(const platform::Node* list, int index);
/// Shows `n` and grows it from scale `from` to 1 over `seconds` (its earlier tweens end first).
void PopIn(platform::Node& n, float from, float seconds);
/// Shrinks `n` to scale 0 over `seconds`, then hides it (at scale 1 again) and runs `then` (which
/// does not run when the node is destroyed first).
void ShrinkAndHide(platform::Node& n, float seconds, std::function<void()> then = {});
/// Drives the fill of the Image on `n` to `to` (0…1) over kFillSeconds when `to` differs from
/// `shown` (the last target, updated; below 0 before the first, which fills from empty); the same
/// target again leaves a running fill alone.
void AnimateFill(platform::Node* n, float to, float& shown);
/// Seconds a fill takes to reach its target.
inline constexpr float kFillSeconds = 0.5f;
/// A panel or entry opens growing from this scale to 1 over kOpenSeconds; it closes shrinking to
/// 0 over the same time.
inline constexpr float kOpenFromScale = 0.7f, kOpenSeconds = 0.3f;
/// The offer list opens growing from this scale to 1 over kListGrowSeconds.
inline constexpr float kListFromScale = 0.5f, kListGrowSeconds = 0.5f;
/// Seconds the page takes to shrink away before it hides.
inline constexpr float kCloseSeconds = 0.3f;

/// One withdrawal page. Owned by its node on the cash-out canvas.
class CurrencyView : public platform::Behaviour {
public:
    /// Seconds a price request may take; seconds before a failed one is repeated.
    static constexpr double kPriceTimeoutSeconds = 5, kPriceRetrySeconds = 4;

    CurrencyView();
    ~CurrencyView() override;
    /// Reads the template values listed at the top of this file.
    void configure(const platform::TemplateValues& v) override;
    /// Engine lifecycle: message handlers and buttons.
    void awake() override;
    /// Engine lifecycle: shown: the list is built and the balance refreshed.
    void on_enable() override;
    /// Engine lifecycle: hidden: the price request stops.
    void on_disable() override;
    /// Engine lifecycle: removes the handlers.
    void on_destroy() override;

    /// The page's currency ("PayPal", "Amazon", "BTC").
    const std::string& Currency() const { return _currency; }
    /// Rebuilds the offer list from the flow; returns the listed offer indices.
    const std::vector<int>& Rebuild();
    /// The offer indices as last built.
    const std::vector<int>& Listed() const { return _listed; }
    /// The live button of offer `index` (nullptr when it is not listed).
    CurrencyBtn* ButtonOf(int index) const;
    /// Re-reads the balance into its text.
    void RefreshCash();
    /// The click path of offer `index` (what a tap on its button does).
    void OnClickCurrencyBtn(int index);
    /// Bitcoin page: asks the market-data service for the dollar price (any running request stops).
    void RequestPrice();
    /// The last dollar price of one bitcoin received (nothing before the first answer).
    std::optional<double> PriceUsd() const { return _priceUsd; }
    /// The offer last tapped (-1 before the first tap).
    int MoneyIndex() const { return _moneyIndex; }
    /// The page's advert button: a rewarded advert (the advert is counted by the cash-out instance).
    void OnClickAd();
    /// The close button: the page shrinks away over kCloseSeconds, then hides (PayPal may then
    /// offer the 24-hour activity).
    void OnClickClose();

private:
    void FinishClose();
    CurrencyConditionView* Conditions() const;
    CurrencyCashView* CashEntry() const;

    std::string _currency = "PayPal";
    int _moneyIndex = -1;
    bool _closing = false;
    std::vector<int> _listed;
    std::optional<double> _priceUsd;
    std::unique_ptr<platform::HttpOwner> _http;
    std::vector<platform::Connection> _connections;
};

/// One offer button. Owned by its node, built by the page from the template "CurrencyBtn".
class CurrencyBtn : public platform::Behaviour {
public:
    /// Engine lifecycle: binds the tap.
    void awake() override;
    /// Engine lifecycle: follows the offer's stage.
    void update() override;
    /// Engine lifecycle: unbinds.
    void on_destroy() override;
    /// Shows offer (`currency`, `index`); the node is named by the index.
    void Setup(const std::string& currency, int index);
    /// As Setup, as a fresh button of the plain list: its value and lock only, never a stage.
    void SetupFresh(const std::string& currency, int index);
    /// Whether it shows only value and lock (the plain list's buttons).
    bool Fresh() const { return _fresh; }
    /// Re-reads the offer's stage into the widgets.
    void Refresh();
    /// The tap: "OnClickCurrencyBtn" [index] when tappable.
    void OnClick();
    /// Whether a tap is forwarded (false once the offer is complete).
    bool Tappable() const { return _tappable; }
    /// The offer's index.
    int Index() const { return _index; }

private:
    std::string _currency;
    int _index = -1;
    bool _tappable = true;
    bool _fresh = false;
    float _adFill = -1;  ///< target of the advert bar's fill as last started
    platform::Connection _click;
};

/// A progress bar: a text "current/target" and a horizontal fill. Owned by its node.
class CurrencyProgressbar : public platform::Behaviour {
public:
    /// Shows `current` of `target` (fill current ÷ target); returns whether it is reached.
    bool Set(int current, int target);
    /// The fill's target, 0…1 (the image reaches it over kFillSeconds).
    float Fill() const { return _fill; }

private:
    float _fill = 0;
    float _shown = -1;  ///< target of the running fill
};

/// The conditions panel of one offer. Owned by its node under the page.
class CurrencyConditionView : public platform::Behaviour {
public:
    /// Engine lifecycle: binds its buttons.
    void awake() override;
    /// Engine lifecycle: follows the offer's stage while shown.
    void update() override;
    /// Engine lifecycle: unbinds.
    void on_destroy() override;
    /// Shows offer (`currency`, `index`) (the panel stays shown while a stage runs).
    void Show(const std::string& currency, int index);
    /// Re-reads the offer into the widgets; hides the panel when the offer is idle or complete.
    void Refresh();
    /// Redeem button: the account entry when the conditions are met, else the tip.
    void OnClickRedeem();
    /// Close button: shrinks the panel away, then hides it.
    void OnClickClose();

private:
    std::string _currency;
    int _index = -1;
    std::vector<platform::Connection> _connections;
};

/// The account entry of one currency. Owned by its node under the page.
///
/// Template values: {"iphone": bool} (the iPhone prize's copy: field 1 must be an e-mail address,
/// and a bound account runs the prize's redeem instead of reopening the conditions). Children:
/// "field1", "field2", "redeemBtn", "closeBtn"; the bitcoin page's entry also "confirmPanel" with
/// "accountText", "yesBtn", "noBtn" (the address shown once more before the offer goes on).
class CurrencyCashView : public platform::Behaviour {
public:
    /// Colour of a field that fails the check (255, 180, 180, 150 as bytes).
    static constexpr platform::Color kTint{1.0f, 180 / 255.0f, 180 / 255.0f, 150 / 255.0f};
    /// The iPhone prize's redeem, run with the bound account (field 1, field 2) in iPhone mode.
    using IPhoneRedeem = std::function<void(const std::string& email, const std::string& account)>;
    /// Setting naming the page the bitcoin confirmation opens in the browser (a wallet sign-up).
    static constexpr const char* kSignUpSetting = "btc.signupUrl";
    /// That page when the setting is empty.
    static constexpr const char* kDefaultSignUpUrl = "https://wallet.velmora.example/signup";

    /// Reads the template values listed above.
    void configure(const platform::TemplateValues& v) override;
    /// Engine lifecycle: binds its buttons.
    void awake() override;
    /// Engine lifecycle: unbinds.
    void on_destroy() override;
    /// Opens the entry for `currency`, filled with the bound account when there is one.
    void Open(const std::string& currency);
    /// Redeem button: checks and stores both fields; on success the page taps the offer again
    /// (bitcoin: after the confirmation panel's yes).
    void OnClickRedeem();
    /// Close button: shrinks the entry away, then hides it.
    void OnClickClose();
    /// The confirmation panel's yes: the offer goes on with the bound address.
    void OnClickConfirmYes();
    /// The confirmation panel's no: back to the fields.
    void OnClickConfirmNo();
    /// Its currency if an account of it is bound, else "".
    std::string ReturnCashOutEMailKey() const;
    /// Whether field 1 must be an e-mail address and success runs the prize's redeem.
    bool IPhoneMode() const { return _iphone; }
    /// Sets iPhone mode and the redeem it runs (empty: the success is only logged).
    void SetIPhoneMode(bool on, IPhoneRedeem redeem = {});
    /// iPhone mode for the panel's prize: credits the ("Puzzle", "iPhone12Rv") reward once per
    /// player (its pop rule decides the amount) and takes "Puzzle" item 0; no callback.
    void SetIPhone12RdmItem();
    /// iPhone mode for "Puzzle" item `index`; `del` runs once, after that item's order was sent.
    void SetRdmItemByIndex(int index, std::function<void()> del);
    /// The "Puzzle" item an iPhone-mode send orders (-1 when none was chosen).
    int RdmItemIndex() const { return _rdmIndex; }

private:
    std::string _currency = "PayPal";
    bool _iphone = false;
    IPhoneRedeem _iphoneRedeem;
    int _rdmIndex = -1;
    std::function<void()> _del;
    std::vector<platform::Connection> _connections;
};

}  // namespace Velmora::CashOut
