/*
 * Turns a folder of simulation results into one self-contained HTML page with inline SVG charts.
 * WriteReport drives it: ReadReportInputs loads run.json and the CSV files into a ReportInputs,
 * Page renders that struct section by section, and the text replaces report.html through a
 * temporary file. Reading is strict and stops at the first fault with a message naming the file,
 * while an absent optional file is only noted in `missing` and becomes a sentence on the page.
 * summary.csv is required and is read before the other CSV files, because their rows may name only
 * its cohorts. Charts go through PLplot, whose state is process-wide, so SvgCanvas holds a mutex
 * for as long as a picture is being drawn.
 */
#include "report.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <plplot.h>

#include <algorithm>
#include <array>
#include <cassert>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "platform/json/json.hpp"
#include "run_files.hpp"

namespace economy {

namespace {

namespace fs = std::filesystem;
using ordered_json = nlohmann::ordered_json;

// Simulations write a few hundred rows per cohort; this only stops a wrong file from filling memory.
constexpr std::uintmax_t kMaxInputBytes = 64u * 1024u * 1024u;
// Upper bound for "days" in run.json, and the exclusive bound on day columns when the run's length
// is unknown. It also keeps a parsed day far inside the range of int, to which FieldReader::Day
// narrows it.
constexpr int kMaxDays = 100000;
// A cohort of this name gets the grey look and takes none of the colours meant for named cohorts.
// It is otherwise an ordinary row that must stand in summary.csv like the rest.
constexpr const char* kAllCohort = "all";

// ---------------------------------------------------------------------------------------------
// Strict CSV (RFC 4180: comma separated, fields optionally in double quotes with "" for a quote,
// LF or CRLF line ends, an optional line end after the last row).

struct CsvRow {
    // The line on which the row starts, counted from 1. A quoted field may hold line breaks, so
    // this can differ from the row's index plus one.
    int line = 0;
    std::vector<std::string> fields;
};

// A parsed file with its name, which error messages put before the line number. FieldReader keeps
// references into it, so it must outlive the reading of its rows.
struct CsvFile {
    std::string name;
    std::vector<CsvRow> rows;  // rows[0] is the header
};

// Stores the message, if the caller wants one, and returns false, so that a failing check can be
// written as a single return statement.
bool Fail(std::string* error, std::string message) {
    if (error) *error = std::move(message);
    return false;
}

// Walks the text once with index `i`, one row per turn of the outer loop and one field per turn of
// the next. It checks only the syntax: rows may differ in length here, and ReadCsv compares them
// with the header's columns afterwards. On success `out` holds at least one row, which CheckHeader
// relies on. On failure `out` may already hold the rows before the fault.
bool ParseCsv(std::string_view text, const std::string& name, CsvFile* out, std::string* error) {
    out->name = name;
    out->rows.clear();
    if (text.find('\0') != std::string_view::npos) return Fail(error, fmt::format("{}: holds a NUL byte, not CSV text", name));
    std::size_t i = 0;
    int line = 1;
    while (i < text.size()) {
        CsvRow row;
        row.line = line;
        // A comma starts another turn even at the end of the text, so "a," gives two fields, the
        // second of them empty.
        for (;;) {  // one field per turn
            std::string field;
            // A quote opens a quoted field only as the field's first character. Anywhere later in
            // an unquoted field it is an error, not data.
            if (i < text.size() && text[i] == '"') {
                ++i;
                for (;;) {
                    // The message names the line where the row started. By now `line` may have run
                    // to the end of the file, since a missing closing quote swallows everything
                    // after it.
                    if (i >= text.size()) return Fail(error, fmt::format("{}:{}: a quoted field is not closed", name, row.line));
                    const char c = text[i++];
                    if (c == '"') {
                        // Two quotes in a row stand for one quote in the value, so "a""b" reads as
                        // a"b. A quote followed by anything else closes the field, and the check
                        // after the loop decides whether what follows is allowed.
                        if (i < text.size() && text[i] == '"') {
                            field.push_back('"');
                            ++i;
                            continue;
                        }
                        break;
                    }
                    if (c == '\n') ++line;
                    field.push_back(c);
                }
                if (i < text.size() && text[i] != ',' && text[i] != '\n' && text[i] != '\r')
                    return Fail(error, fmt::format("{}:{}: text after a closing quote", name, line));
            } else {
                while (i < text.size() && text[i] != ',' && text[i] != '\n' && text[i] != '\r') {
                    if (text[i] == '"') return Fail(error, fmt::format("{}:{}: a quote inside an unquoted field", name, line));
                    field.push_back(text[i++]);
                }
            }
            row.fields.push_back(std::move(field));
            if (i < text.size() && text[i] == ',') {
                ++i;
                continue;
            }
            break;
        }
        // A carriage return is accepted only as the first half of CRLF. The return is skipped here
        // and the line feed just below, so both kinds of line end leave `i` at the start of the
        // next row.
        if (i < text.size() && text[i] == '\r') {
            ++i;
            if (i >= text.size() || text[i] != '\n') return Fail(error, fmt::format("{}:{}: a carriage return without a line feed", name, line));
        }
        if (i < text.size() && text[i] == '\n') ++i;
        // A blank line parses as one empty field and is refused here. The line end after the last
        // row does not cause this, because the outer loop stops once the text is used up.
        if (row.fields.size() == 1 && row.fields[0].empty())
            return Fail(error, fmt::format("{}:{}: an empty line", name, row.line));
        out->rows.push_back(std::move(row));
        ++line;
    }
    // Only empty text reaches this point without a row, as each turn of the loop either adds a row
    // or fails.
    if (out->rows.empty()) return Fail(error, fmt::format("{}: is empty (no header line)", name));
    return true;
}

// Used for column lists in error messages only. Nothing is quoted, so the result is not meant to
// be read back as CSV.
std::string Join(const std::vector<std::string>& v) {
    std::string s;
    for (std::size_t k = 0; k < v.size(); ++k) s += (k ? "," : "") + v[k];
    return s;
}

// Columns are later read by position, so the header must match in names, number and order. The
// checks run from the most telling message to the least: first a missing column, then an unknown
// one. What is left for the last message is a header with the right names in another order or with
// one repeated, such as "b,a" where "a,b" is expected.
bool CheckHeader(const CsvFile& f, const std::vector<std::string>& expected, std::string* error) {
    const auto& header = f.rows[0].fields;
    if (header == expected) return true;
    for (const auto& col : expected)
        if (std::find(header.begin(), header.end(), col) == header.end())
            return Fail(error, fmt::format("{}:1: column '{}' is missing (expected {})", f.name, col, Join(expected)));
    for (const auto& col : header)
        if (std::find(expected.begin(), expected.end(), col) == expected.end())
            return Fail(error, fmt::format("{}:1: unknown column '{}' (expected {})", f.name, col, Join(expected)));
    return Fail(error, fmt::format("{}:1: columns are '{}', expected {}", f.name, Join(header), Join(expected)));
}

// Reads one field of a row against its column, with the row's place for the message.
class FieldReader {
public:
    // Keeps references to the file, the row and the column names, so a reader must not outlive the
    // loop turn that made it. The methods index the row without a bounds check; ReadCsv compares
    // the field count with the column count before it hands the reader to a row function.
    FieldReader(const CsvFile& f, const CsvRow& row, const std::vector<std::string>& cols, std::string* error)
        : f_(f), row_(row), cols_(cols), error_(error) {}

