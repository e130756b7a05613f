#include "server/console_lint.hpp"

#include "server/economy.hpp"

namespace server::console {

std::vector<LintFinding> lint_economy(const nlohmann::json& games) {
    std::vector<LintFinding> out;
    if (!games.is_object() || games.empty()) {
        out.push_back({"", "the document must be an object of configuration documents keyed by game id", "error"});
        return out;
    }
    for (const auto& [game, doc] : games.items()) {
        const nlohmann::ordered_json ordered = nlohmann::ordered_json::parse(doc.dump());
        // The format check names its path relative to the game's document, before a ':'.
        if (auto fault = validate_config_document(ordered)) {
            const auto colon = fault->find(": ");
            const std::string where = colon == std::string::npos ? std::string() : fault->substr(0, colon);
            out.push_back({where.empty() ? game : game + "." + where,
                           colon == std::string::npos ? *fault : fault->substr(colon + 2), "error"});
            continue;
        }
        for (const auto& text : lint_config_document(ordered)) {
            const auto colon = text.find(": ");
            const std::string where = colon == std::string::npos ? std::string() : text.substr(0, colon);
            out.push_back({where.empty() ? game : game + "." + where,
                           colon == std::string::npos ? text : text.substr(colon + 2), "warning"});
        }
    }
    return out;
}

}  // namespace server::console
