#include "foundation/event_enum.hpp"

namespace Velmora::ToolUtil {

std::string EventEnumName(EventEnum e) {
    static constexpr std::array<const char*, kEventEnumCount> kNames = {
        "UpdateDiamondNum", "UpdateGoldNum",  "ShowPacketView", "ShowSignView",      "ShowRedpackRainView",
        "HidePacketView",   "HideRedpackRainView", "OnClickReedem1", "OnClickReedem2", "OnClickChangeDia1",
        "OnClickChangeDia2"};
    int v = static_cast<int>(e);
    if (v >= 0 && v < kEventEnumCount) return kNames[static_cast<size_t>(v)];
    return std::to_string(v);
}

}  // namespace Velmora::ToolUtil
