#pragma once
// The text table as the game ships it: rows of texts, one column per language, column 0 being the
// English text that is also the row's key. The build-time tool writes it as JSON
// ("DataAssets/LanguageConfig"); this file reads that form back. Depends on nlohmann/json only.

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace Velmora::ToolUtil {

/// One text: column k holds the text in language k (empty when it has none).
struct ExcelItem {
    std::vector<std::string> Texts;
};

/// The whole table, rows in authoring order.
struct ExcelManager {
    std::vector<ExcelItem> Items;
};

/// Name of the table resource the game loads.
inline constexpr const char* kLanguageConfigResource = "DataAssets/LanguageConfig";
/// The format tag written by the tool and checked by the reader.
inline constexpr const char* kLanguageConfigFormat = "velmora-language-table";

/// The JSON form of a table (what the tool writes).
nlohmann::ordered_json ExcelManagerToJson(const ExcelManager& table);
/// Reads the JSON form; nothing when the document is not a table (reason in `error`). A row that is
/// not a list of strings is skipped with a warning in `warnings`; the others are kept.
std::optional<ExcelManager> ExcelManagerFromJson(const nlohmann::ordered_json& doc, std::string* error,
                                                 std::vector<std::string>* warnings = nullptr);

}  // namespace Velmora::ToolUtil
