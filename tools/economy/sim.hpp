#pragma once
// The economy population simulator: a population of simulated players plays an economy document
// on simulated time with the game's own redeem client. Each player is a fresh device: the redeem
// client object (RdmApi with its counters in an in-memory store, its reward rules and its review
// orders) opened offline with the document, on the application context's simulated clock. A
// player's day: the client counts the active day, each session restarts the rules (as an app start
// does), levels raise the level counter, pockets, sessions and days ask for rewards
// (ShowCollectWithEvent), the player watches a share of the offered adverts and collects
// (CollectCash), and the hub orders every withdrawal offer the player can start: on the balance
// alone, as the withdrawal pages do, or with every condition met (RdmItem::CanBuy) for the
// currencies the model names, as the prize panel does; then SendReviewByItem. Orders stop at the wire: the review document the client
// would encrypt goes to an in-process review model that accepts it (or refuses a share), and the
// client's own reply handling deducts the value. What is paid is the value of the accepted orders
// (the on-device advert window and waiting period after acceptance are not played).
//
// Deterministic: a player's random streams derive from (seed, player index) alone and every
// figure is a sum of whole numbers, so the thread count and scheduling do not change a byte.
// Workers run one application context each (current on their own thread).
//
// Depends on the redeem client, the platform core and store, nlohmann/json and OpenSSL (SHA-256).

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "redeem/rdm_config.hpp"
#include "sim_model.hpp"

namespace economy {

/// What to simulate.
struct SimOptions {
    int players = 1000;         ///< population size (> 0)
    int days = 30;              ///< days simulated, from day 0 (> 0)
    uint64_t seed = 1;          ///< the run's seed
    int threads = 1;            ///< worker threads (> 0)
    double refuseShare = 0;     ///< part of the review orders the review model refuses, 0..1
};

/// Money in whole units of 10^-decimals of a currency, so sums carry no binary noise.
using Units = int64_t;

/// One withdrawal offer of the document.
struct SimOffer {
    std::string currency;  ///< currency it is paid from
    std::string name;      ///< item name
    Units price = 0;       ///< item value in units of the currency's decimals
    int currencyIndex = 0; ///< into SimResult::currencies
};

/// A currency of the document, with the decimals its amounts are written with.
struct SimCurrency {
    std::string name;      ///< as the document spells it
    int decimals = 0;      ///< most fraction digits among its item values (amounts' text)
    double usd = 0;        ///< model's cost of one unit in US dollars
};

/// The per-day figures of one cohort.
struct SimDay {
    int64_t activePlayers = 0;      ///< players who played that day
    int64_t advertsWatched = 0;     ///< rewarded adverts watched to the end
    int64_t ordersToReview = 0;     ///< review orders sent
    int64_t firstWithdrawals = 0;   ///< players whose first accepted withdrawal fell on that day
    std::vector<Units> paid;        ///< accepted order value per currency
    std::vector<int64_t> ordersPaid;///< accepted orders per currency
};

/// The sums of one cohort.
struct SimCohort {
    int64_t players = 0;                 ///< players in the cohort
    int64_t playerDays = 0;              ///< days played, summed over the players
    std::vector<SimDay> days;            ///< one per simulated day
    std::vector<int64_t> offersReached;  ///< players whose order for the offer went to review
};

/// A finished run.
struct SimResult {
    std::vector<SimCurrency> currencies;  ///< document order
    std::vector<SimOffer> offers;         ///< withdrawal offers, document order
    std::vector<SimCohort> cohorts;       ///< model order
    double elapsedSeconds = 0;            ///< wall time of the simulation itself
    int threads = 1;                      ///< threads that ran it
};

/// Called from the simulating threads' coordinator about every 100 ms: players done, of total.
using SimProgress = std::function<void(int64_t done, int64_t total)>;

/// Runs the population. `documentText` is one economy document (or a file of documents keyed by
/// game id, of which "default" is taken); nothing, with `error` set, when it does not open.
std::optional<SimResult> simulate(std::string_view documentText, const PlayerModel& model, const SimOptions& options,
                                  const SimProgress& progress, std::string* error);

/// `units` of a currency with `decimals` as decimal text ("12.50" for 1250 at 2).
std::string format_units(Units units, int decimals);

/// Writes daily.csv, paid.csv, offers.csv, first_withdrawal.csv and summary.csv into `dir` (each
/// through a temporary file and a rename); false, with `error` set, when one cannot be written.
bool write_csv(const std::filesystem::path& dir, const SimResult& result, const PlayerModel& model,
               std::string* error);

/// Writes `text` to `path` through a temporary file in the same folder and a rename.
bool write_atomic(const std::filesystem::path& path, std::string_view text, std::string* error);

}  // namespace economy
