#pragma once
// CashOutInstance: the process-wide broker that the rest of the game calls directly to ask for the
// claim view of a (currency, event) pair, to report its end and to take cash off a balance.
//
// Depends on: cash_out_manager.hpp (flags), foundation (message center, singletons). Never: shows a
// claim view while the feature is closed or while a cash-out form is open (unless told to ignore
// forms); runs a request's callbacks twice.

#include <functional>
#include <string>
#include <string_view>

#include "foundation/singleton.hpp"

namespace Velmora::CashOut {

/// The claim-view broker; a persistent singleton behaviour.
class CashOutInstance : public Velmora::ToolUtil::SingletonMono<CashOutInstance> {
public:
    /// Reads and changes a balance: the redeem client installs it (see `SetCashBalance`).
    struct CashBalance {
        std::function<double(const std::string& currency)> get;
        std::function<void(const std::string& currency, double value)> sub;
    };

    /// Asks for the claim view of (`currency`, `eventName`). Refused with `noAdCall` while a form is
    /// open (unless `ingore`); ignored while another request runs or the feature is closed.
    void OpenRecvieView(const std::string& currency, const std::string& eventName,
                        std::function<void()> succeCall = nullptr, std::function<void()> noAdCall = nullptr,
                        bool ingore = false, bool isRestore = true);
    /// The claim view finished: runs the request's success or failure callback and ends the request.
    void RecvieViewFinish(bool isSucce);
    /// Whether a claim-view request is in progress.
    bool IsRecvieView() const { return _isRecvieView; }
    /// Requests posted so far as "OpenRecvieView" (for tests and the automation driver).
    int RequestsPosted() const { return _posted; }

    /// Takes `value` off the `currency` balance; false at once while the feature is closed, and false
    /// (the balance dropped to 0) when it was short. Posts "RefreshCash" when it changed a balance.
    static bool SubCash(const std::string& currency, double value);
    /// Installs the balance access of the redeem client (the current context only).
    static void SetCashBalance(CashBalance balance);

private:
    std::function<void()> _succeCall, _noAdCall;
    bool _isRecvieView = false;
    bool _isRestore = false;
    int _posted = 0;
};

}  // namespace Velmora::CashOut
