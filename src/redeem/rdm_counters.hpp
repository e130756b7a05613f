#pragma once
// The counters the redeem rules and item checks read (balances, adverts watched, active days,
// level). The client's persistent store owns them and implements this interface; the rules only
// read through it, so they stay pure and testable with plain values.

#include <string>

namespace RdmNS {

/// Read-only view of the redeem client's counters. Implementations own the values.
class RdmCounters {
public:
    virtual ~RdmCounters() = default;
    /// Balance of a redeem currency (units of that currency; 0 when never written).
    virtual double GetCash(const std::string& currency) const = 0;
    /// Part of that balance earned through random-amount rewards.
    virtual double GetRandCash(const std::string& currency) const = 0;
    /// Distinct server dates on which the client started.
    virtual int GetActiveDay() const = 0;
    /// Level last reported by the game.
    virtual int GetLevel() const = 0;
    /// Rewarded adverts watched to the end.
    virtual int GetShowAdNumber() const = 0;
};

}  // namespace RdmNS
