#pragma once
// CashOutManager: the cash-out feature's root, kept across scene changes. It decides whether the
// feature is open from the redeem client's status (the open check, at 0 s and then every 10 s until
// open, and on "OpenCashOutView"), shows and hides the feature's views on their messages, counts the
// cash-out forms on screen, brokers the claim view with CashOutInstance, gates the PayPal page and
// runs the new-player guide's two steps. The class-wide flags live in a service of the application
// context, so a fresh context starts with the feature closed and no form open.
//
// Open check: NOT_INIT, INITING and RDM_CLOSE close the feature, RDM_OPEN opens it, any other status
// leaves it as it was; when the hub's shown state differs, the hub, the iPhone view, the online-time
// view and the slideshow follow; once open, "OpenAM24HoursView" is posted the first time in the run
// and the diamond view, award marquee and mining view are initialised; then "IsCashOutBool"
// [CashOutBool] is posted and the time-left view records its first-open stamp.
//
// Views are found by the node paths of the template values below, first under the manager's node,
// then from the top of the tree. A request for a view that is not built logs one line
// ("... view \"AmazonView\" is not built"). Requests while the feature is closed are ignored
// silently; "ReasureChestsAnim" and "CashOutFormCount" are handled in any case.
//
// Template values (node paths): {"cashOutView": "CashOutView", "amazonView": "AmazonView",
//   "paypalView": "PaypalView", "awardRainView": "AwardRainView", "RecvieView": "ReceiveView",
//   "Iphone12View": "Iphone12View", "signView": "SignView", "onlineOften": "OnlineOften",
//   "flyCash": "CurrencyFlyCash", "btcView": "BTCView", "AM24Hours": "AM24HoursView",
//   "slideShow": "SlideShow", "Evaluation_Panel": "Evaluation_Panel", "NewGuide": "NewGuide",
//   "Mask": "Mask", "diamondView": "DiamondView", "awardMarquee": "CashOutAwardMarquee",
//   "miningView": "BTC_MiningView", "cash": "ReasureChestMrg", "timeleftView": "TimeleftView",
//   "taskView": "CashoutTaskView" (shown on "OpenCashoutTaskView"),
//   "iphonePanel": "Iphone12Panel" (shown on "OpenIphone13View"), "IsCountDown": true} (the last one is handed to CashOutInstance: completed orders wait out the
//   pending countdown that adverts shorten, rather than a locked 30-day delivery)
//
// Depends on: the redeem client's status, the network clock, the message center, the store.
// Never: opens the feature by itself (only the open check, from the status, sets `CashOutBool`);
// shows a view while the feature is closed.

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/message_entity.hpp"
#include "platform/core/behaviour.hpp"
#include "platform/core/connection.hpp"
#include "platform/core/date_time.hpp"

namespace platform {
class AppContext;
class Node;
}  // namespace platform

namespace Velmora::CashOut {

class TimeleftGate;

/// A message the cash-out layer posted (for the automation driver).
struct CashOutPost {
    uint64_t seq = 0;      ///< counts from 1
    std::string message;   ///< message name
    std::string payload;   ///< payload as JSON text ("" for none)
};

/// The manager's class-wide state (one per application context).
struct CashOutManagerState {
    explicit CashOutManagerState(platform::AppContext&) {}
    bool CashOutBool = false;         ///< the cash-out feature is open
    bool CashOutManagerBool = false;  ///< a manager exists
    std::string CurrencyType;         ///< currency of the claim view now requested
    std::string CurrencyState;        ///< event name of the claim view now requested
    int FormCount = 0;                ///< cash-out forms now shown
    int OpenChecks = 0;               ///< open checks run so far
    std::vector<CashOutPost> posts;   ///< messages the layer posted, oldest first
    std::vector<std::string> missingViews;  ///< views asked for that are not built, in order
};

/// The cash-out feature's root behaviour; kept across scene changes; one per context.
class CashOutManager : public platform::Behaviour {
public:
    /// Seconds between two open checks while the feature is closed.
    static constexpr double kOpenCheckSeconds = 10.0;

