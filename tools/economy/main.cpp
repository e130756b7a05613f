// velmora-economy: tools for the economy documents the redeem server hands out. Each tool is a
// subcommand; `lint FILE` checks a file before it ships; `simulate` plays a population of simulated
// players on a document with the game's redeem client and writes what it cost (CSV files).
//
// Exit status: lint: 0 clean, 1 at least one finding, 2 the file cannot be read. simulate: 0 done,
// 2 an input cannot be read or used, or the output folder cannot be written. Other values are
// command-line errors (CLI11's).

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include <chrono>
#include <thread>

#include <openssl/evp.h>
#include <unistd.h>

#include "economy_lint.hpp"
#include "platform/core/resources.hpp"
#include "platform/json/json.hpp"
#include "report.hpp"
#include "platform/log/log.hpp"
#include "sim.hpp"
#include "sim_model.hpp"

namespace {

constexpr int kExitFindings = 1;
constexpr int kExitUnreadable = 2;

// `report DIR`: renders a simulation's CSV files in DIR into DIR/report.html. Exit status 0
// written, 2 the folder's files cannot be read or are malformed (then nothing is written).
int run_report(const std::string& dir) {
    std::string error;
    if (!economy::WriteReport(dir, &error)) {
        fmt::print(stderr, "velmora-economy report: {}\n", error);
        return kExitUnreadable;
    }
    fmt::print("{}\n", (std::filesystem::path(dir) / "report.html").string());
    return 0;
}

int run_lint(const std::string& path, const economy::LintLimits& limits) {
    std::error_code ec;
    std::ifstream in;
    // A folder opens as a stream on Linux but reads nothing; only a regular file is an economy file.
    if (std::filesystem::is_regular_file(path, ec)) in.open(path, std::ios::binary);
    std::ostringstream text;
    if (in) text << in.rdbuf();
    if (!in.is_open() || in.bad()) {
        fmt::print(stderr, "velmora-economy lint: cannot read {}\n", path);
        return kExitUnreadable;
    }
    const auto findings = economy::lint_text(text.str(), limits);
    for (const auto& f : findings) fmt::print("{}: {}\n", path, economy::format_finding(f));
    if (findings.empty()) {
        fmt::print("{}: clean\n", path);
        return 0;
    }
    const auto errors = std::count_if(findings.begin(), findings.end(),
                                      [](const economy::Finding& f) { return f.severity == economy::Severity::Error; });
    fmt::print("{}: {} error(s), {} warning(s)\n", path, errors, findings.size() - static_cast<std::size_t>(errors));
    return kExitFindings;
}

std::optional<std::string> read_file(const std::string& path) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    if (!in.is_open() || in.bad()) return std::nullopt;
    return text.str();
}

std::string sha256_hex(std::string_view text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_Digest(text.data(), text.size(), digest, &n, EVP_sha256(), nullptr);
    std::string hex;
    for (unsigned int i = 0; i < n; ++i) hex += fmt::format("{:02x}", digest[i]);
    return hex;
}

struct SimulateArgs {
    std::string economy;
    std::string model;
    std::string out;
    economy::SimOptions options;
};

