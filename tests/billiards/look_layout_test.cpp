// Nothing covers the table: no control of the HUD (power slider with its handle's whole travel,
// spin button, fine-angle dial, settings button, shot-allowance icons, top bar) and no tutorial
// spin button overlaps the cloth or a pocket, in any language; the tutorial's spin button sits
// exactly on the HUD's. Once the cash-out feature is open, neither its hub strip nor the currency
// overlay's buttons (diamonds, gold, red packet) cover the cloth or a pocket either, and the
// red-packet rain button and the resting flying note keep off the whole table, rail included; every
// part of the hub lies inside its strip.
// While the advert banner shows, nothing of the HUD, the overlays, the cloth or the pockets lies
// under it, and when it goes the screen is as before. The top bar is drawn over the cue.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <tuple>

#include "ads/c_ad.hpp"
#include "ads/quiska_sdk.hpp"
#include "billiards/screen_layout.hpp"
#include "billiards/table_view.hpp"
#include "platform/bridge/sdk_bridge.hpp"
#include "controls_fixture.hpp"
#include "foundation/localization/language_manager.hpp"
#include "foundation/message_center.hpp"
#include "foundation/message_name.hpp"
#include "foundation/player_prefs.hpp"
#include "platform/render/display.hpp"
#include "platform/ui/graphic.hpp"
#include "platform/ui/ui_geometry.hpp"
#include "redeem/rdm_sdk.hpp"
#include "rewards/currency.hpp"

