#pragma once
// Small static helpers: a uniform shuffle of 0…n−1 drawn from the context's seeded random source,
// and string lists kept in the store as one string joined with a separator ("\n" by default).

#include <string>
#include <string_view>
#include <vector>

namespace Velmora::ToolUtil {

/// Static helpers shared by every subsystem.
class Tool {
public:
    /// A uniformly shuffled permutation of 0 … length−1 (Fisher–Yates); empty for length ≤ 0.
    static std::vector<int> RandomTheNum(int length);

    /// Stores `stringArray` joined with `separator` under `key`. False for an empty array (nothing
    /// stored) or when the store refused the write.
    static bool SetStringArray(std::string_view key, char separator, const std::vector<std::string>& stringArray);
    /// The same with the separator "\n".
    static bool SetStringArray(std::string_view key, const std::vector<std::string>& stringArray);
    /// The list under `key` split at every separator (empty pieces stay); empty when the key is absent.
    static std::vector<std::string> GetStringArray(std::string_view key, char separator);
    /// The same with the separator "\n".
    static std::vector<std::string> GetStringArray(std::string_view key);
    /// As above, but an absent key gives `defaultSize` copies of `defaultValue`.
    static std::vector<std::string> GetStringArray(std::string_view key, char separator, std::string_view defaultValue,
                                                   int defaultSize);
    /// The same with the separator "\n".
    static std::vector<std::string> GetStringArray(std::string_view key, std::string_view defaultValue,
                                                   int defaultSize);
};

}  // namespace Velmora::ToolUtil
