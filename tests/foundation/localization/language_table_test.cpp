// The text table's build step: the CSV reader on what spreadsheet programs write, the checks that
// fail the build, and the shipped table itself.

#include "language_table.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "csv_reader.hpp"
#include "foundation/localization/language_type.hpp"

namespace {

using namespace velmora::language_table;
using Velmora::ToolUtil::LanguageType;

std::vector<std::vector<std::string>> fields(const CsvDocument& d) {
    std::vector<std::vector<std::string>> out;
    for (const auto& r : d.records) out.push_back(r.fields);
    return out;
}

TEST(CsvReaderTest, ReadsWhatSpreadsheetsWrite) {
    using Rows = std::vector<std::vector<std::string>>;
    struct Case {
        const char* name;
        std::string text;
        Rows expected;
    } cases[] = {
        {"plain LF", "a,b\nc,d\n", {{"a", "b"}, {"c", "d"}}},
        {"CRLF, no final break", "a,b\r\nc,d", {{"a", "b"}, {"c", "d"}}},
        {"old Mac CR", "a\rb\r", {{"a"}, {"b"}}},
        {"byte-order mark",
         "\xEF\xBB\xBF"
         "En,PT\r\n",
         {{"En", "PT"}}},
        {"quoted comma", "\"a, b\",c\n", {{"a, b", "c"}}},
        {"doubled quotes", "\"say \"\"hi\"\"\",x\n", {{"say \"hi\"", "x"}}},
        {"line breaks in a field become LF", "\"one\r\ntwo\nthree\",x\r\n", {{"one\ntwo\nthree", "x"}}},
        {"empty fields", ",,\n\"\",x\n", {{"", "", ""}, {"", "x"}}},
        {"spaces kept", " a , b \n", {{" a ", " b "}}},
        {"blank line is a record of one empty field", "a\n\nb\n", {{"a"}, {""}, {"b"}}},
        {"trailing comma at the end", "a,", {{"a", ""}}},
        {"utf-8 and stars", "Reach Level *,レベル*\n", {{"Reach Level *", "レベル*"}}},
    };
    for (const auto& c : cases) {
        CsvDocument d = ReadCsv(c.text);
        ASSERT_TRUE(d.ok()) << c.name << ": " << d.errors.front().message;
        EXPECT_EQ(fields(d), c.expected) << c.name;
    }
}

TEST(CsvReaderTest, RecordLinesCountBreaksInsideQuotedFields) {
    CsvDocument d = ReadCsv("h\r\n\"x\r\ny\"\r\nz\r\n");
    ASSERT_TRUE(d.ok());
    ASSERT_EQ(d.records.size(), 3u);
    EXPECT_EQ(d.records[1].line, 2u);
    EXPECT_EQ(d.records[2].line, 4u);
}

TEST(CsvReaderTest, MalformedFilesAreErrorsWithTheirPlace) {
    struct Case {
        const char* text;
        size_t line, column;
        const char* says;
    } cases[] = {
        {"a,b\n\"open field\nstill open", 2, 1, "never closed"},
        {"a\n\"x\"y,z\n", 2, 4, "after a closing quote"},
        {"a,b\nab\"c,d\n", 2, 3, "quote inside an unquoted field"},
    };
    for (const auto& c : cases) {
        CsvDocument d = ReadCsv(c.text);
        ASSERT_FALSE(d.ok()) << c.text;
        EXPECT_EQ(d.errors[0].line, c.line) << c.text;
        EXPECT_EQ(d.errors[0].column, c.column) << c.text;
        EXPECT_NE(d.errors[0].message.find(c.says), std::string::npos) << d.errors[0].message;
    }
}

TEST(Utf8Test, RejectsMalformedSequences) {
    EXPECT_TRUE(IsValidUtf8("plain ดี 日本 \xF0\x9F\x8E\xB1"));
    size_t at = 0;
    for (std::string bad : {std::string("ab\xFF"), std::string("\xC3"), std::string("\xC0\xAF"),
                            std::string("\xED\xA0\x80"), std::string("x\xE3\x81")}) {
        EXPECT_FALSE(IsValidUtf8(bad, &at)) << bad;
    }
    IsValidUtf8("ok\n\xFE", &at);
    EXPECT_EQ(at, 3u);
}

std::string joined(const TableBuild& b) {
    std::string s;
    for (const auto& e : b.errors) s += std::to_string(e.line) + ": " + e.message + "\n";
    return s;
}

TEST(LanguageTableTest, BuildsRowsInLanguageOrderIgnoringNoteColumns) {
    TableBuild b = BuildLanguageTable(
        "En,#note,JP,PT\r\n"
        "Reach Level *,label,レベル*,Alcance o nível *\r\n"
        ",,,\r\n"
        "\"Two\nlines\",,,\"Duas\nlinhas\"\r\n"
        "Only English\r\n");
    ASSERT_TRUE(b.ok()) << joined(b);
    ASSERT_EQ(b.table.Items.size(), 3u);  // the blank row is skipped
    const auto& first = b.table.Items[0].Texts;
    ASSERT_EQ(first.size(), 20u);
    EXPECT_EQ(first[0], "Reach Level *");
    EXPECT_EQ(first[static_cast<size_t>(LanguageType::JP)], "レベル*");
    EXPECT_EQ(first[static_cast<size_t>(LanguageType::PT)], "Alcance o nível *");
    EXPECT_EQ(first[static_cast<size_t>(LanguageType::De)], "");
    EXPECT_EQ(b.table.Items[1].Texts[0], "Two\nlines");
    EXPECT_EQ(b.table.Items[2].Texts[static_cast<size_t>(LanguageType::PT)], "");
}

TEST(LanguageTableTest, ChecksFailTheBuildWithTheLine) {
    struct Case {
        const char* name;
        std::string csv;
        size_t line;
        const char* says;
    } cases[] = {
        {"duplicate key", "En,PT\nScore,A\nOther,B\nScore,C\n", 4, "already on line 2"},
        {"missing English", "En,PT\nScore,A\n,Sem chave\n", 3, "without English"},
        {"star count differs", "En,PT,De\nReach Level *,Nível *,Level\n", 2,
         "De text has 0 \"*\" but the English text has 1"},
        {"extra star", "En,Fr\nPlain,Deux * *\n", 2, "Fr text has 2"},
        {"unknown language column", "En,Klingon\n", 1, "\"Klingon\" is not a language name"},
        {"language twice", "En,PT,PT\n", 1, "already column 2"},
        {"English not first", "PT,En\n", 1, "first column must be \"En\""},
        {"row wider than the header", "En,PT\na,b,c\n", 2, "3 fields"},
        {"bad CSV", "En,PT\n\"a,b\n", 2, "never closed"},
        {"not UTF-8", "En,PT\nS\xE9jour,x\n", 2, "not valid UTF-8"},
        {"empty file", "", 0, "empty"},
    };
    for (const auto& c : cases) {
        TableBuild b = BuildLanguageTable(c.csv);
        ASSERT_FALSE(b.ok()) << c.name;
        bool found = false;
        for (const auto& e : b.errors)
            found = found || (e.line == c.line && e.message.find(c.says) != std::string::npos);
        EXPECT_TRUE(found) << c.name << " gave:\n" << joined(b);
    }
    // Every problem is reported, not only the first.
    TableBuild many = BuildLanguageTable("En,PT\nA *,x\nA *,y *\n,z\n");
    EXPECT_EQ(many.errors.size(), 3u) << joined(many);
}

TEST(LanguageTableTest, TheShippedTableIsValidAndTranslated) {
    std::ifstream in(VELMORA_TEXTS_CSV, std::ios::binary);
    ASSERT_TRUE(in) << VELMORA_TEXTS_CSV;
    std::stringstream ss;
    ss << in.rdbuf();
    TableBuild b = BuildLanguageTable(ss.str());
    ASSERT_TRUE(b.ok()) << joined(b);
    const LanguageType required[] = {
        LanguageType::PT,  LanguageType::Es, LanguageType::Fr,   LanguageType::De, LanguageType::JP,
        LanguageType::Ru,  LanguageType::Vi, LanguageType::Thai, LanguageType::Br, LanguageType::MX,
        LanguageType::IDN, LanguageType::TW, LanguageType::Kr,   LanguageType::Phi};
    for (const auto& item : b.table.Items)
        for (LanguageType l : required)
            EXPECT_FALSE(item.Texts[static_cast<size_t>(l)].empty())
                << "\"" << item.Texts[0] << "\" has no " << Velmora::ToolUtil::LanguageTypeName(l) << " text";
}

}  // namespace
