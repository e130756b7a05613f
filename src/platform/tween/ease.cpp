#include "platform/tween/ease.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

#include <tweeny/easing.h>

namespace platform {

namespace {

template <class E>
float run(const E& e, float t) {
    return e.run(t, 0.0f, 1.0f);
}

struct Named {
    Ease ease;
    std::string_view name;
};

constexpr std::array<Named, 31> kNames{{
    {Ease::Linear, "linear"},
    {Ease::InSine, "in-sine"},       {Ease::OutSine, "out-sine"},       {Ease::InOutSine, "in-out-sine"},
    {Ease::InQuad, "in-quad"},       {Ease::OutQuad, "out-quad"},       {Ease::InOutQuad, "in-out-quad"},
    {Ease::InCubic, "in-cubic"},     {Ease::OutCubic, "out-cubic"},     {Ease::InOutCubic, "in-out-cubic"},
    {Ease::InQuart, "in-quart"},     {Ease::OutQuart, "out-quart"},     {Ease::InOutQuart, "in-out-quart"},
    {Ease::InQuint, "in-quint"},     {Ease::OutQuint, "out-quint"},     {Ease::InOutQuint, "in-out-quint"},
    {Ease::InExpo, "in-expo"},       {Ease::OutExpo, "out-expo"},       {Ease::InOutExpo, "in-out-expo"},
    {Ease::InCirc, "in-circ"},       {Ease::OutCirc, "out-circ"},       {Ease::InOutCirc, "in-out-circ"},
    {Ease::InElastic, "in-elastic"}, {Ease::OutElastic, "out-elastic"}, {Ease::InOutElastic, "in-out-elastic"},
    {Ease::InBack, "in-back"},       {Ease::OutBack, "out-back"},       {Ease::InOutBack, "in-out-back"},
    {Ease::InBounce, "in-bounce"},   {Ease::OutBounce, "out-bounce"},   {Ease::InOutBounce, "in-out-bounce"},
}};

// "OutQuad", "out_quad", "outQuad" and "out-quad" all become "outquad".
std::string fold(std::string_view s) {
    std::string out;
    for (char c : s)
        if (c != '-' && c != '_' && c != ' ') out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

}  // namespace

float ease(Ease e, float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    // Exact ends for every curve: some of tweeny's formulas land a few ulps off (expo, elastic).
    if (t <= 0.0f) return 0.0f;
    if (t >= 1.0f) return 1.0f;
    using E = tweeny::easing;
    switch (e) {
        case Ease::Linear: return run(E::linear, t);
        case Ease::InSine: return run(E::sinusoidalIn, t);
        case Ease::OutSine: return run(E::sinusoidalOut, t);
        case Ease::InOutSine: return run(E::sinusoidalInOut, t);
        case Ease::InQuad: return run(E::quadraticIn, t);
        case Ease::OutQuad: return run(E::quadraticOut, t);
        case Ease::InOutQuad: return run(E::quadraticInOut, t);
        case Ease::InCubic: return run(E::cubicIn, t);
        case Ease::OutCubic: return run(E::cubicOut, t);
        case Ease::InOutCubic: return run(E::cubicInOut, t);
        case Ease::InQuart: return run(E::quarticIn, t);
        case Ease::OutQuart: return run(E::quarticOut, t);
        case Ease::InOutQuart: return run(E::quarticInOut, t);
        case Ease::InQuint: return run(E::quinticIn, t);
        case Ease::OutQuint: return run(E::quinticOut, t);
        case Ease::InOutQuint: return run(E::quinticInOut, t);
        case Ease::InExpo: return run(E::exponentialIn, t);
        case Ease::OutExpo: return run(E::exponentialOut, t);
        case Ease::InOutExpo: return run(E::exponentialInOut, t);
        case Ease::InCirc: return run(E::circularIn, t);
        case Ease::OutCirc: return run(E::circularOut, t);
        case Ease::InOutCirc: return run(E::circularInOut, t);
        case Ease::InElastic: return run(E::elasticIn, t);
        case Ease::OutElastic: return run(E::elasticOut, t);
        case Ease::InOutElastic: return run(E::elasticInOut, t);
        case Ease::InBack: return run(E::backIn, t);
        case Ease::OutBack: return run(E::backOut, t);
        case Ease::InOutBack: return run(E::backInOut, t);
        case Ease::InBounce: return run(E::bounceIn, t);
        case Ease::OutBounce: return run(E::bounceOut, t);
        case Ease::InOutBounce: return run(E::bounceInOut, t);
    }
    return t;
}

std::optional<Ease> parse_ease(std::string_view name) {
    std::string want = fold(name);
    for (const auto& n : kNames)
        if (fold(n.name) == want) return n.ease;
    return std::nullopt;
}

std::string_view ease_name(Ease e) {
    for (const auto& n : kNames)
        if (n.ease == e) return n.name;
    return "linear";
}

}  // namespace platform
