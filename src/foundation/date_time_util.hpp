#pragma once
// Epoch-time conversions and the shared date and countdown texts, on platform::DateTime.
//  - time stamps count from 1970-01-01 00:00:00 UTC, in seconds or milliseconds; a server time
//    stamp of at most 10 decimal characters is seconds, a longer one milliseconds (GetTime);
//  - stored moments are local date-times in the form "yyyy-MM-dd HH:mm:ss";
//  - countdowns show total hours, minutes and seconds without leading zeros ("26h3m4s"), and a
//    countdown that has run out shows "00h00m00s".
// "Now" comes from the context's clock service, never from the system clock.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/core/date_time.hpp"

namespace Velmora::ToolUtil {

/// Static date and time helpers.
class DateTimeUtil {
public:
    /// The epoch of every time stamp: 1970-01-01 00:00:00 UTC.
    static inline const platform::DateTime timeStampStartTime = platform::DateTime::unix_epoch();
    /// The form of every stored moment.
    static constexpr const char* kDateFormat = "yyyy-MM-dd HH:mm:ss";
    /// The text of a countdown that has run out.
    static constexpr const char* kTimeUpText = "00h00m00s";

    /// Whole seconds since the epoch of `time` converted to UTC (an unspecified kind counts as local).
    static int64_t DateTimeToTimeStamp(const platform::DateTime& time);
    /// Milliseconds since the epoch of `time` converted to UTC.
    static int64_t DateTimeToLongTimeStamp(const platform::DateTime& time);
    /// The local date-time `seconds` after the epoch; the epoch (logged) when out of the calendar's range.
    static platform::DateTime TimeStampToDateTime(int64_t seconds);
    /// The local date-time `milliseconds` after the epoch; the epoch (logged) when out of range.
    static platform::DateTime LongTimeStampToDateTime(int64_t milliseconds);
    /// A server time stamp as local time: seconds when its decimal text has at most 10 characters,
    /// milliseconds otherwise.
    static platform::DateTime GetTime(int64_t timeStamp);

    /// Remaining time as total hours, minutes and seconds ("7h5m3s"); "00h00m00s" once no whole
    /// second is left. Milliseconds are dropped.
    static std::string FormatRemainingTime(platform::TimeSpan remaining);
    /// The same for a number of seconds.
    static std::string FormatRemainingTime(int64_t seconds);

    /// A moment in the stored form "yyyy-MM-dd HH:mm:ss".
    static std::string FormatDateTime(const platform::DateTime& time);
    /// Reads a stored moment (and the usual variants of date text); nothing when it is not a date.
    static std::optional<platform::DateTime> ParseDateTime(std::string_view text);
    /// Reads a stored moment; `fallback`, with a logged line naming `what`, when it is not a date.
    static platform::DateTime ParseDateTimeOr(std::string_view text, const platform::DateTime& fallback,
                                              std::string_view what = "date");
    /// The device's local wall clock now (from the context's clock).
    static platform::DateTime Now();
    /// The device's local wall clock now, in the stored form.
    static std::string NowText();
};

}  // namespace Velmora::ToolUtil
