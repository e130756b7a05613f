#pragma once
// The languages of the game: their ids, the names that also name the picture folders, the labels of
// the language list and the country codes that select them. Plain data with no dependencies, so the
// build-time language-table tool shares it with the game.

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace Velmora::ToolUtil {

/// A language; the value is also the column of the text table that holds its texts.
enum class LanguageType : int {
    En = 0,
    ID = 1,
    PT = 2,
    JP = 3,
    Thai = 4,
    Ru = 5,
    My = 6,
    Vi = 7,
    Ar = 8,
    Tr = 9,
    Phi = 10,
    CN = 11,
    De = 12,
    IDN = 13,
    Es = 14,
    Fr = 15,
    TW = 16,
    Kr = 17,
    Br = 18,
    MX = 19,
};

/// Number of languages (and of text-table columns).
inline constexpr int kLanguageCount = 20;

/// The enumeration name ("En", "Thai", ...), which is also the picture folder under "Imgs/".
std::string_view LanguageTypeName(LanguageType lang);
/// The label of the language list ("English", "日本", ...).
std::string_view LanguageTypeLabel(LanguageType lang);
/// The language whose enumeration name is `name` (exact, case-sensitive), if any.
std::optional<LanguageType> LanguageTypeFromName(std::string_view name);
/// The language for a value read from storage; nothing when out of range.
std::optional<LanguageType> LanguageTypeFromInt(int value);
/// The language chosen for a two-letter country code; every unlisted code gives `En`.
/// "ID" selects `IDN`, not `ID`.
LanguageType LanguageTypeFromCountry(std::string_view country);

/// The territory of a POSIX locale name ("pt_BR.UTF-8@euro" → "BR"); nothing when it has none.
std::optional<std::string> TerritoryOfLocale(std::string_view locale_name);

}  // namespace Velmora::ToolUtil
