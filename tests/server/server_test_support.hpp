#pragma once
// Shared helpers of the server tests: where the bundled economy is, and a small valid document.

#include <cstdlib>
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

namespace server_test {

/// The assets folder: $VELMORA_ASSETS when set (ctest), else the source tree's.
inline std::filesystem::path assets_dir() {
    if (const char* env = std::getenv("VELMORA_ASSETS"); env && *env) return env;
    return VELMORA_TEST_ASSETS;
}

/// The bundled economy file.
inline std::filesystem::path bundled_economy() { return assets_dir() / "Configs" / "redeem_economy.json"; }

/// A minimal valid configuration document: one currency "Cash" with one item "Card10" of value 10.
inline nlohmann::ordered_json small_document() {
    return nlohmann::ordered_json::parse(R"({
      "isSuccess": true,
      "data": {
        "returnType": "pass",
        "mulit_currency": [{
          "currency": "Cash", "is_float": "1",
          "item_configs": [{"item_name": "Card10", "value": "10",
                            "item_conditions": [{"name": "show_ad_number", "param": "5", "op": ">="}]}],
          "pop_rules": [{"name": "event_with_rate", "pick_condition": "ad", "param": "100", "event": "HitPP",
                         "coin_rule_name": "rand_coin", "coin_num": "0"}],
          "cash_rule": {"name": "cost_total", "params": [{"param": "0,0.1,0.5"}]}
        }]
      }
    })");
}

}  // namespace server_test