    /// The class-wide state of the current context.
    static CashOutManagerState& State();
    /// Whether the cash-out feature is open.
    static bool CashOutBool() { return State().CashOutBool; }
    /// Sets the open flag (the open check does this; tests and developer panels too).
    static void SetCashOutBool(bool open) { State().CashOutBool = open; }
    /// Number of cash-out forms on screen.
    static int FormCount() { return State().FormCount; }
    /// Posts a message of the layer and records it for the driver.
    static void Post(const char* message, const Velmora::ToolUtil::MessageEntity* entity = nullptr);
    /// The live manager, or nullptr.
    static CashOutManager* Find();

    /// Reads the template values listed at the top of this file.
    void configure(const platform::TemplateValues& v) override;
    /// Engine lifecycle: once, when created (handlers, the repeating open check).
    void awake() override;
    /// Engine lifecycle: when destroyed.
    void on_destroy() override;

    /// The network clock's timestamp (Unix seconds; 1 while unknown).
    static int64_t getTimestampNetwork();
    /// The network clock's local date-time (the device clock while unknown).
    static platform::DateTime getDataTimeNetwork();
    /// The open check when the feature is closed; nothing when open (the 10-second repeat).
    void GetCashOutView();
    /// The open check (handler of "OpenCashOutView").
    void OnOpenCashOutView(const Velmora::ToolUtil::MessageEntity* entity);
    /// "OpenPaypalView": the PayPal gate.
    void OnOpenPaypalView(const Velmora::ToolUtil::MessageEntity* entity);
    /// "OpenAM24HoursView": the 24-hour cash-out view when its activity has begun.
    void OnOpenAM24HoursView(const Velmora::ToolUtil::MessageEntity* entity);
    /// "CashOutFormCount" [bool shown]: counts the form in or out, then re-posts as "IsCashOutFormCount".
    void OnCashOutFormCount(const Velmora::ToolUtil::MessageEntity* entity);
    /// "OpenRecvieView" [currency, event, bool]: shows the claim view (only while open).
    void OnOpenRecvieView(const Velmora::ToolUtil::MessageEntity* entity);
    /// "RecvieViewFinish" [bool success]: the claim view is done (only while open); the guide's first step.
    void OnRecvieViewFinish(const Velmora::ToolUtil::MessageEntity* entity);
    /// "ReasureChestsAnim": the treasure-chest animation (in any case).
    void OnReasureChestsAnim(const Velmora::ToolUtil::MessageEntity* entity);
    /// Whether the claim view is showing.
    bool IsRecvieView() const { return _isRecvieView; }
    /// Whether "OpenAM24HoursView" was posted by an open check in this run.
    bool OfferedAM24Hours() const { return _isOpenAM24HoursCashOut; }

    /// The view at the template path of `field` (e.g. "cashOutView"), or nullptr.
    platform::Node* View(const std::string& field) const;

private:
    struct ViewPath {
        const char* field;
        std::string path;
    };
    void ShowView(const char* field, bool shown);
    void SetShown(const char* field, bool shown);
    TimeleftGate* Timeleft() const;
    void Listen(const char* message, void (CashOutManager::*handler)(const Velmora::ToolUtil::MessageEntity*));

    std::vector<ViewPath> _views;
    bool _isCountDown = true;
    bool _isRecvieView = false;
    bool _isOpenAM24HoursCashOut = false;
    bool _duplicate = false;
    std::vector<platform::Connection> _listeners;
};

/// Registers the cash-out behaviour types and the driver's cashout.* queries.
void install(platform::AppContext& ctx);
/// Creates the persistent cash-out canvas with its manager (once; later calls return the same node).
platform::Node& create_cash_out_manager(platform::AppContext& ctx);

}  // namespace Velmora::CashOut
