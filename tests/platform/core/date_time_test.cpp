#include <cstdlib>

#include <gtest/gtest.h>

#include "platform/core/date_time.hpp"

using namespace platform;

namespace {

// Runs the body in a fixed time zone so local conversions are checkable.
class DateTimeTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* old = std::getenv("TZ");
        saved_ = old ? old : "";
        had_ = old != nullptr;
        setenv("TZ", "Asia/Shanghai", 1);  // UTC+8, no daylight saving
        tzset();
    }
    void TearDown() override {
        if (had_)
            setenv("TZ", saved_.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    std::string saved_;
    bool had_ = false;
};

TEST_F(DateTimeTest, FormatsAndParsesTheStoredForm) {
    auto t = DateTime::from_civil(2026, 2, 3, 4, 5, 6);
    EXPECT_EQ(t.format(), "2026-02-03 04:05:06");
    struct Case {
        const char* text;
        const char* expect;  // nullptr: rejected
    } cases[] = {
        {"2026-02-03 04:05:06", "2026-02-03 04:05:06"},
        {"2026/2/3 4:05:06", "2026-02-03 04:05:06"},
        {"2026-02-03T04:05:06.789Z", "2026-02-03 04:05:06"},
        {"2026-02-03", "2026-02-03 00:00:00"},
        {"  2026-12-31 23:59  ", "2026-12-31 23:59:00"},
        {"2026-02-30 00:00:00", nullptr},
        {"2026-13-01", nullptr},
        {"hello", nullptr},
        {"", nullptr},
        {"2026-02-03 24:00:00", nullptr},
        {"2026-02-03 04:05:06 junk", nullptr},
    };
    for (const auto& c : cases) {
        auto p = DateTime::parse(c.text);
        if (c.expect) {
            ASSERT_TRUE(p) << c.text;
            EXPECT_EQ(p->format(), c.expect) << c.text;
        } else {
            EXPECT_FALSE(p) << c.text;
        }
    }
}

TEST_F(DateTimeTest, LocalAndUtcReadingsOfOneMoment) {
    auto utc = DateTime::from_unix_ms_utc(0);
    EXPECT_EQ(utc.format(), "1970-01-01 00:00:00");
    auto local = DateTime::from_unix_ms_local(0);
    EXPECT_EQ(local.format(), "1970-01-01 08:00:00");
    EXPECT_EQ(local.to_unix_ms(), 0);
    EXPECT_EQ(local.to_utc(), utc);
    EXPECT_EQ(utc.to_local(), local);
    auto stamp = DateTime::from_civil(2026, 3, 14, 12, 0, 0, 0, DateTimeKind::Local);
    EXPECT_EQ(stamp.to_unix_ms(), 1773460800000LL);
}

TEST_F(DateTimeTest, CalendarArithmetic) {
    auto t = DateTime::from_civil(2024, 2, 28, 23, 0, 0);
    EXPECT_EQ(t.add_hours(1).format(), "2024-02-29 00:00:00") << "leap day";
    EXPECT_EQ(t.add_days(2).format(), "2024-03-01 23:00:00");
    EXPECT_EQ(t.date().format(), "2024-02-28 00:00:00");
    EXPECT_EQ(DateTime::from_civil(2026, 12, 23).day_of_week(), 3);  // a Wednesday
    TimeSpan s = DateTime::from_civil(2026, 1, 2, 2, 3, 4) - DateTime::from_civil(2026, 1, 1);
    EXPECT_EQ(s.days(), 1);
    EXPECT_EQ(s.hours(), 2);
    EXPECT_EQ(s.minutes(), 3);
    EXPECT_EQ(s.seconds(), 4);
}

}  // namespace
