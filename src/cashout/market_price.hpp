#pragma once
// The bitcoin price in US dollars from the market-data service, shared by the bitcoin page and the
// award marquee. The service's address is the setting "market.url", by default the redeem service's
// address ("redeem.url"), which the reference server answers, so the game calls no outside service
// unless a build sets one. The reply's "data" list is searched for its first element with a
// "priceUsd": a number, or a number written as text (as public services write it).
//
// Depends on: the application context's settings, the JSON reader, the log.

#include <optional>
#include <string>

namespace platform {
class AppContext;
}

namespace Velmora::CashOut {

/// Path of the market-data request under the service's address.
inline constexpr const char* kMarketPath = "/v2/assets/bitcoin/markets";

/// The address to ask for the price ("" when neither setting names a service).
std::string MarketPriceUrl(const platform::AppContext& ctx);

/// The dollar price in a market-data reply; nothing (with `why` set, when given) for a reply that is
/// no JSON document, has no "data" list, no element with "priceUsd", or a price that is not a
/// finite number of at least 0.
std::optional<double> PriceUsdFromReply(const std::string& body, std::string* why = nullptr);

}  // namespace Velmora::CashOut
