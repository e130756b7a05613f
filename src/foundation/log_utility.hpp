#pragma once
// The game's debug-log wrapper. `Log` writes a line to the debug log; `LogError` drops its text, as
// the shipped game does (its error lines never reached the log), so callers keep their calls and
// nothing new appears in logs that existing scripts read.

#include <string_view>

#include <fmt/format.h>

namespace Velmora::ToolUtil {

/// Static access to the debug log.
class LogUtility {
public:
    /// Writes `text` to the debug log.
    static void Log(std::string_view text);
    /// Formatted Log: `LogUtility::Logf("<Velmora>  CashOutManager open {}", open)`.
    template <class... A>
    static void Logf(fmt::format_string<A...> f, A&&... a) {
        Log(fmt::format(f, std::forward<A>(a)...));
    }
    /// Discards `text` (kept so that call sites stay as designed).
    static void LogError(std::string_view text) { (void)text; }
};

}  // namespace Velmora::ToolUtil
