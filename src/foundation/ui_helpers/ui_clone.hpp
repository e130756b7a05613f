#pragma once
// Copies of interface nodes made at run time (a toast cloned from its hidden template): the node's
// name, flags, transform and rectangle, its Image, Text, CanvasGroup and Outline elements with their
// settings, and its children, recursively. Other behaviours are not copied (logged once per type),
// because their state is not data this module can read.

#include <string_view>

namespace platform {
class Node;
}

namespace Velmora::ToolUtil {

/// Clones `source` and its subtree as the last child of `parent`; returns the copy (owned by
/// `parent`). The copy's own active flag is the source's; awake runs once the copy is complete.
platform::Node& CloneUiNode(const platform::Node& source, platform::Node& parent);

}  // namespace Velmora::ToolUtil
