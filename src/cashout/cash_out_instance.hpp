#pragma once
// CashOutInstance: the process-wide face of the cash-out layer that the rest of the game calls
// directly: claim-view requests and their end, rewarded-advert completions, cash subtraction, amount
// formatting, and cached look-ups of the feature's views.
//
// AddAdCount(count), only while the feature is open, in this order: every per-order advert counter
// listed under "CashShowADKeys" gains `count` (redeem store ints); "IsTimeType"; CurrencyIsUnlocking
// (every offer list adds the adverts to its order requests, then "SetRdmitemList");
// "IsAM24HoursCashOut"; five minutes off every pending order; the iPhone prize's advert counter;
// "AddBTC_Bubble".
//
// Depends on: cash_out_manager.hpp (flags), cash_text.hpp (formatting), the redeem client (balances,
// store), the online-time counter (pending orders), localization (the current language). Never:
// shows a claim view while the feature is closed or while a cash-out form is open (unless told to
// ignore forms); runs a request's callbacks twice; lets a balance go below 0.

#include <functional>
#include <string>
#include <string_view>

#include "foundation/singleton.hpp"
#include "platform/core/object.hpp"

namespace platform {
class Node;
}

namespace Velmora::CashOut {

class CashOutManager;
class CashOutView;
class OnlineOften;

/// The claim-view broker and the layer's direct calls; a persistent singleton behaviour.
class CashOutInstance : public Velmora::ToolUtil::SingletonMono<CashOutInstance> {
public:
    /// Reads and changes a balance; by default the redeem client's (see `SetCashBalance`).
    struct CashBalance {
        std::function<double(const std::string& currency)> get;
        std::function<void(const std::string& currency, double value)> sub;
    };

    /// How a completed withdrawal order is shown: true = the seven-day pending countdown with
    /// speed-ups; false = a locked offer marked delivered 30 days later. Set from the cash-out
    /// template ("IsCountDown" of the manager); nothing changes it at run time.
    bool IsCountDown = true;

    /// Asks for the claim view of (`currency`, `eventName`). Refused with `noAdCall` while a form is
    /// open (unless `ingore`); ignored while another request runs or the feature is closed.
    void OpenRecvieView(const std::string& currency, const std::string& eventName,
                        std::function<void()> succeCall = nullptr, std::function<void()> noAdCall = nullptr,
                        bool ingore = false, bool isRestore = true);
    /// The claim view finished: runs the request's success or failure callback, ends the request and
    /// puts the hub's buttons back when the request asked for it.
    void RecvieViewFinish(bool isSucce);
    /// Whether a claim-view request is in progress.
    bool IsRecvieView() const { return _isRecvieView; }
    /// Requests posted so far as "OpenRecvieView" (for tests and the automation driver).
    int RequestsPosted() const { return _posted; }

    /// A rewarded advert was watched to the end `count` times (see the steps at the top).
    void AddAdCount(int count);
    /// Every offer list adds `count` adverts to its order requests; then "SetRdmitemList".
    void CurrencyIsUnlocking(int count);
    /// Hides the hub, the iPhone view and the flying-cash view (while the feature is open).
    void CloseCashOutView();
    /// Forwards one rewarded video to the diamond view's counter.
    void AddDamondCount();

    /// Takes `value` off the `currency` balance; false at once while the feature is closed, and false
    /// (the balance dropped to 0) when it was short. Posts "RefreshCash" when it changed a balance.
    static bool SubCash(const std::string& currency, double value);
    /// Replaces the balance access (tests); an empty one goes back to the redeem client.
    static void SetCashBalance(CashBalance balance);

    /// The amount text of `cash` in the current language (type 1 fiat, 2 bitcoin; see cash_text.hpp).
    std::string ShowCashText(double cash, int decimals, int type);
    /// `value` with exactly `decimals` decimals.
    std::string ShowIphoneText(double value, int decimals);
    /// The last amount text that ShowCashText produced (before its suffix, for type 1).
    const std::string& LastCash() const { return _cash; }

    /// The manager (cached), or nullptr.
    CashOutManager* CashOutMrg();
    /// The hub (cached), or nullptr.
    CashOutView* CashOut();
    /// The diamond view's node (cached), or nullptr.
    platform::Node* DiamondView();
    /// The iPhone prize view's node (cached), or nullptr.
    platform::Node* Iphone12();
    /// The flying-cash view's node (cached), or nullptr.
    platform::Node* CurrencyFly();
    /// The iPhone prize panel's node (the manager's field "iphonePanel", cached); logs
    /// "_iphone12Panel-----null" when absent.
    platform::Node* Iphone12Panel();
    /// The cash-out online-time counter (cached); logs "OnlineOften-----null" when absent.
    OnlineOften* onlineOften();

private:
    platform::Node* CachedView(platform::Ref<platform::Node>& cache, const char* field);

    std::function<void()> _succeCall, _noAdCall;
    bool _isRecvieView = false;
    bool _isRestore = false;
    int _posted = 0;
    std::string _cash;
    platform::Ref<CashOutManager> _cashOutMrg;
    platform::Ref<CashOutView> _cashOutView;
    platform::Ref<OnlineOften> _onlineOften;
    platform::Ref<platform::Node> _diamondView, _iphone12View, _iphone12Panel, _currencyFlyCash;
};

}  // namespace Velmora::CashOut
