// A headless screenshot of a sample screen built from the helpers: English, Chinese and Thai texts,
// rich-text colours, a filled bar, a toast and a pop-up window caught mid-animation. Pixels are
// sampled at known points; the PNGs go to the test's temp folder and, for a person to look at, to
// /tmp/velmora-shots/.

#include <cmath>
#include <filesystem>
#include <system_error>

#include "foundation/ui_helpers/ca_tool.hpp"
#include "foundation/ui_helpers/tips_view.hpp"
#include "foundation/ui_helpers/ui_template.hpp"
#include "platform/core/templates.hpp"
#include "platform/render/display.hpp"
#include "platform/render/fonts.hpp"
#include "platform/ui/image.hpp"
#include "platform/ui/text.hpp"
#include "ui_helpers_fixture.hpp"

using namespace platform;

namespace {

const Color kBackground{0.08f, 0.09f, 0.11f, 1};

// Screen pixel of a canvas point (root canvas with a centred pivot).
Vec2 screen(float x, float y) { return {360 + x, 667 - y}; }

bool near(Color a, Color b, float tol) {
    return std::fabs(a.r - b.r) <= tol && std::fabs(a.g - b.g) <= tol && std::fabs(a.b - b.b) <= tol;
}

// Pixels in a screen rectangle matching `pred`.
template <class Pred>
int count(const Snapshot& s, int x0, int y0, int x1, int y1, Pred pred) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) n += pred(s.at(x, y));
    return n;
}

class UiScreenshotTest : public ui_helpers_testing::UiHelpersTest {
  protected:
    Text& text(Node& parent, const std::string& name, float y, const std::string& s, int size) {
        Node& n = element(parent, name, {0, y}, {680, 90});
        auto& t = n.add<Text>();
        t.set_text(s);
        t.set_font_size(size);
        t.set_color({1, 1, 1, 1});
        t.set_raycast_target(false);
        return t;
    }
    void save(Display& display, const std::string& name) {
        auto file = data_dir() / name;
        ASSERT_TRUE(display.screenshot(file));
        ASSERT_TRUE(std::filesystem::exists(file));
        std::error_code ec;
        std::filesystem::create_directories(VELMORA_SHOTS_DIR, ec);
        if (!ec)
            std::filesystem::copy_file(file, std::filesystem::path(VELMORA_SHOTS_DIR) / name,
                                       std::filesystem::copy_options::overwrite_existing, ec);
    }
};

