#include "foundation/ui_helpers/localized_text.hpp"

#if VELMORA_HAS_LOCALIZATION
#include "foundation/localization/language_manager.hpp"
#endif

namespace Velmora::ToolUtil {

std::string LocalizedText(std::string_view key) {
#if VELMORA_HAS_LOCALIZATION
    return LanguageMgr::Instance().GetValueToKey(key);
#else
    return std::string(key);
#endif
}

}  // namespace Velmora::ToolUtil
