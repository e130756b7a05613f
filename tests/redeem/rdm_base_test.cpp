// Invariant number and time conversions of the redeem client, including under a comma-decimal
// locale (the device region must never change a price or a balance).

#include "redeem/rdm_base.hpp"

#include <clocale>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <locale>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "platform/json/json.hpp"
#include "redeem/rdm_config.hpp"
#include "redeem_test_support.hpp"

namespace {

using RdmNS::RdmBase;
using namespace std::chrono;

TEST(RdmBaseNumbers, DoubleToStirngUsesGeneralFormatWith15Digits) {
    struct C {
        double in;
        const char* out;
    };
    const C cases[] = {
        {0.1, "0.1"},          {0.1 + 0.2, "0.3"},        {1e15, "1E+15"},
        {123456789012345.0, "123456789012345"},          {1e-5, "1E-05"},
        {0.0001, "0.0001"},    {-2.5, "-2.5"},            {100.0, "100"},
        {1.0 / 3.0, "0.333333333333333"},                 {0.0, "0"},
        {12.340, "12.34"},     {-1.0, "-1"},
    };
    for (const auto& c : cases) EXPECT_EQ(RdmBase::DoubleToStirng(c.in), c.out) << c.in;
}

TEST(RdmBaseNumbers, FloatToStirngIsShortestRoundTrip) {
    struct C {
        float in;
        const char* out;
    };
    const C cases[] = {{0.1f, "0.1"}, {0.3f, "0.3"}, {1e20f, "1E+20"}, {16777216.0f, "16777216"}, {-0.5f, "-0.5"}};
    for (const auto& c : cases) {
        EXPECT_EQ(RdmBase::FloatToStirng(c.in), c.out);
        EXPECT_EQ(static_cast<float>(*RdmBase::ParseDouble(RdmBase::FloatToStirng(c.in))), c.in);
    }
}

TEST(RdmBaseNumbers, ParseDoubleAcceptsInvariantDecimalsOnly) {
    struct C {
        const char* in;
        std::optional<double> out;
    };
    const C cases[] = {
        {"0.1", 0.1}, {" 2 ", 2.0}, {"+3", 3.0}, {"-1.5", -1.5}, {".5", 0.5}, {"1e3", 1000.0}, {"1E-2", 0.01},
        {"10", 10.0}, {"\t7\n", 7.0},
        {"", std::nullopt}, {" ", std::nullopt}, {"1,5", std::nullopt}, {"abc", std::nullopt},
        {"1.2.3", std::nullopt}, {"inf", std::nullopt}, {"nan", std::nullopt}, {"Infinity", std::nullopt},
        {"0x10", std::nullopt}, {"1e400", std::nullopt}, {"++1", std::nullopt}, {"+-1", std::nullopt},
        {"1 2", std::nullopt}, {"1.", 1.0}, {"-", std::nullopt}, {"1e", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(RdmBase::ParseDouble(c.in), c.out) << '"' << c.in << '"';
}

TEST(RdmBaseNumbers, ParseIntAcceptsDecimal32BitIntegersOnly) {
    struct C {
        const char* in;
        std::optional<int32_t> out;
    };
    const C cases[] = {
        {"12", 12}, {"-7", -7}, {"+3", 3}, {" 4 ", 4}, {"2147483647", 2147483647},
        {"-2147483648", std::numeric_limits<int32_t>::min()}, {"007", 7},
        {"1.0", std::nullopt}, {"", std::nullopt}, {"2147483648", std::nullopt}, {"-2147483649", std::nullopt},
        {"1e3", std::nullopt}, {"0x1", std::nullopt}, {"1 2", std::nullopt}, {"abc", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(RdmBase::ParseInt(c.in), c.out) << '"' << c.in << '"';
}

// A global C++ locale whose decimal point is a comma, as a German device would have.
struct CommaDecimal : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    std::string do_grouping() const override { return "\3"; }
};

class CommaLocale : public ::testing::Test {
protected:
    void SetUp() override {
        saved_c_ = std::setlocale(LC_ALL, nullptr);
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "fr_FR.UTF-8"}) {
            if (std::setlocale(LC_ALL, name)) {
                c_locale_set_ = true;
                break;
            }
        }
        saved_cpp_ = std::locale::global(std::locale(std::locale::classic(), new CommaDecimal));
    }
    void TearDown() override {
        std::locale::global(saved_cpp_);
        std::setlocale(LC_ALL, saved_c_.c_str());
    }
    bool c_locale_set_ = false;

private:
    std::string saved_c_;
    std::locale saved_cpp_;
};

TEST_F(CommaLocale, ConversionsIgnoreTheRegion) {
    if (c_locale_set_) {
        // Proof that the region really is comma-decimal for the C library.
        EXPECT_STREQ(std::localeconv()->decimal_point, ",");
    } else {
        std::cerr << "note: no comma-decimal C locale installed; only the C++ global locale is changed\n";
    }
    EXPECT_EQ(RdmBase::DoubleToStirng(0.1), "0.1");
    EXPECT_EQ(RdmBase::DoubleToStirng(1234.5), "1234.5");
    EXPECT_EQ(RdmBase::FloatToStirng(2.25f), "2.25");
    EXPECT_EQ(RdmBase::ParseDouble("0.1"), 0.1);
    EXPECT_EQ(RdmBase::ParseDouble(RdmBase::DoubleToStirng(0.1)), 0.1);
    EXPECT_EQ(RdmBase::ParseDouble("0,1"), std::nullopt);
    EXPECT_EQ(RdmBase::ParseInt("1.000"), std::nullopt);
}

TEST_F(CommaLocale, DocumentsReadTheSameNumbers) {
    redeem_test::CapturedLog log;
    auto json = platform::json::parse_strict("[0.25, 1e-3]");
    ASSERT_TRUE(json);
    EXPECT_EQ((*json)[0].get<double>(), 0.25);
    EXPECT_EQ(platform::json::dump_compact(*json), "[0.25,0.001]");

    auto config = RdmNS::RdmConfig::Parse(R"({"isSuccess":true,"data":{"mulit_currency":[{"currency":"PayPal",
        "is_float":"1","item_configs":[{"item_name":"a","value":"0.5","item_conditions":[]}],"pop_rules":[],
        "cash_rule":{"name":"cost_total","params":[{"param":"0,0.1,0.5"}]}}]}})");
    ASSERT_TRUE(config);
    EXPECT_EQ(config->currencyMap[0].items[0].value, 0.5);
}

