// velmora-economy: tools for the economy documents the redeem server hands out. Each tool is a
// subcommand; `lint FILE` checks a file before it ships.
//
// Exit status: 0 clean, 1 at least one finding, 2 the file cannot be read, other values are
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

#include "economy_lint.hpp"
#include "report.hpp"
#include "platform/log/log.hpp"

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

    CLI11_PARSE(app, argc, argv);
    if (app.got_subcommand(report)) return run_report(reportDir);
    // The rule code logs what it skips; the findings already say it, in the document's terms.
    platform::log().set_stderr_level(platform::LogLevel::Error);
    if (app.got_subcommand(lint)) return run_lint(lintFile, limits);
    return 0;
}
