#pragma once
// An RFC 4180 CSV reader for the text table as spreadsheet programs save it: UTF-8 with or without
// a byte-order mark, records ended by CRLF, LF or CR, fields separated by commas, quoted fields that
// hold commas, doubled quotes and line breaks. A malformed file is an error with its line and column,
// never a silently shifted table. No dependencies beyond the standard library.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::language_table {

/// One record and the line of the file it starts on (1-based).
struct CsvRecord {
    size_t line = 0;
    std::vector<std::string> fields;
};

/// Where and why a file could not be read.
struct CsvError {
    size_t line = 0;
    size_t column = 0;  ///< 1-based, in bytes
    std::string message;
};

/// The result of reading: records in file order, or the first error.
struct CsvDocument {
    std::vector<CsvRecord> records;
    std::vector<CsvError> errors;  ///< empty on success
    bool ok() const { return errors.empty(); }
};

/// Reads a whole CSV text. Line breaks inside quoted fields are kept as "\n" (CRLF and CR become LF).
CsvDocument ReadCsv(std::string_view text);

/// Whether `text` is well-formed UTF-8; `bad_at` receives the offset of the first bad byte.
bool IsValidUtf8(std::string_view text, size_t* bad_at = nullptr);

}  // namespace velmora::language_table
