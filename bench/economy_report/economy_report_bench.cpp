// The simulation report on the CSV files of a 10,000-player, 30-day run (4 named cohorts and "all",
// 3 currencies with 6 offers each): reading alone (the baseline: every report reads the files
// first), reading and rendering the page in memory, and the whole WriteReport with its atomic write.
// The files' size depends on cohorts, days and currencies, not on players; the players only set the
// figures in them.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>

#include <fmt/format.h>

#include "report.hpp"
#include "run_files.hpp"

namespace {

namespace fs = std::filesystem;

constexpr int kPlayers = 10000;
constexpr int kDays = 30;

void Write(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

// Writes a plausible run into a fresh folder (fixed seed: every run of the bench reads the same files).
fs::path MakeRun() {
    const fs::path dir = fs::temp_directory_path() / fmt::format("velmora-report-bench-{}", ::getpid());
    fs::create_directories(dir);
    std::mt19937 rng(10000);
    std::uniform_real_distribution<double> noise(0.8, 1.2);
    const char* cohorts[] = {"casual", "regular", "devoted", "lapsed", "all"};
    const int players[] = {4000, 3000, 2000, 1000, kPlayers};
    const char* currencies[] = {"USD", "BRL", "PHP"};
    const double prices[] = {0.1, 1, 5, 20, 50, 100};
    std::string daily = economy::HeaderLine(economy::kDailyColumns);
    std::string paid = economy::HeaderLine(economy::kPaidColumns);
    std::string offers = economy::HeaderLine(economy::kOffersColumns);
    std::string first = economy::HeaderLine(economy::kFirstWithdrawalColumns);
    std::string summary = economy::HeaderLine(economy::kSummaryColumns);
    for (int c = 0; c < 5; ++c) {
        long long adverts = 0, orders = 0, days = 0;
        double usd = 0;
        for (int d = 0; d < kDays; ++d) {
            const auto active = static_cast<long long>(players[c] * std::exp(-0.04 * d));
            const auto ads = static_cast<long long>(static_cast<double>(active) * 8 * noise(rng));
            const auto ord = static_cast<long long>(static_cast<double>(active) * 0.02 * noise(rng));
            const auto fw = static_cast<long long>(players[c] * 0.1 * std::exp(-0.2 * d) * noise(rng));
            daily += fmt::format("{},{},{},{},{},{}\n", cohorts[c], d, active, ads, ord, fw);
            first += fmt::format("{},{},{}\n", cohorts[c], d, fw);
            for (const char* cur : currencies) {
                const double amount = static_cast<double>(ord) * 0.4 * noise(rng);
                paid += fmt::format("{},{},{},{:.2f},{}\n", cohorts[c], d, cur, amount, ord / 3);
                usd += amount * 0.3;
            }
            adverts += ads;
            orders += ord;
            days += active;
        }
        for (const char* cur : currencies) {
            double share = 0.8;
            for (const double price : prices) {
                offers += fmt::format("{},{},{}_{},{:.2f},{},{:.4f}\n", cohorts[c], cur, cur, price, price,
                                      static_cast<long long>(share * players[c]), share);
                share *= 0.5;
            }
        }
        summary += fmt::format("{},{},{},{},{},{:.2f},{:.2f},4\n", cohorts[c], players[c], days, adverts, orders, usd,
                               usd * 1000 / static_cast<double>(adverts));
    }
    Write(dir / "daily.csv", daily);
    Write(dir / "paid.csv", paid);
    Write(dir / "offers.csv", offers);
    Write(dir / "first_withdrawal.csv", first);
    Write(dir / "summary.csv", summary);
    Write(dir / "run.json", fmt::format(R"({{"players":{},"days":{},"seed":1,"threads":4}})", kPlayers, kDays));
    return dir;
}

struct Run {
    fs::path dir = MakeRun();
    ~Run() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

const fs::path& RunDir() {
    static Run run;
    return run.dir;
}

void BM_ReadCsvOnly(benchmark::State& state) {
    for (auto _ : state) {
        economy::ReportInputs in;
        std::string error;
        if (!economy::ReadReportInputs(RunDir(), &in, &error)) state.SkipWithError(error.c_str());
        benchmark::DoNotOptimize(in);
    }
}
BENCHMARK(BM_ReadCsvOnly)->Unit(benchmark::kMillisecond);

void BM_ReadAndRender(benchmark::State& state) {
    std::size_t bytes = 0;
    for (auto _ : state) {
        economy::ReportInputs in;
        std::string error;
        if (!economy::ReadReportInputs(RunDir(), &in, &error)) state.SkipWithError(error.c_str());
        const std::string html = economy::RenderReportHtml(in);
        bytes = html.size();
        benchmark::DoNotOptimize(html);
    }
    state.counters["page_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_ReadAndRender)->Unit(benchmark::kMillisecond);

void BM_WriteReport(benchmark::State& state) {
    for (auto _ : state) {
        std::string error;
        if (!economy::WriteReport(RunDir(), &error)) state.SkipWithError(error.c_str());
    }
}
BENCHMARK(BM_WriteReport)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