    // For fields that name something, such as a cohort or a currency. An empty name would make an
    // empty label or key, so it is refused.
    bool Text(std::size_t col, std::string* v) {
        if (row_.fields[col].empty()) return Bad(col, "is empty");
        *v = row_.fields[col];
        return true;
    }
    // Parses the whole field as a 64-bit integer. Negative numbers are refused too, since the
    // columns read this way count things.
    bool Count(std::size_t col, std::int64_t* v) {
        const auto n = platform::json::number_from_text<std::int64_t>(row_.fields[col]);
        if (!n || *n < 0) return Bad(col, fmt::format("is '{}', not a whole number of 0 or more", row_.fields[col]));
        *v = *n;
        return true;
    }
    // Days count from 0, so a run of 30 days accepts 0 to 29. A `days` of 0 means that the run's
    // length is not known, and then kMaxDays is the limit. The narrowing to int below is sound
    // because the value has passed this limit.
    bool Day(std::size_t col, int days, int* v) {
        std::int64_t n = 0;
        if (!Count(col, &n)) return false;
        const int limit = days > 0 ? days : kMaxDays;
        if (n >= limit) return Bad(col, fmt::format("is {}, past the run's last day {}", n, limit - 1));
        *v = static_cast<int>(n);
        return true;
    }
    // The finite check matters for the charts: an infinite or NaN amount would spoil the axis
    // scale worked out from the largest value.
    bool Amount(std::size_t col, double* v) {
        const auto n = platform::json::number_from_text<double>(row_.fields[col]);
        if (!n || !std::isfinite(*n) || *n < 0) return Bad(col, fmt::format("is '{}', not a number of 0 or more", row_.fields[col]));
        *v = *n;
        return true;
    }
    // A share is a fraction from 0 to 1, not a percentage; OfferChart multiplies it by 100. `v` is
    // already written when a value above 1 is refused, so the caller must not use it after a
    // false.
    bool Share(std::size_t col, double* v) {
        if (!Amount(col, v)) return false;
        if (*v > 1) return Bad(col, fmt::format("is {}, a share above 1", row_.fields[col]));
        return true;
    }
    // Empty for "none" (a median of nobody, a rate over no advert), otherwise as Amount.
    bool OptionalAmount(std::size_t col, std::optional<double>* v) {
        // Cleared first, so an empty field leaves "none" whatever the caller's variable held. Text
        // that is present but is not a number is still an error, not "none".
        v->reset();
        if (row_.fields[col].empty()) return true;
        double d = 0;
        if (!Amount(col, &d)) return false;
        *v = d;
        return true;
    }
    // The field exactly as the file wrote it. The summary keeps it beside the parsed number so
    // that the page can show the simulation's own decimals.
    const std::string& Raw(std::size_t col) const { return row_.fields[col]; }
    // Reports a fault of the row as a whole, with the file name and the line where the row starts.
    // It returns false, so row functions can return its result directly.
    bool Error(std::string message) { return Fail(error_, fmt::format("{}:{}: {}", f_.name, row_.line, message)); }

private:
    // Puts the column's name in front of the fault. With a column called players, a negative field
    // reads "players is '-1', not a whole number of 0 or more".
    bool Bad(std::size_t col, const std::string& what) { return Error(fmt::format("{} {}", cols_[col], what)); }

    const CsvFile& f_;
    const CsvRow& row_;
    const std::vector<std::string>& cols_;
    std::string* error_;
};

// Loads `name` from `dir`: false with an error for an unreadable or malformed file; *present tells
// whether it is there at all.
bool LoadFile(const fs::path& dir, const std::string& name, bool* present, std::string* text, std::string* error) {
    // Absence is no error here: the function returns true with *present false, and the caller
    // decides whether it can do without the file. The text is assigned only when the whole file
    // has been read.
    const fs::path p = dir / name;
    std::error_code ec;
    const auto st = fs::status(p, ec);
    *present = fs::exists(st);
    if (!*present) return true;
    // A folder or a pipe of this name is refused before it is opened, since opening a pipe could
    // block.
    if (!fs::is_regular_file(st)) return Fail(error, fmt::format("{}: is not a regular file", name));
    const auto size = fs::file_size(p, ec);
    if (ec) return Fail(error, fmt::format("{}: cannot read ({})", name, ec.message()));
    // Checked before reading, so that an oversized file never gets into memory.
    if (size > kMaxInputBytes) return Fail(error, fmt::format("{}: {} bytes, more than a report reads ({})", name, size, kMaxInputBytes));
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    if (in) s << in.rdbuf();
    // An empty file passes this check. Inserting an empty buffer sets the fail bit on `s`, not on
    // `in`, so the text comes out empty and the parser then gives the message about a missing
    // header line.
    if (!in || in.bad()) return Fail(error, fmt::format("{}: cannot read", name));
    *text = s.str();
    return true;
}

// Reads a CSV file with the expected header and calls `row` on each data row; an absent optional
// file is recorded in `missing`.
template <class RowFn>
bool ReadCsv(const fs::path& dir, const std::string& name, const std::vector<std::string>& cols, bool required,
             std::vector<std::string>* missing, std::string* error, RowFn&& row) {
    // The steps run in the order load, parse, check the header, read the rows, and each depends on
    // the one before. A row function returns false after setting the error through its
    // FieldReader, which ends the reading at once, so the first fault in the file is the one
    // reported.
    bool present = false;
    std::string text;
    if (!LoadFile(dir, name, &present, &text, error)) return false;
    if (!present) {
        if (required) return Fail(error, fmt::format("{}: missing from {} (a simulation writes it)", name, dir.string()));
        // Page::Missing looks for this exact name, so the name passed here and the one a section
        // asks for must stay the same.
        missing->push_back(name);
        return true;
    }
    CsvFile f;
    if (!ParseCsv(text, name, &f, error)) return false;
    if (!CheckHeader(f, cols, error)) return false;
    // Row 0 is the header, which CheckHeader has already dealt with.
    for (std::size_t k = 1; k < f.rows.size(); ++k) {
        const CsvRow& r = f.rows[k];
        FieldReader fr(f, r, cols, error);
        // Guards every indexed access in FieldReader. It must come before the row function, which
        // would otherwise read past the end of a short row.
        if (r.fields.size() != cols.size())
            return fr.Error(fmt::format("{} field(s), expected {} ({})", r.fields.size(), cols.size(), Join(cols)));
        if (!row(fr, r.line)) return false;
    }
    return true;
}

// Remembers the line of each key so that a repeated key names both lines.
class KeySet {
public:
    // emplace leaves an existing entry alone, so `it->second` is the line of the first row with
    // this key. `what` describes the key for people, as the key itself may hold separator
    // characters.
    bool Add(FieldReader& fr, const std::string& key, const std::string& what, int line) {
        const auto [it, fresh] = lines_.emplace(key, line);
        if (!fresh) return fr.Error(fmt::format("{} appears twice (first on line {})", what, it->second));
        return true;
    }

private:
    // From each key to the line where it first appeared.
    std::map<std::string, int> lines_;
};

// Joins the parts into one key, with a control character after each so that their borders count.
// Without it, cohort "a1" on day 2 and cohort "a" on day 12 would both give "a12" and be taken for
// a repeated row.
std::string Key(std::initializer_list<std::string_view> parts) {
    std::string k;
    for (auto p : parts) {
        k += p;
        k.push_back('\x1f');
    }
    return k;
}

// ---------------------------------------------------------------------------------------------
// Text helpers.

std::string EscapeHtml(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (const char c : s) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            // Both kinds of quote are escaped as well, so the result fits in a quoted attribute as
            // well as between tags.
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out.push_back(c);
        }
    }
    return out;
}

// PLplot reads '#' as the start of an escape sequence; "##" is a literal one.
std::string PlText(std::string_view s) {
    std::string out;
    for (const char c : s) {
        out.push_back(c);
        if (c == '#') out.push_back('#');
    }
    return out;
}

// At most `n` code points of UTF-8 text, with an ellipsis when cut (legend and axis labels).
std::string Shorten(std::string_view s, std::size_t n) {
    std::size_t points = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        // UTF-8 continuation bytes have 10 as their top two bits, so any other byte starts a code
        // point. The cut falls where code point n + 1 would start, which never splits a character.
        // "abcdef" cut to 4 gives "abcd" and the ellipsis, while "abcd" has no fifth start and
        // stays whole.
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
            if (points == n) return std::string(s.substr(0, i)) + "\u2026";
            ++points;
        }
    }
    return std::string(s);
}

// "1,234,567.89": grouped thousands for readable tables and axes.
std::string FormatNumber(double v, int decimals) {
    // Anything that would round to zero becomes a plain 0. With 2 decimals the limit is 0.005, so
    // -0.004 prints as "0.00" and not "-0.00".
    if (std::fabs(v) < 0.5 * std::pow(10.0, -decimals)) v = 0;  // no "-0"
    const std::string plain = fmt::format("{:.{}f}", v, decimals);
    const std::size_t start = plain[0] == '-' ? 1 : 0;
    // Without a decimal point find gives npos, and min turns that into the length of the text.
    // `end` is then the end of the whole-number part in both cases.
    const std::size_t end = std::min(plain.find('.'), plain.size());
    std::string s = plain.substr(0, start);
    for (std::size_t k = start; k < end; ++k) {
        // A comma goes before a digit when a multiple of three digits is left, that digit
        // included. In "1234567" these are the 2 with 6 left and the 5 with 3 left, giving
        // "1,234,567". The test on `start` keeps a comma from standing in front of the first
        // digit.
        if (k > start && (end - k) % 3 == 0) s.push_back(',');
        s.push_back(plain[k]);
    }
    return s + plain.substr(end);
}

