#pragma once
// The cash-out feature's root: the class-wide flags every subsystem reads (`CashOutBool`: the feature
// is open; `FormCount`: cash-out forms on screen; the currency and event of the claim view now
// requested) and the message handlers that keep them. The flags live in a service of the
// application context, so a fresh context starts with the feature closed and no form open.
//
// Depends on: platform/core, foundation (message center). Never: opens the feature by itself (only
// the open check, from the redeem client's status, sets `CashOutBool`); shows a view while the
// feature is closed.

#include <string>

#include "foundation/message_entity.hpp"
#include "platform/core/behaviour.hpp"
#include "platform/core/connection.hpp"

namespace platform {
class AppContext;
class Node;
}  // namespace platform

namespace Velmora::CashOut {

/// The manager's class-wide state (one per application context).
struct CashOutManagerState {
    explicit CashOutManagerState(platform::AppContext&) {}
    bool CashOutBool = false;         ///< the cash-out feature is open
    bool CashOutManagerBool = false;  ///< a manager exists
    std::string CurrencyType;         ///< currency of the claim view now requested
    std::string CurrencyState;        ///< event name of the claim view now requested
    int FormCount = 0;                ///< cash-out forms now shown
};

/// The cash-out feature's root behaviour; kept across scene changes; one per context.
class CashOutManager : public platform::Behaviour {
public:
    /// The class-wide state of the current context.
    static CashOutManagerState& State();
    /// Whether the cash-out feature is open.
    static bool CashOutBool() { return State().CashOutBool; }
    /// Sets the open flag (the open check does this; tests and developer panels too).
    static void SetCashOutBool(bool open) { State().CashOutBool = open; }
    /// Number of cash-out forms on screen.
    static int FormCount() { return State().FormCount; }

    /// Engine lifecycle: once, when created.
    void awake() override;
    /// Engine lifecycle: when destroyed.
    void on_destroy() override;

    /// "CashOutFormCount" [bool shown]: counts the form in or out, then re-posts as "IsCashOutFormCount".
    void OnCashOutFormCount(const Velmora::ToolUtil::MessageEntity* entity);
    /// "OpenRecvieView" [currency, event, bool]: marks the claim view shown (only while open).
    void OnOpenRecvieView(const Velmora::ToolUtil::MessageEntity* entity);
    /// "RecvieViewFinish" [bool success]: the claim view is done (only while open).
    void OnRecvieViewFinish(const Velmora::ToolUtil::MessageEntity* entity);
    /// Whether the claim view is showing.
    bool IsRecvieView() const { return _isRecvieView; }

private:
    bool _isRecvieView = false;
    bool _duplicate = false;
    platform::Connection _formCount, _openRecvie, _recvieFinish;
};

/// Registers the cash-out behaviour types ("CashOutManager").
void install(platform::AppContext& ctx);
/// Creates the persistent "CashOutManager" object (once; later calls return the same one).
platform::Node& create_cash_out_manager(platform::AppContext& ctx);

}  // namespace Velmora::CashOut
