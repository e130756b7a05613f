#include "foundation/localization/language_manager.hpp"

#include <cctype>
#include <cstdlib>

#include "foundation/message_center.hpp"
#include "foundation/message_name.hpp"
#include "foundation/player_prefs.hpp"
#include "platform/core/context.hpp"
#include "platform/log/log.hpp"
#include "platform/render/pictures.hpp"

namespace Velmora::ToolUtil {

// [SECTION] LanguageManager

void LanguageManager::awake() {
    auto& res = context().resources();
    auto doc = res.json(kLanguageConfigResource);
    if (!doc) {
        platform::log_errorf("Language: the text table \"{}\" is missing; texts show their keys",
                             kLanguageConfigResource);
        return;
    }
    std::string error;
    std::vector<std::string> warnings;
    auto table = ExcelManagerFromJson(*doc, &error, &warnings);
    for (const auto& w : warnings) platform::log_warnf("Language: {}: {}", kLanguageConfigResource, w);
    if (!table) {
        platform::log_errorf("Language: the text table \"{}\" is unreadable ({}); texts show their keys",
                             kLanguageConfigResource, error);
        return;
    }
    SetTable(*table);
    platform::log_infof("Language: {} texts loaded", DicLanguageManager.size());
}

void LanguageManager::SetTable(const ExcelManager& table) {
    DicLanguageManager.clear();
    for (const auto& item : table.Items) {
        if (item.Texts.empty()) continue;
        // The first row of a key wins; later duplicates are ignored.
        DicLanguageManager.try_emplace(item.Texts[0], item);
    }
}

LanguageType LanguageManager::GetLanguageType() {
    if (PlayerPrefs::HasKey(kAmendInitLanguageType)) {
        // A value of another type reads as -1 and is refused like an out-of-range one.
        int stored = PlayerPrefs::GetInt(kAmendInitLanguageType, -1);
        if (auto lang = LanguageTypeFromInt(stored)) {
            LanguageKey = *lang;
        } else if (reported_bad_stored_ != stored) {
            reported_bad_stored_ = stored;
            platform::log_warnf("Language: stored language {} is not a language; keeping {}", stored,
                                LanguageTypeName(LanguageKey));
        }
    }
    return LanguageKey;
}

void LanguageManager::SetLanguage(LanguageType lang) {
    VM_ASSERT(LanguageTypeFromInt(static_cast<int>(lang)).has_value(),
              "SetLanguage: not a LanguageType value; convert with LanguageTypeFromInt first");
    LanguageKey = lang;
    platform::log_infof("Language: {}", LanguageTypeName(lang));
    PlayerPrefs::SetInt(kAmendInitLanguageType, static_cast<int>(lang));
    MessageCenter::DispatchMessage(MessageName::AmendInitLanguageTool);
}

std::string LanguageManager::GetTextByKey(std::string_view key) {
    auto it = DicLanguageManager.find(std::string(key));
    if (it == DicLanguageManager.end()) return std::string(key);
    LanguageType lang = GetLanguageType();
    size_t column = static_cast<size_t>(lang);
    const auto& texts = it->second.Texts;
    std::string text = column < texts.size() ? texts[column] : std::string();
    if (lang == LanguageType::JP && !text.empty()) text = SpaceEveryCharacter(text);
    if (text.empty()) {
        platform::log_warnf("Language: no {} text for \"{}\"", LanguageTypeName(lang), key);
        return std::string(key);
    }
    return text;
}

std::string LanguageManager::GetTextByKey(std::string_view key, std::string_view value) {
    std::string text = GetTextByKey(key);
    size_t star = text.find('*');
    if (star == std::string::npos) {
        platform::log_warnf("Language: text of \"{}\" has no \"*\" for its value", key);
        return std::string(key);
    }
    // Only the first two pieces count: anything after a second "*" is dropped.
    size_t second = text.find('*', star + 1);
    std::string tail =
        text.substr(star + 1, second == std::string::npos ? std::string::npos : second - star - 1);
    return text.substr(0, star) + std::string(value) + tail;
}

const platform::Picture* LanguageManager::GetImgByKey(std::string_view key) {
    // "Imgs/<language>/<key>", else "Imgs/En/<key>"; the library logs a picture missing in both.
    return context().service<platform::Pictures>().localized(LanguageTypeName(GetLanguageType()), key);
}

// [SECTION] LanguageMgr

std::string LanguageMgr::GetValueToKey(std::string_view Key) {
    return LanguageManager::Instance().GetTextByKey(Key);
}

std::string LanguageMgr::GetValueToKey(std::string_view Key, std::string_view value) {
    return LanguageManager::Instance().GetTextByKey(Key, value);
}

const platform::Picture* LanguageMgr::GetImg(std::string_view name) {
    return LanguageManager::Instance().GetImgByKey(name);
}

// [SECTION] helpers

std::string SpaceEveryCharacter(std::string_view s) {
    std::string out;
    out.reserve(s.size() * 2);
    size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
        if (i + len > s.size()) len = s.size() - i;
        out.append(s.substr(i, len));
        out.push_back(' ');
        i += len;
    }
    return out;
}

std::string DeviceCountry() {
    std::string setting = platform::AppContext::current().setting("country");
    if (setting == "locale") {
        for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
            const char* v = std::getenv(var);
            if (!v || !*v) continue;
            if (auto territory = TerritoryOfLocale(v)) return *territory;
            break;  // the first variable that is set decides, as for the C library
        }
        return "US";
    }
    if (setting.empty()) return "US";
    bool two_letters = setting.size() == 2 && std::isupper(static_cast<unsigned char>(setting[0])) &&
                       std::isupper(static_cast<unsigned char>(setting[1]));
    if (!two_letters) {
        platform::log_warnf("Language: setting country=\"{}\" is not a two-letter upper-case code; using US",
                            setting);
        return "US";
    }
    return setting;
}

}  // namespace Velmora::ToolUtil