// A number as the file wrote it (every decimal the simulation chose), with its thousands grouped.
std::string GroupDigits(const std::string& text) {
    // Works on the text rather than the number so that no decimal is lost or added: "12345.678"
    // becomes "12,345.678". Grouping stops at the first character that is not a digit, so a
    // decimal part or an exponent is copied unchanged.
    const std::size_t start = !text.empty() && (text[0] == '-' || text[0] == '+') ? 1 : 0;
    std::size_t end = start;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
    std::string s = text.substr(0, start);
    for (std::size_t k = start; k < end; ++k) {
        if (k > start && (end - k) % 3 == 0) s.push_back(',');
        s.push_back(text[k]);
    }
    return s + text.substr(end);
}

// Goes through a double, which holds whole numbers exactly up to 2^53.
std::string FormatCount(std::int64_t v) { return FormatNumber(static_cast<double>(v), 0); }

// ---------------------------------------------------------------------------------------------
// Charts: PLplot's SVG device into memory.

constexpr int kChartWidth = 960;
// SVG page size in pixels. The page's style sheet scales the pictures to the text width, but
// StaggerLabels estimates label widths with the chart width in these units.
constexpr int kChartHeight = 420;

// These values are indices into kPalette, so the two must be changed together. Cohort colours come
// last because Page counts upwards from kFirstCohortColour.
enum Colour : PLINT { kBackground = 0, kInk = 1, kGrid = 2, kMark = 3, kAllColour = 4, kFirstCohortColour = 5 };
constexpr std::array<std::array<PLINT, 3>, 13> kPalette = {{
    {255, 255, 255},  // background
    {34, 34, 34},     // ink: axes, titles, labels
    {222, 222, 222},  // grid
    {60, 60, 60},     // marks over bars (the median)
    {120, 120, 120},  // the "all" cohort: drawn first and wide, under the named cohorts
    // Colour-blind-safe colours for the named cohorts.
    {0, 114, 178},
    {230, 159, 0},
    {0, 158, 115},
    {213, 94, 0},
    {204, 121, 167},
    {86, 180, 233},
    {153, 153, 51},
    {136, 34, 85},
}};
// 13 palette entries less the 5 reserved ones leave 8. It follows the size of the palette, so a
// colour added at the end is used without another change.
constexpr PLINT kCohortColours = static_cast<PLINT>(kPalette.size()) - kFirstCohortColour;

// PLplot keeps its streams in process-wide state.
std::mutex& PlplotMutex() {
    // A local static is made on first use, and C++ makes that safe even when several threads get
    // here at the same time.
    static std::mutex m;
    return m;
}

// A nice tick step (1, 2 or 5 times a power of ten) giving about `ticks` intervals over `range`.
double NiceStep(double range, int ticks) {
    // Written as a negated comparison so that NaN is caught along with zero and negative ranges.
    // The logarithm below needs a positive number.
    if (!(range > 0)) return 1;
    const double raw = range / ticks;
    const double mag = std::pow(10.0, std::floor(std::log10(raw)));
    // `f` lies between 1 and 10 and is rounded up to 1, 2, 5 or 10. For 89 days and 6 intervals
    // the raw step is 14.8, so `mag` is 10, `f` is 1.48 and the step is 20. Since it rounds up, an
    // axis has at most about `ticks` intervals.
    const double f = raw / mag;
    return (f <= 1 ? 1 : f <= 2 ? 2 : f <= 5 ? 5 : 10) * mag;
}

// The decimals needed to tell neighbouring ticks apart: 0 for steps from 1 up, 1 for 0.2 and 2 for
// 0.05. The small subtraction keeps a logarithm that comes out a hair above a whole number from
// adding a decimal, and 6 is the most that is shown.
int DecimalsFor(double step) { return step >= 1 ? 0 : std::min(6, static_cast<int>(std::ceil(-std::log10(step) - 1e-9))); }

// One axis in the chart's own units. `step` is the distance between labelled ticks, `decimals` the
// digits FormatTick gives them, and `percent` adds a "%" to each without changing the value.
struct AxisScale {
    double min = 0, max = 1, step = 1;
    int decimals = 0;
    bool percent = false;
};

// From 0 to a little above `top`, on a nice step.
AxisScale ValueAxis(double top, bool wholeNumbers) {
    AxisScale a;
    // A chart with nothing above zero still needs an axis with some height, since PLplot cannot
    // map a window whose ends are equal.
    if (!(top > 0)) top = wholeNumbers ? 5 : 1;
    a.step = NiceStep(top, 5);
    // Counts never get ticks at fractions. Without this, a top of 2 would give a step of 0.5, and
    // the labels, shown with few decimals, would suggest half a player.
    if (wholeNumbers) a.step = std::max(1.0, a.step);
    // The 4 % keeps the highest point off the frame before the end is rounded up to a whole step.
    // A top of 230 has a step of 50 and ends at 250; a top of 250 needs 260 and so ends at 300.
    a.max = std::ceil(top * 1.04 / a.step) * a.step;
    a.decimals = DecimalsFor(a.step);
    return a;
}

// The axis runs from day 0 to the last day, widened by `pad` on both sides: 0 for lines, 0.5 for
// bars centred on their day. A run of 0 or 1 days is drawn as if it had a day 1, so that the axis
// has a width. The step is at least one whole day.
AxisScale DayAxis(int days, double pad) {
    AxisScale a;
    a.min = -pad;
    a.max = std::max(days - 1, 1) + pad;
    a.step = std::max(1.0, NiceStep(std::max(days - 1, 1), 6));
    return a;
}

// Both axes' formats in one object, because PLplot passes its label function a single data
// pointer.
struct TickFormats {
    AxisScale x, y;
};

// PLplot calls this for each tick label, with the TickFormats that Frame registered. snprintf cuts
// a label that is too long for PLplot's buffer and still ends it with a zero byte.
void FormatTick(PLINT axis, PLFLT value, char* label, PLINT length, PLPointer data) {
    const auto* t = static_cast<const TickFormats*>(data);
    const AxisScale& a = axis == PL_Y_AXIS ? t->y : t->x;
    std::string s = FormatNumber(value, a.decimals) + (a.percent ? "%" : "");
    std::snprintf(label, static_cast<std::size_t>(length), "%s", s.c_str());
}

// One SVG picture; owns a PLplot stream from construction to Finish().
class SvgCanvas {
public:
    // Takes the lock before the first PLplot call and keeps it until the object is destroyed. The
    // mutex is not recursive, so a thread must not create a second canvas while its first one
    // lives. The current stream is remembered so that Finish can bring it back.
    SvgCanvas() : lock_(PlplotMutex()) {
        plgstrm(&previous_);
        plmkstrm(&stream_);
        file_ = open_memstream(&buffer_, &size_);
        assert(file_ && "open_memstream failed");
        // Device, output file, page size and colours are set before plinit, which opens the device
        // with them.
        plsdev("svg");
        plsfile(file_);
        plspage(0, 0, kChartWidth, kChartHeight, 0, 0);
        // PLplot wants the palette as three separate arrays, one for each of red, green and blue.
        std::array<PLINT, kPalette.size()> r{}, g{}, b{};
        for (std::size_t k = 0; k < kPalette.size(); ++k) {
            r[k] = kPalette[k][0];
            g[k] = kPalette[k][1];
            b[k] = kPalette[k][2];
        }
        plscmap0(r.data(), g.data(), b.data(), static_cast<PLINT>(kPalette.size()));
        plinit();
        pladv(0);
        // The normal text size of a chart. Code that changes the size for one text sets it back to
        // 0.85, because the setting stays in the stream.
        plschr(0, 0.85);
    }
    SvgCanvas(const SvgCanvas&) = delete;
    SvgCanvas& operator=(const SvgCanvas&) = delete;
    ~SvgCanvas() {
        // Covers a canvas left early, for example by an exception, so that the stream is closed
        // and the buffer freed even then.
        if (!finished_) Finish();
    }

    // Ends the page and returns the SVG text (without the XML prolog).
    std::string Finish() {
        // The order matters. The text and its length in `buffer_` and `size_` are final only after
        // the memory stream has been closed, and the buffer must be copied before it is freed.
        // Call Finish once and draw nothing afterwards, as the stream is gone.
        plend1();  // closes file_ as well
        finished_ = true;
        std::string svg(buffer_ ? buffer_ : "", size_);
        std::free(buffer_);
        buffer_ = nullptr;
        plsstrm(previous_);
        // The picture is placed inside an HTML page, where an XML prolog has no place, so
        // everything before the svg element is dropped. Output without such an element gives an
        // empty string.
        const auto start = svg.find("<svg");
        return start == std::string::npos ? std::string() : svg.substr(start);
    }

private:
    // Declared first, so it is taken before the other members are set up and released after they
    // are gone. Finish does not release it.
    std::unique_lock<std::mutex> lock_;
    PLINT previous_ = 0;
    PLINT stream_ = 0;
    FILE* file_ = nullptr;
    char* buffer_ = nullptr;
    std::size_t size_ = 0;
    bool finished_ = false;
};

