#pragma once
// Pop rules of reward events: decide whether an event's offer may show now (by chance, by counting
// checks, or by a cool-down), ask the coin rule for the amount, and count the outcome. Rule state
// lives in memory only and restarts with every configuration. Randomness and time are injected.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "redeem/can_show_result.hpp"
#include "redeem/coin_rule.hpp"
#include "redeem/rdm_config.hpp"
#include "redeem/rdm_rule_context.hpp"

namespace RdmNS {

/// The rule of one reward event.
class EventPopManager {
public:
    virtual ~EventPopManager() = default;
    /// Text form for logs.
    virtual std::string ToString() const = 0;
    /// The event the rule governs.
    virtual const std::string& GetEventName() const = 0;
    /// Judges, draws the amount inside `valueLimit`, counts the outcome and returns it.
    virtual CanShowResult CanShowAndCount(const std::string& currency, bool isFloat, const ValueLimit& valueLimit) = 0;
    /// The amount a claim inside `valueLimit` would pay (a random rule: its upper bound), without
    /// judging, drawing or counting anything: the rule's state is left as it was.
    virtual CanShowResult Preview(const std::string& currency, bool isFloat, const ValueLimit& valueLimit) const = 0;
};

/// Judge, amount, count: the shared shape of the three rule kinds.
class BaseEventPopManager : public EventPopManager {
public:
    /// Owns `coinRule_` (not null).
    BaseEventPopManager(PopRule popRule_, std::unique_ptr<CoinRule> coinRule_);

    /// popRule.eventName.
    const std::string& GetEventName() const override { return popRule.eventName; }
    /// Judge; if open, the coin rule's amount (blocked unless > 0); then Count, in every case.
    CanShowResult CanShowAndCount(const std::string& currency, bool isFloat, const ValueLimit& valueLimit) override;
    /// The coin rule's PreviewValue with the pick condition applied; "block by value" when <= 0.
    CanShowResult Preview(const std::string& currency, bool isFloat, const ValueLimit& valueLimit) const override;
    /// A block reason, or nothing when the offer may show.
    virtual std::optional<std::string> Judge() = 0;
    /// Updates the rule state after a check, successful or not.
    virtual void Count(const CanShowResult& result) = 0;

    PopRule popRule;                    ///< the rule as written in the document
    std::unique_ptr<CoinRule> coinRule;  ///< amount of the offer

protected:
    /// Success with the rule's pick condition; a doubleRule offer shows half of `v`.
    CanShowResult AddPickCondition(const std::string& currency, bool isFloat, CoinRuleType type, double v) const;
};

/// Shows with a chance of rate in 100.
class EventWithRate final : public BaseEventPopManager {
public:
    /// `random` must outlive the rule.
    EventWithRate(PopRule popRule_, std::unique_ptr<CoinRule> coinRule_, int rate_, RdmRandom& random);
    /// "EventWithRate[event:E rate:R]".
    std::string ToString() const override;
    /// Draws r in 0..99; open when r < rate, else "block by rate r rate".
    std::optional<std::string> Judge() override;
    /// Keeps no state.
    void Count(const CanShowResult&) override {}

    int rate;  ///< percent of checks that pass

private:
    RdmRandom& random_;
};

/// After each success, blocks the next `interval` checks.
class EventWithInterval final : public BaseEventPopManager {
public:
    /// Starts open (coolDown 0).
    EventWithInterval(PopRule popRule_, std::unique_ptr<CoinRule> coinRule_, int interval_);
    /// "EventWithInterval[event:E interval:N]".
    std::string ToString() const override;
    /// Open when coolDown is 0, else "block by interval coolDown".
    std::optional<std::string> Judge() override;
    /// Success: coolDown = interval; failure: coolDown - 1 while above 0.
    void Count(const CanShowResult& result) override;

    int interval;      ///< checks blocked after a success
    int coolDown = 0;  ///< checks still blocked
};

/// After each success, blocks the event for `interval` seconds.
class EventWithCoolDown final : public BaseEventPopManager {
public:
    /// `clock` must outlive the rule.
    EventWithCoolDown(PopRule popRule_, std::unique_ptr<CoinRule> coinRule_, int interval_, const RdmClock& clock);
    /// "EventWithCoolDown[event:E interval:N]".
    std::string ToString() const override;
    /// Open when lastTs + interval < now, else "block by time lastTs interval now".
    std::optional<std::string> Judge() override;
    /// Success: lastTs = the judged now; failure: nothing.
    void Count(const CanShowResult& result) override;

    int interval;     ///< seconds blocked after a success
    int32_t lastTs = 0;  ///< timestamp (RdmBase::ToTimestamp) of the last success; 0 before any

private:
    const RdmClock& clock_;
    int32_t judgedTs_ = 0;  // the "now" of the last Judge, so Count stores the instant that passed
};

}  // namespace RdmNS
