/*
 * Converts between local date-times and epoch stamps, and formats and parses the stored date and
 * countdown texts. Conversions from a stamp check its range first and fall back to the epoch with
 * a logged error. The seconds forms build on millisecond values, and the current time comes from
 * the application context, so one must be current when it is asked for.
 */
#include "foundation/date_time_util.hpp"

#include <fmt/format.h>

#include "platform/core/context.hpp"

namespace Velmora::ToolUtil {

namespace {

// Unix milliseconds that stay inside years 1…9999 whatever the local offset (a day of margin).
constexpr int64_t kDayMs = 86400000;
constexpr int64_t kMinUnixMs = -62135596800000 + kDayMs;
constexpr int64_t kMaxUnixMs = 253402300799999 - kDayMs;

// Shared by both stamp conversions; the unit tells the log reader which scale the rejected number
// was in.
platform::DateTime out_of_range(int64_t given, const char* unit) {
    platform::log_errorf("DateTimeUtil: time stamp {} ({}) is outside the calendar; using the epoch", given, unit);
    return DateTimeUtil::timeStampStartTime.to_local();
}

}  // namespace

int64_t DateTimeUtil::DateTimeToTimeStamp(const platform::DateTime& time) {
    return DateTimeToLongTimeStamp(time) / 1000;  // truncated toward zero
}

int64_t DateTimeUtil::DateTimeToLongTimeStamp(const platform::DateTime& time) {
    return time.to_utc().to_unix_ms() - timeStampStartTime.to_unix_ms();
}

platform::DateTime DateTimeUtil::TimeStampToDateTime(int64_t seconds) {
    // Checked in seconds, before the multiplication by 1000, so a huge stamp cannot overflow.
    if (seconds < kMinUnixMs / 1000 || seconds > kMaxUnixMs / 1000) return out_of_range(seconds, "s");
    return platform::DateTime::from_unix_ms_local(seconds * 1000);
}

platform::DateTime DateTimeUtil::LongTimeStampToDateTime(int64_t milliseconds) {
    if (milliseconds < kMinUnixMs || milliseconds > kMaxUnixMs) return out_of_range(milliseconds, "ms");
    return platform::DateTime::from_unix_ms_local(milliseconds);
}

platform::DateTime DateTimeUtil::GetTime(int64_t timeStamp) {
    // 1700000000 has 10 characters and is read as seconds, 1700000000000 has 13 and is read as
    // milliseconds. A minus sign counts as a character too.
    if (std::to_string(timeStamp).size() <= 10) return TimeStampToDateTime(timeStamp);
    return LongTimeStampToDateTime(timeStamp);
}

std::string DateTimeUtil::FormatRemainingTime(int64_t seconds) {
    if (seconds <= 0) return kTimeUpText;
    // Hours are not wrapped into days: 93784 seconds gives 26 hours, 1563 % 60 = 3 minutes and 4
    // seconds, so "26h3m4s".
    return fmt::format("{}h{}m{}s", seconds / 3600, seconds / 60 % 60, seconds % 60);
}

std::string DateTimeUtil::FormatRemainingTime(platform::TimeSpan remaining) {
    // The division drops the fraction, so 999 ms left becomes 0 and already shows the time-up
    // text.
    return FormatRemainingTime(remaining.ms / 1000);
}

std::string DateTimeUtil::FormatDateTime(const platform::DateTime& time) { return time.format(); }

std::optional<platform::DateTime> DateTimeUtil::ParseDateTime(std::string_view text) {
    return platform::DateTime::parse(text);
}

platform::DateTime DateTimeUtil::ParseDateTimeOr(std::string_view text, const platform::DateTime& fallback,
                                                 std::string_view what) {
    // Empty or malformed text takes the same path: one warning, then the fallback.
    if (auto t = ParseDateTime(text)) return *t;
    platform::log_warnf("DateTimeUtil: {} '{}' is not a date; using {}", what, text, fallback.format());
    return fallback;
}

platform::DateTime DateTimeUtil::Now() { return platform::AppContext::current().clock().now_local(); }

std::string DateTimeUtil::NowText() { return Now().format(); }

}  // namespace Velmora::ToolUtil
