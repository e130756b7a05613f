#pragma once
// The events of the in-game currency framework's dispatcher (DEventDispatcher). Every event is sent
// with an empty argument list.

#include <array>
#include <string>

namespace Velmora::ToolUtil {

/// The currency overlay's events; the values are part of the design and never change.
enum class EventEnum : int {
    UpdateDiamondNum = 0,     ///< refresh the diamond balance of the red-packet view and its button
    UpdateGoldNum = 1,        ///< refresh the gold balance of the red-packet view and its button
    ShowPacketView = 2,       ///< open the red-packet view
    ShowSignView = 3,         ///< open the daily sign-in view
    ShowRedpackRainView = 4,  ///< open the red-pack rain view
    HidePacketView = 5,       ///< hide the red-packet view
    HideRedpackRainView = 6,  ///< hide the red-pack rain view and its button (back after 80 s)
    OnClickReedem1 = 7,       ///< redeem the first diamond offer
    OnClickReedem2 = 8,       ///< redeem the second diamond offer
    OnClickChangeDia1 = 9,    ///< exchange gold for diamonds, first offer
    OnClickChangeDia2 = 10,   ///< exchange gold for diamonds, second offer
};

/// Number of EventEnum values.
inline constexpr int kEventEnumCount = 11;

/// The name of `e` ("UpdateDiamondNum"); the decimal value for a value outside the enumeration.
std::string EventEnumName(EventEnum e);

}  // namespace Velmora::ToolUtil