// The plot area, leaving room on the right for the legend.
constexpr PLFLT kLeft = 0.085, kRight = 0.78, kBottom = 0.17, kTop = 0.86;

// Sets up the plot area and draws everything around the data: grid, axes, title and axis texts. It
// must run before any data is drawn, since plvpor and plwind define the coordinates that bars and
// lines use. `ticks` is filled here and PLplot keeps the pointer, so the caller's object has to
// last until drawing is done. With `numericX` false the x axis gets neither ticks nor numbers, and
// CategoryLabels writes names there instead.
void Frame(const AxisScale& x, const AxisScale& y, TickFormats* ticks, const std::string& title, const std::string& xLabel,
           const std::string& yLabel, bool numericX, double xLabelLine = 3.2) {
    plvpor(kLeft, kRight, kBottom, kTop);
    plwind(x.min, x.max, y.min, y.max);
    ticks->x = x;
    ticks->y = y;
    plslabelfunc(FormatTick, ticks);
    // The grid is drawn first, thin and pale, so that the axes and later the data lie over it.
    plcol0(kGrid);
    plwidth(0.6);
    plbox("", 0, 0, "g", y.step, 0);
    if (numericX) plbox("g", x.step, 0, "", 0, 0);
    plwidth(1);
    plcol0(kInk);
    // The "o" in the option strings makes PLplot take its labels from FormatTick. The "v" writes
    // the y labels horizontally.
    plbox(numericX ? "bcnsto" : "bc", x.step, 0, "bcnstvo", y.step, 0);
    plschr(0, 1.0);
    plmtex("t", 2.6, 0.5, 0.5, PlText(title).c_str());
    plschr(0, 0.85);
    plmtex("b", xLabelLine, 0.5, 0.5, PlText(xLabel).c_str());
    // Above the y axis, horizontal: long unit texts stay readable without turning the head.
    plmtex("t", 0.9, 0.0, 0.0, PlText(yLabel).c_str());
}

// One line of a legend. `style` counts only for lines; a box shows its colour alone.
struct LegendEntry {
    std::string text;
    PLINT colour = kInk;
    PLINT style = 1;
    bool box = false;  // a filled box (bars) rather than a line
};

// Builds the parallel arrays that pllegend expects, with one element per entry in each. An empty
// list draws nothing, which is how BarChart leaves out the legend for a single group.
void Legend(const std::vector<LegendEntry>& entries) {
    if (entries.empty()) return;
    const auto n = static_cast<PLINT>(entries.size());
    std::vector<std::string> texts;
    std::vector<const char*> textPtrs;
    std::vector<PLINT> opts, textColours, boxColours, boxPatterns, lineColours, lineStyles;
    std::vector<PLFLT> boxScales, boxWidths, lineWidths;
    // The texts are finished in a loop of their own before pointers to them are taken. Filling
    // both lists in one loop could leave pointers into strings that moved when the vector grew.
    for (const auto& e : entries) texts.push_back(PlText(Shorten(e.text, 16)));
    for (std::size_t k = 0; k < entries.size(); ++k) {
        const auto& e = entries[k];
        textPtrs.push_back(texts[k].c_str());
        opts.push_back(e.box ? PL_LEGEND_COLOR_BOX : PL_LEGEND_LINE);
        textColours.push_back(kInk);
        boxColours.push_back(e.colour);
        boxPatterns.push_back(0);
        boxScales.push_back(0.8);
        boxWidths.push_back(1);
        lineColours.push_back(e.colour);
        lineStyles.push_back(e.style);
        lineWidths.push_back(2);
    }
    PLFLT w = 0, h = 0;
    // The legend stands to the right of the plot area, in the space that kRight leaves free. The
    // null pointers at the end are the symbol settings, which no entry uses.
    pllegend(&w, &h, PL_LEGEND_BACKGROUND | PL_LEGEND_BOUNDING_BOX, PL_POSITION_RIGHT | PL_POSITION_OUTSIDE,
             0.015, 0.0, 0.05, kBackground, kGrid, 1, 0, 0, n, opts.data(), 0.6, 0.8, 2.0, 0.0, textColours.data(),
             textPtrs.data(), boxColours.data(), boxPatterns.data(), boxScales.data(), boxWidths.data(),
             lineColours.data(), lineStyles.data(), lineWidths.data(), nullptr, nullptr, nullptr, nullptr);
}

// The look of a cohort, the same in every chart of the page. The default is that of the "all"
// cohort.
struct CohortStyle {
    PLINT colour = kAllColour;
    PLINT style = 1;
};

// One cohort's line. `x` and `y` must have the same length, as the number of points is taken from
// `x`.
struct LineSeries {
    std::string label;
    CohortStyle look;
    std::vector<PLFLT> x, y;
};

// Draws one line per series over the days of the run and returns the SVG text. The highest value
// of the series together sets the y axis, so cohorts can be compared within a chart but not
// between two charts by height alone.
std::string LineChart(const std::string& title, const std::string& xLabel, const std::string& yLabel, int days,
                      const std::vector<LineSeries>& series, bool wholeNumbers) {
    double top = 0;
    for (const auto& s : series)
        for (const double v : s.y) top = std::max(top, v);
    SvgCanvas canvas;
    TickFormats ticks;
    Frame(DayAxis(days, 0), ValueAxis(top, wholeNumbers), &ticks, title, xLabel, yLabel, true);
    std::vector<LegendEntry> legend;
    // "all" first, so that a cohort whose line runs along it stays visible on top.
    for (const bool all : {true, false}) {
        for (const auto& s : series) {
            // The grey colour is what marks the "all" cohort here. Each series is drawn in exactly
            // one of the two passes.
            if ((s.look.colour == kAllColour) != all) continue;
            plcol0(s.look.colour);
            pllsty(s.look.style);
            plwidth(all ? 3.2 : 1.8);
            // A line through a single point would be invisible, so a series with one day is drawn
            // as a dot.
            if (s.x.size() == 1) plpoin(1, s.x.data(), s.y.data(), 17);
            if (s.x.size() > 1) plline(static_cast<PLINT>(s.x.size()), s.x.data(), s.y.data());
        }
    }
    // The legend keeps the order of the series, not the order of drawing.
    for (const auto& s : series) legend.push_back({s.label, s.look.colour, s.look.style, false});
    // Line style and width stay set in the stream, so they are put back before the legend is
    // drawn.
    pllsty(1);
    plwidth(1);
    Legend(legend);
    return canvas.Finish();
}

void Bar(PLFLT x0, PLFLT x1, PLFLT y, PLINT colour) {
    // Skips zero, negative and NaN values. A bar of no height would otherwise leave a thin
    // coloured edge on the axis.
    if (!(y > 0)) return;
    // The corners run around the rectangle: up the left side, across the top and down the right
    // side. plfill closes the shape.
    std::array<PLFLT, 4> xs = {x0, x0, x1, x1};
    std::array<PLFLT, 4> ys = {0, y, y, 0};
    plcol0(colour);
    plfill(4, xs.data(), ys.data());
}

// One cohort's bars. `values` follows the order of the chart's categories, and BarChart takes a
// missing value at the end as 0.
struct BarGroup {
    std::string label;
    CohortStyle look;
    std::vector<double> values;  // one per category
};

// Category names under a bar chart's axis (at most 18 characters): when they would touch, every
// other one goes a line lower.
bool StaggerLabels(const std::vector<std::string>& categories) {
    std::size_t longest = 0;
    for (const auto& c : categories) longest = std::max(longest, Shorten(c, 18).size());
    // The width each category has on the page. The plot area is 0.695 of 960 px, about 667 px, so
    // five categories get 133 px each. A 13-letter label needs 13 * 9 + 10 = 127 px and fits on
    // one line, while a 14-letter label needs 136 px and makes the labels stagger.
    const double slotPx = (kRight - kLeft) * kChartWidth / static_cast<double>(std::max<std::size_t>(categories.size(), 1));
    return static_cast<double>(longest) * 9 + 10 > slotPx;  // about 9 px a character at this size, and a gap
}

void CategoryLabels(const std::vector<std::string>& categories, bool stagger) {
    // plmtex places text by a fraction of the axis length. The axis runs from 0 to n with one unit
    // per category, so the middle of category c is at (c + 0.5) / n; with four categories the
    // first label stands at 0.125.
    const double n = static_cast<double>(std::max<std::size_t>(categories.size(), 1));
    plcol0(kInk);
    for (std::size_t c = 0; c < categories.size(); ++c) {
        // Every second label goes to the lower line. The charts then pass Frame a distance of 4.4
        // instead of 2.9, so that the axis text stays clear of it.
        const double disp = stagger && c % 2 == 1 ? 2.3 : 1.2;
        plmtex("b", disp, (static_cast<double>(c) + 0.5) / n, 0.5, PlText(Shorten(categories[c], 18)).c_str());
    }
}

