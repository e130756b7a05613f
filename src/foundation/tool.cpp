#include "foundation/tool.hpp"

#include <utility>

#include "foundation/player_prefs.hpp"
#include "platform/core/context.hpp"

namespace Velmora::ToolUtil {

std::vector<int> Tool::RandomTheNum(int length) {
    if (length < 0) {
        platform::log_warnf("Tool.RandomTheNum: negative length {}; returning no numbers", length);
        return {};
    }
    std::vector<int> out(static_cast<size_t>(length));
    for (int i = 0; i < length; ++i) out[static_cast<size_t>(i)] = i;
    auto& rng = platform::AppContext::current().random();
    for (int i = length - 1; i >= 1; --i) {
        auto j = static_cast<size_t>(rng.range(0, i));
        std::swap(out[static_cast<size_t>(i)], out[j]);
    }
    return out;
}

bool Tool::SetStringArray(std::string_view key, char separator, const std::vector<std::string>& stringArray) {
    if (stringArray.empty()) return false;
    std::string joined;
    for (size_t i = 0; i < stringArray.size(); ++i) {
        if (i) joined += separator;
        joined += stringArray[i];
    }
    return PlayerPrefs::SetString(key, joined);
}

bool Tool::SetStringArray(std::string_view key, const std::vector<std::string>& stringArray) {
    return SetStringArray(key, '\n', stringArray);
}

std::vector<std::string> Tool::GetStringArray(std::string_view key, char separator) {
    if (!PlayerPrefs::HasKey(key)) return {};
    std::string all = PlayerPrefs::GetString(key);
    std::vector<std::string> out;
    size_t from = 0;
    for (;;) {
        size_t at = all.find(separator, from);
        if (at == std::string::npos) {
            out.push_back(all.substr(from));
            return out;
        }
        out.push_back(all.substr(from, at - from));
        from = at + 1;
    }
}

std::vector<std::string> Tool::GetStringArray(std::string_view key) { return GetStringArray(key, '\n'); }

std::vector<std::string> Tool::GetStringArray(std::string_view key, char separator, std::string_view defaultValue,
                                              int defaultSize) {
    if (PlayerPrefs::HasKey(key)) return GetStringArray(key, separator);
    if (defaultSize < 0) {
        platform::log_warnf("Tool.GetStringArray: negative default size {} for '{}'; returning no strings",
                            defaultSize, key);
        return {};
    }
    return std::vector<std::string>(static_cast<size_t>(defaultSize), std::string(defaultValue));
}

std::vector<std::string> Tool::GetStringArray(std::string_view key, std::string_view defaultValue, int defaultSize) {
    return GetStringArray(key, '\n', defaultValue, defaultSize);
}

}  // namespace Velmora::ToolUtil
