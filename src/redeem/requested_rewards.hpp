#pragma once
// The (currency, reward event) pairs the game asks the redeem client about, kept in one place so
// that the game, the bundled-economy test and the economy linter agree on what a document must
// cover. A pair without a pop rule makes its offer silently disappear from the game, which no
// player reports, so the client warns about missing pairs when it opens a configuration.

#include <string>
#include <vector>

#include "redeem/rdm_config.hpp"

namespace RdmNS {

/// One pair the game requests.
struct RequestedReward {
    std::string currency;  ///< currency name as the document spells it
    std::string event;     ///< reward event name as the document spells it
};

/// Number of diamond exchange events ("ExDia1" ... "ExDia12": two tiers on six game pages).
inline constexpr int kExchangeDiamondEvents = 12;

/// Event of the diamond exchange `number` (1-based): "ExDia" + number.
std::string ExchangeDiamondEvent(int number);

/// Every pair the game requests, in a stable order (the claim views, the currency overlay and its
/// effects, then the diamond exchanges).
const std::vector<RequestedReward>& RequestedRewards();

/// The requested pairs that `config` has no pop rule for (none when its redeem features are
/// closed). Only the presence of a rule for the event is checked, not whether it can be built.
std::vector<RequestedReward> MissingRequestedRewards(const RdmConfig& config);

}  // namespace RdmNS
