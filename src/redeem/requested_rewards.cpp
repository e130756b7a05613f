#include "redeem/requested_rewards.hpp"

namespace RdmNS {

std::string ExchangeDiamondEvent(int number) { return "ExDia" + std::to_string(number); }

const std::vector<RequestedReward>& RequestedRewards() {
    static const std::vector<RequestedReward> pairs = [] {
        std::vector<RequestedReward> v = {
            {"Diamond", "SignDA"}, {"Diamond", "OnlineDA"}, {"Diamond", "RainDA"}, {"Diamond", "FlyDA"},
            {"Diamond", "FreeDA"}, {"PayPal", "FlyPP"},     {"PayPal", "HitPP"},
        };
        for (int i = 1; i <= kExchangeDiamondEvents; ++i) v.push_back({"Diamond", ExchangeDiamondEvent(i)});
        // The table's pocket rewards (first balls, bonus pockets, a double pocketing, the random hit)
        // and the sign-in views' cash day and online reward.
        v.insert(v.end(), {{"PayPal", "FreePP"},
                           {"Amazon", "FreeAM"},
                           {"BTC", "FreeBT"},
                           {"BTC", "HoleBT"},
                           {"Amazon", "HoleAM"},
                           {"Amazon", "HitAM"},
                           {"BTC", "DoubleBT"},
                           {"PayPal", "SignPP"},
                           {"Amazon", "OnlineAM"}});
        // The award marquee's mission prize (PayPal variant, bitcoin variant).
        v.insert(v.end(), {{"PayPal", "FixTaskPP"}, {"BTC", "AwardMarqueeBTC"}});
        // The iPhone prize panel: its pop-up's pieces (bubble cards, the wheel, level tasks 3 to 5)
        // and the claims of level tasks 1 and 2 (the wheel's and bubbles' other claims are above).
        v.insert(v.end(), {{"Puzzle", "CardPZ"},
                           {"Puzzle", "SpinPZ"},
                           {"Puzzle", "TaskiP3"},
                           {"Puzzle", "TaskiP4"},
                           {"Puzzle", "TaskiP5"},
                           {"PayPal", "TaskPP"},
                           {"Amazon", "TaskAM"}});
        return v;
    }();
    return pairs;
}

std::vector<RequestedReward> MissingRequestedRewards(const RdmConfig& config) {
    std::vector<RequestedReward> missing;
    if (!config.isSuccess) return missing;
    for (const auto& pair : RequestedRewards()) {
        const CurrencyConfig* c = config.FindCurrency(pair.currency);
        bool found = false;
        if (c)
            for (const auto& r : c->popRules) found = found || r.eventName == pair.event;
        if (!found) missing.push_back(pair);
    }
    return missing;
}

}  // namespace RdmNS