TEST_F(UiScreenshotTest, ASampleScreenWithTextsABarAToastAndAPopUpMidAnimation) {
    auto& fonts = ctx().service<Fonts>();
    ASSERT_TRUE(fonts.has_face(FontFace::Latin) && fonts.has_face(FontFace::Cjk) &&
                fonts.has_face(FontFace::Thai))
        << "the DejaVu, WenQuanYi and Loma fonts are needed (scripts/setup)";
    Display& display = ctx().service<Display>();
    display.set_background(kBackground);

    Node& screen_root = canvas("SampleScreen");
    text(screen_root, "English", 560, "Daily reward", 48);
    text(screen_root, "Chinese", 470, "恭喜获得奖励", 48);
    text(screen_root, "Thai", 380, "ยินดีด้วย รางวัลประจำวัน", 44);
    text(screen_root, "Rich", 290, "<color=#FF3030>RED RED</color>   <color=#30FF30>GREEN</color>", 48);
    Node& bar = element(screen_root, "Bar", {0, 200}, {400, 32});
    bar.add<Image>().set_picture("Imgs/En/UI/ProgressBg");
    Node& fill_node = element(bar, "Fill", {0, 0}, {400, 32});
    auto& fill = fill_node.add<Image>();
    fill.set_picture("Imgs/En/UI/ProgressFill");
    fill.set_type(ImageType::Filled);
    fill.set_fill_amount(0.6f);

    // The pop-up window, shown 0.15 s before the picture is taken (half-way through its opening).
    Node* popup_root = ctx().templates().instantiate(nlohmann::ordered_json::parse(R"({
      "name": "PopupCanvas", "behaviours": [{"type": "Canvas", "values": {"sortOrder": 10}}],
      "children": [{"name": "SampleView", "active": false, "behaviours": [{"type": "UITemplate"}],
        "children": [{"name": "all", "position": [0, -300, 0], "size": [400, 512],
          "behaviours": [{"type": "Image", "values": {"picture": "Imgs/En/UI/PopupFrame"}}],
          "children": [{"name": "Title", "position": [0, 222, 0], "size": [360, 50],
            "behaviours": [{"type": "Text", "values": {"text": "Sign in", "fontSize": 34, "color": "#FFFFFF"}}]}]
        }]}]
    })"));
    ASSERT_NE(popup_root, nullptr);
    Node* view = popup_root->child("SampleView");
    Node* all = view->child("all");
    // The view is still hidden, so its Image has not looked its picture up yet (that happens on awake).
    all->get<Image>()->set_picture("Imgs/En/UI/PopupFrame");
    ASSERT_TRUE(all->get<Image>()->has_picture());

    Node* overlay = ctx().templates().instantiate(std::string_view("TipsCanvas"));
    ASSERT_NE(overlay, nullptr);
    Ref<Node> toast = Velmora::ToolUtil::TipsView::Instance().OpenTipsView("Saved to your wallet");
    run_until(0.85);
    view->set_active(true);
    run_until(1.0);
    ASSERT_TRUE(toast.valid());
    float popup_scale = all->local_scale().x;

    EXPECT_NEAR(popup_scale, 0.5f + 0.5f * eased(Ease::InOutBack, 0.5), 2e-2) << "mid-animation";

    save(display, "ui_helpers_sample_screen.png");
    Snapshot s = display.capture();
    ASSERT_EQ(s.width, 720);
    ASSERT_EQ(s.height, 1334);

    auto white = [](Color c) { return c.r > 0.8f && c.g > 0.8f && c.b > 0.8f; };
    auto row = [&](float y, auto pred) {
        Vec2 p = screen(0, y);
        return count(s, 20, static_cast<int>(p.y) - 30, 700, static_cast<int>(p.y) + 30, pred);
    };
    EXPECT_GT(row(560, white), 300) << "English";
    EXPECT_GT(row(470, white), 300) << "Chinese";
    EXPECT_GT(row(380, white), 300) << "Thai";
    // Rich text: red on the left half of the line, green on the right, no white.
    Vec2 rich = screen(0, 290);
    auto red = [](Color c) { return c.r > 0.8f && c.g < 0.4f && c.b < 0.4f; };
    auto green = [](Color c) { return c.g > 0.8f && c.r < 0.4f && c.b < 0.4f; };
    int y0 = static_cast<int>(rich.y) - 30, y1 = static_cast<int>(rich.y) + 30;
    EXPECT_GT(count(s, 0, y0, 360, y1, red), 200);
    EXPECT_EQ(count(s, 360, y0, 720, y1, red), 0);
    EXPECT_GT(count(s, 360, y0, 720, y1, green), 200);
    EXPECT_EQ(count(s, 20, y0, 700, y1, white), 0);

    // The bar: filled (warm yellow) up to 60 % of its width, the dark track after it.
    auto warm = [](Color c) { return c.r > 0.85f && c.g > 0.6f && c.b < 0.35f; };
    Color filled = s.at(static_cast<int>(screen(-100, 196).x), static_cast<int>(screen(-100, 196).y));
    Color track = s.at(static_cast<int>(screen(120, 196).x), static_cast<int>(screen(120, 196).y));
    EXPECT_TRUE(warm(filled)) << filled.r << " " << filled.g << " " << filled.b;
    EXPECT_FALSE(warm(track));
    EXPECT_LT(track.r, 0.45f);

    // The toast: risen to y ≈ 50 − (100 × (1 − eased(0.5))) with white text on its dark background,
    // no longer at its start height.
    Vec3 tp = toast->local_position();
    EXPECT_GT(tp.y, 20.0f);
    int toast_y = static_cast<int>(screen(0, tp.y).y);
    EXPECT_GT(count(s, 140, toast_y - 25, 580, toast_y + 25, white), 150) << "the toast's text";
    Color toast_bg = s.at(130, toast_y);
    EXPECT_TRUE(near(toast_bg, kBackground, 0.12f)) << "the background is a half-transparent dark shape";

    // The pop-up: its frame reaches to about half its width times the scale, not to its full width.
    int py = static_cast<int>(screen(0, -300).y);
    auto not_background = [](Color c) { return !near(c, kBackground, 0.05f); };
    int inside = static_cast<int>(360 + 200 * popup_scale - 12);
    int outside = static_cast<int>(360 + 200 * popup_scale + 12);
    EXPECT_TRUE(not_background(s.at(inside, py))) << "inside the scaled frame";
    EXPECT_FALSE(not_background(s.at(outside, py))) << "beyond the scaled frame";
    EXPECT_TRUE(not_background(s.at(360, py)));
}

TEST_F(UiScreenshotTest, CoinsInFlightRibbonsAndTheSpinner) {
    Display& display = ctx().service<Display>();
    display.set_background(kBackground);
    Node& screen_root = canvas("RewardScreen");
    Node& counter = element(screen_root, "GoldCounter", {230, 600}, {160, 56});
    counter.add<Image>().set_picture("Imgs/En/UI/ButtonOrange");
    Node& ribbons = element(screen_root, "Ribbons", {0, 300}, {10, 10});
    Velmora::ToolUtil::CATool::CreateRibbonEffect(ribbons, {"Imgs/En/UI/Ribbon", "Imgs/En/Icons/RedPacket"},
                                                  nullptr, nullptr);
    Node* layer =
        Velmora::ToolUtil::CATool::CreatorGoldEffect(screen_root, "Imgs/En/P1/EffectCoin", nullptr, &counter);
    ASSERT_NE(layer, nullptr);
    Node* overlay = ctx().templates().instantiate(std::string_view("TipsCanvas"));
    ASSERT_NE(overlay, nullptr);
    Velmora::ToolUtil::TipsView::Instance().OpenLoadUI();
    run_until(0.3);

    save(display, "ui_helpers_coin_fly.png");
    Snapshot s = display.capture();
    // The coins are spread over the screen: ink in each quarter of it.
    auto ink = [](Color c) { return !near(c, kBackground, 0.08f); };
    EXPECT_GT(count(s, 0, 0, 360, 667, ink), 2000);
    EXPECT_GT(count(s, 360, 0, 720, 667, ink), 2000);
    EXPECT_GT(count(s, 0, 667, 360, 1334, ink), 2000);
    EXPECT_GT(count(s, 360, 667, 720, 1334, ink), 2000);
    // A coin drawn where one is: the colour at coin 10's centre is not the background.
    Vec2 c10 = ctx().service<UiSystem>().screen_center(*layer->child(10));
    EXPECT_TRUE(ink(s.at(static_cast<int>(c10.x), static_cast<int>(c10.y))));
}

}  // namespace