namespace billiards_test {
namespace {

using platform::Vec2;
using platform::Vec3;

struct Box {
    float x0, y0, x1, y1;
    bool overlaps(const Box& o) const { return x0 < o.x1 && o.x0 < x1 && y0 < o.y1 && o.y0 < y1; }
};

class LayoutTest : public ControlsTest {
protected:
    /// The node's rectangle as drawn, in canvas pixels.
    Box rect_of(const platform::Node& n) {
        auto& ui = ctx().service<platform::UiSystem>();
        platform::Affine2 m = ui.to_screen(n);
        platform::Rect r = platform::local_rect(n);
        Box b{1e30f, 1e30f, -1e30f, -1e30f};
        for (Vec2 c : {Vec2{r.x, r.y}, Vec2{r.x + r.w, r.y}, Vec2{r.x, r.y + r.h}, Vec2{r.x + r.w, r.y + r.h}}) {
            Vec2 p = m.apply(c);
            b = {std::min(b.x0, p.x), std::min(b.y0, p.y), std::max(b.x1, p.x), std::max(b.y1, p.y)};
        }
        return b;
    }
    Box world_box(Vec3 lo, Vec3 hi) {
        Vec2 a = screen_of(lo), b = screen_of(hi);
        return {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
    }
    /// The cloth inside the cushions and every pocket's mouth, in canvas pixels.
    std::vector<std::pair<std::string, Box>> table_parts() {
        std::vector<std::pair<std::string, Box>> parts{{"cloth", world_box({-4.2f, -8.2f, 0}, {4.2f, 8.2f, 0})}};
        for (platform::Node* p : map().GetTable()->GetPockets()) {
            Vec3 c = p->world_position();
            parts.emplace_back(p->name(), world_box(c - Vec3{0.75f, 0.75f, 0}, c + Vec3{0.75f, 0.75f, 0}));
        }
        return parts;
    }
    /// The whole table with its rail, in canvas pixels.
    Box table_outer() {
        TableView* view = ctx().tree().find_first<TableView>();
        EXPECT_NE(view, nullptr);
        if (!view) return {};
        platform::Rect o = view->Outer();
        return world_box({o.x, o.y, 0}, {o.x + o.w, o.y + o.h, 0});
    }
    /// The power slider with its handle's whole travel.
    Box slider_travel() {
        platform::Node* track = ctx().tree().find("OV_UI/Slider/slider");
        platform::Node* handle = track ? track->find("HandleArea/Handle") : nullptr;
        EXPECT_TRUE(track && handle);
        if (!track || !handle) return {};
        Box t = rect_of(*track), h = rect_of(*handle);
        return {std::min(t.x0, h.x0), t.y0 - (h.y1 - h.y0) / 2, std::max(t.x1, h.x1), t.y1 + (h.y1 - h.y0) / 2};
    }
    /// Every graphic on screen under `root` (a canvas), with its path.
    std::vector<std::pair<std::string, Box>> shown_graphics(platform::Node& root, const std::string& path) {
        std::vector<std::pair<std::string, Box>> out;
        if (!root.active_in_hierarchy()) return out;
        for (const auto& b : root.behaviours())
            if (auto* g = dynamic_cast<const platform::Graphic*>(b.get()); g && g->is_active_and_enabled()) {
                out.emplace_back(path, rect_of(root));
                break;
            }
        for (size_t i = 0; i < root.child_count(); ++i) {
            auto more = shown_graphics(*root.child(i), path + "/" + root.child(i)->name());
            out.insert(out.end(), more.begin(), more.end());
        }
        return out;
    }
    /// Opens the cash-out feature as in the game: the redeem client reports open, the currency
    /// overlay is built (its packet button follows the open flag) and the manager's open check shows the hub.
    void open_feature() {
        ctx().service<RdmNS::RdmSdkState>().rdmStatus = RdmNS::RdmStatus::RDM_OPEN;
        Velmora::CashOutGame::install_currency(ctx());
        Velmora::CashOutGame::create_currency_overlay(ctx());
        Velmora::ToolUtil::MessageCenter::DispatchMessage(Velmora::ToolUtil::MessageName::OpenCashOutView);
        frames(2);
    }
    /// Asks the SDK for the bottom banner as the advert facade does 15 s after its start, runs the
    /// frame in which the desktop network draws it, and answers its rectangle.
    Box show_banner() {
        ctx().service<Velmora::Ad::CAd>();
        QuiskaSDKNS::BridgeAdapterInterface::instance().ShowOrReShowBanner(QuiskaSDKNS::BannerPos::BOTTOM);
        frames(1);
        platform::Node* strip = ctx().tree().find("DesktopBanner/Strip");
        EXPECT_TRUE(strip && strip->active_in_hierarchy()) << "the desktop network draws no banner";
        return strip ? rect_of(*strip) : Box{};
    }
    void expect_clear(const std::string& what, const Box& b) {
        for (const auto& [part, box] : table_parts())
            EXPECT_FALSE(b.overlaps(box)) << what << " [" << b.x0 << "," << b.y0 << " – " << b.x1 << "," << b.y1
                                          << "] covers the " << part << " [" << box.x0 << "," << box.y0 << " – " << box.x1 << "," << box.y1 << "]";
    }
};

TEST_F(LayoutTest, NoControlCoversTheClothOrAPocketInAnyLanguage) {
    Velmora::ToolUtil::PlayerPrefs::SetInt("Guide", 3);
    start_level(3);
    const char* controls[] = {"OV_UI/VirtualJoystick/SpinBtn", "OV_UI/OV_AdjustDirection", "OV_UI/SettingBtn",
                              "OV_UI/TopBar", "OV_UI/HP/HP0", "OV_UI/HP/HP4"};
    for (int l = 0; l < Velmora::ToolUtil::kLanguageCount; ++l) {
        SCOPED_TRACE(testing::Message() << "language " << l);
        Velmora::ToolUtil::LanguageManager::Instance().SetLanguage(*Velmora::ToolUtil::LanguageTypeFromInt(l));
        frames(1);
        for (const char* path : controls) {
            platform::Node* n = ctx().tree().find(path);
            ASSERT_NE(n, nullptr) << path;
            expect_clear(path, rect_of(*n));
        }
        // The slider's handle travels the whole track: both, as wide as the wider.
        expect_clear("the power slider", slider_travel());
    }
}

TEST_F(LayoutTest, TheOpenCashOutFeatureCoversNeitherTheClothNorAPocketInAnyLanguage) {
    Velmora::ToolUtil::PlayerPrefs::SetInt("Guide", 3);
    start_level(3);
    open_feature();
    const char* overlay[] = {"CashOutCanvas/CashOutView", "CommonCanvas/DSDKManager/AllBtn/DiamondBtn",
                             "CommonCanvas/DSDKManager/AllBtn/GoldBtn", "CommonCanvas/DSDKManager/AllBtn/PacketBtn"};
    // The rain button (shown 80 s after the start) and the flying note at rest sit off the table,
    // rail included: the player taps them without reaching over the play.
    platform::Node* rain = ctx().tree().find("CommonCanvas/DSDKManager/RedpackRainBtn");
    ASSERT_NE(rain, nullptr);
    rain->set_active(true);
    // The gift chest (shown 30 s after the feature opens) and the diamond button sit in the margins
    // beside the table too.
    platform::Node* gift = ctx().tree().find("CashOutCanvas/CashOutChestBtn/chest");
    ASSERT_NE(gift, nullptr);
    gift->set_active(true);
    // The award marquee's button (its turning background at its widest, 45°) and the slideshow's
    // banner under the hub strip.
    platform::Node* banner = ctx().tree().find("CashOutCanvas/SlideShow/banner");
    ASSERT_NE(banner, nullptr);
    banner->set_active(true);
    if (platform::Node* bg = ctx().tree().find("CashOutCanvas/CashOutAwardMarqueeBtn/BG"))
        bg->set_local_rotation(platform::Quat::from_euler({0, 0, 45}));
    const char* off_table[] = {"CommonCanvas/DSDKManager/RedpackRainBtn", "EffectCanvas/FlyNote",
                               "CashOutCanvas/CashOutChestBtn/chest", "CashOutCanvas/CashOutChestBtn/chest/countBg",
                               "CashOutCanvas/CashOutDiamondBtn", "CashOutCanvas/CashOutAwardMarqueeBtn",
                               "CashOutCanvas/CashOutAwardMarqueeBtn/BG", "CashOutCanvas/SlideShow/banner"};
    // The iPhone prize's icon lives on the Amazon page and its panel is a page of its own: neither
    // is on screen over the table while the player plays.
    for (const char* path : {"CashOutCanvas/AmazonView/Iphone12View", "CashOutCanvas/Iphone12Panel"}) {
        platform::Node* n = ctx().tree().find(path);
        ASSERT_NE(n, nullptr) << path;
        EXPECT_FALSE(n->active_in_hierarchy()) << path << " is shown over the table";
    }
    for (int l = 0; l < Velmora::ToolUtil::kLanguageCount; ++l) {
        SCOPED_TRACE(testing::Message() << "language " << l);
        Velmora::ToolUtil::LanguageManager::Instance().SetLanguage(*Velmora::ToolUtil::LanguageTypeFromInt(l));
        frames(1);
        for (const char* path : overlay) {
            platform::Node* n = ctx().tree().find(path);
            ASSERT_NE(n, nullptr) << path;
            ASSERT_TRUE(n->active_in_hierarchy()) << path << " is not shown once the feature is open";
            expect_clear(path, rect_of(*n));
        }
        const Box table = table_outer();
        for (const char* path : off_table) {
            platform::Node* n = ctx().tree().find(path);
            ASSERT_NE(n, nullptr) << path;
            Box b = rect_of(*n);
            EXPECT_FALSE(b.overlaps(table)) << path << " [" << b.x0 << "," << b.y0 << " – " << b.x1 << "," << b.y1
                                            << "] lies on the table [" << table.x0 << "," << table.y0 << " – " << table.x1
                                            << "," << table.y1 << "]";
        }
        EXPECT_FALSE(rect_of(*banner).overlaps(slider_travel())) << "the slideshow lies on the power slider";
        // The margin buttons share two narrow columns: none lies on another.
        const char* margin[] = {"CommonCanvas/DSDKManager/RedpackRainBtn", "CashOutCanvas/AwardRainBtn",
                                "CashOutCanvas/CashOutChestBtn/chest", "CashOutCanvas/CashOutDiamondBtn",
                                "CashOutCanvas/CashOutAwardMarqueeBtn/BG"};
        for (size_t i = 0; i < std::size(margin); ++i)
            for (size_t j = i + 1; j < std::size(margin); ++j) {
                platform::Node* a = ctx().tree().find(margin[i]);
                platform::Node* b = ctx().tree().find(margin[j]);
                ASSERT_TRUE(a && b) << margin[i] << " " << margin[j];
                EXPECT_FALSE(rect_of(*a).overlaps(rect_of(*b))) << margin[i] << " lies on " << margin[j];
            }
    }
}

// The hub is its strip: nothing of it hangs below over the table's rail or over the pop-ups that
// open under the strip (the cash-out canvas is drawn above the currency overlay's).
TEST_F(LayoutTest, EveryPartOfTheHubLiesInsideItsStripInAnyLanguage) {
    Velmora::ToolUtil::PlayerPrefs::SetInt("Guide", 3);
    start_level(3);
    open_feature();
    platform::Node* hub = ctx().tree().find("CashOutCanvas/CashOutView");
    ASSERT_TRUE(hub && hub->find("bg") && hub->find("tasksBtn"));
    for (int l = 0; l < Velmora::ToolUtil::kLanguageCount; ++l) {
        SCOPED_TRACE(testing::Message() << "language " << l);
        Velmora::ToolUtil::LanguageManager::Instance().SetLanguage(*Velmora::ToolUtil::LanguageTypeFromInt(l));
        frames(1);
        const Box strip = rect_of(*hub->find("bg"));
        const auto parts = shown_graphics(*hub, hub->path());
        EXPECT_GE(parts.size(), 10u);
        for (const auto& [what, b] : parts)
            EXPECT_TRUE(b.x0 >= strip.x0 - 2 && b.x1 <= strip.x1 + 2 && b.y0 >= strip.y0 && b.y1 <= strip.y1)
                << what << " [" << b.x0 << "," << b.y0 << " – " << b.x1 << "," << b.y1 << "] leaves the strip [" << strip.x0
                << "," << strip.y0 << " – " << strip.x1 << "," << strip.y1 << "]";
    }
}

TEST_F(LayoutTest, TheBannerLiesOnNothingOfTheHudTheClothOrThePocketsInAnyLanguage) {
    Velmora::ToolUtil::PlayerPrefs::SetInt("Guide", 3);
    start_level(3);
    open_feature();
    ctx().tree().find("CommonCanvas/DSDKManager/RedpackRainBtn")->set_active(true);
    platform::Node* spin = ctx().tree().find("OV_UI/VirtualJoystick/SpinBtn");
    platform::Node* dial = ctx().tree().find("OV_UI/OV_AdjustDirection");
    ASSERT_TRUE(spin && dial);
    const Box spin_before = rect_of(*spin), dial_before = rect_of(*dial), table_before = table_outer();

    const Box banner = show_banner();
    EXPECT_NEAR(banner.x0, 0, 0.5);
    EXPECT_NEAR(banner.x1, 720, 0.5);
    EXPECT_NEAR(banner.y0, 1334 - platform::kBannerCanvasHeight, 0.5);
    EXPECT_NEAR(banner.y1, 1334, 0.5);
    for (int l = 0; l < Velmora::ToolUtil::kLanguageCount; ++l) {
        SCOPED_TRACE(testing::Message() << "language " << l);
        Velmora::ToolUtil::LanguageManager::Instance().SetLanguage(*Velmora::ToolUtil::LanguageTypeFromInt(l));
        frames(1);
        std::vector<std::pair<std::string, Box>> shown;
        for (const char* canvas : {"OV_UI", "CashOutCanvas", "CommonCanvas", "EffectCanvas"}) {
            platform::Node* n = ctx().tree().find(canvas);
            ASSERT_NE(n, nullptr) << canvas;
            auto more = shown_graphics(*n, canvas);
            shown.insert(shown.end(), more.begin(), more.end());
        }
        EXPECT_GT(shown.size(), 20u) << "the HUD and the overlays are on screen";
        shown.emplace_back("the power slider", slider_travel());
        shown.emplace_back("the table", table_outer());
        for (const auto& [part, box] : table_parts()) shown.emplace_back(part, box);
        for (const auto& [what, b] : shown)
            EXPECT_FALSE(b.overlaps(banner)) << what << " [" << b.x0 << "," << b.y0 << " – " << b.x1 << "," << b.y1
                                              << "] lies under the banner";
        // Risen with the control row, the slideshow's banner stays in the gap above it.
        platform::Node* slide = ctx().tree().find("CashOutCanvas/SlideShow/banner");
        ASSERT_NE(slide, nullptr);
        slide->set_active(true);
        frames(1);
        const Box s = rect_of(*slide);
        EXPECT_FALSE(s.overlaps(banner) || s.overlaps(table_outer()) || s.overlaps(slider_travel()))
            << "the slideshow [" << s.x0 << "," << s.y0 << " – " << s.x1 << "," << s.y1 << "]";
        slide->set_active(false);
        // Risen, the controls still keep off the cloth and the pockets.
        for (const char* path : {"OV_UI/VirtualJoystick/SpinBtn", "OV_UI/OV_AdjustDirection", "OV_UI/SettingBtn", "OV_UI/TopBar"})
            expect_clear(path, rect_of(*ctx().tree().find(path)));
        expect_clear("the power slider", slider_travel());
    }
    // The table still fills the width it can, centred above the banner.
    const Box table = table_outer();
    EXPECT_NEAR(table.y0, table_before.y0, 0.5) << "the table's top edge stays under the HUD";
    EXPECT_NEAR((table.x0 + table.x1) / 2, 360, 0.5);

    QuiskaSDKNS::BridgeAdapterInterface::instance().HideBanner();
    frames(1);
    for (auto [what, now, before] : {std::tuple{"the spin button", rect_of(*spin), spin_before},
                                     std::tuple{"the fine-angle dial", rect_of(*dial), dial_before},
                                     std::tuple{"the table", table_outer(), table_before}}) {
        SCOPED_TRACE(what);
        EXPECT_NEAR(now.y0, before.y0, 0.01);
        EXPECT_NEAR(now.y1, before.y1, 0.01);
        EXPECT_NEAR(now.x0, before.x0, 0.01);
        EXPECT_NEAR(now.x1, before.x1, 0.01);
    }
    EXPECT_FLOAT_EQ(ctx().service<platform::WorldCamera>().pixels_per_unit(), kPixelsPerUnit);
}

TEST_F(LayoutTest, TheTopBarIsDrawnOverTheCue) {
    Velmora::ToolUtil::PlayerPrefs::SetInt("Guide", 3);
    start_level(3);
    keep_balls(0);
    // The cue ball left of the level text, the shot straight down: the cue reaches up over the top bar.
    OV_Ball* cue = map().CueBall();
    cue->node().set_world_position({-2.0f, 2.0f, 0});
    cue->Body()->set_velocity({});
    aim_at({-2.0f, -6.0f, 0});
    frames(2);
    platform::Snapshot s = ctx().service<platform::Display>().capture();
    ASSERT_FALSE(s.rgba.empty());
    const int x = static_cast<int>(screen_of(Vec3{-2.0f, 2.0f, 0}).x);
    Box bar = rect_of(*ctx().tree().find("OV_UI/TopBar"));
    const int y = static_cast<int>(bar.y0) + 6;  // above the coin and level texts
    auto differs = [](platform::Color a, platform::Color b) {
        return std::max({std::fabs(a.r - b.r), std::fabs(a.g - b.g), std::fabs(a.b - b.b)});
    };
    const int rail_y = static_cast<int>(table_outer().y0) + 20;
    ASSERT_GT(differs(s.at(x, rail_y), s.at(x + 24, rail_y)), 0.1f) << "the cue is drawn across the top rail";
    EXPECT_LT(differs(s.at(x, y), s.at(x + 24, y)), 0.02f) << "the cue shows through the top bar";
}

TEST_F(LayoutTest, TheSpinTutorialsButtonLiesOnTheHudsSpinButtonWithAndWithoutTheBanner) {
    Velmora::ToolUtil::PlayerPrefs::SetInt("Guide", 2);
    start_level(2);
    platform::Node* tutorial = ctx().tree().find("OV_UI/Guide/OV_Guide4/Btn");
    platform::Node* hud = ctx().tree().find("OV_UI/VirtualJoystick/SpinBtn");
    ASSERT_TRUE(tutorial && hud);
    for (bool banner : {false, true}) {
        SCOPED_TRACE(banner ? "with the banner" : "without the banner");
        Box strip{0, 0, 0, 0};
        if (banner) strip = show_banner();
        frames(1);
        Box a = rect_of(*tutorial), b = rect_of(*hud);
        EXPECT_NEAR(a.x0, b.x0, 1.0f);
        EXPECT_NEAR(a.y0, b.y0, 1.0f);
        EXPECT_NEAR(a.x1, b.x1, 1.0f);
        EXPECT_NEAR(a.y1, b.y1, 1.0f);
        expect_clear("the tutorial's spin button", a);
        EXPECT_FALSE(a.overlaps(strip));
        platform::Node* hand = ctx().tree().find("OV_UI/Guide/OV_Guide4/Hand");
        ASSERT_NE(hand, nullptr);
        EXPECT_FALSE(rect_of(*hand).overlaps(strip)) << "the pointing hand follows the button";
    }
}

// A tutorial shown while the banner is up keeps its captions, buttons and hands above it (a dim over
// the whole screen aside, which the banner is drawn over).
TEST_F(LayoutTest, TutorialsKeepClearOfTheBanner) {
    struct Case {
        int level, stage;
        const char* overlay;
    } cases[] = {{0, 0, "OV_UI/Guide/OV_Guide"}, {2, 2, "OV_UI/Guide/OV_Guide4"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.overlay);
        if (&c != cases) restart();
        Velmora::ToolUtil::PlayerPrefs::SetInt("Guide", c.stage);
        start_level(c.level);
        const Box banner = show_banner();
        frames(1);
        platform::Node* overlay = ctx().tree().find(c.overlay);
        ASSERT_NE(overlay, nullptr);
        int checked = 0;
        for (const auto& [what, b] : shown_graphics(*overlay, c.overlay)) {
            if (b.x1 - b.x0 >= 720 && b.y1 - b.y0 >= 1334) continue;
            ++checked;
            EXPECT_FALSE(b.overlaps(banner)) << what << " [" << b.x0 << "," << b.y0 << " – " << b.x1 << "," << b.y1
                                              << "] lies under the banner";
        }
        EXPECT_GT(checked, 1);
    }
}

}  // namespace
}  // namespace billiards_test
