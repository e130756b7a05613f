#pragma once
// The operators' console's judge of an economy document: the economy linter (tools/economy, the
// library of `velmora-economy lint`), so an upload is judged as CI judges it. A library of its own
// (velmora_redeem_console_lint) that the server program hands to the console: the server library
// does not link the linter, and through it the game's client code.
// Depends on: velmora_economy_lint, nlohmann/json. Must never: throw on any document (a finding instead).

#include <vector>

#include <nlohmann/json.hpp>

#include "server/console.hpp"

namespace server::console {

/// The findings of the economy linter on an economy file (an object keyed by game id whose values
/// are configuration documents); empty when it lints clean. Fits `ConsoleDef::lint`.
std::vector<LintFinding> lint_economy(const nlohmann::json& games);

}  // namespace server::console
