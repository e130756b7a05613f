#pragma once
// The columns of the files a simulation writes into its output folder: the simulator writes them,
// the report reads them, so both take them from here.

#include <array>
#include <string>
#include <string_view>

namespace economy {

/// summary.csv: one row per cohort and "all".
inline constexpr std::array<std::string_view, 8> kSummaryColumns = {
    "cohort",     "players", "player_days", "adverts_watched", "orders_to_review",
    "payout_usd", "payout_usd_per_1000_adverts", "median_days_to_first_withdrawal"};
/// daily.csv: one row per cohort and day (days from 0).
inline constexpr std::array<std::string_view, 6> kDailyColumns = {
    "cohort", "day", "active_players", "adverts_watched", "orders_to_review", "first_withdrawals"};
/// paid.csv: one row per cohort, day and currency (amounts in the currency's unit).
inline constexpr std::array<std::string_view, 5> kPaidColumns = {"cohort", "day", "currency", "amount_paid",
                                                                 "orders_paid"};
/// offers.csv: one row per cohort and offer (share from 0 to 1).
inline constexpr std::array<std::string_view, 6> kOffersColumns = {"cohort", "currency", "offer", "price",
                                                                   "players_reached", "share_reached"};
/// first_withdrawal.csv: players per cohort whose first withdrawal fell on that day.
inline constexpr std::array<std::string_view, 3> kFirstWithdrawalColumns = {"cohort", "day", "players"};

/// The header line of a file with `columns`, comma-separated and ended by a newline.
template <std::size_t N>
std::string HeaderLine(const std::array<std::string_view, N>& columns) {
    std::string line;
    for (std::string_view c : columns) {
        if (!line.empty()) line += ',';
        line += c;
    }
    return line + '\n';
}

}  // namespace economy