// Grouped bars over named categories, a colour per group.
std::string BarChart(const std::string& title, const std::string& xLabel, const std::string& yLabel,
                     const std::vector<std::string>& categories, const std::vector<BarGroup>& groups, bool percent) {
    double top = 0;
    for (const auto& g : groups)
        for (const double v : g.values) top = std::max(top, v);
    AxisScale y = ValueAxis(top, false);
    if (percent) {
        // The head room would end the axis above what a share can reach: a top of 98 gives steps
        // of 20 and an end at 120. The axis is cut back to 100, and the next line makes sure that
        // this never cuts off a bar.
        y.max = std::min(y.max, 100.0);
        if (y.max < top) y.max = top;
    }
    y.percent = percent;
    AxisScale x;
    x.min = 0;
    x.max = static_cast<double>(std::max<std::size_t>(categories.size(), 1));
    const bool stagger = StaggerLabels(categories);
    SvgCanvas canvas;
    TickFormats ticks;
    Frame(x, y, &ticks, title, xLabel, yLabel, false, stagger ? 4.4 : 2.9);
    // The groups share 0.8 of each category's width, leaving 0.1 free on either side. With two
    // groups a slot is 0.4 wide and the bars of the first category start from 0.1 and 0.5. The
    // 0.06 and 0.94 below leave a small gap between neighbours.
    const double slot = 0.8 / static_cast<double>(std::max<std::size_t>(groups.size(), 1));
    for (std::size_t c = 0; c < categories.size(); ++c) {
        for (std::size_t g = 0; g < groups.size(); ++g) {
            const double v = c < groups[g].values.size() ? groups[g].values[c] : 0;
            const double x0 = static_cast<double>(c) + 0.1 + slot * static_cast<double>(g);
            Bar(x0 + slot * 0.06, x0 + slot * 0.94, v, groups[g].look.colour);
        }
    }
    CategoryLabels(categories, stagger);
    std::vector<LegendEntry> legend;
    // With one group there is nothing to tell apart, so the legend stays empty and is not drawn.
    if (groups.size() > 1)
        for (const auto& g : groups) legend.push_back({g.label, g.look.colour, 1, true});
    Legend(legend);
    return canvas.Finish();
}

// Players by days to their first withdrawal, with the median as a dashed line (the title says its value).
std::string Histogram(const std::string& title, const std::string& xLabel, const std::string& yLabel, int days,
                      const std::vector<std::pair<int, double>>& bars, std::optional<double> median, CohortStyle look) {
    double top = 0;
    for (const auto& [d, v] : bars) top = std::max(top, v);
    const AxisScale y = ValueAxis(top, true);
    SvgCanvas canvas;
    TickFormats ticks;
    // The padding of half a day leaves room for the bars of the first and last day, which reach
    // 0.4 to either side.
    Frame(DayAxis(days, 0.5), y, &ticks, title, xLabel, yLabel, true);
    for (const auto& [d, v] : bars) Bar(d - 0.4, d + 0.4, v, look.colour);
    // The median comes from the caller and is not worked out from the bars. It may lie between two
    // days, and the line crosses the full height of the axis.
    if (median) {
        std::array<PLFLT, 2> xs = {*median, *median};
        std::array<PLFLT, 2> ys = {y.min, y.max};
        plcol0(kMark);
        // The dashed style is set for this one line and put back afterwards.
        pllsty(2);
        plwidth(2);
        plline(2, xs.data(), ys.data());
        pllsty(1);
        plwidth(1);
    }
    return canvas.Finish();
}

// One bar per category in its own colour, with its value's text written above it.
std::string ColouredBars(const std::string& title, const std::string& xLabel, const std::string& yLabel,
                         const std::vector<std::string>& categories, const std::vector<double>& values,
                         const std::vector<std::string>& valueTexts, const std::vector<PLINT>& colours) {
    double top = 0;
    for (const double v : values) top = std::max(top, v);
    // The extra 8 % leaves room for the text above the highest bar, on top of the margin that
    // ValueAxis adds itself. `values`, `valueTexts` and `colours` must be as long as `categories`,
    // as they are indexed together below.
    AxisScale y = ValueAxis(top * 1.08, false);
    AxisScale x;
    x.max = static_cast<double>(std::max<std::size_t>(categories.size(), 1));
    SvgCanvas canvas;
    TickFormats ticks;
    const bool stagger = StaggerLabels(categories);
    Frame(x, y, &ticks, title, xLabel, yLabel, false, stagger ? 4.4 : 2.9);
    for (std::size_t c = 0; c < categories.size(); ++c) {
        const double x0 = static_cast<double>(c) + 0.2;
        Bar(x0, x0 + 0.6, values[c], colours[c]);
        plcol0(kInk);
        plschr(0, 0.8);
        // The text stands centred over the bar, 3.5 % of the axis height above it. A value of 0
        // draws no bar, but its text, such as "no advert", still appears just above the axis.
        plptex(x0 + 0.3, values[c] + (y.max - y.min) * 0.035, 1, 0, 0.5, PlText(valueTexts[c]).c_str());
        plschr(0, 0.85);
    }
    CategoryLabels(categories, stagger);
    return canvas.Finish();
}

// Ids inside each picture are unique only within it ("text-clipping0" in every chart); inlined
// into one page they would collide, so each chart's ids get a prefix.
std::string PrefixIds(std::string svg, const std::string& prefix) {
    std::string out;
    out.reserve(svg.size() + 64);
    std::size_t i = 0;
    for (;;) {
        // Finds the nearest id or reference to one. npos is the largest value of its type, so min
        // picks the match that exists and gives npos only when neither is left.
        const std::size_t a = svg.find("id=\"", i);
        const std::size_t b = svg.find("url(#", i);
        const std::size_t next = std::min(a, b);
        if (next == std::string::npos) break;
        // The length of the pattern found, `id="` or `url(#`. The prefix goes right after it, so
        // with "c1-" the id "x" becomes "c1-x" and url(#x) becomes url(#c1-x). Both must change
        // alike, or a clipping path would no longer be found.
        const std::size_t len = next == a ? 4 : 5;
        out.append(svg, i, next + len - i);
        out += prefix;
        i = next + len;
    }
    out.append(svg, i, std::string::npos);
    return out;
}

// ---------------------------------------------------------------------------------------------
// The page.

class Page {
public:
    // Gives each cohort its look once, in the order of summary.csv, so that a cohort has the same
    // colour in every chart. Only a reference to the inputs is kept, so they must outlive the
    // page.
    explicit Page(const ReportInputs& in) : in_(in) {
        int k = 0;
        for (const auto& s : in.summary) {
            CohortStyle look;
            if (s.cohort != kAllCohort) {
                // The colours repeat after eight named cohorts, and the line style then moves on:
                // the first cohort has the first colour with style 1, the ninth the same colour
                // with style 2. Bars show the colour only.
                look.colour = kFirstCohortColour + k % kCohortColours;
                look.style = 1 + (k / kCohortColours) % 8;
                ++k;
            }
            styles_[s.cohort] = look;
        }
    }

    // Builds the whole page in html_ and gives that string away at the end, so it can be called
    // once per Page. The links in the navigation must match the ids that the sections pass to
    // Section.
    std::string Render() {
        html_ += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
        html_ += "<title>Economy simulation report</title>\n<style>\n";
        html_ += kStyle;
        html_ += "</style>\n</head>\n<body>\n<h1>Economy simulation report</h1>\n";
        html_ += "<nav><a href=\"#run\">Run</a> · <a href=\"#summary\">Summary</a> · <a href=\"#paid\">Cash paid out</a> · "
                 "<a href=\"#adverts\">Adverts</a> · <a href=\"#orders\">Orders to review</a> · <a href=\"#active\">Active players</a> · <a href=\"#offers\">Offers reached</a> · "
                 "<a href=\"#first-withdrawal\">First withdrawal</a> · <a href=\"#payout-per-1000\">Payout per 1,000 adverts</a></nav>\n";
        RunSection();
        SummarySection();
        PaidSection();
        DailySection("adverts", "Adverts watched per day", "rewarded adverts watched per day",
                     [](const ReportDailyRow& r) { return static_cast<double>(r.advertsWatched); });
        DailySection("orders", "Withdrawal orders reaching review per day", "orders reaching review per day",
                     [](const ReportDailyRow& r) { return static_cast<double>(r.ordersToReview); });
        DailySection("active", "Players active per day", "players who played that day",
                     [](const ReportDailyRow& r) { return static_cast<double>(r.activePlayers); });
        OffersSection();
        FirstWithdrawalSection();
        PayoutPer1000Section();
        html_ += "</body>\n</html>\n";
        return std::move(html_);
    }

private:
    // The style sheet is part of the page, so the report is a single file that needs nothing
    // beside it.
    static constexpr const char* kStyle =
        "body{font-family:'DejaVu Sans',sans-serif;color:#222;margin:24px auto;max-width:1040px;padding:0 16px;line-height:1.4}\n"
        "h1{font-size:1.6em;margin-bottom:4px}h2{font-size:1.25em;margin-top:36px;border-bottom:1px solid #ddd;padding-bottom:4px}\n"
        "nav{font-size:.9em;color:#666}nav a{color:#0060a0}\n"
        "table{border-collapse:collapse;margin:8px 0;font-size:.92em}th,td{border:1px solid #ddd;padding:4px 10px;text-align:left}\n"
        "th{background:#f4f4f4}table.run td{overflow-wrap:anywhere}td.n{text-align:right;font-variant-numeric:tabular-nums}\n"
        "details pre{font-size:.85em;max-height:24em;overflow:auto;background:#fafafa;padding:6px;margin:4px 0}\n"
        "figure{margin:12px 0}figure svg{width:100%;height:auto;display:block}\n"
        "p.missing{color:#8a4b00;background:#fff6e5;border:1px solid #f0d9a8;padding:8px 12px}p.note{color:#555;font-size:.9em}\n";

