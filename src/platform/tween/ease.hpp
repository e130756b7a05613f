#pragma once
// Easing curves for tweens: a tween's linear progress 0…1 becomes the eased fraction of the way from
// its start value to its end value. Back and elastic curves leave 0…1 on purpose (overshoot).
// The curves come from tweeny's easing set; this file only names them and parses their data names.

#include <optional>
#include <string_view>

namespace platform {

/// The standard easing curves.
enum class Ease {
    Linear,
    InSine, OutSine, InOutSine,
    InQuad, OutQuad, InOutQuad,
    InCubic, OutCubic, InOutCubic,
    InQuart, OutQuart, InOutQuart,
    InQuint, OutQuint, InOutQuint,
    InExpo, OutExpo, InOutExpo,
    InCirc, OutCirc, InOutCirc,
    InElastic, OutElastic, InOutElastic,
    InBack, OutBack, InOutBack,
    InBounce, OutBounce, InOutBounce,
};

/// The eased fraction for linear progress `t` (clamped to 0…1); 0 at t = 0 and 1 at t = 1 for every
/// curve, in between possibly outside 0…1 (back, elastic).
float ease(Ease e, float t);

/// The curve for a data name such as "out-quad", "in-out-back", "linear" (also "OutQuad"); nothing
/// for an unknown name.
std::optional<Ease> parse_ease(std::string_view name);

/// The data name of a curve ("out-quad"); a static string.
std::string_view ease_name(Ease e);

}  // namespace platform
