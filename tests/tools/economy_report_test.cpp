// The simulation report: a small run's CSV files (2 cohorts and "all", 30 days, 3 currencies) give
// a page with every section and chart; the same files give the same bytes; text from the files is
// escaped; a malformed file is an error naming file and line, and writes nothing.

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "report.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using testing_support::read_file;
using testing_support::TempDir;
using testing_support::write_file;

// A copy of the fixture run in a fresh folder.
class ReportFixture : public ::testing::Test {
protected:
    ReportFixture() { fs::copy(VELMORA_REPORT_FIXTURE, dir_.path(), fs::copy_options::recursive); }

    const fs::path& dir() const { return dir_.path(); }
    std::string Report() const { return read_file(dir() / "report.html"); }

    // Replaces line `n` (1-based) of `file` with `text`.
    void ReplaceLine(const std::string& file, int n, const std::string& text) const {
        std::istringstream in(read_file(dir() / file));
        std::string out, line;
        for (int k = 1; std::getline(in, line); ++k) out += (k == n ? text : line) + "\n";
        write_file(dir() / file, out);
    }
    // Replaces every `from` in `file` with `to`.
    void ReplaceAll(const std::string& file, const std::string& from, const std::string& to) const {
        std::string s = read_file(dir() / file);
        for (std::size_t p = 0; (p = s.find(from, p)) != std::string::npos; p += to.size()) s.replace(p, from.size(), to);
        write_file(dir() / file, s);
    }

private:
    TempDir dir_{"economy-report"};
};

std::string Utf8(unsigned cp) {
    std::string s;
    if (cp < 0x80) {
        s.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        s.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        s.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        s.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        s.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        s.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        s.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        s.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        s.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        s.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
    return s;
}

// The texts drawn in the page's charts, decoded (the SVG writes each character as "&#x..;").
std::vector<std::string> ChartTexts(const std::string& html) {
    std::vector<std::string> texts;
    static const std::regex textElement(R"(<text[^>]*>([\s\S]*?)</text>)");
    static const std::regex tspan(R"(<tspan[^>]*>([^<]*)</tspan>)");
    static const std::regex ref(R"(&#x([0-9a-fA-F]+);)");
    for (std::sregex_iterator t(html.begin(), html.end(), textElement), end; t != end; ++t) {
        const std::string inner = (*t)[1];
        std::string text;
        for (std::sregex_iterator s(inner.begin(), inner.end(), tspan); s != end; ++s) {
            const std::string raw = (*s)[1];
            std::size_t last = 0;
            for (std::sregex_iterator r(raw.begin(), raw.end(), ref); r != end; ++r) {
                text += raw.substr(last, static_cast<std::size_t>(r->position()) - last);
                text += Utf8(static_cast<unsigned>(std::stoul((*r)[1], nullptr, 16)));
                last = static_cast<std::size_t>(r->position() + r->length());
            }
            text += raw.substr(last);
        }
        texts.push_back(text);
    }
    return texts;
}

bool HasText(const std::vector<std::string>& texts, const std::string& t) {
    return std::find(texts.begin(), texts.end(), t) != texts.end();
}

std::size_t Count(const std::string& s, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t p = 0; (p = s.find(what, p)) != std::string::npos; p += what.size()) ++n;
    return n;
}

std::set<std::string> Listing(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string() + ":" + read_file(e.path()));
    return names;
}

