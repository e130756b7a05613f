#include "foundation/localization/language_type.hpp"

#include <cctype>

namespace Velmora::ToolUtil {
namespace {

struct LanguageRow {
    std::string_view name;
    std::string_view label;
    std::string_view country;  // "" when no country selects it
};

// In LanguageType order. The labels are the ones the language list has always shown.
// clang-format off
constexpr std::array<LanguageRow, kLanguageCount> kLanguages{{
    {"En", "English", "US"},
    {"ID", "ID", ""},
    {"PT", "葡葡萄牙", "PT"},
    {"JP", "日本", "JP"},
    {"Thai", "泰国", "TH"},
    {"Ru", "俄语", "RU"},
    {"My", "My", ""},
    {"Vi", "越南", "VN"},
    {"Ar", "Ar", ""},
    {"Tr", "Tr", ""},
    {"Phi", "菲律宾", "PH"},
    {"CN", "CN", ""},
    {"De", "德国", "DE"},
    {"IDN", "印度尼西亚", "ID"},
    {"Es", "西班牙", "ES"},
    {"Fr", "法国", "FR"},
    {"TW", "台灣", "TW"},
    {"Kr", "韩国", "KR"},
    {"Br", "巴西", "BR"},
    {"MX", "墨西哥", "MX"},
}};
// clang-format on

const LanguageRow& row(LanguageType lang) {
    int i = static_cast<int>(lang);
    return kLanguages[(i >= 0 && i < kLanguageCount) ? i : 0];
}

}  // namespace

std::string_view LanguageTypeName(LanguageType lang) { return row(lang).name; }

std::string_view LanguageTypeLabel(LanguageType lang) { return row(lang).label; }

std::optional<LanguageType> LanguageTypeFromName(std::string_view name) {
    for (int i = 0; i < kLanguageCount; ++i)
        if (kLanguages[i].name == name) return static_cast<LanguageType>(i);
    return std::nullopt;
}

std::optional<LanguageType> LanguageTypeFromInt(int value) {
    if (value < 0 || value >= kLanguageCount) return std::nullopt;
    return static_cast<LanguageType>(value);
}

LanguageType LanguageTypeFromCountry(std::string_view country) {
    if (country.empty()) return LanguageType::En;
    for (int i = 0; i < kLanguageCount; ++i)
        if (kLanguages[i].country == country) return static_cast<LanguageType>(i);
    return LanguageType::En;
}

std::optional<std::string> TerritoryOfLocale(std::string_view locale_name) {
    // language[_territory][.codeset][@modifier]
    size_t end = locale_name.find_first_of(".@");
    std::string_view base = locale_name.substr(0, end);
    size_t us = base.find('_');
    if (us == std::string_view::npos) return std::nullopt;
    std::string_view territory = base.substr(us + 1);
    if (territory.size() != 2) return std::nullopt;
    std::string out;
    for (char c : territory) {
        if (!std::isalpha(static_cast<unsigned char>(c))) return std::nullopt;
        out.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    }
    return out;
}

}  // namespace Velmora::ToolUtil