    // Opens a section that the caller has to close with EndSection, also when it returns early.
    // The id is written as it is and must therefore be a plain literal; the heading is escaped.
    void Section(const char* id, const std::string& heading) {
        html_ += fmt::format("<section id=\"{}\">\n<h2>{}</h2>\n", id, EscapeHtml(heading));
    }
    void EndSection() { html_ += "</section>\n"; }
    // Tells "the file is not there" from "the file has no rows". The sections say something
    // different for each, and both leave the rows empty.
    bool Missing(const std::string& file) const {
        return std::find(in_.missing.begin(), in_.missing.end(), file) != in_.missing.end();
    }
    void MissingNote(const std::string& file, const std::string& what) {
        html_ += fmt::format("<p class=\"missing\">{} is not in the folder: no {}.</p>\n", EscapeHtml(file), EscapeHtml(what));
    }
    void Figure(const std::string& svg) {
        // The number serves as the figure's id and as the prefix of the ids inside its picture, so
        // it must go up for every chart.
        ++charts_;
        html_ += fmt::format("<figure id=\"chart-{}\">\n{}</figure>\n", charts_, PrefixIds(svg, fmt::format("c{}-", charts_)));
    }
    CohortStyle Look(const std::string& cohort) const {
        // The fallback only serves a cohort without a summary row.
        const auto it = styles_.find(cohort);
        return it == styles_.end() ? CohortStyle{} : it->second;
    }

    // Shows run.json as a table, with one row per key in the file's order. Keys and values come
    // from the file and are escaped, whatever they are.
    void RunSection() {
        Section("run", "Run");
        if (!in_.run) {
            MissingNote("run.json", "run parameters");
        } else {
            html_ += "<table class=\"run\">\n";
            for (const auto& [key, value] : in_.run->items()) {
                std::string cell;
                if (value.is_string()) {
                    cell = EscapeHtml(value.get<std::string>());
                } else if (value.is_structured()) {
                    // A document (the player model): folded, indented, shown on a click without a script.
                    cell = fmt::format("<details><summary>{} {}</summary><pre>{}</pre></details>", value.size(),
                                       value.is_object() ? "keys" : "entries", EscapeHtml(value.dump(2)));
                } else {
                    cell = EscapeHtml(platform::json::dump_compact(value));
                }
                html_ += fmt::format("<tr><th>{}</th><td>{}</td></tr>\n", EscapeHtml(key), cell);
            }
            html_ += "</table>\n";
        }
        EndSection();
    }

    void SummarySection() {
        Section("summary", "Summary by cohort");
        html_ += "<table>\n<tr><th>cohort</th><th>players</th><th>player-days</th><th>adverts watched</th>"
                 "<th>orders reaching review</th><th>paid out (USD)</th><th>USD per 1,000 adverts</th>"
                 "<th>median days to first withdrawal</th></tr>\n";
        // Counts are formatted from the parsed numbers, while amounts use the text of the file
        // with its thousands grouped, so they carry the decimals the simulation wrote. A rate or
        // median that is absent becomes words rather than a misleading 0.
        for (const auto& s : in_.summary) {
            html_ += fmt::format(
                "<tr><td>{}</td><td class=\"n\">{}</td><td class=\"n\">{}</td><td class=\"n\">{}</td><td class=\"n\">{}</td>"
                "<td class=\"n\">{}</td><td class=\"n\">{}</td><td class=\"n\">{}</td></tr>\n",
                EscapeHtml(s.cohort), FormatCount(s.players), FormatCount(s.playerDays), FormatCount(s.advertsWatched),
                FormatCount(s.ordersToReview), GroupDigits(s.payoutUsdText), s.payoutPer1000 ? GroupDigits(s.payoutPer1000Text) : "no advert",
                s.medianDays ? EscapeHtml(s.medianDaysText) : "no withdrawal");
        }
        html_ += "</table>\n";
        if (in_.summary.empty()) html_ += "<p class=\"note\">summary.csv lists no cohort: the run had no players.</p>\n";
        EndSection();
    }

    // The distinct currencies in the order of their first row, from the offers or from the
    // payments. Each of them gets its own chart, as amounts in different currencies cannot share
    // an axis.
    std::vector<std::string> Currencies(bool fromOffers) const {
        std::vector<std::string> out;
        auto add = [&](const std::string& c) {
            if (std::find(out.begin(), out.end(), c) == out.end()) out.push_back(c);
        };
        if (fromOffers)
            for (const auto& r : in_.offers) add(r.currency);
        else
            for (const auto& r : in_.paid) add(r.currency);
        return out;
    }

    void PaidSection() {
        Section("paid", "Cash paid out per day");
        if (Missing("paid.csv")) {
            MissingNote("paid.csv", "chart of cash paid out");
        } else if (in_.paid.empty()) {
            html_ += "<p class=\"note\">Nothing was paid out in this run.</p>\n";
        } else {
            html_ += "<p class=\"note\">One chart per currency (amounts in that currency), a line per cohort.</p>\n";
            for (const auto& currency : Currencies(false)) {
                // Used only to see whether anything was paid. It adds up every cohort's rows,
                // "all" included, so it is not an amount to show.
                double total = 0;
                for (const auto& r : in_.paid)
                    if (r.currency == currency) total += r.amountPaid;
                if (!(total > 0)) {  // a flat line at 0 says less than a sentence
                    html_ += fmt::format("<p class=\"note\">Nothing was paid out in {} in this run.</p>\n", EscapeHtml(currency));
                    continue;
                }
                std::vector<LineSeries> series;
                for (const auto& s : in_.summary) {
                    LineSeries l{s.cohort, Look(s.cohort), {}, {}};
                    // The map puts the days in order whatever the order of the rows. A day without
                    // a row gets no point, and the line runs straight between its neighbours.
                    std::map<int, double> byDay;
                    for (const auto& r : in_.paid)
                        if (r.cohort == s.cohort && r.currency == currency) byDay[r.day] += r.amountPaid;
                    // A cohort without payments in this currency gets neither a line nor a legend
                    // entry.
                    if (byDay.empty()) continue;
                    for (const auto& [d, v] : byDay) {
                        l.x.push_back(d);
                        l.y.push_back(v);
                    }
                    series.push_back(std::move(l));
                }
                Figure(LineChart("Cash paid out per day in " + currency, "day of the run (from 0)",
                                 currency + " paid per day", in_.days, series, false));
            }
        }
        EndSection();
    }

    template <class Value>
    void DailySection(const char* id, const std::string& heading, const std::string& yLabel, Value value) {
        // Shared by the sections drawn from daily.csv. `value` picks the column to plot, so
        // another daily chart needs one more call in Render and a link in the navigation.
        Section(id, heading);
        if (Missing("daily.csv")) {
            MissingNote("daily.csv", "chart of " + yLabel);
        } else {
            std::vector<LineSeries> series;
            for (const auto& s : in_.summary) {
                LineSeries l{s.cohort, Look(s.cohort), {}, {}};
                // Points are taken in the order of the file's rows, not sorted, so the line runs
                // from left to right when the file lists a cohort's days in rising order.
                for (const auto& r : in_.daily)
                    if (r.cohort == s.cohort) {
                        l.x.push_back(r.day);
                        l.y.push_back(value(r));
                    }
                if (!l.x.empty()) series.push_back(std::move(l));
            }
            Figure(LineChart(heading, "day of the run (from 0)", yLabel, in_.days, series, true));
        }
        EndSection();
    }

