#pragma once
// AM24HoursCashOut: the 24-hour Amazon cash-out activity as a state machine with no view, so that it
// runs (and is tested, and driven by scripts) with nothing on screen. Its whole state is in the
// key-value store, so every stage survives a restart:
//
//   "CurrencyAM24HoursCashOutOpeningTime"     when the cash-out becomes available (creation + 1 day)
//   "CurrencyAM24HoursCashOutOpenTaskTimeKey" deadline of the advert task (cash-out + 1 day)
//   "_SpendAMSumKey"      float: the Amazon balance cashed out; present = the request was stored
//   "_LookADConstKey"     int: adverts of the running task (present only while a task runs)
//   "_CashOutSucceedKey"  int: 1 once the task reached 30 adverts
//   "_WhetherShowKey"     time of success + 1 day: how long the activity is still shown
//   "CashOuTActivityBeginKey" the activity switch shared with the hub and the offers (0 = off)
//   "AM24HoursCashOutRequestOpen" int: 1 from storing a request until its answer arrives
//
// Times are written as year-month-day-hour-minute-second joined by "-", without padding
// ("2024-3-5-9-7-0"). Every time here is the device's LOCAL clock, through the clock service: the
// activity is a device-side promotion (no money is decided by it: the server reviews the request),
// so a player moving the clock only moves their own countdowns. An unreadable stored time is logged
// and written again, with every other key kept (the amount, the advert count, success): the opening
// time as now (the view was shown a while ago, so no second day of waiting is imposed), the task
// deadline and the end of the shown period as now + 1 day.
//
// Pages: Waiting (countdown) until the opening time; Ready (balance and cash-out button); Task (one
// day to watch 30 rewarded adverts, the cashed-out amount on the page); a task past its deadline
// below 30 adverts fails and clears its three keys (back to Ready, opening time kept); Succeeded.
//
// The cash-out request goes out at most once per task: the amount and the open-request mark are
// stored and flushed before the request leaves, so a double tap finds the task running, and a kill
// between storing and sending is never followed by a second request (the balance is only deducted
// when the server accepts, so an order that never left loses the player nothing: the Amazon page
// still offers the balance). A request is refused before sending, with a tip, when no Amazon
// account is bound (the account entry opens), when the balance is 0, or while the redeem client is
// not open.
//
// Depends on: the store, the clock service, the redeem client (balance, all-amount review), the
// message center ("IsAM24HoursCashOut" in; "RefreshCash" out). Main thread only.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/core/connection.hpp"
#include "platform/core/date_time.hpp"

namespace platform {
class AppContext;
}

