#pragma once
// The one place where localization touches the interface toolkit: whether a node carries a text or
// an image element, and setting its text, picture and colours. Everything else in this module works
// on names, keys and pictures only.

#include <string_view>

#include "platform/core/math.hpp"

namespace platform {
class Node;
struct Picture;
}  // namespace platform

namespace Velmora::ToolUtil::ui_access {

/// Whether the node has a text element.
bool HasText(platform::Node& node);
/// Sets the text of the node's text element; false when the node has none.
bool SetText(platform::Node& node, std::string_view text);
/// Sets the picture of the node's image element (and its rectangle to the picture's size when
/// `native_size`); false when the node has no image element.
bool SetImage(platform::Node& node, const platform::Picture& picture, bool native_size);
/// Whether the node has an image element.
bool HasImage(platform::Node& node);
/// Colour of the node's text element; false when it has none.
bool SetTextColor(platform::Node& node, platform::Color color);
/// Effect colour of the node's outline; false when it has none.
bool SetOutlineColor(platform::Node& node, platform::Color color);
/// Tint of the node's image element; false when it has none.
bool SetImageTint(platform::Node& node, platform::Color color);

}  // namespace Velmora::ToolUtil::ui_access
