#pragma once
// RdmStore: the redeem client's entries in the platform key-value store. Every name gets the
// prefix "RDM_"; every write registers the full key with its type code in the registry string
// "RDM_all_keys" ("RDM_x#1,RDM_y#4,"), from which GetAll reports every counter to the server.
//
// Depends on the platform store of the current application context. Doubles are kept as
// invariant text (15 significant digits, "." separator) so a regional setting can never change a
// balance. Main thread only; never writes outside its "RDM_" keys and the registry.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace RdmNS {

/// Full keys and their values as text, in registry order (a key registered twice keeps its first
/// position and its last reading).
using RdmAchievements = std::vector<std::pair<std::string, std::string>>;

/// Static access to the client's persisted values.
class RdmStore {
public:
    /// Prefix of every client entry.
    static constexpr std::string_view keyPrefix = "RDM_";
    /// The registry key (stored without a further prefix).
    static constexpr std::string_view ALL_KEYS = "RDM_all_keys";
    /// Type codes of the registry.
    enum TypeCode : int { kInt = 1, kString = 2, kFloat = 3, kDouble = 4 };

    /// The string under "RDM_" + name, or `def`.
    static std::string GetString(std::string_view name, std::string_view def = {});
    /// Stores a string and registers it (code 2).
    static void SetString(std::string_view name, std::string_view value);
    /// The int under "RDM_" + name, or `def`.
    static int GetInt(std::string_view name, int def = 0);
    /// Stores an int and registers it (code 1).
    static void SetInt(std::string_view name, int value);
    /// Reads with default 0, adds `delta`, writes; returns the new value.
    static int AddInt(std::string_view name, int delta);
    /// The float under "RDM_" + name, or `def`.
    static float GetFloat(std::string_view name, float def = 0.0f);
    /// Stores a float and registers it (code 3).
    static void SetFloat(std::string_view name, float value);
    /// The double kept as text under "RDM_" + name; `def` when absent, empty or not a number.
    static double GetDouble(std::string_view name, double def = 0.0);
    /// Stores a double as invariant text and registers it (code 4).
    static void SetDouble(std::string_view name, double value);
    /// Reads with default 0, adds `delta`, writes; returns the new value.
    static double AddDouble(std::string_view name, double delta);
    /// Flushes the store (survives power loss afterwards).
    static void Save();
    /// Every registered entry read by its type, under its full key. Logs "add key " + entry.
    static RdmAchievements GetAll();

private:
    static void Register(const std::string& fullKey, TypeCode code);
};

}  // namespace RdmNS
