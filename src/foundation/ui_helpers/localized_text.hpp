#pragma once
// The one lookup of a user-visible text by key for this module. With localization built it is the
// text table's answer (the key itself for a missing key); without it, the key itself.

#include <string>
#include <string_view>

namespace Velmora::ToolUtil {

/// The localized text of `key` in the current language; `key` itself when there is none.
std::string LocalizedText(std::string_view key);

}  // namespace Velmora::ToolUtil
