#pragma once
// How the driver's claim queries (claim.cash, claim.game) report one claim's rules, so that both
// claim views answer with the same fields.
//
// Depends on: ClaimSession, the automation driver's JSON. Never: changes the session.

#include "cashout/claim_session.hpp"
#include "platform/automation/automation.hpp"

namespace Velmora::CashOut {

/// Adds `canShow`, `pickCondition`, `value`, `multiple`, `needsAdvert`, `ended` ("open", "collected",
/// "lost") and `collected` of `s` to `out` (an object).
void AddClaimSessionFields(const ClaimSession& s, platform::Automation::Json& out);

}  // namespace Velmora::CashOut