TEST_F(ReportFixture, ReadsTheRunAndDrawsEverySectionAndChart) {
    economy::ReportInputs in;
    std::string error;
    ASSERT_TRUE(economy::ReadReportInputs(dir(), &in, &error)) << error;
    EXPECT_EQ(in.days, 30);
    ASSERT_EQ(in.summary.size(), 3u);
    EXPECT_EQ(in.summary[1].cohort, "devoted");
    EXPECT_EQ(in.summary[1].advertsWatched, 189855);
    EXPECT_EQ(in.daily.size(), 90u);
    EXPECT_EQ(in.paid.size(), 270u);
    EXPECT_TRUE(in.missing.empty());

    ASSERT_TRUE(economy::WriteReport(dir(), &error)) << error;
    const std::string html = Report();
    for (const char* id : {"run", "summary", "paid", "adverts", "orders", "active", "offers", "first-withdrawal", "payout-per-1000"})
        EXPECT_NE(html.find(std::string("<section id=\"") + id + "\">"), std::string::npos) << id;
    // 3 currencies paid, adverts, orders, active players, 3 currencies of offers, 3 histograms, payout.
    EXPECT_EQ(Count(html, "<svg"), 13u);
    EXPECT_EQ(Count(html, "</svg>"), 13u);

    const auto texts = ChartTexts(html);
    for (const char* t : {"Cash paid out per day in USD", "Cash paid out per day in PHP", "BRL paid per day",
                          "day of the run (from 0)", "Adverts watched per day", "rewarded adverts watched per day",
                          "Withdrawal orders reaching review per day", "orders reaching review per day",
                          "Players reaching each BRL offer", "offer price (USD)", "share of the cohort's players (%)",
                          "Days to the first withdrawal: devoted (median 3 days)", "days to the first withdrawal",
                          "Payout per 1,000 adverts watched, by cohort", "USD paid per 1,000 adverts watched",
                          "casual", "devoted", "all", "100%", "15,000", "0.80", "20.00"})
        EXPECT_TRUE(HasText(texts, t)) << t;

    // The tables: run parameters and the summary with grouped thousands.
    EXPECT_NE(html.find("<th>economy_sha256</th>"), std::string::npos);
    EXPECT_NE(html.find("<td class=\"n\">189,855</td>"), std::string::npos);
    EXPECT_NE(html.find("<td class=\"n\">1,000</td>"), std::string::npos);

    // Self-contained: nothing to fetch, nothing to run; ids unique across the inlined charts.
    for (const char* bad : {"<script", "<link", "src=", "@import", "<!DOCTYPE svg", "<?xml"})
        EXPECT_EQ(html.find(bad), std::string::npos) << bad;
    std::set<std::string> ids;
    static const std::regex id(R"( id="([^"]*)\")");
    for (std::sregex_iterator m(html.begin(), html.end(), id), end; m != end; ++m) EXPECT_TRUE(ids.insert((*m)[1]).second) << (*m)[1];
    static const std::regex url(R"(url\(#([^)]*)\))");
    for (std::sregex_iterator m(html.begin(), html.end(), url), end; m != end; ++m) EXPECT_TRUE(ids.count((*m)[1])) << (*m)[1];
}

TEST_F(ReportFixture, SameFilesGiveTheSameBytesInAnyFolder) {
    std::string error;
    ASSERT_TRUE(economy::WriteReport(dir(), &error)) << error;
    TempDir other("economy-report-other");
    fs::copy(VELMORA_REPORT_FIXTURE, other.path(), fs::copy_options::recursive);
    ASSERT_TRUE(economy::WriteReport(other.path(), &error)) << error;
    const std::string first = Report();
    EXPECT_EQ(first, read_file(other / "report.html"));
    ASSERT_TRUE(economy::WriteReport(dir(), &error)) << error;
    EXPECT_EQ(first, Report());
}

TEST_F(ReportFixture, TextFromTheFilesIsEscaped) {
    // Quoted in the CSV files (it holds a comma and quotes); '#' is also the plotting library's escape.
    const std::string hostile = R"(<i>"A,B"&'</i> #1)";
    const std::string quoted = R"("<i>""A,B""&'</i> #1")";
    for (const char* file : {"summary.csv", "daily.csv", "paid.csv", "offers.csv", "first_withdrawal.csv"})
        ReplaceAll(file, "casual,", quoted + ",");
    ReplaceAll("run.json", "\"tests/tools/report_fixture/players.json\"", R"("</td><script>alert(1)</script>")");
    std::string error;
    ASSERT_TRUE(economy::WriteReport(dir(), &error)) << error;
    const std::string html = Report();
    EXPECT_EQ(html.find("<i>"), std::string::npos);
    EXPECT_EQ(html.find("<script"), std::string::npos);
    EXPECT_NE(html.find("<td>&lt;i&gt;&quot;A,B&quot;&amp;&#39;&lt;/i&gt; #1</td>"), std::string::npos);
    EXPECT_NE(html.find("&lt;/td&gt;&lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos);
    const auto texts = ChartTexts(html);
    EXPECT_TRUE(HasText(texts, hostile));  // legends and the payout bars' labels
    EXPECT_TRUE(HasText(texts, "Days to the first withdrawal: " + hostile + " (median 4 days)"));
}

TEST_F(ReportFixture, AmountsKeepTheDecimalsTheRunWrote) {
    // A cheap economy pays fractions of a cent per 1,000 adverts: two decimals would show 0.00.
    ReplaceLine("summary.csv", 2, "casual,600,8599,43338,94,12345.678,0.004,4");
    // A cohort that watched no advert has no rate, and one where nobody withdrew no median.
    ReplaceLine("summary.csv", 3, "devoted,400,8550,0,0,0.00,,");
    std::string error;
    ASSERT_TRUE(economy::WriteReport(dir(), &error)) << error;
    const std::string html = Report();
    EXPECT_NE(html.find("<td class=\"n\">12,345.678</td><td class=\"n\">0.004</td>"), std::string::npos);
    EXPECT_NE(html.find("<td class=\"n\">0.00</td><td class=\"n\">no advert</td><td class=\"n\">no withdrawal</td>"),
              std::string::npos);
    const auto texts = ChartTexts(html);
    EXPECT_TRUE(HasText(texts, "0.004"));
    EXPECT_TRUE(HasText(texts, "no advert"));
    EXPECT_TRUE(HasText(texts, "Days to the first withdrawal: devoted (nobody withdrew)"));
}

TEST_F(ReportFixture, ACurrencyWithNothingPaidIsASentenceNotAFlatLine) {
    std::istringstream in(read_file(dir() / "paid.csv"));
    std::string out, line;
    while (std::getline(in, line)) {
        const auto brl = line.find(",BRL,");
        out += (brl == std::string::npos ? line : line.substr(0, brl) + ",BRL,0.00,0") + "\n";
    }
    write_file(dir() / "paid.csv", out);
    std::string error;
    ASSERT_TRUE(economy::WriteReport(dir(), &error)) << error;
    const std::string html = Report();
    EXPECT_NE(html.find("Nothing was paid out in BRL in this run."), std::string::npos);
    EXPECT_EQ(Count(html, "<svg"), 12u);
    EXPECT_FALSE(HasText(ChartTexts(html), "Cash paid out per day in BRL"));
    EXPECT_TRUE(HasText(ChartTexts(html), "Cash paid out per day in PHP"));
}

TEST_F(ReportFixture, MissingOptionalFilesBecomeNotes) {
    fs::remove(dir() / "offers.csv");
    fs::remove(dir() / "run.json");
    fs::remove(dir() / "paid.csv");
    std::string error;
    ASSERT_TRUE(economy::WriteReport(dir(), &error)) << error;
    const std::string html = Report();
    for (const char* f : {"offers.csv", "run.json", "paid.csv"})
        EXPECT_NE(html.find(std::string("<p class=\"missing\">") + f + " is not in the folder"), std::string::npos) << f;
    EXPECT_EQ(Count(html, "<svg"), 7u);  // the daily charts, the histograms and the payout bars
    // Without run.json the days come from the files: the day axes still end at day 29.
    EXPECT_TRUE(HasText(ChartTexts(html), "25"));
    economy::ReportInputs in;
    ASSERT_TRUE(economy::ReadReportInputs(dir(), &in, &error)) << error;
    EXPECT_EQ(in.days, 30);
}

TEST_F(ReportFixture, MalformedFilesAreErrorsAndWriteNothing) {
    struct Case {
        const char* file;
        int line;               // replaced line (1 = header); 0 removes the file
        const char* text;       // its new text
        const char* says;       // part of the error
    };
    const std::vector<Case> cases = {
        {"daily.csv", 1, "cohort,day,active_players,adverts_watched,orders_to_review", "daily.csv:1: column 'first_withdrawals' is missing"},
        {"paid.csv", 1, "cohort,day,currency,amount_paid,orders_paid,note", "paid.csv:1: unknown column 'note'"},
        {"daily.csv", 1, "day,cohort,active_players,adverts_watched,orders_to_review,first_withdrawals", "daily.csv:1: columns are"},
        {"daily.csv", 5, "casual,3,520,2600,5", "daily.csv:5: 5 field(s), expected 6"},
        {"daily.csv", 6, "casual,4,520,2600,5,1,9", "daily.csv:6: 7 field(s), expected 6"},
        {"paid.csv", 3, "casual,0,BRL,abc,0", "paid.csv:3: amount_paid is 'abc', not a number"},
        {"paid.csv", 4, "casual,0,PHP,1e999,0", "paid.csv:4: amount_paid is '1e999'"},
        {"daily.csv", 2, "casual,0,600,-5,10,0", "daily.csv:2: adverts_watched is '-5', not a whole number of 0 or more"},
        {"daily.csv", 2, "casual,0,600,2.5,10,0", "daily.csv:2: adverts_watched is '2.5'"},
        {"daily.csv", 2, "casual, 0,600,25,10,0", "daily.csv:2: day is ' 0'"},
        {"daily.csv", 2, "casual,30,600,25,10,0", "daily.csv:2: day is 30, past the run's last day 29"},
        {"daily.csv", 3, "casual,0,600,25,10,0", "daily.csv:3: cohort 'casual' day 0 appears twice (first on line 2)"},
        {"daily.csv", 2, "ghost,0,600,25,10,0", "daily.csv:2: cohort 'ghost' is not in summary.csv"},
        {"daily.csv", 2, ",0,600,25,10,0", "daily.csv:2: cohort is empty"},
        {"daily.csv", 2, "", "daily.csv:2: an empty line"},
        {"daily.csv", 2, "\"casual,0,600,25,10,0", "daily.csv:2: a quoted field is not closed"},
        {"daily.csv", 2, "cas\"ual,0,600,25,10,0", "daily.csv:2: a quote inside an unquoted field"},
        {"offers.csv", 2, "casual,USD,usd_010,0.10,330,1.5", "offers.csv:2: share_reached is 1.5, a share above 1"},
        {"summary.csv", 2, "casual,600,8599,43338,94,13.72,0.32,soon", "summary.csv:2: median_days_to_first_withdrawal is 'soon'"},
        {"summary.csv", 3, "casual,400,8550,189855,421,152.36,0.80,3", "summary.csv:3: cohort 'casual' appears twice"},
        {"summary.csv", 0, "", "summary.csv: missing from"},
        {"first_withdrawal.csv", 1, "", "first_withdrawal.csv:1: an empty line"},
        {"run.json", 1, "[1, 2]", "run.json: a array, expected an object"},
        {"run.json", 1, "{\"days\": 0}", "run.json: days is 0, expected a whole number from 1"},
        {"run.json", 1, "{\"days\": 30", "run.json: not JSON"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + ":" + std::to_string(c.line) + " " + c.text);
        TempDir run("economy-report-bad");
        fs::copy(VELMORA_REPORT_FIXTURE, run.path(), fs::copy_options::recursive);
        if (c.line == 0) {
            fs::remove(run / c.file);
        } else if (std::string(c.file) == "run.json") {
            write_file(run / c.file, c.text);
        } else {
            std::istringstream in(read_file(run / c.file));
            std::string out, line;
            for (int k = 1; std::getline(in, line); ++k) out += (k == c.line ? std::string(c.text) : line) + "\n";
            write_file(run / c.file, out);
        }
        // An earlier report stays as it was and nothing else appears.
        write_file(run / "report.html", "earlier report");
        const auto before = Listing(run.path());
        std::string error;
        EXPECT_FALSE(economy::WriteReport(run.path(), &error));
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
        EXPECT_EQ(Listing(run.path()), before);
    }
}

TEST_F(ReportFixture, TheCommandRendersOrFailsWithAStatus) {
    auto run = [](const fs::path& d) {
        const std::string command = std::string("'") + VELMORA_ECONOMY_TOOL + "' report '" + d.string() + "' 2>&1";
        FILE* p = popen(command.c_str(), "r");
        std::string out;
        char buf[4096];
        while (p && std::fread(buf, 1, 1, p) == 1) out += buf[0];
        const int status = p ? pclose(p) : -1;
        return std::make_pair(WIFEXITED(status) ? WEXITSTATUS(status) : -1, out);
    };
    const auto [ok, okOut] = run(dir());
    EXPECT_EQ(ok, 0) << okOut;
    EXPECT_TRUE(fs::exists(dir() / "report.html"));
    ReplaceLine("daily.csv", 2, "casual,0,600,x,10,0");
    const auto [bad, badOut] = run(dir());
    EXPECT_EQ(bad, 2);
    EXPECT_NE(badOut.find("daily.csv:2: adverts_watched is 'x'"), std::string::npos) << badOut;
    const auto [none, noneOut] = run(dir() / "absent");
    EXPECT_EQ(none, 2);
    EXPECT_NE(noneOut.find("not a folder"), std::string::npos) << noneOut;
}

}  // namespace
