#pragma once
// The player model of the economy simulator: who plays how much. A small JSON document with the
// cohorts of players (their share of the population, sessions a day, levels a session, the share of
// offered adverts they watch, how many days they play and their churn), the pockets a level (a
// histogram measured on the game's own headless autoplay), the rewards a pocket, a session and a
// day of play ask for, and what a unit of each currency costs the maker in US dollars.
//
// Parsing is strict: an unknown key, a wrong type or a value out of range is refused with the JSON
// path of the value at fault. Depends on nlohmann/json and the project's strict JSON reader only.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace economy {

/// One group of similar players.
struct Cohort {
    std::string name;                ///< label in every output file ("all" is reserved)
    double share = 0;                ///< part of the population, 0..1 (all cohorts sum to 1)
    double sessionsPerDay = 1;       ///< mean app starts on a day played (at least one is played)
    double levelsPerSession = 1;     ///< mean levels played a session
    double advertWatchShare = 0;     ///< part of the offered rewarded adverts the player watches, 0..1
    int daysPlayed = 0;              ///< the player stops after this many days (0: no limit)
    double churnPerDay = 0;          ///< chance, 0..1, of never coming back after a day played
};

/// A reward the game asks the redeem client for: (currency, event) with the chance it is asked.
struct RewardDraw {
    std::string currency;  ///< currency name as the economy spells it
    std::string event;     ///< reward event name
    double chance = 0;     ///< 0..1; for pockets, the draws of one pocket are exclusive (sum <= 1)
};

/// The whole player model.
struct PlayerModel {
    std::vector<Cohort> cohorts;                ///< at least one
    std::vector<double> pocketsPerLevel;        ///< weight of k pockets at index k (not all zero)
    double secondsPerLevel = 90;                ///< play time of a level, seconds (spreads pockets)
    std::vector<RewardDraw> pocketRewards;      ///< asked for per pocket (at most one a pocket)
    std::vector<RewardDraw> sessionRewards;     ///< each asked for once a session by chance
    std::vector<RewardDraw> dayRewards;         ///< each asked for on the day's first session
    std::vector<std::pair<std::string, double>> usdPerUnit;  ///< maker's cost of a currency unit
    std::vector<std::string> notWithdrawals;    ///< item name prefixes that are in-game exchanges
    /// Currencies whose offers are ordered only when every condition is met (the prize panel's
    /// multi-condition display); the others are ordered on the balance alone, as the withdrawal
    /// pages and the gift page do (their advert condition is the window after the review).
    std::vector<std::string> conditionsBeforeOrder;
    nlohmann::ordered_json source;              ///< the document as read (for run.json)

    /// US dollars of one unit of `currency` (0 when the model does not price it).
    double usd(std::string_view currency) const;
    /// Whether offers of `currency` need every condition before the order.
    bool checksConditions(std::string_view currency) const;
    /// Whether the player orders the item `name` as a withdrawal (not an in-game exchange).
    bool isWithdrawal(std::string_view name) const;
};

/// Reads a player model; nothing, with `error` set to "<path>: <reason>", when it is not one.
std::optional<PlayerModel> parse_player_model(std::string_view text, std::string* error);

}  // namespace economy
