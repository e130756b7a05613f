/*
 * Splits CSV text into records in one forward pass and, separately, checks that bytes are
 * well-formed UTF-8. The reader shares one position, line number and line start between its loops,
 * and every line break goes through one helper so that the three stay in step. The first malformed
 * spot ends the reading: the document then holds that error along with the records completed
 * before it, so callers need to look at ok() first. ReadCsv does not check the encoding itself.
 */
#include "csv_reader.hpp"

#include <cstdint>

namespace velmora::language_table {

CsvDocument ReadCsv(std::string_view text) {
    CsvDocument doc;
    // The mark is dropped before positions are counted, so column 1 is the first byte after it.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);

    size_t i = 0, line = 1, line_start = 0;
    auto column = [&](size_t at) { return at - line_start + 1; };
    // Consumes a line break at `i` (CRLF, LF or CR); true when there was one.
    auto take_break = [&]() {
        if (i < text.size() && text[i] == '\r') {
            ++i;
            if (i < text.size() && text[i] == '\n') ++i;
        } else if (i < text.size() && text[i] == '\n') {
            ++i;
        } else {
            return false;
        }
        ++line;
        line_start = i;
        return true;
    };

    // A final line break adds no record: "a\n" gives one, while "a\n\n" gives a second one holding
    // a single empty field.
    while (i < text.size()) {
        CsvRecord rec;
        rec.line = line;
        while (true) {  // one field per turn
            std::string field;
            if (i < text.size() && text[i] == '"') {
                // The field may span lines, so its start is remembered for the error about a
                // missing closing quote.
                size_t open_line = line, open_col = column(i);
                ++i;
                bool closed = false;
                while (i < text.size()) {
                    char c = text[i];
                    if (c == '"') {
                        // A doubled quote stands for one: "a""b" in the file reads as a"b.
                        if (i + 1 < text.size() && text[i + 1] == '"') {
                            field.push_back('"');
                            i += 2;
                            continue;
                        }
                        ++i;
                        closed = true;
                        break;
                    }
                    // take_break has already moved `i` past the break, so there is no further step
                    // here.
                    if (c == '\r' || c == '\n') {
                        take_break();
                        field.push_back('\n');
                        continue;
                    }
                    field.push_back(c);
                    ++i;
                }
                if (!closed) {
                    doc.errors.push_back({open_line, open_col, "quoted field is never closed"});
                    return doc;
                }
                // Even a space between the closing quote and the comma is refused.
                if (i < text.size() && text[i] != ',' && text[i] != '\r' && text[i] != '\n') {
                    doc.errors.push_back({line, column(i),
                                          "unexpected character after a closing quote "
                                          "(a quote inside a quoted field is written \"\")"});
                    return doc;
                }
            } else {
                while (i < text.size() && text[i] != ',' && text[i] != '\r' && text[i] != '\n') {
                    if (text[i] == '"') {
                        doc.errors.push_back({line, column(i),
                                              "quote inside an unquoted field "
                                              "(quote the whole field and double the quote)"});
                        return doc;
                    }
                    field.push_back(text[i++]);
                }
            }
            rec.fields.push_back(std::move(field));
            // After a comma another field always follows, so "a," gives two fields, the second
            // empty.
            if (i < text.size() && text[i] == ',') {
                ++i;
                continue;
            }
            break;  // end of record: a line break or the end of the text
        }
        take_break();
        doc.records.push_back(std::move(rec));
    }
    return doc;
}

// On failure `bad_at` is the start of the faulty sequence, even when a later byte of it is wrong.
bool IsValidUtf8(std::string_view s, size_t* bad_at) {
    size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        size_t len;
        uint32_t cp;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c >> 5) == 0x6) {
            len = 2;
            cp = c & 0x1F;
        } else if ((c >> 4) == 0xE) {
            len = 3;
            cp = c & 0x0F;
        } else if ((c >> 3) == 0x1E) {
            len = 4;
            cp = c & 0x07;
        } else {
            if (bad_at) *bad_at = i;
            return false;
        }
        if (i + len > s.size()) {
            if (bad_at) *bad_at = i;
            return false;
        }
        for (size_t k = 1; k < len; ++k) {
            unsigned char cc = static_cast<unsigned char>(s[i + k]);
            if ((cc >> 6) != 0x2) {
                if (bad_at) *bad_at = i;
                return false;
            }
            // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Refuses values written in more bytes than they need (C0 80 for 0), surrogates, and
        // values above the Unicode range.
        bool overlong = (len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000);
        if (overlong || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            if (bad_at) *bad_at = i;
            return false;
        }
        i += len;
    }
    return true;
}

}  // namespace velmora::language_table
