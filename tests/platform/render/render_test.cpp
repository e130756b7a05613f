// Fonts (runs by glyph coverage), text layout, the world camera and the display's offscreen target.

#include <filesystem>

#include <SDL.h>
#include <gtest/gtest.h>

#include "platform/input/pointer_input.hpp"
#include "platform/render/display.hpp"
#include "platform/render/fonts.hpp"
#include "platform/render/text_layout.hpp"
#include "platform/render/world_camera.hpp"
#include "support/test_context.hpp"

using namespace platform;

namespace {

class RenderTest : public testing_support::EngineTest {
protected:
    Fonts& fonts() { return ctx().service<Fonts>(); }
};

TEST_F(RenderTest, TextSplitsIntoRunsByGlyphCoverage) {
    ASSERT_TRUE(fonts().has_face(FontFace::Latin) && fonts().has_face(FontFace::Cjk) && fonts().has_face(FontFace::Thai));
    struct Case {
        const char* text;
        std::vector<std::pair<FontFace, std::string>> runs;
    };
    const std::vector<Case> cases = {
        {"Cash out", {{FontFace::Latin, "Cash out"}}},
        {"Привет", {{FontFace::Latin, "Привет"}}},
        {"恭喜 获得", {{FontFace::Cjk, "恭喜 获得"}}},  // the space stays with the run
        {"$0.50 奖励!", {{FontFace::Latin, "$0.50 "}, {FontFace::Cjk, "奖励"}, {FontFace::Latin, "!"}}},
        // Thai marks (ิ, ้) stay with their consonants in the Thai face.
        {"OK ยินดีด้วย", {{FontFace::Latin, "OK "}, {FontFace::Thai, "ยินดีด้วย"}}},
        {"", {}},
    };
    for (const auto& c : cases) {
        auto runs = fonts().split(c.text);
        ASSERT_EQ(runs.size(), c.runs.size()) << c.text;
        for (size_t i = 0; i < runs.size(); ++i) {
            EXPECT_EQ(runs[i].face, c.runs[i].first) << c.text << " run " << i;
            EXPECT_EQ(runs[i].text, c.runs[i].second) << c.text << " run " << i;
        }
    }
}

TEST_F(RenderTest, Utf8DecodingReplacesBrokenBytes) {
    EXPECT_EQ(Fonts::decode("a\xE4\xBD\xA0"), (std::u32string{U'a', 0x4F60}));
    EXPECT_EQ(Fonts::decode("\xC0\xAF"), (std::u32string{0xFFFD, 0xFFFD})) << "overlong";
    EXPECT_EQ(Fonts::decode("\xE4\xBD"), (std::u32string{0xFFFD, 0xFFFD})) << "cut short";
    EXPECT_EQ(Fonts::decode("\xED\xA0\x80"), (std::u32string{0xFFFD, 0xFFFD, 0xFFFD})) << "surrogate";
    std::string s;
    for (char32_t c : {U'$', char32_t(0xE9), char32_t(0x0E22), char32_t(0x1F600)}) Fonts::append_utf8(s, c);
    EXPECT_EQ(Fonts::decode(s), (std::u32string{U'$', 0xE9, 0x0E22, 0x1F600}));
    EXPECT_FALSE(fonts().split("\xFF\xFE").empty()) << "broken text still draws something";
}

TEST_F(RenderTest, LayoutWrapsAlignsAndBreaksLines) {
    std::vector<TextSpan> spans{{.text = "Watch 80 videos to apply directly without waiting", .size = 30}};
    TextLayout one = layout_text(fonts(), spans, {.width = 2000, .height = 100});
    EXPECT_EQ(one.lines, 1);
    TextLayout wrapped = layout_text(fonts(), spans, {.width = 300, .height = 100, .h_align = HAlign::Left});
    EXPECT_GE(wrapped.lines, 3);
    EXPECT_LE(wrapped.width, 300);
    for (auto& r : wrapped.runs) {
        EXPECT_LE(r.x + r.width, 300.5f) << r.text;
        EXPECT_NE(r.text.front(), ' ') << "no line starts with a space";
    }
    TextLayout nowrap = layout_text(fonts(), spans, {.width = 300, .height = 100, .wrap = false});
    EXPECT_EQ(nowrap.lines, 1);
    // Chinese has no spaces: it breaks between characters.
    TextLayout cjk = layout_text(fonts(), {{.text = "恭喜获得奖励恭喜获得奖励恭喜获得奖励", .size = 30}}, {.width = 200, .height = 100});
    EXPECT_GE(cjk.lines, 3);
    // Explicit line breaks, centred lines, and the box's vertical middle.
    TextLayout two = layout_text(fonts(), {{.text = "a\nbbbbbb", .size = 30}}, {.width = 400, .height = 300});
    ASSERT_EQ(two.lines, 2);
    ASSERT_EQ(two.runs.size(), 2u);
    EXPECT_NEAR(two.runs[0].x + two.runs[0].width / 2, 200, 1);
    EXPECT_NEAR(two.runs[1].x + two.runs[1].width / 2, 200, 1);
    EXPECT_NEAR(two.runs[0].y, (300 - two.height) / 2, 1);
}

TEST_F(RenderTest, MixedSizesShareABaseline) {
    std::vector<TextSpan> spans{{.text = "$", .size = 70}, {.text = " 12.50", .size = 30}};
    TextLayout lay = layout_text(fonts(), spans, {.width = 400, .height = 100});
    ASSERT_EQ(lay.runs.size(), 2u);
    FontMetrics big = fonts().metrics(FontFace::Latin, 70), small = fonts().metrics(FontFace::Latin, 30);
    EXPECT_NEAR(lay.runs[0].y + big.ascent, lay.runs[1].y + small.ascent, 0.5f);
    EXPECT_LT(lay.runs[0].x, lay.runs[1].x);
}

TEST_F(RenderTest, CameraConvertsBothWays) {
    WorldCamera cam;
    cam.set_center({2, -1});
    cam.set_half_height(6.67f);  // 100 px per unit
    EXPECT_NEAR(cam.pixels_per_unit(), 100, 1e-3);
    Vec2 s = cam.world_to_screen({2, -1, 3});
    EXPECT_NEAR(s.x, 360, 1e-3);
    EXPECT_NEAR(s.y, 667, 1e-3);
    s = cam.world_to_screen({3, 0, 0});
    EXPECT_NEAR(s.x, 460, 1e-2);
    EXPECT_NEAR(s.y, 567, 1e-2) << "world y up is screen y down";
    Vec3 w = cam.screen_to_world({100, 1000});
    Vec2 back = cam.world_to_screen(w);
    EXPECT_NEAR(back.x, 100, 1e-3);
    EXPECT_NEAR(back.y, 1000, 1e-3);
    CameraRay ray = cam.screen_ray({460, 567});
    EXPECT_EQ(ray.direction, (Vec3{0, 0, 1}));
    Vec3 on_table = ray.at(-ray.origin.z);
    EXPECT_NEAR(on_table.x, 3, 1e-4);
    EXPECT_NEAR(on_table.y, 0, 1e-4);
    EXPECT_NEAR(on_table.z, 0, 1e-6);
}

TEST_F(RenderTest, HeadlessDisplayPaintsLayersInOrderOffscreen) {
    auto& d = ctx().service<Display>();
    EXPECT_FALSE(d.windowed());
    d.set_background({0, 0, 1, 1});
    std::vector<int> order;
    Connection a = d.add_layer(5, [&](Painter& p) {
        order.push_back(5);
        p.fill_rect(0, 0, 100, 100, {1, 0, 0, 1});
    });
    Connection b = d.add_layer(-1, [&](Painter& p) {
        order.push_back(-1);
        p.fill_rect(50, 50, 100, 100, {0, 1, 0, 1});
    });
    frames(3);
    EXPECT_TRUE(order.empty()) << "headless frames do not paint";
    Snapshot s = d.capture();
    EXPECT_EQ(order, (std::vector<int>{-1, 5}));
    EXPECT_EQ(s.at(75, 75), (Color{1, 0, 0, 1})) << "the higher layer is in front";
    EXPECT_EQ(s.at(125, 125), (Color{0, 1, 0, 1}));
    EXPECT_EQ(s.at(500, 500), (Color{0, 0, 1, 1}));
    a.reset();
    s = d.capture();
    EXPECT_EQ(s.at(25, 25), (Color{0, 0, 1, 1}));
    QuietLog quiet;
    EXPECT_FALSE(d.screenshot(data_dir() / "missing-folder" / "shot.png"));
    EXPECT_TRUE(d.screenshot(data_dir() / "shot.png"));
    EXPECT_TRUE(std::filesystem::file_size(data_dir() / "shot.png") > 0);
}

TEST_F(RenderTest, WindowMapsEventsOntoTheLetterboxedCanvas) {
    // The dummy video driver gives a real SDL window without a screen.
    auto& d = ctx().service<Display>();
    if (!d.open_window({.title = "test", .height = 667, .vsync = false})) GTEST_SKIP() << "no video driver";
    EXPECT_TRUE(d.windowed());
    int w = 0, h = 0;
    SDL_Window* win = d.window();
    ASSERT_NE(win, nullptr);
    SDL_GetWindowSize(win, &w, &h);
    EXPECT_EQ(h, 667);
    EXPECT_EQ(w, 667 * 720 / 1334);
    std::vector<bool> focus;
    Connection c = d.on_focus_changed([&](bool f) { focus.push_back(f); });

    // A press at the window's centre is the canvas centre; the window's half size is canvas half size.
    SDL_Event e{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.windowID = SDL_GetWindowID(win);
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = SDL_PRESSED;
    e.button.x = w / 2;
    e.button.y = h / 2;
    SDL_PushEvent(&e);
    SDL_Event f{};
    f.type = SDL_WINDOWEVENT;
    f.window.windowID = SDL_GetWindowID(win);
    f.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    SDL_PushEvent(&f);
    frames(1);  // pumps the events, applies the samples, paints and presents
    auto& pointer = ctx().service<PointerInput>();
    EXPECT_TRUE(pointer.pressed_this_frame());
    EXPECT_NEAR(pointer.position().x, 360, 2);
    EXPECT_NEAR(pointer.position().y, 667, 2);
    EXPECT_EQ(focus, std::vector<bool>{false});
    EXPECT_FALSE(d.focused());
    Vec2 corner = d.window_to_canvas({static_cast<float>(w), static_cast<float>(h)});
    EXPECT_NEAR(corner.x, 720, 3);
    EXPECT_NEAR(corner.y, 1334, 3);
    d.toggle_fullscreen();
    d.toggle_fullscreen();
    EXPECT_FALSE(d.fullscreen());
    EXPECT_FALSE(d.quit_requested());
    SDL_Event q{};
    q.type = SDL_QUIT;
    SDL_PushEvent(&q);
    frames(1);
    EXPECT_TRUE(d.quit_requested());
}

}  // namespace
