#pragma once
// The economy linter: checks an economy file (configuration documents keyed by game id, or one
// document) before it ships, with the game's own configuration reader and reward rules. Each
// finding names the JSON path of the value at fault ("default.data.mulit_currency[0].pop_rules")
// and says what a player or the maker would meet. The operators' console and the
// `velmora-economy lint` command both call lint().
//
// Depends on the redeem client (configuration model, rule factories, the requested reward pairs)
// and nlohmann/json. Never throws; never changes the document.

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace economy {

/// How bad a finding is.
enum class Severity {
    Error,    ///< the game misbehaves with this document (an offer never shows, pays wrongly, ...)
    Warning,  ///< the game accepts it, but the value is very likely a mistake
};
/// "error" or "warning" (static text).
const char* ToString(Severity s);

/// One fault of a document.
struct Finding {
    /// JSON path of the value at fault, e.g. "default.data.mulit_currency[0].pop_rules[3].param";
    /// "$" for the file as a whole.
    std::string path;
    /// What is wrong and what it does in the game, in one sentence.
    std::string message;
    /// Error or warning.
    Severity severity = Severity::Error;

    bool operator==(const Finding&) const = default;
};

/// The most generous player the reachability checks assume, and the pacing floors. Defaults are
/// documented for operators in docs/economy-server.md.
struct LintLimits {
    /// Days within which every offer must be reachable by that player.
    int horizonDays = 90;
    /// Rewarded adverts a day at most (an advert of about 30 s plus the 10 s gap between adverts,
    /// for over three hours a day).
    int maxAdvertsPerDay = 300;
    /// Levels a day at most.
    int maxLevelsPerDay = 300;
    /// Reward offers collected a day at most, in each currency.
    int maxRewardsPerDay = 500;
    /// Shortest cool-down of an "event_with_cooldown" rule, in seconds (the gap between adverts).
    int minCooldownSeconds = 10;
};

/// Checks a parsed economy file: an object of documents keyed by game id, or a single document
/// (an object with "isSuccess"). Findings in document order; empty when the file is clean.
std::vector<Finding> lint(const nlohmann::ordered_json& file, const LintLimits& limits = {});
/// The same for a document held in nlohmann::json (key order of objects is not kept).
std::vector<Finding> lint(const nlohmann::json& file, const LintLimits& limits = {});
/// Reads `text` with the project's strict JSON reader and checks it; text that is not JSON gives
/// one finding at "$" with the reader's position.
std::vector<Finding> lint_text(std::string_view text, const LintLimits& limits = {});

/// Whether any finding is an error.
bool has_errors(const std::vector<Finding>& findings);
/// "error: <path>: <message>".
std::string format_finding(const Finding& f);

}  // namespace economy
