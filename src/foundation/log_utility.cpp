#include "foundation/log_utility.hpp"

#include "platform/log/log.hpp"

namespace Velmora::ToolUtil {

void LogUtility::Log(std::string_view text) { platform::log_info(text); }

}  // namespace Velmora::ToolUtil
