#pragma once
// RdmBase: the redeem client's toolbox. This file holds the client log and the number and time
// conversions the configuration parser and the reward rules rely on; the HTTP exchanges, the cipher
// and the cache file are added beside them by the client's transport layer.
//
// Depends on the platform log only. Never reads the C locale or the device's regional settings:
// numbers are written and read with std::to_chars / std::from_chars, so a comma-decimal region
// cannot change a price or a balance.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/log/log.hpp"

namespace RdmNS {

/// Static helpers of the redeem client: the "rdm:" log and invariant conversions.
class RdmBase {
public:
    /// Whether client log lines are written. Mirrors the SDK's debug switch, which is on by
    /// default and never cleared by the game; benchmarks turn it off.
    static bool IsDebug() { return debug_; }
    /// Turns the client log on or off (main thread only).
    static void SetDebug(bool on) { debug_ = on; }

    /// Writes "rdm:" + text to the debug log when the debug switch is on.
    static void Log(std::string_view text, platform::LogLevel level = platform::LogLevel::Debug);
    /// As Log(text) at warning level, then writes the error on its own line.
    static void LogException(std::string_view text, std::string_view error);

    /// Shortest text that reads back to the same float ("0.1", "1E+20"); invariant.
    static std::string FloatToStirng(float f);
    /// General format with up to 15 significant digits and "." as separator: fixed notation for
    /// decimal exponents -5 < e < 15, else "1E+15" / "1E-05"; trailing zeros dropped; invariant.
    static std::string DoubleToStirng(double d);
    /// Reads a decimal ("-1.5", "2", ".5", "1e3"); surrounding ASCII blanks and a leading "+" are
    /// allowed. Nothing for any other text, or for a value outside the finite double range.
    static std::optional<double> ParseDouble(std::string_view text);
    /// Reads a decimal 32-bit integer ("-12", "+3"); surrounding ASCII blanks allowed. Nothing for
    /// any other text or a value outside the int32 range.
    static std::optional<int32_t> ParseInt(std::string_view text);

    /// Whole seconds (truncated towards zero) from 1970-01-01 00:00 in the device's local time zone
    /// to the instant `t`; saturates at the int32 range. Callers use only differences of it.
    /// Main thread only (the zone offset is cached until TZ changes).
    static int32_t ToTimestamp(std::chrono::system_clock::time_point t);
    /// 1970-01-01 00:00 UTC plus `seconds`.
    static std::chrono::sys_seconds FromTimestamp(int64_t seconds);

private:
    static inline bool debug_ = true;
};

}  // namespace RdmNS
