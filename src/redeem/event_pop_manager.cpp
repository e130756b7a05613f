/*
 * Decides whether an event's offer shows and for how much. CanShowAndCount fixes the order: Judge,
 * then the coin rule's amount, then Count with the outcome. The derived classes supply Judge and
 * Count and keep their state between calls, so each call can change the answer to the next one.
 * Preview goes straight to the coin rule and skips both, so it can report an amount for an event
 * that Judge would block.
 */
#include "redeem/event_pop_manager.hpp"

#include <utility>

#include "platform/log/log.hpp"
#include "redeem/rdm_base.hpp"

namespace RdmNS {

BaseEventPopManager::BaseEventPopManager(PopRule popRule_, std::unique_ptr<CoinRule> coinRule_)
    : popRule(std::move(popRule_)), coinRule(std::move(coinRule_)) {
    // Tests the member, as the parameter coinRule_ is already empty after the move.
    VM_ASSERT(coinRule, "a pop rule needs a coin rule; build it with ConfigParser::ParseCoinRule");
}

CanShowResult BaseEventPopManager::CanShowAndCount(const std::string& currency, bool isFloat,
                                                   const ValueLimit& valueLimit) {
    CanShowResult result;
    // The coin rule is asked only once Judge has opened, so a blocked check draws no amount.
    if (auto reason = Judge()) {
        result = CanShowResult::Fail(std::move(*reason));
    } else {
        const CoinRuleType type = coinRule->GetCoinRuleType();
        const double v = coinRule->GetValue(valueLimit);
        // Judged on the drawn value: a non-float currency may still show an amount that rounds to 0.
        if (v > 0) {
            result = AddPickCondition(currency, isFloat, type, v);
        } else {
            result = CanShowResult::Fail("block by value " + RdmBase::DoubleToStirng(v));
        }
    }
    // Failures are passed on too: EventWithInterval counts its blocked checks down here and would
    // stay closed after a success without this call.
    Count(result);
    return result;
}

CanShowResult BaseEventPopManager::Preview(const std::string& currency, bool isFloat,
                                           const ValueLimit& valueLimit) const {
    const double v = coinRule->PreviewValue(valueLimit);
    if (v > 0) return AddPickCondition(currency, isFloat, coinRule->GetCoinRuleType(), v);
    return CanShowResult::Fail("block by value " + RdmBase::DoubleToStirng(v));
}

CanShowResult BaseEventPopManager::AddPickCondition(const std::string& currency, bool isFloat, CoinRuleType type,
                                                    double v) const {
    // The caller tests v > 0 before this halving, so a drawn 10 passes as 10 and is offered as 5.
    if (popRule.pickCondition == PickCondition::doubleRule)
        return CanShowResult::Success(currency, isFloat, PickCondition::doubleRule, type, v * 0.5);
    return CanShowResult::Success(currency, isFloat, popRule.pickCondition, type, v);
}

// [SECTION] rate

EventWithRate::EventWithRate(PopRule popRule_, std::unique_ptr<CoinRule> coinRule_, int rate_, RdmRandom& random)
    : BaseEventPopManager(std::move(popRule_), std::move(coinRule_)), rate(rate_), random_(random) {}

std::string EventWithRate::ToString() const {
    return "EventWithRate[event:" + popRule.eventName + " rate:" + std::to_string(rate) + "]";
}

std::optional<std::string> EventWithRate::Judge() {
    const int r = random_.NextInt(0, 100);
    // With r in 0..99, a rate of 30 opens for 0 to 29. A rate of 0 blocks every check, and 100
    // passes every check.
    if (r < rate) return std::nullopt;
    return "block by rate " + std::to_string(r) + " " + std::to_string(rate);
}

// [SECTION] interval

EventWithInterval::EventWithInterval(PopRule popRule_, std::unique_ptr<CoinRule> coinRule_, int interval_)
    : BaseEventPopManager(std::move(popRule_), std::move(coinRule_)), interval(interval_) {}

std::string EventWithInterval::ToString() const {
    return "EventWithInterval[event:" + popRule.eventName + " interval:" + std::to_string(interval) + "]";
}

std::optional<std::string> EventWithInterval::Judge() {
    if (coolDown == 0) return std::nullopt;
    return "block by interval " + std::to_string(coolDown);
}

// Runs after Judge, so the reason text shows the count before this decrement. With interval 2, a
// success sets coolDown to 2, the next two checks are blocked with 2 and 1, and the third is open
// again.
void EventWithInterval::Count(const CanShowResult& result) {
    if (result.canShow) {
        coolDown = interval;
    } else if (coolDown > 0) {
        --coolDown;
    }
}

// [SECTION] cool-down

EventWithCoolDown::EventWithCoolDown(PopRule popRule_, std::unique_ptr<CoinRule> coinRule_, int interval_,
                                     const RdmClock& clock)
    : BaseEventPopManager(std::move(popRule_), std::move(coinRule_)), interval(interval_), clock_(clock) {}

std::string EventWithCoolDown::ToString() const {
    return "EventWithCoolDown[event:" + popRule.eventName + " interval:" + std::to_string(interval) + "]";
}

// The comparison is strict: with lastTs 1000 and interval 60, a check at 1060 is still blocked and
// one at 1061 is open.
std::optional<std::string> EventWithCoolDown::Judge() {
    judgedTs_ = RdmBase::ToTimestamp(clock_.Now());
    // A success stamped later than now means the device clock went back (or saturated past 2038):
    // the cool-down then runs from now, as it would have without the excursion, instead of
    // waiting for that later date to come round again.
    if (lastTs > judgedTs_) lastTs = judgedTs_;
    // In 64 bits: a large interval must not wrap around and open the event.
    if (static_cast<int64_t>(lastTs) + interval < judgedTs_) return std::nullopt;
    return "block by time " + std::to_string(lastTs) + " " + std::to_string(interval) + " " +
           std::to_string(judgedTs_);
}

void EventWithCoolDown::Count(const CanShowResult& result) {
    // An offer that passed Judge but was blocked by its value leaves lastTs alone, so the event
    // stays open for the next check.
    if (result.canShow) lastTs = judgedTs_;
}

}  // namespace RdmNS
