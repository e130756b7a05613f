// A picture drawn stretched: from the second frame at the same size the painter copies a stretched
// copy it keeps, which must look like the stretched draw (tint and transparency included), and a
// size that changes every frame (a scale animation) keeps drawing correctly.

#include <cmath>

#include <SDL.h>
#include <gtest/gtest.h>

#include "platform/render/display.hpp"
#include "platform/render/painter.hpp"
#include "platform/render/pictures.hpp"
#include "support/test_context.hpp"

using namespace platform;

namespace {

class PainterScaledTest : public testing_support::EngineTest {
protected:
    Display& display() { return ctx().service<Display>(); }
    // A smooth 64 × 40 picture: red across, green down, alpha fading to the right.
    const Picture* gradient() {
        SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 64, 40, 32, SDL_PIXELFORMAT_ARGB8888);
        auto* px = static_cast<uint32_t*>(s->pixels);
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 64; ++x) {
                const uint32_t a = 255 - static_cast<uint32_t>(x) * 2, r = static_cast<uint32_t>(x) * 4,
                               g = static_cast<uint32_t>(y) * 6;
                px[y * (s->pitch / 4) + x] = a << 24 | r << 16 | g << 8 | 0x40u;
            }
        return ctx().service<Pictures>().add("Test/Gradient", s);
    }
    static float diff(Color a, Color b) {
        return std::fmax(std::fmax(std::fabs(a.r - b.r), std::fabs(a.g - b.g)), std::fmax(std::fabs(a.b - b.b), std::fabs(a.a - b.a)));
    }
    // The largest difference between two captures inside a rectangle, and the share of pixels that
    // differ by more than 2 levels.
    static std::pair<float, double> compare(const Snapshot& a, const Snapshot& b, int x0, int y0, int x1, int y1) {
        float worst = 0;
        int off = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const float d = diff(a.at(x, y), b.at(x, y));
                worst = std::fmax(worst, d);
                off += d > 2.5f / 255;
            }
        return {worst, static_cast<double>(off) / ((x1 - x0) * (y1 - y0))};
    }
};

TEST_F(PainterScaledTest, AKeptStretchedCopyLooksLikeTheStretchedDraw) {
    display().set_background({0.1f, 0.2f, 0.3f, 1});
    const Picture* pic = gradient();
    ASSERT_NE(pic, nullptr);
    float w = 150, h = 90;
    Color tint{1, 0.6f, 0.8f, 0.75f};
    Connection c = display().add_layer(0, [&](Painter& p) {
        PaintTexture t = p.texture(*pic);
        ASSERT_NE(t.texture, nullptr);
        const Vec2 corners[4] = {{20.4f, 30}, {20.4f + w, 30}, {20.4f + w, 30 + h}, {20.4f, 30 + h}};
        p.quad(t.texture, corners, {0, 0}, {1, 1}, tint);
    });
    const Snapshot stretched = display().capture();  // the first frame at this size: drawn stretched
    const Snapshot kept = display().capture();       // the second: the kept copy
    const Snapshot again = display().capture();
    EXPECT_GT(diff(stretched.at(60, 60), Color{0.1f, 0.2f, 0.3f, 1}), 0.05f) << "the picture was drawn";
    EXPECT_LT(diff(stretched.at(200, 60), Color{0.1f, 0.2f, 0.3f, 1}), 0.005f) << "and only inside its rectangle";
    auto [worst, share] = compare(stretched, kept, 0, 0, 260, 160);
    EXPECT_LT(worst, 0.1f);
    EXPECT_LT(share, 0.05) << "the copy samples the picture as the stretched draw does";
    EXPECT_EQ(compare(kept, again, 0, 0, 260, 160).first, 0.0f);

    // A new tint applies to the kept copy as it did to the stretched draw.
    tint = {0.5f, 1, 1, 1};
    const Snapshot tinted = display().capture();
    EXPECT_GT(compare(kept, tinted, 0, 0, 260, 160).first, 0.1f);

    // A size that changes every frame is drawn stretched each time, at its own size.
    for (int i = 0; i < 5; ++i) {
        w = 100.0f + 13.0f * static_cast<float>(i);
        const Snapshot s = display().capture();
        const int right = static_cast<int>(20.4f + w);
        EXPECT_GT(diff(s.at(right - 3, 60), Color{0.1f, 0.2f, 0.3f, 1}), 0.01f) << w;
        EXPECT_LT(diff(s.at(right + 2, 60), Color{0.1f, 0.2f, 0.3f, 1}), 0.005f) << w;
    }
}

}  // namespace
