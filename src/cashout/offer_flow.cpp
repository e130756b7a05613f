#include "cashout/offer_flow.hpp"

#include <algorithm>
#include <cctype>

#include <fmt/format.h>

#include "analytics/c_data.hpp"
#include "cashout/cash_out_info.hpp"
#include "cashout/cash_out_instance.hpp"
#include "cashout/cash_out_manager.hpp"
#include "foundation/date_time_util.hpp"
#include "foundation/player_prefs.hpp"
#include "foundation/tool.hpp"
#include "foundation/ui_helpers/tips_view.hpp"
#include "platform/json/json.hpp"
#include "platform/core/context.hpp"
#include "platform/log/log.hpp"
#include "redeem/rdm_api.hpp"
#include "redeem/rdm_store.hpp"
#include "rewards/online_often.hpp"

namespace Velmora::CashOut {

using Velmora::ToolUtil::DateTimeUtil;
using Velmora::ToolUtil::PlayerPrefs;

namespace {

constexpr const char* kTag = "<Velmora> OfferFlow";
constexpr const char* kCashOut = "CashOut";
constexpr const char* kMarker = "CurrencyCountDownTimeleft";
constexpr const char* kOrderTime = "CurrencyOrderRequestTime";
constexpr const char* kOrderCount = "CurrencyOrderRequestAdCount";
constexpr const char* kReviewTime = "SendReviewByItemTime";
constexpr const char* kWindowKeys = "CashShowADKeys";
constexpr const char* kPendingSuffix = "CountDownKey";
constexpr const char* kAdKey = "ADkey";
constexpr const char* kSpeedUpCd = "SpeedUpCd";
constexpr const char* kIsPayPalTimeleft = "IsPayPalTimeleft";
constexpr const char* kTemporaryMoney = "TemporaryCurrencyMoney";
constexpr const char* kActivityBegin = "CashOuTActivityBeginKey";
const char* const kCurrencies[] = {"PayPal", "Amazon", "BTC"};

void tip(const char* text) {
    platform::log_infof("{} tip: {}", kTag, text);
    Velmora::ToolUtil::TipsView::Instance().OpenTipsView(text);
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

bool equal_nocase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// The button's parameters: minutes saved, adverts needed, cooldown minutes.
struct ButtonRule {
    int minutes, adverts, cooldownMinutes;
};
ButtonRule rule(SpeedUpButton b) { return b == SpeedUpButton::Minutes30 ? ButtonRule{30, 1, 30} : ButtonRule{120, 3, 60}; }

}  // namespace

const char* ToString(OfferTap t) {
    switch (t) {
        case OfferTap::NotEnough: return "NotEnough";
        case OfferTap::NeedAccount: return "NeedAccount";
        case OfferTap::Running: return "Running";
        case OfferTap::OrderRequest: return "OrderRequest";
        case OfferTap::Completed: return "Completed";
        case OfferTap::Unknown: return "Unknown";
    }
    return "Unknown";
}

const char* ToString(AccountCheck c) {
    switch (c) {
        case AccountCheck::Ok: return "Ok";
        case AccountCheck::FirstEmpty: return "FirstEmpty";
        case AccountCheck::NotAnAddress: return "NotAnAddress";
        case AccountCheck::SecondEmpty: return "SecondEmpty";
        case AccountCheck::Mismatch: return "Mismatch";
    }
    return "Ok";
}

OfferFlow::OfferFlow(platform::AppContext& ctx) : _ctx(ctx) {}

OfferFlow& OfferFlow::Current() { return platform::AppContext::current().service<OfferFlow>(); }

std::optional<int64_t> OfferFlow::Now() const {
    if (_clock) return _clock();
    const int64_t ts = CashOutManager::getTimestampNetwork();
    if (ts <= 1) return std::nullopt;  // the network clock does not know the time yet
    return ts;
}

std::string OfferFlow::Key(std::string_view base, std::string_view currency, int index) {
    return fmt::format("{}{}{}", base, currency, index);
}

int OfferFlow::CashOut(const std::string& currency, int index) {
    return PlayerPrefs::GetInt(Key(kCashOut, currency, index), 0);
}

std::string OfferFlow::Marker(const std::string& currency, int index) {
    return PlayerPrefs::GetString(Key(kMarker, currency, index));
}

std::optional<RdmNS::RdmItem> OfferFlow::Item(const std::string& currency, int index) {
    if (index == kAllBalance) return std::nullopt;
    return RdmNS::RdmApi::GetRdmItemByIndex(currency, index);
}

bool OfferFlow::IsCountDown() { return CashOutInstance::Instance().IsCountDown; }

std::optional<int64_t> OfferFlow::Parse(std::string_view dateText) const {
    if (!IsDateMarker(dateText)) return std::nullopt;
    auto dt = DateTimeUtil::ParseDateTime(dateText);
    if (!dt) {
        platform::log_warnf("{}: stored moment \"{}\" is not a date; ignored", kTag, dateText);
        return std::nullopt;
    }
    return DateTimeUtil::DateTimeToTimeStamp(*dt);
}

std::string OfferFlow::DateText(int64_t unixSeconds) const {
    return DateTimeUtil::FormatDateTime(DateTimeUtil::TimeStampToDateTime(unixSeconds));
}

platform::DateTime OfferFlow::LocalNow() const { return DateTimeUtil::Now(); }

// --- advert window ---------------------------------------------------------------------------

std::string OfferFlow::InitStamp(const std::string& currency, int index) {
    const std::string marker = Marker(currency, index);
    if (!marker.empty()) return marker;
    if (Now()) SetStamp(currency, index);
    return Marker(currency, index);
}

void OfferFlow::SetStamp(const std::string& currency, int index) {
    const auto now = Now();
    if (!now) return;
    const std::string text = DateText(*now);
    std::vector<std::string> keys = Velmora::ToolUtil::Tool::GetStringArray(PlayerPrefsKey::CashShowADKeys);
    keys.erase(std::remove(keys.begin(), keys.end(), std::string()), keys.end());
    const std::string old = std::string(kWindowKeys) + Marker(currency, index);
    const std::string fresh = std::string(kWindowKeys) + text;
    auto it = std::find(keys.begin(), keys.end(), old);
    if (it != keys.end())
        *it = fresh;
    else if (std::find(keys.begin(), keys.end(), fresh) == keys.end())
        keys.push_back(fresh);
    // The counter list first: an advert after a restart in between must reach the new window.
    Velmora::ToolUtil::Tool::SetStringArray(PlayerPrefsKey::CashShowADKeys, keys);
    PlayerPrefs::SetString(Key(kMarker, currency, index), text);
}

bool OfferFlow::SetTime(const std::string& currency, int index) {
    const std::string marker = Marker(currency, index);
    const auto start = Parse(marker);
    const auto now = Now();
    if (!start || !now) return false;
    if (*now <= *start + kWindowHours * 3600) return false;
    PlayerPrefs::DeleteKey(Key(kMarker, currency, index));
    CashOutManager::Post(CashOutInfo::SetRdmitemList);
    return true;
}

std::optional<int64_t> OfferFlow::WindowLeft(const std::string& currency, int index) const {
    const auto start = Parse(Marker(currency, index));
    const auto now = Now();
    if (!start || !now) return std::nullopt;
    return std::max<int64_t>(0, *start + kWindowHours * 3600 - *now);
}

int OfferFlow::WindowCount(const std::string& currency, int index) {
    const std::string marker = Marker(currency, index);
    if (!IsDateMarker(marker)) return 0;
    return RdmNS::RdmStore::GetInt(std::string(kWindowKeys) + marker, 0);
}

int OfferFlow::WindowTarget(const std::string& currency, int index) {
    if (index == kAllBalance) return kAllBalanceTarget;
    int target = 0;
    if (auto item = Item(currency, index))
        for (const auto& c : item->conditions)
            if (c.name == "show_ad_number") target = c.value;
    return target;
}

bool OfferFlow::WindowMet(const std::string& currency, int index, const std::string& stamp) const {
    if (!IsDateMarker(stamp)) return false;
    const std::string counter = std::string(kWindowKeys) + stamp;
    if (RdmNS::RdmStore::GetInt(counter, 0) == 0) RdmNS::RdmStore::AddInt(counter, 0);
    const int count = RdmNS::RdmStore::GetInt(counter, 0);
    if (index == kAllBalance) return count >= kAllBalanceTarget;
    bool met = true;  // an item without an advert condition completes at once
    if (auto item = Item(currency, index))
        for (const auto& c : item->conditions)
            if (c.name == "show_ad_number") met = count >= c.value;  // the last one decides
    return met;
}

// --- order request ---------------------------------------------------------------------------

void OfferFlow::ResetOrder(const std::string& currency, int index) {
    for (const char* base : {kMarker, kOrderTime, kOrderCount, kCashOut}) PlayerPrefs::DeleteKey(Key(base, currency, index));
}

bool OfferFlow::InitOrder(const std::string& currency, int index) {
    const auto now = Now();
    const std::string timeKey = Key(kOrderTime, currency, index);
    auto start = Parse(PlayerPrefs::GetString(timeKey));
    if (!start) {
        if (!now) return true;  // no clock: the stage starts once the time is known
        start = *now;
        PlayerPrefs::SetString(timeKey, DateText(*now));
    }
    if (!now || *start + kOrderDays * 86400 > *now) {
        const std::string countKey = Key(kOrderCount, currency, index);
        if (!PlayerPrefs::HasKey(countKey)) PlayerPrefs::SetInt(countKey, 0);
        return true;
    }
    ResetOrder(currency, index);
    platform::log_infof("{}: the order request of {} {} ran out; the offer is idle again", kTag, currency, index);
    tip(kTipNotReached);
    CashOutManager::Post(CashOutInfo::SetRdmitemList);
    return false;
}

void OfferFlow::AddOrderAD(const std::string& currency, int index, int count) {
    const std::string countKey = Key(kOrderCount, currency, index);
    const std::string timeKey = Key(kOrderTime, currency, index);
    if (!PlayerPrefs::HasKey(countKey) || !PlayerPrefs::HasKey(timeKey)) return;
    const auto start = Parse(PlayerPrefs::GetString(timeKey));
    const auto now = Now();
    if (!start || !now) return;  // deadlines wait for the network clock
    if (*start + kOrderDays * 86400 > *now) {
        const int n = PlayerPrefs::GetInt(countKey, 0) + count;
        PlayerPrefs::SetInt(countKey, n);
        if (n >= kOrderTarget) PlayerPrefs::SetString(Key(kMarker, currency, index), "9");
    } else {
        ResetOrder(currency, index);
        platform::log_infof("{}: the order request of {} {} ran out while counting; reset", kTag, currency, index);
    }
}

int OfferFlow::OrderCount(const std::string& currency, int index) {
    return PlayerPrefs::GetInt(Key(kOrderCount, currency, index), 0);
}

std::optional<int64_t> OfferFlow::OrderLeft(const std::string& currency, int index) const {
    const auto start = Parse(PlayerPrefs::GetString(Key(kOrderTime, currency, index)));
    const auto now = Now();
    if (!start || !now) return std::nullopt;
    return std::max<int64_t>(0, *start + kOrderDays * 86400 - *now);
}

// --- the paths -------------------------------------------------------------------------------

void OfferFlow::SendReview(const std::string& currency, int index, const RdmNS::RdmItem* item) {
    const std::string email = PlayerPrefs::GetString(currency + "CashOutEMail1");
    const std::string account =
        currency == "BTC" ? email : PlayerPrefs::GetString(currency + "CashOutEMail2");
    // The in-flight marker goes to storage before the request leaves: whatever happens next (a
    // second tap, a crash, a kill), this offer run never sends a second order.
    PlayerPrefs::SetInt(Key(kCashOut, currency, index), 2);
    PlayerPrefs::Save();
    ++_reviewsSent;
    Velmora::Analytics::CData::LogEvent(Velmora::Analytics::CDataEvenName::CashOut_Food_Items_Begin);
    auto success = [currency](const std::string& reviewId, int32_t) {
        platform::log_infof("{}: review {} accepted for {}", kTag, reviewId, currency);
        CashOutManager::Post(CashOutInfo::RefreshCash);
    };
    auto fail = [currency, index](int64_t code, const std::string& msg) {
        // The offer still proceeds on the device; the order is not sent again for this run.
        platform::log_warnf("{}: review of {} {} failed ({}): {}", kTag, currency, index, code, msg);
    };
    RdmNS::RdmItem all;
    if (!item) {
        all.currency = currency;
        all.name = "AllAmount";
        all.value = RdmNS::RdmApi::GetCash(currency);
        item = &all;
    }
    if (_send) {
        _send(email, account, *item, success, fail);
    } else if (index == kAllBalance) {
        RdmNS::RdmApi::SendReviewWithAllAmount(email, account, currency, success, fail);
    } else {
        RdmNS::RdmApi::SendReviewByItem(email, account, *item, success, fail);
    }
}

void OfferFlow::Complete(const std::string& currency, int index) {
    PlayerPrefs::SetInt(Key(kCashOut, currency, index), 1);
    PlayerPrefs::SetString(Key(kMarker, currency, index), "1");
    platform::log_infof("{}: 返现条件满足 ({} {})", kTag, currency, index);
    CashOutManager::Post(CashOutInfo::SendReviewByItem);
    CashOutManager::Post(CashOutInfo::CloseCurrency);
    CashOutManager::Post(CashOutInfo::IsCurrencyBtnOnClick);
    if (IsCountDown()) StartPending(currency, index);
}

OfferTap OfferFlow::Tap(const std::string& currency, int index) {
    std::optional<RdmNS::RdmItem> item = Item(currency, index);
    if (index != kAllBalance && !item) {
        platform::log_warnf("{}: tap on {} {}: no such offer", kTag, currency, index);
        return OfferTap::Unknown;
    }
    const std::string markerKey = Key(kMarker, currency, index);
    if (Marker(currency, index) == "10") {
        if (InitOrder(currency, index)) return OfferTap::OrderRequest;
        PlayerPrefs::DeleteKey(markerKey);
    }
    if (Marker(currency, index) == "1" || Marker(currency, index) == "5" || Marker(currency, index) == "2")
        return OfferTap::Completed;
    if (IsDateMarker(Marker(currency, index)) && SetTime(currency, index)) {
        PlayerPrefs::DeleteKey(Key(kCashOut, currency, index));
        PlayerPrefs::DeleteKey(markerKey);
    }
    if (index != kAllBalance && RdmNS::RdmApi::GetCash(currency) < item->value && CashOut(currency, index) != 2) {
        tip(kTipNotReached);
        return OfferTap::NotEnough;
    }
    if (!AccountBound(currency)) {
        CashOutManager::Post(CashOutInfo::OnClickRedeemBtn);
        return OfferTap::NeedAccount;
    }
    const std::string stamp = InitStamp(currency, index);
    if (CashOut(currency, index) != 2) {
        if (index == kAllBalance)
            PlayerPrefs::SetString(kTemporaryMoney,
                                   CashOutInstance::Instance().ShowCashText(RdmNS::RdmApi::GetCash(currency), 2, 1));
        SendReview(currency, index, item ? &*item : nullptr);
    }
    if (!WindowMet(currency, index, stamp)) return OfferTap::Running;
    Complete(currency, index);
    return OfferTap::Completed;
}

void OfferFlow::AdvertPath(const std::string& currency, int index) {
    if (CashOut(currency, index) != 2) return;
    const std::string marker = Marker(currency, index);
    if (marker == "10") return;  // the order request counts
    if (IsDateMarker(marker) && SetTime(currency, index)) {
        PlayerPrefs::DeleteKey(Key(kCashOut, currency, index));
        return;
    }
    if (marker == "9") {
        PlayerPrefs::SetString(Key(kMarker, currency, index), "1");
        CashOutManager::Post(CashOutInfo::CloseCurrency);
        CashOutManager::Post(CashOutInfo::SendReviewByItem);
        PlayerPrefs::SetInt(Key(kCashOut, currency, index), 1);
        CashOutManager::Post(CashOutInfo::IsCurrencyBtnOnClick);
        if (IsCountDown()) StartPending(currency, index);
        return;
    }
    const std::string stamp = InitStamp(currency, index);
    if (!WindowMet(currency, index, stamp)) return;
    PlayerPrefs::SetString(Key(kMarker, currency, index), "10");
    InitOrder(currency, index);
}

std::vector<int> OfferFlow::AdvertIndices(const std::string& currency, const OfferListRules& rules) {
    std::vector<int> indices;
    const int most = rules.maxItems > 0 ? rules.maxItems : ListSize(currency);
    if (const auto* items = RdmNS::RdmApi::GetAllItems(currency))
        for (int i = 0; i < std::min<int>(most, static_cast<int>(items->size())); ++i) indices.push_back(i);
    if (currency == "PayPal" && rules.allBalance) indices.push_back(kAllBalance);
    return indices;
}

void OfferFlow::OnAdverts(const std::string& currency, int count) {
    if (!IsCountDown()) ExpireWindows(currency);
    const std::vector<int> indices = AdvertIndices(currency);
    for (int i : indices)
        if (CashOut(currency, i) == 2) AddOrderAD(currency, i, count);
    for (int i : indices) AdvertPath(currency, i);
    for (int i : indices) CheckPendingOver(currency, i);
}

// --- the list --------------------------------------------------------------------------------

std::vector<int> OfferFlow::BuildList(const std::string& currency, const OfferListRules& rules) {
    std::vector<int> shown;
    const std::vector<int> candidates = AdvertIndices(currency, rules);
    const int n = static_cast<int>(std::count_if(candidates.begin(), candidates.end(), [](int i) { return i != kAllBalance; }));
    // Delivery check: 30 days after the last completion notice.
    if (!rules.countDownGate || !IsCountDown())
        if (const auto now = Now())
            for (int i : candidates)
                if (Marker(currency, i) == "1")
                    if (auto at = Parse(PlayerPrefs::GetString(Key(kReviewTime, currency, i)));
                        at && *now > *at + kDeliveryDays * 86400) {
                        PlayerPrefs::SetString(Key(kMarker, currency, i), "2");
                        platform::log_infof("{}: {} {} delivered (30 days after its completion)", kTag, currency, i);
                        if (rules.deliveryEvent)
                            Velmora::Analytics::CData::LogEvent(Velmora::Analytics::CDataEvenName::CashOut_Food_Items_Success);
                    }
    if (rules.allBalance && currency == "PayPal" && PlayerPrefs::GetInt(kIsPayPalTimeleft, 0) > 0) {
        const std::string marker = Marker(currency, kAllBalance);
        if (!marker.empty() && marker != "2") {
            shown.push_back(kAllBalance);
        } else if (marker.empty()) {
            const bool make = PlayerPrefs::GetInt(kIsPayPalTimeleft, 0) == 1 && RdmNS::RdmApi::GetCash(currency) > 0;
            PlayerPrefs::SetInt(kIsPayPalTimeleft, 2);  // offered once, whatever happens next
            if (make) {
                shown.push_back(kAllBalance);
                Tap(currency, kAllBalance);  // the fresh all-balance button taps itself
            }
        }
    }
    for (int i = 0; i < n; ++i)
        if (Marker(currency, i) != "2") shown.push_back(i);
    // A locked (complete) offer resumes its pending period, e.g. after a restart.
    if (rules.pending)
        for (int i : shown)
            if (CashOut(currency, i) == 1 && IsCountDown()) StartPending(currency, i);
    return shown;
}

void OfferFlow::ExpireWindows(const std::string& currency) {
    const auto* items = RdmNS::RdmApi::GetAllItems(currency);
    if (!items) return;
    for (int i = 0; i < static_cast<int>(items->size()); ++i)
        if (IsDateMarker(Marker(currency, i)) && SetTime(currency, i)) {
            PlayerPrefs::DeleteKey(Key(kCashOut, currency, i));
            PlayerPrefs::DeleteKey(Key(kMarker, currency, i));
        }
}

void OfferFlow::CompletionBookkeeping(const std::string& currency, const OfferListRules& rules) {
    const std::vector<int> listed = AdvertIndices(currency, rules);
    const bool anyComplete =
        std::any_of(listed.begin(), listed.end(), [&](int i) { return Marker(currency, i) == "1"; });
    if (rules.activityKey && !PlayerPrefs::HasKey(kActivityBegin) && currency == "PayPal" && anyComplete)
        PlayerPrefs::SetInt(kActivityBegin, 1);
    if (rules.countDownGate && IsCountDown()) return;
    const auto now = Now();
    if (!now) return;
    for (int i : listed)
        if (Marker(currency, i) == "1") PlayerPrefs::SetString(Key(kReviewTime, currency, i), DateText(*now));
}

// --- pending period --------------------------------------------------------------------------

std::string OfferFlow::PendingKey(const std::string& currency, int grade) {
    return Key(kMarker, currency, grade) + kPendingSuffix;
}

bool OfferFlow::StartPending(const std::string& currency, int grade) {
    const std::string key = PendingKey(currency, grade);
    OnlineOften* online = OnlineOften::Find();
    if (!online) {
        platform::log_warnf("{}: no online-time service; the pending period of {} {} cannot run", kTag, currency, grade);
        return false;
    }
    if (!PlayerPrefs::HasKey(key))
        online->AddPendingTimeLocalData(key, kPendingSeconds);
    else
        online->AddPendingKey(key);
    return !CheckPendingOver(currency, grade);
}

std::optional<int> OfferFlow::PendingLeft(const std::string& currency, int grade) {
    const std::string key = PendingKey(currency, grade);
    if (!PlayerPrefs::HasKey(key)) return std::nullopt;
    return PlayerPrefs::GetInt(key, 0);
}

bool OfferFlow::CheckPendingOver(const std::string& currency, int grade) {
    const auto left = PendingLeft(currency, grade);
    if (!left || *left > 0) return false;
    const std::string markerKey = Key(kMarker, currency, grade);
    if (PlayerPrefs::GetString(markerKey) != "5") {
        PlayerPrefs::SetString(markerKey, "5");
        Velmora::Analytics::CData::LogEvent(Velmora::Analytics::CDataEvenName::CashOut_Food_Items_Success);
    }
    return true;
}

int OfferFlow::SpeedUpAdverts(const std::string& currency, int grade, SpeedUpButton button) {
    return PlayerPrefs::GetInt(PendingKey(currency, grade) + std::to_string(rule(button).minutes) + kAdKey, 0);
}

int OfferFlow::SpeedUpCooldownLeft(const std::string& currency, int grade, SpeedUpButton button) const {
    const ButtonRule r = rule(button);
    const std::string text =
        PlayerPrefs::GetString(PendingKey(currency, grade) + std::to_string(r.minutes) + kSpeedUpCd);
    if (text.empty()) return 0;
    int parts[5] = {0, 0, 0, 0, 0};
    size_t at = 0;
    for (int k = 0; k < 5; ++k) {
        const size_t dash = text.find('-', at);
        auto v = platform::json::number_from_text<int>(text.substr(at, dash == std::string::npos ? std::string::npos : dash - at));
        if (!v) {
            platform::log_warnf("{}: speed-up time \"{}\" is not month-day-hour-minute-second; taken as expired", kTag, text);
            return 0;
        }
        parts[k] = *v;
        if (dash == std::string::npos && k < 4) return 0;
        at = dash + 1;
    }
    const platform::DateTime now = LocalNow();
    // A stored time from an earlier day counts as expired (a cooldown never spans midnight).
    if (parts[0] != now.month() || parts[1] != now.day()) return 0;
    const int elapsed = (now.minute() - parts[3]) * 60 + (now.hour() - parts[2]) * 3600 + (now.second() - parts[4]);
    const int left = r.cooldownMinutes * 60 - elapsed;
    return elapsed < 0 ? 0 : std::max(0, left);
}

SpeedUpPress OfferFlow::PressSpeedUp(const std::string& currency, int grade, SpeedUpButton button, bool advertWatched) {
    const std::string key = PendingKey(currency, grade);
    OnlineOften* online = OnlineOften::Find();
    if (!PlayerPrefs::HasKey(key) || !online) return SpeedUpPress::NotPending;
    const ButtonRule r = rule(button);
    const std::string adKey = key + std::to_string(r.minutes) + kAdKey;
    const std::string cdKey = key + std::to_string(r.minutes) + kSpeedUpCd;
    auto speedUp = [&] {
        online->SpeedUpTime(key, static_cast<float>(r.minutes));
        PlayerPrefs::SetInt(adKey, 0);
        const platform::DateTime now = LocalNow();
        PlayerPrefs::SetString(cdKey, fmt::format("{}-{}-{}-{}-{}", now.month(), now.day(), now.hour(), now.minute(),
                                                  now.second()));
        CheckPendingOver(currency, grade);
        return SpeedUpPress::SpedUp;
    };
    if (PlayerPrefs::GetInt(adKey, 0) >= r.adverts) return speedUp();
    if (SpeedUpCooldownLeft(currency, grade, button) > 0) return SpeedUpPress::CoolingDown;
    if (!advertWatched) return SpeedUpPress::NeedAdvert;
    const int n = PlayerPrefs::GetInt(adKey, 0) + 1;
    PlayerPrefs::SetInt(adKey, n);
    return n >= r.adverts ? speedUp() : SpeedUpPress::Counted;
}

// --- accounts --------------------------------------------------------------------------------

namespace {

bool ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool ascii_digit(char c) { return c >= '0' && c <= '9'; }
bool label_char(char c) { return ascii_letter(c) || ascii_digit(c) || c == '_' || c == '-'; }
bool local_char(char c) { return label_char(c) || c == '.'; }
bool made_of(std::string_view s, size_t least, size_t most, bool (*ok)(char)) {
    return s.size() >= least && s.size() <= most && std::all_of(s.begin(), s.end(), ok);
}
// The last part of a domain: 2 to 4 letters, or 1 to 3 digits.
bool top_part(std::string_view s) { return made_of(s, 2, 4, ascii_letter) || made_of(s, 1, 3, ascii_digit); }

}  // namespace

// The accepted shape, checked in one pass over dot-separated parts (no backtracking, so a long or
// hostile text costs linear time): a local part of letters, digits, "_", "-" and "."; one "@";
// then either labels of letters, digits, "_" and "-" each followed by "." and a last part of 2-4
// letters or 1-3 digits, or an address literal "[n.n.n.x]" with 1-3 digit numbers and that same
// last part. The closing "]" goes with an opening "[" only: "me@example.com]" is a typing slip,
// not an address.
bool OfferFlow::IsEmailAddress(std::string_view text) {
    const size_t at = text.find('@');
    if (at == std::string_view::npos || !made_of(text.substr(0, at), 1, text.size(), local_char)) return false;
    std::string_view domain = text.substr(at + 1);
    const bool literal = !domain.empty() && domain.front() == '[';
    if (literal) {
        if (domain.size() < 2 || domain.back() != ']') return false;
        domain = domain.substr(1, domain.size() - 2);
    }
    std::vector<std::string_view> parts;
    for (size_t from = 0;;) {
        const size_t dot = domain.find('.', from);
        parts.push_back(domain.substr(from, dot == std::string_view::npos ? std::string_view::npos : dot - from));
        if (dot == std::string_view::npos) break;
        from = dot + 1;
    }
    if (parts.size() < 2 || !top_part(parts.back())) return false;
    if (literal)
        return parts.size() == 4 && std::all_of(parts.begin(), parts.end() - 1, [](std::string_view p) {
                   return made_of(p, 1, 3, ascii_digit);
               });
    return std::all_of(parts.begin(), parts.end() - 1, [](std::string_view p) { return made_of(p, 1, p.size(), label_char); });
}

bool OfferFlow::SameAccount(std::string_view a, std::string_view b) {
    a = trim(a);
    b = trim(b);
    if (a.find('@') != std::string_view::npos) return equal_nocase(a, b);
    return a == b;
}

AccountCheck OfferFlow::BindAccount(const std::string& currency, std::string_view field1, std::string_view field2,
                                    bool iphoneMode) {
    const std::string_view a = trim(field1), b = trim(field2);
    if (a.empty()) return AccountCheck::FirstEmpty;
    if (iphoneMode && !IsEmailAddress(a)) return AccountCheck::NotAnAddress;
    if (b.empty()) return AccountCheck::SecondEmpty;
    if (!SameAccount(a, b)) return AccountCheck::Mismatch;
    PlayerPrefs::SetString(currency + "CashOutEMail1", a);
    PlayerPrefs::SetString(currency + "CashOutEMail2", a);
    return AccountCheck::Ok;
}

bool OfferFlow::AccountBound(const std::string& currency) {
    return PlayerPrefs::HasKey(currency + "CashOutEMail1") && PlayerPrefs::HasKey(currency + "CashOutEMail2");
}

}  // namespace Velmora::CashOut
