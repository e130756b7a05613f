#pragma once
// RdmAchievementManager: the redeem client's persistent counters (balances, rand balances,
// adverts watched, active days, level, stage, open times, accepted review ids), kept in RdmStore.
// It is the RdmCounters the rules and item conditions read.
//
// Depends on RdmStore and, for the active-day count, the server time (RdmApi). Never counts a day
// from the device clock: the date is the server's, read in the device's time zone.

#include <cstdint>
#include <string>

#include "platform/http/http_client.hpp"
#include "redeem/can_show_result.hpp"
#include "redeem/rdm_counters.hpp"
#include "redeem/rdm_store.hpp"

namespace RdmNS {

/// The client's counters. Owned by the client object.
class RdmAchievementManager final : public RdmCounters {
public:
    /// Counts one more client creation ("open_times") and asks the server for today's date; the
    /// answer (on a later frame) counts the active day. Requests are tied to `http`, which must
    /// outlive this manager's pending request (the client owns both).
    explicit RdmAchievementManager(platform::HttpOwner& http);

    /// Counts a start on server date `date` ("yyyy-MM-dd"): the first start ever sets 1, a new
    /// date adds 1; the same date changes nothing. Flushes the store when it wrote.
    void ActiveDay(const std::string& date);

    /// Adds `value` to the balance of `currency`, and to its rand balance when `type` is Rand.
    RdmAchievementManager& AddCashWithType(CoinRuleType type, const std::string& currency, double value);
    /// AddCashWithType with the result's coin rule type, currency and value.
    RdmAchievementManager& AddCash(const CanShowResult& result);
    /// Takes `value` from the balance (which may go negative) and from the rand balance (not below 0).
    RdmAchievementManager& SubCash(const std::string& currency, double value);
    /// Both balances of `currency` to 0.
    void ClearCash(const std::string& currency);
    /// Balance of `currency`.
    double GetCash(const std::string& currency) const override;
    /// Rand balance of `currency`.
    double GetRandCash(const std::string& currency) const override;
    /// Client creations so far.
    int GetOpenTimes() const;
    /// One more client creation.
    void IncOpenTimes();
    /// Stores the level reported by the game.
    void SetLevel(int level);
    /// The stored level.
    int GetLevel() const override;
    /// Stores the stage reported by the game.
    void SetTollgate(int tollgate);
    /// The stored stage.
    int GetTollgate() const;
    /// Distinct server dates the client started on.
    int GetActiveDay() const override;
    /// One more rewarded advert watched to the end.
    void IncShowAdNumber();
    /// Rewarded adverts watched to the end.
    int GetShowAdNumber() const override;
    /// Appends "," + id to "review_ids".
    RdmAchievementManager& SaveReviewID(const std::string& id);
    /// Every registered counter by full key (RdmStore::GetAll).
    RdmAchievements GetAllAchievement() const;
    /// Flushes the store.
    void Save();

private:
    static std::string CashKey(const std::string& currency) { return "cash_amount_" + currency; }
    static std::string RandCashKey(const std::string& currency) { return "rand_cash_amount_" + currency; }
};

}  // namespace RdmNS
