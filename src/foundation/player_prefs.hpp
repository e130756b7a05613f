#pragma once
// Persisted settings as the game's classes read and write them: a static facade over the current
// context's key-value store (platform::Store). Absent keys read as the caller's default (0, 0.0 or
// the empty string when none is given); a value of another type reads as the default too. Every
// write is committed at once; Save() also makes it survive power loss. Keys are ASCII names, built
// by plain concatenation (base + currency + index) without separators. Main thread only.

#include <string>
#include <string_view>

namespace platform { class Store; }

namespace Velmora::ToolUtil {

/// Static access to the persistent key-value store.
class PlayerPrefs {
public:
    /// The int under `key`, or `defaultValue` when absent.
    static int GetInt(std::string_view key, int defaultValue = 0);
    /// Stores an int; false when the store refused the write (logged by the store).
    static bool SetInt(std::string_view key, int value);
    /// The float under `key`, or `defaultValue` when absent.
    static float GetFloat(std::string_view key, float defaultValue = 0.0f);
    /// Stores a float; false when the store refused the write.
    static bool SetFloat(std::string_view key, float value);
    /// The string under `key`, or `defaultValue` when absent.
    static std::string GetString(std::string_view key, std::string_view defaultValue = {});
    /// Stores a string; false when the store refused the write.
    static bool SetString(std::string_view key, std::string_view value);
    /// Whether `key` holds a value.
    static bool HasKey(std::string_view key);
    /// Removes `key` (no effect when absent).
    static void DeleteKey(std::string_view key);
    /// Removes every key (developer panel only).
    static void DeleteAll();
    /// Flushes every write so far to storage.
    static void Save();

    /// The store of the current context.
    static platform::Store& Store();
};

}  // namespace Velmora::ToolUtil
