#include "cashout/claim_adverts.hpp"

#include "platform/core/context.hpp"

namespace Velmora::CashOut {

ClaimAdvertHooks& ClaimAdvertHooks::Get() { return platform::AppContext::current().service<ClaimAdvertHooks>(); }

RewardedAdvertCredits& RewardedAdvertCredits::Get() {
    return platform::AppContext::current().service<RewardedAdvertCredits>();
}

}  // namespace Velmora::CashOut
