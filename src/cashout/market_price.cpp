#include "cashout/market_price.hpp"

#include <cmath>

#include "platform/core/context.hpp"
#include "platform/json/json.hpp"

namespace Velmora::CashOut {

std::string MarketPriceUrl(const platform::AppContext& ctx) {
    std::string base = ctx.setting("market.url");
    if (base.empty()) base = ctx.setting("redeem.url");
    if (base.empty()) return "";
    while (!base.empty() && base.back() == '/') base.pop_back();
    return base + kMarketPath;
}

std::optional<double> PriceUsdFromReply(const std::string& body, std::string* why) {
    auto fail = [why](std::string text) -> std::optional<double> {
        if (why) *why = std::move(text);
        return std::nullopt;
    };
    std::string error;
    auto doc = platform::json::parse_strict(body, {}, &error);
    if (!doc) return fail("the reply is no JSON document: " + error);
    if (!doc->is_object() || !doc->contains("data") || !(*doc)["data"].is_array())
        return fail("the reply has no \"data\" list");
    for (const auto& e : (*doc)["data"]) {
        if (!e.is_object() || !e.contains("priceUsd")) continue;
        const auto& p = e["priceUsd"];
        std::optional<double> v;
        if (p.is_number()) v = p.get<double>();
        if (p.is_string()) v = platform::json::number_from_text<double>(p.get<std::string>());
        if (v && std::isfinite(*v) && *v >= 0) return v;
        return fail("\"priceUsd\" is not a number: " + p.dump());
    }
    return fail("no element of \"data\" has \"priceUsd\"");
}

}  // namespace Velmora::CashOut
