#pragma once
// Tween hooks for interface elements: fade an Image, a Text (any Graphic) or a CanvasGroup, drive a
// graphic's colour, an image's fill amount and a node's rectangle size, so that a view writes
// `fade(image, 0.5f, 1.0f)` instead of spelling out getters and setters.
//
// Depends on: platform/ui (graphics, canvas groups) and platform/tween (the context's TweenManager).
// Must never: keep a raw pointer to an element inside a tween (each accessor holds a Ref and does
// nothing once the element is gone), or tick anything itself (the manager's frame hook does).
//
// Target rule: every tween made here has the element's *node* as its target, so
// `TweenManager::kill_target(node.id())` stops a node's moves and its fades alike, and the tweens die
// with the node. A graphic destroyed on its own leaves its tweens idle until they end.

#include "platform/tween/tween_manager.hpp"

namespace platform {

class CanvasGroup;
class Graphic;
class Image;
class Node;

/// Fades a graphic's colour alpha to `alpha` (0…1) over `duration` seconds. Returns the tween's
/// handle (owned by the context's TweenManager). `def.duration` and `def.target` are replaced.
TweenId fade(Graphic& graphic, float alpha, float duration, TweenDef def = {});
/// Fades a canvas group's alpha to `alpha` (0…1) over `duration` seconds.
TweenId fade(CanvasGroup& group, float alpha, float duration, TweenDef def = {});
/// Drives a graphic's colour (alpha included) to `to` over `duration` seconds.
TweenId color(Graphic& graphic, Color to, float duration, TweenDef def = {});
/// Drives an image's fill amount to `to` (0…1) over `duration` seconds.
TweenId fill_amount(Image& image, float to, float duration, TweenDef def = {});
/// Resizes a node's interface rectangle to `to` pixels over `duration` seconds.
TweenId size(Node& node, Vec2 to, float duration, TweenDef def = {});

/// The tween manager of the context that owns `node` (created on first use).
TweenManager& tweens_of(const Node& node);

}  // namespace platform