    void OffersSection() {
        Section("offers", "Share of players reaching each withdrawal offer");
        if (Missing("offers.csv")) {
            MissingNote("offers.csv", "chart of offers reached");
        } else if (in_.offers.empty()) {
            html_ += "<p class=\"note\">The economy has no withdrawal offers.</p>\n";
        } else {
            html_ += "<p class=\"note\">One chart per currency, offers by price, a bar per cohort; the table under it "
                     "names each offer and gives the exact shares (players reached in brackets).</p>\n";
            for (const auto& currency : Currencies(true)) OfferChart(currency);
        }
        EndSection();
    }

    // One currency's offers: a bar chart labelled by price ("3000 (2)" for the second offer at a
    // price) and a table with the offers' names and the exact figures.
    void OfferChart(const std::string& currency) {
        // An offer has one row per cohort but must appear once. The emplace below succeeds only
        // for the first row of each name, and that row's price is the one used for sorting and
        // labels.
        std::vector<std::pair<double, std::string>> offers;  // by price, then name
        std::map<std::string, std::string> priceOf;
        for (const auto& r : in_.offers)
            if (r.currency == currency && priceOf.emplace(r.offer, r.priceText).second) offers.emplace_back(r.price, r.offer);
        std::sort(offers.begin(), offers.end());
        // Labels are numbered only where a price occurs more than once. Prices 3000, 3000 and 5000
        // give "3000 (1)", "3000 (2)" and "5000". The price is compared as text, just as it will
        // be shown.
        std::map<std::string, int> samePrice, seen;
        for (const auto& [p, name] : offers) ++samePrice[priceOf[name]];
        std::vector<std::string> labels;
        for (const auto& [p, name] : offers) {
            const std::string& price = priceOf[name];
            labels.push_back(samePrice[price] > 1 ? fmt::format("{} ({})", price, ++seen[price]) : price);
        }
        std::vector<BarGroup> groups;
        // Pointers into the input's offer rows, null where a cohort has no row for an offer. The
        // chart draws such a gap as 0, but the table says "not listed".
        std::vector<std::vector<const ReportOfferRow*>> cells;  // [group][offer]
        bool anyReached = false;
        for (const auto& s : in_.summary) {
            BarGroup g{s.cohort, Look(s.cohort), std::vector<double>(offers.size(), 0.0)};
            std::vector<const ReportOfferRow*> row(offers.size(), nullptr);
            bool any = false;
            for (const auto& r : in_.offers) {
                if (r.cohort != s.cohort || r.currency != currency) continue;
                for (std::size_t k = 0; k < offers.size(); ++k)
                    if (offers[k].second == r.offer) {
                        g.values[k] = r.shareReached * 100;
                        row[k] = &r;
                    }
                any = true;
                anyReached = anyReached || r.playersReached > 0;
            }
            // groups and cells grow together, which keeps each table column under its own cohort's
            // heading.
            if (any) {
                groups.push_back(std::move(g));
                cells.push_back(std::move(row));
            }
        }
        // A chart without a single bar is replaced by a sentence. The table follows in either
        // case, as it is the place where the offers are named.
        if (!anyReached) {
            html_ += fmt::format("<p class=\"note\">No player reached any {} offer.</p>\n", EscapeHtml(currency));
        } else {
            Figure(BarChart("Players reaching each " + currency + " offer", "offer price (" + currency + ")",
                            "share of the cohort's players (%)", labels, groups, true));
        }
        html_ += fmt::format("<table>\n<tr><th>{} offer</th><th>price</th>", EscapeHtml(currency));
        for (const auto& g : groups) html_ += fmt::format("<th>{}</th>", EscapeHtml(g.label));
        html_ += "</tr>\n";
        for (std::size_t k = 0; k < offers.size(); ++k) {
            html_ += fmt::format("<tr><td>{}</td><td class=\"n\">{}</td>", EscapeHtml(offers[k].second), EscapeHtml(labels[k]));
            for (const auto& row : cells) {
                const ReportOfferRow* r = row[k];
                html_ += r ? fmt::format("<td class=\"n\">{} % ({})</td>", FormatNumber(r->shareReached * 100, 1),
                                         FormatCount(r->playersReached))
                           : std::string("<td class=\"n\">not listed</td>");
            }
            html_ += "</tr>\n";
        }
        html_ += "</table>\n";
    }

    void FirstWithdrawalSection() {
        Section("first-withdrawal", "Days to the first withdrawal");
        if (Missing("first_withdrawal.csv")) {
            MissingNote("first_withdrawal.csv", "histogram of days to the first withdrawal");
        } else {
            html_ += "<p class=\"note\">Players by days to their first withdrawal, per cohort; the dashed line is the median "
                     "from summary.csv. Players who never withdrew are not counted.</p>\n";
            // One histogram per cohort of the summary, in its order. A cohort in which nobody
            // withdrew still gets its picture, empty and titled to say so.
            for (const auto& s : in_.summary) {
                std::vector<std::pair<int, double>> bars;
                for (const auto& r : in_.firstWithdrawal)
                    if (r.cohort == s.cohort) bars.emplace_back(r.day, static_cast<double>(r.players));
                // The title repeats the median as the file wrote it. The number itself only
                // decides between "day" and "days".
                const std::string median =
                    s.medianDays ? " (median " + s.medianDaysText + (*s.medianDays == 1 ? " day)" : " days)") : " (nobody withdrew)";
                Figure(Histogram("Days to the first withdrawal: " + s.cohort + median, "days to the first withdrawal",
                                 "players", in_.days, bars, s.medianDays, Look(s.cohort)));
            }
        }
        EndSection();
    }

    void PayoutPer1000Section() {
        Section("payout-per-1000", "Payout per thousand adverts");
        // Leaves before the chart is built, and so has to close the section itself.
        if (in_.summary.empty()) {
            html_ += "<p class=\"note\">summary.csv lists no cohort.</p>\n";
            EndSection();
            return;
        }
        std::vector<std::string> labels;
        std::vector<double> values;
        std::vector<std::string> texts;
        std::vector<PLINT> colours;
        for (const auto& s : in_.summary) {
            labels.push_back(s.cohort);
            // A cohort without adverts has no rate. It gets no bar, and the text in its place says
            // why, so it does not look like a rate of 0.
            values.push_back(s.payoutPer1000.value_or(0));
            texts.push_back(s.payoutPer1000 ? GroupDigits(s.payoutPer1000Text) : "no advert");
            colours.push_back(Look(s.cohort).colour);
        }
        Figure(ColouredBars("Payout per 1,000 adverts watched, by cohort", "cohort", "USD paid per 1,000 adverts watched",
                            labels, values, texts, colours));
        EndSection();
    }

    const ReportInputs& in_;
    // Filled in the constructor and only read afterwards.
    std::map<std::string, CohortStyle> styles_;
    std::string html_;
    int charts_ = 0;
};

// ---------------------------------------------------------------------------------------------
// Reading the folder.

bool ReadRun(const fs::path& dir, ReportInputs* out, std::string* error) {
    // Without run.json the report is still made: the run's length is then taken from the rows, and
    // the page notes the absence. A file that is there but malformed is an error.
    bool present = false;
    std::string text;
    if (!LoadFile(dir, "run.json", &present, &text, error)) return false;
    if (!present) {
        out->missing.push_back("run.json");
        return true;
    }
    std::string why;
    auto doc = platform::json::parse_strict(text, {}, &why);
    if (!doc) return Fail(error, fmt::format("run.json: not JSON: {}", why));
    if (!doc->is_object()) return Fail(error, fmt::format("run.json: a {}, expected an object", platform::json::type_name(*doc)));
    if (doc->contains("days")) {
        // A fraction such as 30.5 or a text such as "30" is refused, as the value bounds every day
        // column read later. The range is checked on 64 bits before the narrowing to int.
        const auto& d = (*doc)["days"];
        if (!d.is_number_integer() || d.get<std::int64_t>() < 1 || d.get<std::int64_t>() > kMaxDays)
            return Fail(error, fmt::format("run.json: days is {}, expected a whole number from 1 to {}", platform::json::dump_compact(d), kMaxDays));
        out->days = d.get<int>();
    }
    // The document moves only now, after the last use of `d`, which refers into it.
    out->run = std::move(*doc);
    return true;
}

}  // namespace

// The expected header of a file, as the CSV reader compares it.
template <std::size_t N>
std::vector<std::string> Columns(const std::array<std::string_view, N>& columns) {
    // Copies the column names into strings, because CheckHeader compares them with the parsed
    // header as a vector of strings.
    return {columns.begin(), columns.end()};
}

