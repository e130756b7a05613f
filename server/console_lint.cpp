#include "server/console_lint.hpp"

#include "economy_lint.hpp"

namespace server::console {

std::vector<LintFinding> lint_economy(const nlohmann::json& games) {
    // The same linter as `velmora-economy lint`, on the game's own configuration reader and rules.
    std::vector<LintFinding> out;
    for (const auto& f : economy::lint(games)) out.push_back({f.path, f.message, economy::ToString(f.severity)});
    return out;
}

}  // namespace server::console
