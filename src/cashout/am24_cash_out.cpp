#include "cashout/am24_cash_out.hpp"

#include <algorithm>
#include <charconv>

#include <fmt/format.h>

#include "cashout/cash_out_info.hpp"
#include "cashout/cash_out_manager.hpp"
#include "cashout/offer_flow.hpp"
#include "foundation/message_center.hpp"
#include "foundation/player_prefs.hpp"
#include "foundation/ui_helpers/tips_view.hpp"
#include "platform/core/context.hpp"
#include "platform/log/log.hpp"
#include "redeem/rdm_api.hpp"

namespace Velmora::CashOut {

using Velmora::ToolUtil::MessageCenter;
using Velmora::ToolUtil::MessageEntity;
using Velmora::ToolUtil::PlayerPrefs;

namespace {

constexpr const char* kTag = "<Velmora> AM24HoursCashOut";

void tip(const char* text) {
    platform::log_infof("{} tip: {}", kTag, text);
    Velmora::ToolUtil::TipsView::Instance().OpenTipsView(text);
}

}  // namespace

const char* ToString(AM24Page p) {
    switch (p) {
        case AM24Page::None: return "None";
        case AM24Page::Waiting: return "Waiting";
        case AM24Page::Ready: return "Ready";
        case AM24Page::Task: return "Task";
        case AM24Page::Succeeded: return "Succeeded";
    }
    return "None";
}

const char* ToString(AM24CashOut r) {
    switch (r) {
        case AM24CashOut::Sent: return "Sent";
        case AM24CashOut::AlreadySent: return "AlreadySent";
        case AM24CashOut::NotYet: return "NotYet";
        case AM24CashOut::NoAccount: return "NoAccount";
        case AM24CashOut::NoBalance: return "NoBalance";
        case AM24CashOut::ClientClosed: return "ClientClosed";
    }
    return "NotYet";
}

AM24HoursCashOut::AM24HoursCashOut(platform::AppContext&) {
    _advert = MessageCenter::Listen(CashOutInfo::IsAM24HoursCashOut, [this](const MessageEntity*) { OnAdvert(); });
    if (PlayerPrefs::HasKey(kRequestOpenKey))
        platform::log_warnf("{} the cash-out request of an earlier run got no answer (the run ended first); it is not "
                            "sent again, and the balance stays until the server accepts an order",
                            kTag);
}

AM24HoursCashOut& AM24HoursCashOut::Current() { return platform::AppContext::current().service<AM24HoursCashOut>(); }

std::string AM24HoursCashOut::FormatTime(const platform::DateTime& t) {
    return fmt::format("{}-{}-{}-{}-{}-{}", t.year(), t.month(), t.day(), t.hour(), t.minute(), t.second());
}

std::optional<platform::DateTime> AM24HoursCashOut::ParseTime(std::string_view text) {
    int fields[6] = {};
    size_t at = 0;
    for (int k = 0; k < 6; ++k) {
        const size_t end = k < 5 ? text.find('-', at) : text.size();
        if (end == std::string_view::npos || end == at || end - at > 4) return std::nullopt;
        const char* first = text.data() + at;
        const char* last = text.data() + end;
        if (!std::all_of(first, last, [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
        std::from_chars(first, last, fields[k]);
        at = end + 1;
    }
    return platform::DateTime::try_from_civil(fields[0], fields[1], fields[2], fields[3], fields[4], fields[5], 0,
                                              platform::DateTimeKind::Local);
}

platform::DateTime AM24HoursCashOut::Now() { return platform::AppContext::current().clock().now_local(); }

std::string AM24HoursCashOut::Clock(int64_t seconds) {
    if (seconds < 0) seconds = 0;
    return fmt::format("{:02}:{:02}:{:02}", seconds / 3600, seconds % 3600 / 60, seconds % 60);
}

std::optional<platform::DateTime> AM24HoursCashOut::ReadTime(const char* key, const char* what, int freshDays) {
    if (!PlayerPrefs::HasKey(key)) return std::nullopt;
    const std::string text = PlayerPrefs::GetString(key);
    if (auto t = ParseTime(text)) return t;
    // A damaged time must not end the activity or drop what was earned: it is written again from
    // now, and every other key stays as it is.
    const std::string fresh = FormatTime(Now().add_days(freshDays));
    platform::log_warnf("{} the stored {} \"{}\" under \"{}\" is unreadable; it is replaced by {}", kTag, what, text, key,
                        fresh);
    PlayerPrefs::SetString(key, fresh);
    return ParseTime(fresh);
}

void AM24HoursCashOut::Create() {
    if (PlayerPrefs::HasKey(kActivityOpeningTime)) return;
    PlayerPrefs::SetString(kActivityOpeningTime, FormatTime(Now().add_days(kAddDays)));
    platform::log_infof("{} created; the cash-out opens at {}", kTag, PlayerPrefs::GetString(kActivityOpeningTime));
}

std::optional<int64_t> AM24HoursCashOut::ActivityLeft() {
    auto ms = ActivityLeftMs();
    if (!ms) return std::nullopt;
    return std::max<int64_t>(0, *ms / 1000);
}

std::optional<int64_t> AM24HoursCashOut::ActivityLeftMs() {
    auto opening = ReadTime(kActivityOpeningTime, "opening time", 0);
    if (!opening) return std::nullopt;
    return (*opening - Now()).ms;
}

int AM24HoursCashOut::Adverts() { return PlayerPrefs::GetInt(kLookADConstKey, 0); }

std::optional<double> AM24HoursCashOut::SpentAmount() {
    if (!PlayerPrefs::HasKey(kSpendAMSumKey)) return std::nullopt;
    return PlayerPrefs::GetFloat(kSpendAMSumKey);
}

bool AM24HoursCashOut::Succeeded() { return PlayerPrefs::HasKey(kCashOutSucceedKey); }

bool AM24HoursCashOut::RequestOpen() { return PlayerPrefs::HasKey(kRequestOpenKey); }

std::string AM24HoursCashOut::Account() {
    if (!OfferFlow::AccountBound(kCurrency)) return {};
    return PlayerPrefs::GetString(std::string(kCurrency) + "CashOutEMail1");
}

void AM24HoursCashOut::FailTask() {
    platform::log_infof("{} the advert task ended at {} of {} adverts; the cash-out is offered again", kTag, Adverts(),
                        kAdTaskNum);
    PlayerPrefs::DeleteKey(kSpendAMSumKey);
    PlayerPrefs::DeleteKey(kLookADConstKey);
    PlayerPrefs::DeleteKey(kOpenTaskTimeKey);
}

std::optional<int64_t> AM24HoursCashOut::TaskLeftMs() {
    if (!PlayerPrefs::HasKey(kSpendAMSumKey) || Succeeded()) return std::nullopt;
    auto deadline = ReadTime(kOpenTaskTimeKey, "task deadline", kAddTaskDays);
    if (!deadline) {
        // The amount is stored but its deadline is not (the spot between the two writes): the task
        // runs from now, as it does when a cash-out page finds it so.
        PlayerPrefs::SetString(kOpenTaskTimeKey, FormatTime(Now().add_days(kAddTaskDays)));
        deadline = ParseTime(PlayerPrefs::GetString(kOpenTaskTimeKey));
    }
    return (*deadline - Now()).ms;
}

std::optional<int64_t> AM24HoursCashOut::TaskLeft() {
    if (Page() != AM24Page::Task) return std::nullopt;
    auto ms = TaskLeftMs();
    if (!ms) return std::nullopt;
    return std::max<int64_t>(0, *ms / 1000);
}

AM24Page AM24HoursCashOut::Page() {
    auto left = ActivityLeftMs();
    if (!left) return AM24Page::None;
    if (*left > 0) return AM24Page::Waiting;
    if (!PlayerPrefs::HasKey(kSpendAMSumKey)) return AM24Page::Ready;
    if (Succeeded()) return AM24Page::Succeeded;
    if (auto task = TaskLeftMs(); task && *task <= 0) {
        FailTask();
        return AM24Page::Ready;
    }
    return AM24Page::Task;
}

std::optional<int64_t> AM24HoursCashOut::ShowLeftMs() {
    auto until = ReadTime(kWhetherShowKey, "end of the shown period", kAddDays);
    if (!until) return std::nullopt;
    return (*until - Now()).ms + int64_t{kGraceSeconds} * 1000;
}

std::optional<int64_t> AM24HoursCashOut::ShowLeft() {
    auto ms = ShowLeftMs();
    if (!ms) return std::nullopt;
    return std::max<int64_t>(0, *ms / 1000);
}

AM24Show AM24HoursCashOut::OnShown() {
    auto left = ShowLeftMs();
    if (!left) return AM24Show::Stay;
    // Off in both cases: a player who never came back during the success day would otherwise keep
    // a hub Amazon button that opens a view which hides at once, and never reach the Amazon page.
    if (PlayerPrefs::GetInt(kActivityBeginKey, -1) != 0) {
        PlayerPrefs::SetInt(kActivityBeginKey, 0);
        platform::log_infof("{} shown after success; the activity is not offered again", kTag);
    }
    return *left < 0 ? AM24Show::Hide : AM24Show::StayLastDay;
}

AM24CashOut AM24HoursCashOut::CashOut() {
    const AM24Page page = Page();
    if (page == AM24Page::Task || page == AM24Page::Succeeded) return AM24CashOut::AlreadySent;
    if (page != AM24Page::Ready) return AM24CashOut::NotYet;
    if (RdmNS::RdmApi::GetRdmStatus() != RdmNS::RdmStatus::RDM_OPEN) {
        tip(kTipClientClosed);
        return AM24CashOut::ClientClosed;
    }
    const std::string account = Account();
    if (account.empty()) {
        tip(kTipNoAccount);
        return AM24CashOut::NoAccount;
    }
    const double balance = RdmNS::RdmApi::GetCash(kCurrency);
    if (!(balance > 0)) {
        tip(kTipNoBalance);
        return AM24CashOut::NoBalance;
    }
    // Stored and flushed before the request leaves: a second press, or a run started after a kill,
    // finds the task running and sends nothing.
    PlayerPrefs::SetFloat(kSpendAMSumKey, static_cast<float>(balance));
    PlayerPrefs::SetInt(kLookADConstKey, 0);
    if (!PlayerPrefs::HasKey(kOpenTaskTimeKey))
        PlayerPrefs::SetString(kOpenTaskTimeKey, FormatTime(Now().add_days(kAddTaskDays)));
    PlayerPrefs::SetInt(kRequestOpenKey, 1);
    PlayerPrefs::Save();
    ++_requestsSent;
    platform::log_infof("{} cash-out of the whole Amazon balance ({}) to {}; the task runs until {}", kTag, balance,
                        platform::mask_account(account), PlayerPrefs::GetString(kOpenTaskTimeKey));
    auto answered = [] { PlayerPrefs::DeleteKey(kRequestOpenKey); };
    RdmNS::RdmApi::SendReviewWithAllAmount(
        account, account, kCurrency,
        [answered](const std::string& reviewId, int32_t) {
            platform::log_infof("{} review {} accepted", kTag, reviewId);
            answered();
            CashOutManager::Post(CashOutInfo::RefreshCash);
        },
        [answered](int64_t code, const std::string& msg) {
            // The task goes on either way: the server's review decides the payout, not this page.
            platform::log_warnf("{} the cash-out request failed ({}): {}", kTag, code, msg);
            answered();
        });
    return AM24CashOut::Sent;
}

void AM24HoursCashOut::OnAdvert() {
    if (!PlayerPrefs::HasKey(kLookADConstKey) || Succeeded()) return;
    // A deadline that passed while the page was closed ends the task before this advert can count.
    if (auto left = TaskLeftMs(); !left || *left <= 0) {
        if (left) FailTask();
        return;
    }
    const int count = Adverts() + 1;
    PlayerPrefs::SetInt(kLookADConstKey, count);
    if (count < kAdTaskNum) return;
    PlayerPrefs::SetInt(kCashOutSucceedKey, 1);
    if (!PlayerPrefs::HasKey(kWhetherShowKey))
        PlayerPrefs::SetString(kWhetherShowKey, FormatTime(Now().add_days(kAddDays)));
    platform::log_infof("{} the advert task reached {} adverts: cash-out succeeded", kTag, count);
}

}  // namespace Velmora::CashOut
