/*
 * Keeps the player's progress counters and cash balances as named values in RdmStore, which the
 * getters read again on each call. Construction counts an opening and asks the network for the
 * time; the reply drives ActiveDay, which counts distinct days. Each currency has two balances, a
 * total and a part from random rewards, and adding, subtracting and clearing have to keep both in
 * step. The cash methods do not call Save themselves, but return the manager so that a call to
 * Save can be chained.
 */
#include "redeem/rdm_achievement_manager.hpp"

#include <algorithm>

#include "platform/core/date_time.hpp"
#include "redeem/rdm_api.hpp"
#include "redeem/rdm_base.hpp"

namespace RdmNS {

RdmAchievementManager::RdmAchievementManager(platform::HttpOwner& http) {
    IncOpenTimes();
    // The success callback uses this, so the manager must still be alive when the reply arrives.
    // On an error the active day is left as it was.
    RdmApi::GetTimestampFromNetwork(
        http,
        [this](int32_t t) {
            // The reply is in seconds and the conversion takes milliseconds. Widening first
            // matters: 1,700,000,000 * 1000 does not fit in 32 bits.
            const std::string date =
                platform::DateTime::from_unix_ms_local(static_cast<int64_t>(t) * 1000).format_date();
            RdmBase::Log("call timestamp succes and get " + date);
            ActiveDay(date);
        },
        [](int64_t code, const std::string& msg) {
            RdmBase::Log("cal timestamp error " + std::to_string(code) + " " + msg);
        });
}

// The first call sets the count to 1 whatever the date. After that, a date that differs from the
// stored one, earlier or later, adds 1, and the same date returns without writing. Calls with
// 05-01, 05-01 and 05-03 therefore give 1, 1 and 2: skipped days are not counted.
void RdmAchievementManager::ActiveDay(const std::string& date) {
    if (RdmStore::GetInt("active_day", 0) == 0) {
        RdmStore::SetInt("active_day", 1);
    } else if (date != RdmStore::GetString("last_date", "0000-00-00")) {
        RdmBase::Log("date has updated and reset some achieve");
        RdmStore::AddInt("active_day", 1);
    } else {
        return;
    }
    RdmStore::SetString("last_date", date);
    RdmStore::Save();
}

RdmAchievementManager& RdmAchievementManager::AddCashWithType(CoinRuleType type, const std::string& currency,
                                                              double value) {
    const double total = RdmStore::AddDouble(CashKey(currency), value);
    // Used for the log line alone; the stored rand balance changes in the next statement, and only
    // for a Rand reward.
    const double randAdd = type == CoinRuleType::Rand ? value : 0.0;
    const double rand = type == CoinRuleType::Rand ? RdmStore::AddDouble(RandCashKey(currency), value)
                                                   : GetRandCash(currency);
    if (RdmBase::IsDebug()) {
        RdmBase::Log(std::string("adding cash type:") + ToString(type) + " total add:" +
                     RdmBase::DoubleToStirng(value) + " now:" + RdmBase::DoubleToStirng(total) +
                     " rand add:" + RdmBase::DoubleToStirng(randAdd) + " now:" + RdmBase::DoubleToStirng(rand));
    }
    return *this;
}

RdmAchievementManager& RdmAchievementManager::AddCash(const CanShowResult& result) {
    return AddCashWithType(result.coinRuleType, result.currency, result.value);
}

RdmAchievementManager& RdmAchievementManager::SubCash(const std::string& currency, double value) {
    const double total = RdmStore::AddDouble(CashKey(currency), -value);
    // Spending is taken from the rand part in full, down to 0. With a total of 10 and a rand part
    // of 3, subtracting 5 leaves 5 and 0. The total has no such floor here.
    const double rand = std::max(0.0, GetRandCash(currency) - value);
    RdmStore::SetDouble(RandCashKey(currency), rand);
    if (RdmBase::IsDebug()) {
        RdmBase::Log("subing cash  add:" + RdmBase::DoubleToStirng(value) + " total  now:" +
                     RdmBase::DoubleToStirng(total) + " rand now:" + RdmBase::DoubleToStirng(rand));
    }
    return *this;
}

void RdmAchievementManager::ClearCash(const std::string& currency) {
    RdmStore::SetDouble(CashKey(currency), 0);
    RdmStore::SetDouble(RandCashKey(currency), 0);
}

double RdmAchievementManager::GetCash(const std::string& currency) const { return RdmStore::GetDouble(CashKey(currency), 0); }

double RdmAchievementManager::GetRandCash(const std::string& currency) const {
    return RdmStore::GetDouble(RandCashKey(currency), 0);
}

int RdmAchievementManager::GetOpenTimes() const { return RdmStore::GetInt("open_times", 0); }
void RdmAchievementManager::IncOpenTimes() { RdmStore::AddInt("open_times", 1); }
void RdmAchievementManager::SetLevel(int level) { RdmStore::SetInt("cp_level", level); }
int RdmAchievementManager::GetLevel() const { return RdmStore::GetInt("cp_level", 0); }
void RdmAchievementManager::SetTollgate(int tollgate) { RdmStore::SetInt("cp_tollgate", tollgate); }
int RdmAchievementManager::GetTollgate() const { return RdmStore::GetInt("cp_tollgate", 0); }
// Stays 0 until a network time has been received for the first time.
int RdmAchievementManager::GetActiveDay() const { return RdmStore::GetInt("active_day", 0); }
void RdmAchievementManager::IncShowAdNumber() { RdmStore::AddInt("show_ad_number", 1); }
int RdmAchievementManager::GetShowAdNumber() const { return RdmStore::GetInt("show_ad_number", 0); }

RdmAchievementManager& RdmAchievementManager::SaveReviewID(const std::string& id) {
    // Each id is added behind a comma, even the first: saving 7 and then 9 to an empty list gives
    // ",7,9", so splitting it yields an empty first entry. Duplicates are kept.
    RdmStore::SetString("review_ids", RdmStore::GetString("review_ids", "") + "," + id);
    return *this;
}

RdmAchievements RdmAchievementManager::GetAllAchievement() const { return RdmStore::GetAll(); }
void RdmAchievementManager::Save() { RdmStore::Save(); }

}  // namespace RdmNS