// Reads run.json first for the number of days, then summary.csv for the cohorts, then the
// remaining files, which are checked against both. It returns false at the first fault, and `out`
// may then be partly filled and must not be rendered.
bool ReadReportInputs(const fs::path& dir, ReportInputs* out, std::string* error) {
    assert(out);
    *out = ReportInputs{};
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) return Fail(error, fmt::format("{}: not a folder", dir.string()));
    if (!ReadRun(dir, out, error)) return false;
    const int days = out->days;

    static const std::vector<std::string> kSummary = Columns(kSummaryColumns);
    // The cohorts known from summary.csv. A row of another file that names a different one is
    // refused, since the page goes through the summary's cohorts and would drop such a row without
    // a word.
    std::set<std::string> cohorts;
    KeySet summaryKeys;
    if (!ReadCsv(dir, "summary.csv", kSummary, true, &out->missing, error, [&](FieldReader& fr, int line) {
            ReportSummaryRow r;
            if (!fr.Text(0, &r.cohort) || !fr.Count(1, &r.players) || !fr.Count(2, &r.playerDays) ||
                !fr.Count(3, &r.advertsWatched) || !fr.Count(4, &r.ordersToReview) || !fr.Amount(5, &r.payoutUsd) ||
                !fr.OptionalAmount(6, &r.payoutPer1000) || !fr.OptionalAmount(7, &r.medianDays))
                return false;
            if (!summaryKeys.Add(fr, r.cohort, fmt::format("cohort '{}'", r.cohort), line)) return false;
            r.payoutUsdText = fr.Raw(5);
            r.payoutPer1000Text = fr.Raw(6);
            r.medianDaysText = fr.Raw(7);
            // Stored before the row is moved into the list, as the move leaves the row's text
            // unspecified.
            cohorts.insert(r.cohort);
            out->summary.push_back(std::move(r));
            return true;
        }))
        return false;
    // Reads column 0 of the files below, each of which starts with the cohort. It refers to
    // `cohorts`, which is complete by now.
    auto cohortOf = [&](FieldReader& fr, std::string* cohort) {
        if (!fr.Text(0, cohort)) return false;
        if (!cohorts.count(*cohort)) return fr.Error(fmt::format("cohort '{}' is not in summary.csv", *cohort));
        return true;
    };

    // The highest day seen in the daily, payment and first-withdrawal rows, or -1 when none has
    // one. It matters only when run.json gave no number of days.
    int lastDay = -1;
    static const std::vector<std::string> kDaily = Columns(kDailyColumns);
    KeySet dailyKeys;
    if (!ReadCsv(dir, "daily.csv", kDaily, false, &out->missing, error, [&](FieldReader& fr, int line) {
            ReportDailyRow r;
            if (!cohortOf(fr, &r.cohort) || !fr.Day(1, days, &r.day) || !fr.Count(2, &r.activePlayers) ||
                !fr.Count(3, &r.advertsWatched) || !fr.Count(4, &r.ordersToReview) || !fr.Count(5, &r.firstWithdrawals))
                return false;
            // One row per cohort and day. A repeated one would put two points on the same day of a
            // line.
            if (!dailyKeys.Add(fr, Key({r.cohort, std::to_string(r.day)}), fmt::format("cohort '{}' day {}", r.cohort, r.day), line))
                return false;
            lastDay = std::max(lastDay, r.day);
            out->daily.push_back(std::move(r));
            return true;
        }))
        return false;

    static const std::vector<std::string> kPaid = Columns(kPaidColumns);
    KeySet paidKeys;
    if (!ReadCsv(dir, "paid.csv", kPaid, false, &out->missing, error, [&](FieldReader& fr, int line) {
            ReportPaidRow r;
            if (!cohortOf(fr, &r.cohort) || !fr.Day(1, days, &r.day) || !fr.Text(2, &r.currency) || !fr.Amount(3, &r.amountPaid) ||
                !fr.Count(4, &r.ordersPaid))
                return false;
            // The currency is part of the key, as a cohort may be paid in several currencies on
            // one day.
            if (!paidKeys.Add(fr, Key({r.cohort, std::to_string(r.day), r.currency}),
                              fmt::format("cohort '{}' day {} currency '{}'", r.cohort, r.day, r.currency), line))
                return false;
            lastDay = std::max(lastDay, r.day);
            out->paid.push_back(std::move(r));
            return true;
        }))
        return false;

    static const std::vector<std::string> kOffers = Columns(kOffersColumns);
    KeySet offerKeys;
    if (!ReadCsv(dir, "offers.csv", kOffers, false, &out->missing, error, [&](FieldReader& fr, int line) {
            ReportOfferRow r;
            // The price column is read twice, once as text for labels and once as a number for
            // sorting, so both always come from the same field.
            if (!cohortOf(fr, &r.cohort) || !fr.Text(1, &r.currency) || !fr.Text(2, &r.offer) || !fr.Text(3, &r.priceText) ||
                !fr.Amount(3, &r.price) || !fr.Count(4, &r.playersReached) || !fr.Share(5, &r.shareReached))
                return false;
            // The price is not part of the key: the same offer listed twice for a cohort and
            // currency is an error even if the prices differ.
            if (!offerKeys.Add(fr, Key({r.cohort, r.currency, r.offer}),
                               fmt::format("cohort '{}' offer '{}' in {}", r.cohort, r.offer, r.currency), line))
                return false;
            out->offers.push_back(std::move(r));
            return true;
        }))
        return false;

    static const std::vector<std::string> kFirst = Columns(kFirstWithdrawalColumns);
    KeySet firstKeys;
    if (!ReadCsv(dir, "first_withdrawal.csv", kFirst, false, &out->missing, error, [&](FieldReader& fr, int line) {
            ReportFirstWithdrawalRow r;
            if (!cohortOf(fr, &r.cohort) || !fr.Day(1, days, &r.day) || !fr.Count(2, &r.players)) return false;
            if (!firstKeys.Add(fr, Key({r.cohort, std::to_string(r.day)}), fmt::format("cohort '{}' day {}", r.cohort, r.day), line))
                return false;
            lastDay = std::max(lastDay, r.day);
            out->firstWithdrawal.push_back(std::move(r));
            return true;
        }))
        return false;

    // Days count from 0, so a last day of 29 means 30 days. Without any dated row the result is 0,
    // which DayAxis can handle.
    if (out->days == 0) out->days = lastDay + 1;
    return true;
}

// Makes a Page for this one call, as Render gives its text away.
std::string RenderReportHtml(const ReportInputs& in) { return Page(in).Render(); }

// Reads and renders everything before it touches the folder, so faulty input leaves an earlier
// report.html as it was. The page is then written to a temporary file, and a rename puts it in
// place, so a reader finds either the old report or the complete new one.
bool WriteReport(const fs::path& dir, std::string* error) {
    ReportInputs in;
    if (!ReadReportInputs(dir, &in, error)) return false;
    const std::string html = RenderReportHtml(in);

    // In the same folder as the target, because rename works only within one file system. mkstemp
    // replaces the X characters in `temp` itself, and the name is needed again for the rename or
    // the removal.
    std::string temp = (dir / ".report.html.XXXXXX").string();
    const int fd = mkstemp(temp.data());
    if (fd < 0) return Fail(error, fmt::format("{}: cannot create a file ({})", dir.string(), std::strerror(errno)));
    bool ok = true;
    std::size_t done = 0;
    while (ok && done < html.size()) {
        // write may take fewer bytes than it was given, so `done` moves on by what was taken and
        // the loop goes on from there.
        const ssize_t n = ::write(fd, html.data() + done, html.size() - done);
        // A signal that arrives before anything was written is not a failure, so the same bytes
        // are tried again.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) ok = false;
        else done += static_cast<std::size_t>(n);
    }
    const int savedErrno = errno;
    // The report is read by people, not programs: 0644 like any file the tool writes.
    if (ok) ok = ::fchmod(fd, 0644) == 0 && ::fsync(fd) == 0;
    // The descriptor is closed whether or not the writing worked. A failing close counts as a
    // failed write, since some file systems report an error only then.
    if (::close(fd) != 0) ok = false;
    const fs::path target = dir / "report.html";
    // Comes after the sync, so that the name report.html is not given to a file whose content has
    // yet to reach the disk. Any earlier failure skips it and leaves the old report in place.
    if (ok && std::rename(temp.c_str(), target.c_str()) != 0) ok = false;
    if (!ok) {
        const std::string why = std::strerror(errno ? errno : savedErrno);
        ::unlink(temp.c_str());
        return Fail(error, fmt::format("{}: cannot write ({})", target.string(), why));
    }
    return true;
}

}  // namespace economy
