#pragma once
// Named queries through which automation scripts observe and drive the language:
//   language.current             → {"value": int, "name": "En", "label": "English"}
//   language.text  [key(, value)] → the text the game would show for that key
//   language.set   [value]        → makes the language current, as the language list does
// Depends on the automation service and LanguageManager.

namespace platform {
class AppContext;
}

namespace Velmora::ToolUtil {

/// Registers the localization queries on the context's automation service.
void InstallLocalizationAutomation(platform::AppContext& ctx);

}  // namespace Velmora::ToolUtil