int run_simulate(const SimulateArgs& a) {
    auto fail = [](const std::string& why) {
        fmt::print(stderr, "velmora-economy simulate: {}\n", why);
        return kExitUnreadable;
    };
    const auto economyText = read_file(a.economy);
    if (!economyText) return fail("cannot read the economy " + a.economy);
    const auto modelText = read_file(a.model);
    if (!modelText) return fail("cannot read the player model " + a.model);
    std::string error;
    const auto model = economy::parse_player_model(*modelText, &error);
    if (!model) return fail(a.model + ": " + error);
    // The folder first: a run of minutes must not end on a folder it cannot write.
    std::error_code ec;
    std::filesystem::create_directories(a.out, ec);
    if (ec || !std::filesystem::is_directory(a.out) || ::access(a.out.c_str(), W_OK) != 0)
        return fail("cannot write into the output folder " + a.out);

    const bool tty = ::isatty(STDERR_FILENO) == 1;
    auto progress = [tty](int64_t done, int64_t total) {
        if (!tty) return;
        constexpr int kWidth = 40;
        const int filled = static_cast<int>(kWidth * done / std::max<int64_t>(total, 1));
        fmt::print(stderr, "\r[{}{}] {}/{} players", std::string(static_cast<std::size_t>(filled), '#'),
                   std::string(static_cast<std::size_t>(kWidth - filled), ' '), done, total);
    };
    const auto result = economy::simulate(*economyText, *model, a.options, progress, &error);
    if (tty) fmt::print(stderr, "\n");
    if (!result) return fail(a.economy + ": " + error);
    if (!economy::write_csv(a.out, *result, *model, &error)) return fail(error);

    const double playerDays = [&] {
        double n = 0;
        for (const auto& c : result->cohorts) n += static_cast<double>(c.playerDays);
        return n;
    }();
    platform::json::ordered_json run = platform::json::ordered_json::object();
    run["economy"] = a.economy;
    run["economy_sha256"] = sha256_hex(*economyText);
    run["players"] = a.options.players;
    run["days"] = a.options.days;
    run["seed"] = a.options.seed;
    run["threads"] = result->threads;
    run["refuse_share"] = a.options.refuseShare;
    run["model_path"] = a.model;
    run["model"] = model->source;
    run["elapsed_s"] = result->elapsedSeconds;
    run["player_days"] = playerDays;
    run["player_days_per_s"] = result->elapsedSeconds > 0 ? playerDays / result->elapsedSeconds : 0.0;
    run["tool_version"] = VELMORA_VERSION;
    if (!economy::write_atomic(std::filesystem::path(a.out) / "run.json", run.dump(2) + "\n", &error))
        return fail(error);
    // The page is made from the files just written, exactly as `report DIR` would make it later.
    if (!economy::WriteReport(a.out, &error)) return fail("report: " + error);
    fmt::print(stderr, "velmora-economy simulate: {} players x {} days, {} player-days in {:.2f} s ({:.0f} a second) "
                       "on {} threads; wrote {}\n",
               a.options.players, a.options.days, playerDays, result->elapsedSeconds,
               result->elapsedSeconds > 0 ? playerDays / result->elapsedSeconds : 0.0, result->threads, a.out);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Tools for economy documents"};
    app.require_subcommand(1);

    std::string reportDir;
    CLI::App* report = app.add_subcommand("report", "Render a simulation's CSV files in DIR into DIR/report.html");
    report->add_option("DIR", reportDir, "output folder of a simulation")->required();

    std::string lintFile;
    economy::LintLimits limits;
    CLI::App* lint = app.add_subcommand("lint", "Check an economy file before it ships");
    lint->add_option("FILE", lintFile, "economy file (documents keyed by game id, or one document)")->required();
    lint->add_option("--horizon-days", limits.horizonDays, "days within which every offer must be reachable")
        ->capture_default_str()
        ->check(CLI::PositiveNumber);
    lint->add_option("--max-adverts-per-day", limits.maxAdvertsPerDay, "rewarded adverts a day of the most devoted player")
        ->capture_default_str()
        ->check(CLI::PositiveNumber);
    lint->add_option("--max-levels-per-day", limits.maxLevelsPerDay, "levels a day of the most devoted player")
        ->capture_default_str()
        ->check(CLI::PositiveNumber);
    lint->add_option("--max-rewards-per-day", limits.maxRewardsPerDay, "reward offers collected a day, per currency")
        ->capture_default_str()
        ->check(CLI::PositiveNumber);
    lint->add_option("--min-cooldown-seconds", limits.minCooldownSeconds, "floor of a cool-down rule, in seconds")
        ->capture_default_str()
        ->check(CLI::NonNegativeNumber);

    SimulateArgs sim;
    sim.model = (platform::Resources::default_root() / "Configs" / "players.json").string();
    sim.options.threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    CLI::App* simulate =
        app.add_subcommand("simulate", "Play a population of simulated players on an economy with the game's redeem client");
    simulate->add_option("--economy", sim.economy, "economy file (documents keyed by game id: \"default\" is played)")
        ->required();
    simulate->add_option("--players", sim.options.players, "players simulated")->capture_default_str()->check(CLI::Range(1, 100000000));
    simulate->add_option("--days", sim.options.days, "days simulated (day 0 is the first)")->capture_default_str()->check(CLI::Range(1, 3650));
    simulate->add_option("--seed", sim.options.seed, "seed of every random draw")->capture_default_str();
    simulate->add_option("--out", sim.out, "folder for the CSV files and run.json (created)")->required();
    simulate->add_option("--model", sim.model, "player model (JSON)")->capture_default_str();
    simulate->add_option("--threads", sim.options.threads, "worker threads (default: all cores)")->check(CLI::Range(1, 1024));
    simulate->add_option("--refuse-share", sim.options.refuseShare, "part of the review orders the review refuses")
        ->capture_default_str()
        ->check(CLI::Range(0.0, 1.0));

    CLI11_PARSE(app, argc, argv);
    if (app.got_subcommand(report)) return run_report(reportDir);
    // The rule code logs what it skips; the findings already say it, in the document's terms.
    platform::log().set_stderr_level(platform::LogLevel::Error);
    if (app.got_subcommand(lint)) return run_lint(lintFile, limits);
    if (app.got_subcommand(simulate)) return run_simulate(sim);
    return 0;
}
