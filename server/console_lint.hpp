#pragma once
// The one place the operators' console asks for an economy document's findings: the economy linter
// (tools/economy, the library of `velmora-economy lint`), so an upload is judged as CI judges it.
// Depends on: velmora_economy_lint, nlohmann/json. Must never: throw on any document (a finding instead).

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace server::console {

/// One finding of the linter.
struct LintFinding {
    /// Where in the document: a JSON path ("default.data.mulit_currency[0].pop_rules").
    std::string path;
    /// What is wrong, in a sentence.
    std::string message;
    /// "error" or "warning".
    std::string severity;
};

/// The findings on an economy file (an object keyed by game id whose values are configuration
/// documents); empty when it lints clean.
std::vector<LintFinding> lint_economy(const nlohmann::json& games);

}  // namespace server::console
