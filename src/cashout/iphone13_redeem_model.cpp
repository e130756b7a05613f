/*
 * Keeps the stored advert tasks behind the redeem entries and the prize order that runs beside
 * them. An entry is a group of PlayerPrefs keys per item index: no state key means not ordered, 0
 * and 1 are the two advert tasks, 2 is done and 3 is done and shown. Order creates that record and
 * sends the request, AddRedeemCount moves running entries and the prize order forward, and
 * MarkShown closes a finished entry. Deadlines are checked lazily against the network clock
 * whenever an entry is read, counted or ordered, so reading an entry or the prize order can also
 * rewrite storage.
 */
#include "cashout/iphone13_redeem_model.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "cashout/cash_out_info.hpp"
#include "cashout/cash_out_manager.hpp"
#include "cashout/offer_flow.hpp"
#include "foundation/date_time_util.hpp"
#include "foundation/message_center.hpp"
#include "foundation/player_prefs.hpp"
#include "foundation/ui_helpers/tips_view.hpp"
#include "platform/core/context.hpp"
#include "platform/log/log.hpp"
#include "redeem/rdm_api.hpp"

namespace Velmora::CashOut {

using Velmora::ToolUtil::DateTimeUtil;
using Velmora::ToolUtil::MessageCenter;
using Velmora::ToolUtil::PlayerPrefs;

namespace {

constexpr const char* kTag = "<Velmora> Iphone13_RedeemPre";

void tip(const char* text) {
    platform::log_infof("{} tip: {}", kTag, text);
    Velmora::ToolUtil::TipsView::Instance().OpenTipsView(text);
}

// An absent condition gives nullopt, which callers can tell from a stored 0. With two conditions
// of the same name valued 5 and 8, the result is 8.
std::optional<int> condition(const RdmNS::RdmItem& item, std::string_view name) {
    std::optional<int> v;
    for (const auto& c : item.conditions)
        if (c.name == name) v = c.value;  // the last one counts, as the diamond offers read theirs
    return v;
}

}  // namespace

const char* ToString(IphoneOrder r) {
    switch (r) {
        case IphoneOrder::Sent: return "Sent";
        case IphoneOrder::AlreadyOrdered: return "AlreadyOrdered";
        case IphoneOrder::NotEnough: return "NotEnough";
        case IphoneOrder::NoItem: return "NoItem";
        case IphoneOrder::ClientClosed: return "ClientClosed";
        case IphoneOrder::NoTime: return "NoTime";
    }
    // Reached for a value outside the enum; the switch has no default, so a compiler can still
    // warn about an enumerator that was added but not handled.
    return "NoItem";
}

IphoneRedeemEntries::IphoneRedeemEntries(platform::AppContext&) {}

IphoneRedeemEntries& IphoneRedeemEntries::Current() {
    return platform::AppContext::current().service<IphoneRedeemEntries>();
}

// A missing, zero or negative condition falls back to the default, so the target is positive as
// long as the default is. A target of 0 would finish the task on the first advert.
int IphoneRedeemEntries::FirstTarget(const RdmNS::RdmItem& item) {
    const auto v = condition(item, "show_ad_number");
    return v && *v > 0 ? *v : kDefaultTarget;
}

int IphoneRedeemEntries::FirstDays(const RdmNS::RdmItem& item) {
    const auto v = condition(item, "active_day");
    return v && *v > 0 ? *v : kDefaultDays;
}

// Callers must handle nullopt: Entry and AddRedeemCount then skip the expiry check, ExpireAll does
// nothing, and Order refuses because it could not set a deadline.
std::optional<int64_t> IphoneRedeemEntries::Now() {
    const int64_t ts = CashOutManager::getTimestampNetwork();
    if (ts <= 1) return std::nullopt;  // the network clock does not know the time yet
    return ts;
}

// Deadlines are stored as this text and read back through ParseDate, so the two formats must stay
// a matching pair; text that cannot be parsed makes a running task fail.
std::string IphoneRedeemEntries::DateText(int64_t unixSeconds) {
    return DateTimeUtil::FormatDateTime(DateTimeUtil::TimeStampToDateTime(unixSeconds));
}

std::optional<int64_t> IphoneRedeemEntries::ParseDate(std::string_view text) {
    auto dt = DateTimeUtil::ParseDateTime(text);
    if (!dt) return std::nullopt;
    return DateTimeUtil::DateTimeToTimeStamp(*dt);
}

// Keys are built from the item's position, not its name, so saved progress stays with the index if
// the item list changes order.
std::string IphoneRedeemEntries::Key(const char* prefix, int i) { return fmt::format("{}{}", prefix, i); }

int IphoneRedeemEntries::Count() {
    const auto* items = RdmNS::RdmApi::GetAllItems(kCurrency);
    return items ? static_cast<int>(items->size()) : 0;
}

// Removing the state key is what makes the entry orderable again. Nothing is flushed here; that is
// left to the caller.
void IphoneRedeemEntries::Clear(int i) {
    PlayerPrefs::DeleteKey(Key(kTimeKey, i));
    PlayerPrefs::DeleteKey(Key(kCountKey, i));
    PlayerPrefs::DeleteKey(Key(kStateKey, i));
}

// Only states 0 and 1 can run out; a finished entry keeps its record whatever its deadline says.
// The deadline itself already counts as late: with a deadline of 1000, a now of 999 keeps the task
// and 1000 clears it.
bool IphoneRedeemEntries::ExpireEntry(int i, int64_t now) {
    const std::string stateKey = Key(kStateKey, i);
    if (!PlayerPrefs::HasKey(stateKey)) return false;
    const int state = PlayerPrefs::GetInt(stateKey);
    if (state != 0 && state != 1) return false;
    const std::string text = PlayerPrefs::GetString(Key(kTimeKey, i));
    const auto deadline = ParseDate(text);
    if (deadline && now < *deadline) return false;
    if (!deadline)
        platform::log_warnf("{} {}: stored deadline \"{}\" is not a date; the task fails", kTag, i, text);
    else
        platform::log_infof("{} {}: the task of state {} ran out at {}; not ordered again", kTag, i, state, text);
    Clear(i);
    return true;
}

std::optional<IphoneEntry> IphoneRedeemEntries::Entry(int i) {
    const auto item = RdmNS::RdmApi::GetRdmItemByIndex(kCurrency, i);
    if (!item) return std::nullopt;
    const auto now = Now();
    // Expiry runs before the state is read, so an entry that has just run out is returned as not
    // ordered, with its first target and days.
    if (now) ExpireEntry(i, *now);
    IphoneEntry e;
    e.index = i;
    e.name = item->name;
    e.price = item->value;
    e.firstTarget = FirstTarget(*item);
    e.firstDays = FirstDays(*item);
    e.target = e.firstTarget;
    const std::string stateKey = Key(kStateKey, i);
    if (!PlayerPrefs::HasKey(stateKey)) return e;
    e.state = PlayerPrefs::GetInt(stateKey);
    e.count = PlayerPrefs::GetInt(Key(kCountKey, i));
    e.deadline = PlayerPrefs::GetString(Key(kTimeKey, i));
    switch (*e.state) {
        case 0: e.progress = 0.3f; break;
        case 1: e.progress = 0.6f, e.target = kSecondTarget; break;
        // Finished entries report a full count whatever is stored, so their counter reads as
        // complete.
        default: e.progress = 1.0f, e.target = kSecondTarget, e.count = kSecondTarget; break;
    }
    if (*e.state <= 1 && now)
        if (const auto d = ParseDate(e.deadline)) e.timeLeft = std::max<int64_t>(0, *d - *now);
    return e;
}

int IphoneRedeemEntries::ExpireAll() {
    const auto now = Now();
    if (!now) return 0;
    int failed = 0;
    for (int i = 0, n = Count(); i < n; ++i) failed += ExpireEntry(i, *now) ? 1 : 0;
    return failed;
}

// One call credits the same adverts to each running entry and to the prize order; they are not
// shared out between them.
void IphoneRedeemEntries::AddRedeemCount(int count) {
    if (count <= 0) return;
    const auto now = Now();
    for (int i = 0, n = Count(); i < n; ++i) {
        // Checked before counting, so an advert watched after the deadline cannot complete the
        // task.
        if (now) ExpireEntry(i, *now);
        const std::string stateKey = Key(kStateKey, i);
        if (!PlayerPrefs::HasKey(stateKey)) continue;
        const int state = PlayerPrefs::GetInt(stateKey);
        if (state != 0 && state != 1) continue;
        const auto item = RdmNS::RdmApi::GetRdmItemByIndex(kCurrency, i);
        // An item gone from the list still has a stored task, so the default target stands in for
        // its condition.
        const int target = state == 0 ? (item ? FirstTarget(*item) : kDefaultTarget) : kSecondTarget;
        // Surplus adverts are not carried over: with a first target of 10 and 8 stored, a count of
        // 5 gives 13, the first task ends and the second starts at 0.
        const int counted = PlayerPrefs::GetInt(Key(kCountKey, i)) + count;
        if (counted < target) {
            PlayerPrefs::SetInt(Key(kCountKey, i), counted);
        } else if (state == 0) {
            // The first task is done: the second runs three days from now, whatever the first had left.
            PlayerPrefs::SetInt(Key(kCountKey, i), 0);
            PlayerPrefs::SetString(Key(kTimeKey, i), DateText((now ? *now : 0) + kSecondDays * 86400));
            PlayerPrefs::SetInt(stateKey, 1);
            platform::log_infof("{} {}: first task done; {} adverts in {} days", kTag, i, kSecondTarget, kSecondDays);
        } else {
            PlayerPrefs::SetInt(Key(kCountKey, i), kSecondTarget);
            PlayerPrefs::SetInt(stateKey, 2);
            platform::log_infof("{} {}: both tasks done", kTag, i);
            if (OfferFlow::IsCountDown()) OfferFlow::Current().StartPending(kPendingName, i);
        }
    }
    // Runs before the save below, which also flushes what it writes.
    AdvancePrizeOrder(count);
    PlayerPrefs::Save();
}

IphoneOrder IphoneRedeemEntries::Order(int i, const std::string& email, const std::string& account) {
    const auto item = RdmNS::RdmApi::GetRdmItemByIndex(kCurrency, i);
    if (RdmNS::RdmApi::GetRdmStatus() != RdmNS::RdmStatus::RDM_OPEN) {
        tip(kTipClosed);
        return IphoneOrder::ClientClosed;
    }
    if (!item) {
        platform::log_warnf("{}: order of item {}: there is no such \"{}\" item", kTag, i, kCurrency);
        return IphoneOrder::NoItem;
    }
    const auto now = Now();
    if (!now) {
        tip(kTipClosed);
        return IphoneOrder::NoTime;
    }
    // Clears a task that ran out, so the same tap can order the entry anew instead of getting
    // AlreadyOrdered.
    ExpireEntry(i, *now);
    if (PlayerPrefs::HasKey(Key(kStateKey, i))) return IphoneOrder::AlreadyOrdered;
    // A balance equal to the price is enough. The balance is only compared here, not reduced.
    if (RdmNS::RdmApi::GetCash(kCurrency) < item->value) {
        tip(kTipNotReached);
        return IphoneOrder::NotEnough;
    }
    // Stored and flushed before the review leaves: a second tap or a kill from here on finds the
    // entry ordered and sends nothing more. The order itself is the client's to keep.
    PlayerPrefs::SetInt(Key(kCountKey, i), 0);
    // The 64-bit factor keeps the product from overflowing int, which would happen above 24855
    // days.
    PlayerPrefs::SetString(Key(kTimeKey, i), DateText(*now + FirstDays(*item) * int64_t{86400}));
    PlayerPrefs::SetInt(Key(kStateKey, i), 0);
    // Only the panel's own prize (item 0) starts its delivery: a phone case ordered must not end in
    // the iPhone's "will deliver" tip and hide the panel for good.
    if (i == 0) StartPrizeOrder(*now);
    PlayerPrefs::Save();
    ++_reviewsSent;
    platform::log_infof("{} {}: order of \"{}\" sent; {} adverts in {} day(s)", kTag, i, item->name,
                        FirstTarget(*item), FirstDays(*item));
    auto success = [i](const std::string& reviewId, int32_t) {
        platform::log_infof("{} {}: review {} accepted", kTag, i, reviewId);
        MessageCenter::DispatchMessage(CashOutInfo::Iphone12UpdatePuzzleAmount);
    };
    auto fail = [i](int64_t code, const std::string& msg) {
        platform::log_warnf("{} {}: the order was refused ({}): {}; the entry is not ordered", kTag, i, code, msg);
        // The answer can arrive after the context is gone, and Current() needs one. The callback
        // captures just the index and looks the service up again, so it holds no pointer to this
        // object.
        if (!platform::AppContext::has_current()) return;
        Current().Clear(i);
        PlayerPrefs::Save();
        MessageCenter::DispatchMessage(CashOutInfo::Iphone12UpdatePuzzleAmount);
    };
    if (_send)
        _send(email, account, *item, success, fail);
    else
        RdmNS::RdmApi::SendReviewByItem(email, account, *item, success, fail);
    return IphoneOrder::Sent;
}

// A missing state reads as -1 and is rejected like a running one. The step from 2 to 3 is saved
// once, while the pending offer is requested again on each call during a countdown.
bool IphoneRedeemEntries::MarkShown(int i) {
    const std::string stateKey = Key(kStateKey, i);
    const int state = PlayerPrefs::GetInt(stateKey, -1);
    if (state != 2 && state != 3) return false;
    if (state == 2) {
        PlayerPrefs::SetInt(stateKey, 3);
        PlayerPrefs::Save();
    }
    if (OfferFlow::IsCountDown()) OfferFlow::Current().StartPending(kPendingName, i);
    return true;
}

// --- the panel's prize order --------------------------------------------------------------------

void IphoneRedeemEntries::StartPrizeOrder(int64_t now) {
    // An order already running keeps its start and advert count when item 0 is ordered again after
    // its entry ran out.
    if (PlayerPrefs::GetInt(kFulfilledKey) != 0 || PlayerPrefs::HasKey(kOrderTimeKey)) return;
    PlayerPrefs::SetString(kOrderTimeKey, DateText(now));
    PlayerPrefs::SetInt(kOrderAdsKey, 0);
    platform::log_infof("{}: the prize order runs", kTag);
}

IphonePrizeOrder IphoneRedeemEntries::PrizeOrder() {
    IphonePrizeOrder o;
    const auto item0 = RdmNS::RdmApi::GetRdmItemByIndex(kCurrency, 0);
    o.target = item0 ? FirstTarget(*item0) : kDefaultTarget;
    o.fulfilled = PlayerPrefs::GetInt(kFulfilledKey) != 0;
    if (!PlayerPrefs::HasKey(kOrderTimeKey)) return o;
    o.started = true;
    o.adverts = PlayerPrefs::GetInt(kOrderAdsKey);
    o.start = PlayerPrefs::GetString(kOrderTimeKey);
    // A fulfilled order returns here, so its round is never restarted.
    if (o.fulfilled) return o;
    const auto now = Now();
    auto start = ParseDate(PlayerPrefs::GetString(kOrderTimeKey));
    if (now && (!start || *now >= *start + kOrderDays * int64_t{86400})) {
        // A round that ran out (or cannot be read) starts again: the order is with the server, so
        // only its advert count starts over.
        const int64_t rounds = start ? (*now - *start) / (kOrderDays * int64_t{86400}) : 0;
        // Moves the start by whole rounds to keep the original rhythm: if 2.5 rounds have passed,
        // rounds is 2, the new start is two rounds later and half a round is left. An unreadable
        // start begins again at now.
        const int64_t begin = start ? *start + rounds * kOrderDays * int64_t{86400} : *now;
        PlayerPrefs::SetString(kOrderTimeKey, DateText(begin));
        PlayerPrefs::SetInt(kOrderAdsKey, 0);
        PlayerPrefs::Save();
        platform::log_infof("{}: the prize order's round ran out; a new one of {} days starts", kTag, kOrderDays);
        start = begin;
        o.adverts = 0;
    }
    o.start = PlayerPrefs::GetString(kOrderTimeKey);
    if (now && start) o.timeLeft = std::max<int64_t>(0, *start + kOrderDays * int64_t{86400} - *now);
    return o;
}

void IphoneRedeemEntries::AdvancePrizeOrder(int count) {
    // Reading the order first restarts a round that ran out, so the new adverts count towards the
    // fresh round from 0.
    const IphonePrizeOrder o = PrizeOrder();
    if (!o.started || o.fulfilled) return;
    const int adverts = o.adverts + count;
    // The stored count is capped: 9 plus 3 against a target of 10 stores 10. The fulfilled flag
    // set below makes later calls return early, so the tip appears once.
    PlayerPrefs::SetInt(kOrderAdsKey, std::min(adverts, o.target));
    if (adverts < o.target) return;
    PlayerPrefs::SetInt(kFulfilledKey, 1);
    platform::log_infof("{}: the prize order is fulfilled", kTag);
    tip(kTipFulfilled);
}

}  // namespace Velmora::CashOut
