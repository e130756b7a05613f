#pragma once
// The economy simulation's report: reads the CSV files and run.json a simulation wrote into its
// output folder and renders `report.html` there, a self-contained page (no network, no script) with
// the run's parameters, a summary table per cohort and charts drawn by PLplot's SVG device, inlined.
//
// Inputs (0-based days; amounts as decimal text; a cohort "all" beside the named ones):
//   summary.csv         cohort,players,player_days,adverts_watched,orders_to_review,payout_usd,
//                       payout_usd_per_1000_adverts,median_days_to_first_withdrawal   (required;
//                       the last two empty when nobody watched an advert / withdrew)
//   daily.csv           cohort,day,active_players,adverts_watched,orders_to_review,first_withdrawals
//   paid.csv            cohort,day,currency,amount_paid,orders_paid
//   offers.csv          cohort,currency,offer,price,players_reached,share_reached
//   first_withdrawal.csv cohort,day,players
//   run.json            the run's parameters (an object; shown key by key, "days" bounds the days)
// Reading is strict: the header must be exactly the one above, every row has every field, counts
// are non-negative integers, amounts non-negative numbers, shares within [0, 1], a (cohort, day,
// ...) key occurs once and names a cohort of summary.csv. The first fault is the error, as
// "file:line: what". A missing optional file becomes a section saying so.
//
// Depends on PLplot (C API, SVG device), nlohmann/json and the project's strict JSON reader. The
// output depends only on the input files (same files, same bytes). PLplot keeps global state, so
// rendering is serialised inside; reading is reentrant.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace economy {

/// One row of daily.csv: a cohort's figures on one day.
struct ReportDailyRow {
    std::string cohort;
    /// Day of the run, from 0.
    int day = 0;
    /// Players who played that day.
    std::int64_t activePlayers = 0;
    /// Rewarded adverts watched that day.
    std::int64_t advertsWatched = 0;
    /// Withdrawal orders that reached review that day.
    std::int64_t ordersToReview = 0;
    /// Players whose first withdrawal was that day.
    std::int64_t firstWithdrawals = 0;
};

/// One row of paid.csv: cash paid out on one day in one currency.
struct ReportPaidRow {
    std::string cohort;
    /// Day of the run, from 0.
    int day = 0;
    /// Currency code as the economy names it.
    std::string currency;
    /// Amount paid that day, in that currency.
    double amountPaid = 0;
    /// Orders paid that day.
    std::int64_t ordersPaid = 0;
};

/// One row of offers.csv: how many players of a cohort reached a withdrawal offer.
struct ReportOfferRow {
    std::string cohort;
    std::string currency;
    /// The offer's name in the economy.
    std::string offer;
    /// Price of the offer in its currency, as written in the file and as a number.
    std::string priceText;
    double price = 0;
    /// Players who reached it.
    std::int64_t playersReached = 0;
    /// Share of the cohort's players who reached it, in [0, 1].
    double shareReached = 0;
};

/// One row of first_withdrawal.csv: players whose first withdrawal came after `day` days.
struct ReportFirstWithdrawalRow {
    std::string cohort;
    /// Days to the first withdrawal, from 0.
    int day = 0;
    /// Players.
    std::int64_t players = 0;
};

/// One row of summary.csv: a cohort over the whole run.
struct ReportSummaryRow {
    std::string cohort;
    std::int64_t players = 0;
    std::int64_t playerDays = 0;
    std::int64_t advertsWatched = 0;
    std::int64_t ordersToReview = 0;
    /// Total paid out, in US dollars (text as written, and as a number).
    std::string payoutUsdText;
    double payoutUsd = 0;
    /// US dollars paid per 1,000 adverts watched; empty text when the cohort watched no advert.
    std::string payoutPer1000Text;
    std::optional<double> payoutPer1000;
    /// Median days to the first withdrawal; empty text when no player withdrew.
    std::string medianDaysText;
    std::optional<double> medianDays;
};

/// Everything a report shows, as read from a simulation's output folder.
struct ReportInputs {
    /// run.json's object, when the file is there.
    std::optional<nlohmann::ordered_json> run;
    /// Days of the run: run.json's "days" when given, otherwise one past the last day in the files.
    int days = 0;
    /// Cohorts in summary.csv's order.
    std::vector<ReportSummaryRow> summary;
    /// Rows of each optional file; a file absent from the folder is listed in `missing`.
    std::vector<ReportDailyRow> daily;
    std::vector<ReportPaidRow> paid;
    std::vector<ReportOfferRow> offers;
    std::vector<ReportFirstWithdrawalRow> firstWithdrawal;
    /// File names of the optional inputs that are not in the folder.
    std::vector<std::string> missing;
};

/// Reads a simulation's output folder. On a fault returns false and stores "file:line: reason" in
/// `error` (when given); `out` is then unspecified.
bool ReadReportInputs(const std::filesystem::path& dir, ReportInputs* out, std::string* error);

/// The report page for `in`: UTF-8 HTML, every text from the files escaped.
std::string RenderReportHtml(const ReportInputs& in);

/// Reads `dir` and writes `dir/report.html` atomically (a temporary file renamed over it), so a
/// failure leaves any earlier report as it was. On a fault returns false with the reason in `error`.
bool WriteReport(const std::filesystem::path& dir, std::string* error);

}  // namespace economy