namespace Velmora::CashOut {

/// The page the activity shows.
enum class AM24Page {
    None,       ///< never shown yet (no opening time stored)
    Waiting,    ///< the day before the cash-out opens: the countdown page
    Ready,      ///< the cash-out page with the balance and the cash-out button
    Task,       ///< the request was sent; the advert task runs
    Succeeded,  ///< the task reached its target
};
/// The page's name ("None", "Waiting", ...), as the driver reports it.
const char* ToString(AM24Page p);

/// What a press of the cash-out button led to.
enum class AM24CashOut {
    Sent,          ///< the request was stored and sent; the task runs
    AlreadySent,   ///< a task runs or succeeded: nothing sent (double tap, restart)
    NotYet,        ///< the opening time is not reached
    NoAccount,     ///< no Amazon account bound: the tip, the account entry opens
    NoBalance,     ///< the Amazon balance is 0: the tip
    ClientClosed,  ///< the redeem client is not open: the tip
};
/// The outcome's name ("Sent", ...).
const char* ToString(AM24CashOut r);

/// What a show of the view decides.
enum class AM24Show {
    Stay,          ///< the view stays
    StayLastDay,   ///< the view stays; the activity switch was turned off (success within the day)
    Hide,          ///< more than a day and 2 minutes after success: the view hides at once (switch off too)
};

/// The 24-hour cash-out of one application context (a context service).
class AM24HoursCashOut {
public:
    /// Persisted key names (the class's constants).
    static constexpr const char* kActivityOpeningTime = "CurrencyAM24HoursCashOutOpeningTime";
    static constexpr const char* kOpenTaskTimeKey = "CurrencyAM24HoursCashOutOpenTaskTimeKey";
    static constexpr const char* kSpendAMSumKey = "_SpendAMSumKey";
    static constexpr const char* kLookADConstKey = "_LookADConstKey";
    static constexpr const char* kCashOutSucceedKey = "_CashOutSucceedKey";
    static constexpr const char* kWhetherShowKey = "_WhetherShowKey";
    static constexpr const char* kActivityBeginKey = "CashOuTActivityBeginKey";
    static constexpr const char* kRequestOpenKey = "AM24HoursCashOutRequestOpen";
    /// The currency cashed out.
    static constexpr const char* kCurrency = "Amazon";
    /// Rewarded adverts the task needs.
    static constexpr int kAdTaskNum = 30;
    /// Days from the first show to the opening; days the task runs; days shown after success.
    static constexpr int kAddDays = 1, kAddTaskDays = 1;
    /// Seconds of grace after the success day before the view stops showing.
    static constexpr int kGraceSeconds = 120;
    /// Tips of refused presses.
    static constexpr const char* kTipNoAccount = "Please bind your account first";
    static constexpr const char* kTipNoBalance = "Have not reach the goal yet.";
    static constexpr const char* kTipClientClosed = "Network error, please try again later.";

    explicit AM24HoursCashOut(platform::AppContext& ctx);
    /// The activity of the current context.
    static AM24HoursCashOut& Current();

    /// Stored form of a local time ("2024-3-5-9-7-0"; milliseconds dropped).
    static std::string FormatTime(const platform::DateTime& local);
    /// Reads the stored form: exactly six "-"-separated decimal fields forming a valid date and
    /// time; nothing otherwise.
    static std::optional<platform::DateTime> ParseTime(std::string_view text);
    /// The device's local time now (clock service).
    static platform::DateTime Now();

    /// First show: stores the opening time (now + 1 day) unless one is stored.
    void Create();
    /// The page now. A task past its deadline below the target fails here (its keys cleared).
    AM24Page Page();
    /// Whole seconds until the opening (0 once reached; nothing before the first show).
    std::optional<int64_t> ActivityLeft();
    /// Whole seconds until the task's deadline (nothing without a running task).
    std::optional<int64_t> TaskLeft();
    /// Adverts counted in the running task (0 without one).
    static int Adverts();
    /// The amount cashed out (nothing before the request).
    static std::optional<double> SpentAmount();
    /// Whether the task reached its target.
    static bool Succeeded();
    /// Whole seconds left of the shown period after success, grace included (0 once over; nothing
    /// before success).
    std::optional<int64_t> ShowLeft();
    /// The decision of a show; any show after success turns the activity switch off (also the one
    /// that hides: the hub's Amazon button then opens the Amazon page).
    AM24Show OnShown();
    /// The cash-out button.
    AM24CashOut CashOut();
    /// "IsAM24HoursCashOut": one rewarded advert, counted only while a task runs before its deadline.
    void OnAdvert();
    /// The Amazon account the request names ("" when none is bound).
    static std::string Account();
    /// Requests sent in this run.
    int RequestsSent() const { return _requestsSent; }
    /// Whether a stored request has had no answer (this run's in flight, or one a kill cut off).
    static bool RequestOpen();

    /// Formats seconds as the countdowns show them: hours:minutes:seconds, two digits each at least.
    static std::string Clock(int64_t seconds);

private:
    std::optional<platform::DateTime> ReadTime(const char* key, const char* what, int freshDays);
    std::optional<int64_t> ActivityLeftMs();
    std::optional<int64_t> TaskLeftMs();
    std::optional<int64_t> ShowLeftMs();
    void FailTask();

    platform::Connection _advert;
    int _requestsSent = 0;
};

}  // namespace Velmora::CashOut
