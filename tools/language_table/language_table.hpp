#pragma once
// The text table's build step: reads the authored CSV (header row of language names, "En" first;
// one row per text, keyed by its English wording), checks it and turns it into the rows the game
// loads. Checks: a readable CSV in UTF-8, known and unique language columns, no row wider than the
// header, no text without English, no key twice, and the same number of "*" placeholders in every
// translation as in the English text. Columns whose header starts with "#" are notes and ignored.

#include <string>
#include <string_view>
#include <vector>

#include "foundation/localization/excel_manager.hpp"

namespace velmora::language_table {

/// One problem of the table, by line of the CSV file (0: the file as a whole).
struct TableError {
    size_t line = 0;
    std::string message;
};

/// The rows built and every problem found (the table is usable only when `errors` is empty).
struct TableBuild {
    Velmora::ToolUtil::ExcelManager table;
    std::vector<TableError> errors;
    bool ok() const { return errors.empty(); }
};

/// Reads and checks a whole table; each row has one text per language, in LanguageType order.
TableBuild BuildLanguageTable(std::string_view csv_text);

/// Number of "*" placeholders in a text.
size_t PlaceholderCount(std::string_view text);

}  // namespace velmora::language_table
