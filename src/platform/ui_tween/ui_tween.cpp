#include "platform/ui_tween/ui_tween.hpp"

#include "platform/core/context.hpp"
#include "platform/core/node.hpp"
#include "platform/ui/canvas.hpp"
#include "platform/ui/graphic.hpp"
#include "platform/ui/image.hpp"

namespace platform {

namespace {

TweenDef with(TweenDef def, const Node& node, float duration) {
    VM_ASSERT(duration >= 0, "interface tween with a negative duration");
    def.duration = duration;
    def.target = node.id();
    return def;
}

// Colour access through a handle, so a tween that outlives its graphic reads and writes nothing.
Accessor<Color> color_of(Graphic& g) {
    Ref<Graphic> ref(&g);
    return {.get =
                [ref] {
                    Graphic* p = ref.get();
                    return p ? p->color() : Color{};
                },
            .set =
                [ref](Color c) {
                    if (Graphic* p = ref.get()) p->set_color(c);
                }};
}

}  // namespace

TweenManager& tweens_of(const Node& node) { return node.tree().context().service<TweenManager>(); }

TweenId fade(Graphic& graphic, float alpha, float duration, TweenDef def) {
    return tweens_of(graphic.node())
        .fade(color_of(graphic), alpha, with(std::move(def), graphic.node(), duration));
}

TweenId fade(CanvasGroup& group, float alpha, float duration, TweenDef def) {
    Ref<CanvasGroup> ref(&group);
    Accessor<float> acc{.get =
                            [ref] {
                                CanvasGroup* p = ref.get();
                                return p ? p->alpha() : 0.0f;
                            },
                        .set =
                            [ref](float a) {
                                if (CanvasGroup* p = ref.get()) p->set_alpha(a);
                            }};
    return tweens_of(group.node()).to(std::move(acc), alpha, with(std::move(def), group.node(), duration));
}

TweenId color(Graphic& graphic, Color to, float duration, TweenDef def) {
    return tweens_of(graphic.node())
        .to(color_of(graphic), to, with(std::move(def), graphic.node(), duration));
}

TweenId fill_amount(Image& image, float to, float duration, TweenDef def) {
    Ref<Image> ref(&image);
    Accessor<float> acc{.get =
                            [ref] {
                                Image* p = ref.get();
                                return p ? p->fill_amount() : 0.0f;
                            },
                        .set =
                            [ref](float f) {
                                if (Image* p = ref.get()) p->set_fill_amount(f);
                            }};
    return tweens_of(image.node()).to(std::move(acc), to, with(std::move(def), image.node(), duration));
}

TweenId size(Node& node, Vec2 to, float duration, TweenDef def) {
    return tweens_of(node).size(node, to, with(std::move(def), node, duration));
}

}  // namespace platform
