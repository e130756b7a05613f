#include "foundation/localization/excel_manager.hpp"

#include <fmt/format.h>

#include "foundation/localization/language_type.hpp"

namespace Velmora::ToolUtil {

nlohmann::ordered_json ExcelManagerToJson(const ExcelManager& table) {
    nlohmann::ordered_json doc;
    doc["format"] = kLanguageConfigFormat;
    doc["version"] = 1;
    auto& langs = doc["languages"] = nlohmann::ordered_json::array();
    for (int i = 0; i < kLanguageCount; ++i) langs.push_back(LanguageTypeName(static_cast<LanguageType>(i)));
    auto& rows = doc["rows"] = nlohmann::ordered_json::array();
    for (const auto& item : table.Items) rows.push_back(item.Texts);
    return doc;
}

std::optional<ExcelManager> ExcelManagerFromJson(const nlohmann::ordered_json& doc, std::string* error,
                                                 std::vector<std::string>* warnings) {
    auto fail = [&](std::string why) -> std::optional<ExcelManager> {
        if (error) *error = std::move(why);
        return std::nullopt;
    };
    if (!doc.is_object()) return fail("the document is not an object");
    auto fmt_it = doc.find("format");
    if (fmt_it == doc.end() || !fmt_it->is_string() || fmt_it->get<std::string>() != kLanguageConfigFormat)
        return fail(fmt::format("\"format\" is not \"{}\"", kLanguageConfigFormat));
    auto rows_it = doc.find("rows");
    if (rows_it == doc.end() || !rows_it->is_array()) return fail("\"rows\" is missing or not a list");

    ExcelManager out;
    out.Items.reserve(rows_it->size());
    size_t index = 0;
    for (const auto& row : *rows_it) {
        ++index;
        bool ok = row.is_array() && !row.empty();
        if (ok)
            for (const auto& cell : row) ok = ok && cell.is_string();
        if (!ok) {
            if (warnings)
                warnings->push_back(fmt::format("row {} is not a non-empty list of strings; skipped", index));
            continue;
        }
        ExcelItem item;
        item.Texts.reserve(row.size());
        for (const auto& cell : row) item.Texts.push_back(cell.get<std::string>());
        out.Items.push_back(std::move(item));
    }
    return out;
}

}  // namespace Velmora::ToolUtil
