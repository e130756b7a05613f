#pragma once
// Localization: the text table, the current language and the per-language pictures.
//
// Texts are keyed by their English wording; pictures live in "Imgs/<language name>/" with the English
// folder "Imgs/En/" as fallback. `LanguageManager` holds the table and the language (persisted under
// "AmendInitLanguageType"); `LanguageMgr` is the facade the game calls; `LanguageTool` rewrites the
// scene objects whose names carry keys, again on every "AmendInitLanguageTool".
// Depends on: platform core (resources, scene), the picture library of platform/render, the
// key-value store (through PlayerPrefs) and the message center. Never throws for bad data: a
// missing table, row or text shows the key itself, a missing picture gives none; each is logged.

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "foundation/localization/excel_manager.hpp"
#include "foundation/localization/language_type.hpp"
#include "foundation/singleton.hpp"

namespace platform {
struct Picture;
}

namespace Velmora::ToolUtil {

/// Persisted key of the chosen language (int, a LanguageType value).
inline constexpr const char* kAmendInitLanguageType = "AmendInitLanguageType";

/// Holder of the text table and the current language; one per run, on a persistent object.
class LanguageManager : public SingletonMono<LanguageManager> {
  public:
    static constexpr const char* kTypeName = "LanguageManager";

    /// Loads the table resource when the manager is created.
    void awake() override;

    /// The current language (the design's `LanguageType` property): the persisted choice when there
    /// is a valid one, else `LanguageKey`.
    LanguageType GetLanguageType();
    /// Makes `lang` current, persists it and posts "AmendInitLanguageTool".
    void SetLanguage(LanguageType lang);
    /// The text of `key` in the current language; the key itself when the table has no text for it.
    std::string GetTextByKey(std::string_view key);
    /// The text of `key` with `value` in place of its "*"; the key itself when the text has no "*".
    std::string GetTextByKey(std::string_view key, std::string_view value);
    /// The picture `key` of the current language's folder, else of the English one; nullptr when
    /// neither has it. Owned by the context's picture library.
    const platform::Picture* GetImgByKey(std::string_view key);

    /// Replaces the table (rows in order; the first row of a key wins). Used at load and by tools.
    void SetTable(const ExcelManager& table);
    /// Number of distinct keys in the table.
    size_t KeyCount() const { return DicLanguageManager.size(); }
    /// The language in memory, without consulting the store.
    LanguageType LanguageKey = LanguageType::En;

  private:
    std::unordered_map<std::string, ExcelItem> DicLanguageManager;
    std::optional<int> reported_bad_stored_;  // a bad stored value is logged once, not on every lookup
};

/// The facade the game calls for texts and pictures (delegates to `LanguageManager`).
class LanguageMgr : public Singleton<LanguageMgr> {
  public:
    static constexpr const char* kTypeName = "LanguageMgr";
    /// The text of `Key` in the current language.
    std::string GetValueToKey(std::string_view Key);
    /// The text of `Key` with `value` in place of "*".
    std::string GetValueToKey(std::string_view Key, std::string_view value);
    /// The picture `name` of the current language (English fallback); nullptr when missing. Owned
    /// by the context's picture library.
    const platform::Picture* GetImg(std::string_view name);
};

/// Spaces a text character by character, as Japanese texts are shown ("ab" → "a b ").
std::string SpaceEveryCharacter(std::string_view utf8);

/// The device's country code: the setting "country" (two letters; "locale" reads the territory of
/// the C locale from LC_ALL, LC_MESSAGES, LANG), else "US" as the phone bridge answers on desktop.
std::string DeviceCountry();

}  // namespace Velmora::ToolUtil
