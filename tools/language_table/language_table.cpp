/*
 * Builds the table of translated texts from CSV, with the English text as the key of each row. The
 * input passes through stages: encoding, CSV syntax, header, then rows. A failure in one of the
 * first three ends the build, since later stages depend on it, while a faulty row is only left out
 * and the remaining rows are still checked. The table can therefore hold good rows next to errors,
 * and callers have to look at the errors before using it.
 */
#include "language_table.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <optional>

#include "csv_reader.hpp"
#include "foundation/localization/language_type.hpp"

namespace velmora::language_table {

using Velmora::ToolUtil::ExcelItem;
using Velmora::ToolUtil::kLanguageCount;
using Velmora::ToolUtil::LanguageType;
using Velmora::ToolUtil::LanguageTypeFromName;
using Velmora::ToolUtil::LanguageTypeName;

// Counting bytes is enough: in UTF-8 the byte for "*" never occurs inside a longer character.
size_t PlaceholderCount(std::string_view text) {
    return static_cast<size_t>(std::count(text.begin(), text.end(), '*'));
}

TableBuild BuildLanguageTable(std::string_view csv_text) {
    TableBuild out;
    auto error = [&](size_t line, std::string msg) { out.errors.push_back({line, std::move(msg)}); };

    size_t bad = 0;
    if (!IsValidUtf8(csv_text, &bad)) {
        // Report the line of the bad byte so the author can find it.
        size_t line = 1 + static_cast<size_t>(std::count(csv_text.begin(), csv_text.begin() + bad, '\n'));
        error(line, "the file is not valid UTF-8 (save it as \"CSV UTF-8\")");
        return out;
    }
    CsvDocument csv = ReadCsv(csv_text);
    for (const auto& e : csv.errors) error(e.line, fmt::format("column {}: {}", e.column, e.message));
    if (!csv.ok()) return out;
    if (csv.records.empty()) {
        error(0, "the table is empty (it needs a header row of language names)");
        return out;
    }

    // Header: which language each column holds (nothing for note columns).
    const CsvRecord& header = csv.records.front();
    // Gets one entry per header column, even for a faulty name, so that its indexes match those of
    // the fields.
    std::vector<std::optional<int>> column_lang;
    std::map<int, size_t> seen;  // language → column
    for (size_t c = 0; c < header.fields.size(); ++c) {
        const std::string& name = header.fields[c];
        if (!name.empty() && name[0] == '#') {
            column_lang.push_back(std::nullopt);
            continue;
        }
        auto lang = LanguageTypeFromName(name);
        if (!lang) {
            error(header.line, fmt::format("column {}: \"{}\" is not a language name", c + 1, name));
            column_lang.push_back(std::nullopt);
            continue;
        }
        int l = static_cast<int>(*lang);
        // emplace leaves an existing entry alone, so `it` still gives the first column of that
        // language.
        if (auto [it, fresh] = seen.emplace(l, c); !fresh)
            error(header.line, fmt::format("column {}: language \"{}\" is already column {}", c + 1, name,
                                           it->second + 1));
        column_lang.push_back(l);
    }
    // The empty test comes first because front() needs at least one element.
    if (header.fields.empty() || column_lang.front() != static_cast<int>(LanguageType::En))
        error(header.line, "the first column must be \"En\": the English text is the key of its row");
    if (!out.errors.empty()) return out;

    std::map<std::string, size_t> key_line;
    for (size_t r = 1; r < csv.records.size(); ++r) {
        const CsvRecord& rec = csv.records[r];
        // Spreadsheet rows such as ",,," are skipped without an error.
        bool blank =
            std::all_of(rec.fields.begin(), rec.fields.end(), [](const std::string& f) { return f.empty(); });
        if (blank) continue;
        // Extra fields would index past column_lang. A shorter row is accepted, and its missing
        // cells stay empty.
        if (rec.fields.size() > header.fields.size()) {
            error(rec.line, fmt::format("{} fields, but the header names only {} columns", rec.fields.size(),
                                        header.fields.size()));
            continue;
        }
        ExcelItem item;
        item.Texts.assign(kLanguageCount, std::string());
        for (size_t c = 0; c < rec.fields.size(); ++c)
            if (column_lang[c]) item.Texts[static_cast<size_t>(*column_lang[c])] = rec.fields[c];

        // Slot 0 is read as English, which relies on LanguageType::En having the value 0.
        const std::string& key = item.Texts[0];
        if (key.empty()) {
            error(rec.line, "a text without English: the English column is the key and must be filled");
            continue;
        }
        // The key is recorded before the placeholder check, so a repeat of a row that fails that
        // check is still reported as a duplicate.
        if (auto [it, fresh] = key_line.emplace(key, rec.line); !fresh) {
            error(rec.line, fmt::format("the key \"{}\" is already on line {}", key, it->second));
            continue;
        }
        size_t stars = PlaceholderCount(key);
        bool row_ok = true;
        for (int l = 1; l < kLanguageCount; ++l) {
            const std::string& t = item.Texts[static_cast<size_t>(l)];
            // An empty translation is allowed. For the key "Win *", a text with no "*" or with two
            // is an error, and the loop goes on so that each faulty language of the row is
            // reported.
            if (t.empty() || PlaceholderCount(t) == stars) continue;
            error(rec.line,
                  fmt::format("\"{}\": the {} text has {} \"*\" but the English text has {}", key,
                              LanguageTypeName(static_cast<LanguageType>(l)), PlaceholderCount(t), stars));
            row_ok = false;
        }
        if (row_ok) out.table.Items.push_back(std::move(item));
    }
    return out;
}

}  // namespace velmora::language_table
