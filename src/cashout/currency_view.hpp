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

/// One withdrawal page. Owned by its node on the cash-out canvas.
class CurrencyView : public platform::Behaviour {
public:
    /// Path of the market-data request (bitcoin in dollars) under the setting "market.url".
    static constexpr const char* kMarketPath = "/v2/assets/bitcoin/markets";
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
    /// The close button: hides the page (PayPal may then offer the 24-hour activity).
    void OnClickClose();

private:
    CurrencyConditionView* Conditions() const;
    CurrencyCashView* CashEntry() const;

    std::string _currency = "PayPal";
    int _moneyIndex = -1;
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
    platform::Connection _click;
};

/// A progress bar: a text "current/target" and a horizontal fill. Owned by its node.
class CurrencyProgressbar : public platform::Behaviour {
public:
    /// Shows `current` of `target` (fill current ÷ target); returns whether it is reached.
    bool Set(int current, int target);
    /// The fill shown, 0…1.
    float Fill() const { return _fill; }

private:
    float _fill = 0;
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

private:
    std::string _currency;
    int _index = -1;
    std::vector<platform::Connection> _connections;
};

/// The account entry of one currency. Owned by its node under the page.
class CurrencyCashView : public platform::Behaviour {
public:
    /// Colour of a field that fails the check (255, 180, 180, 150 as bytes).
    static constexpr platform::Color kTint{1.0f, 180 / 255.0f, 180 / 255.0f, 150 / 255.0f};
    /// Engine lifecycle: binds its buttons.
    void awake() override;
    /// Engine lifecycle: unbinds.
    void on_destroy() override;
    /// Opens the entry for `currency`, filled with the bound account when there is one.
    void Open(const std::string& currency);
    /// Redeem button: checks and stores both fields; on success the page taps the offer again.
    void OnClickRedeem();
    /// Its currency if an account of it is bound, else "".
    std::string ReturnCashOutEMailKey() const;

private:
    std::string _currency = "PayPal";
    std::vector<platform::Connection> _connections;
};

}  // namespace Velmora::CashOut