// Sets TZ for one test and restores it.
class WithTimeZone : public ::testing::Test {
protected:
    void use(const char* tz) {
        setenv("TZ", tz, 1);
        tzset();
    }
    void SetUp() override {
        const char* old = std::getenv("TZ");
        if (old) saved_ = old;
    }
    void TearDown() override {
        if (saved_) setenv("TZ", saved_->c_str(), 1);
        else unsetenv("TZ");
        tzset();
    }

private:
    std::optional<std::string> saved_;
};

TEST_F(WithTimeZone, ToTimestampCountsFromLocalEpochAndTruncates) {
    use("UTC0");
    EXPECT_EQ(RdmBase::ToTimestamp(system_clock::time_point{seconds{1000}}), 1000);
    EXPECT_EQ(RdmBase::ToTimestamp(system_clock::time_point{milliseconds{1900}}), 1);
    EXPECT_EQ(RdmBase::ToTimestamp(system_clock::time_point{milliseconds{-1900}}), -1);
    // Eight hours east of UTC: local midnight of 1970-01-01 came 8 h before the Unix epoch.
    use("CST-8");
    EXPECT_EQ(RdmBase::ToTimestamp(system_clock::time_point{seconds{0}}), 8 * 3600);
    // Differences, which the cool-down rule uses, do not depend on the zone.
    const auto t = system_clock::time_point{seconds{1'700'000'000}};
    EXPECT_EQ(RdmBase::ToTimestamp(t + seconds{60}) - RdmBase::ToTimestamp(t), 60);
    use("UTC0");
    EXPECT_EQ(RdmBase::ToTimestamp(system_clock::time_point{sys_days{year{2100} / 1 / 1}}),
              std::numeric_limits<int32_t>::max());
}

TEST(RdmBaseTime, FromTimestampIsUtc) {
    EXPECT_EQ(RdmBase::FromTimestamp(86400), sys_seconds{sys_days{year{1970} / 1 / 2}});
    EXPECT_EQ(RdmBase::FromTimestamp(1'700'000'000).time_since_epoch().count(), 1'700'000'000);
}

TEST(RdmBaseLog, PrefixesAndHonoursTheDebugSwitch) {
    redeem_test::CapturedLog log;
    RdmBase::Log("hello");
    EXPECT_TRUE(log.has_line("rdm:hello"));
    RdmBase::SetDebug(false);
    RdmBase::Log("hidden");
    RdmBase::SetDebug(true);
    EXPECT_FALSE(log.contains("hidden"));
    RdmBase::LogException("save file to x.datcatch exception", "disk full");
    EXPECT_TRUE(log.has_line("rdm:save file to x.datcatch exception"));
    EXPECT_TRUE(log.has_line("disk full"));
}

}  // namespace
