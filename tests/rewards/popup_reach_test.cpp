// Every pop-up and page that can be open (the cash claim view, both sign-in views, the task list, the
// 24-hour view, the three withdrawal pages, the red packet view, the rating prompt) takes a press on
// each of its buttons and fields: the hit test at the control's centre, the one a pointer and the
// driver's tap use, lands on that control and not on another view in front of it. The hub strip is
// shown, the rain button is up and the flying note is put right on the control being checked, so a
// view, the hub or an overlay element covering another view's control is caught. The withdrawal
// pages and the red packet view also keep every control off the bottom strip the advert banner
// takes, in every language (they are laid out to fit above it, shown or not).

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "cashout/cash_out_instance.hpp"
#include "cashout/cash_out_manager.hpp"
#include "cashout/cashout_task_view.hpp"
#include "cashout/diamond_view.hpp"
#include "cashout/iphone12_view.hpp"
#include "cashout/iphone13_redeem_model.hpp"
#include "cashout/iphone13_redeem_view.hpp"
#include "foundation/localization/language_manager.hpp"
#include "foundation/localization/language_tool.hpp"
#include "foundation/message_center.hpp"
#include "foundation/message_name.hpp"
#include "foundation/player_prefs.hpp"
#include "platform/bridge/sdk_bridge.hpp"
#include "platform/core/node.hpp"
#include "platform/input/pointer_input.hpp"
#include "platform/ui/button.hpp"
#include "platform/ui/canvas.hpp"
#include "platform/ui/selectable.hpp"
#include "platform/ui/ui_geometry.hpp"
#include "platform/ui/ui_query.hpp"
#include "platform/ui/ui_system.hpp"
#include "redeem/rdm_sdk.hpp"
#include "rewards/currency_fixture.hpp"
#include "rewards/currency.hpp"
#include "rewards/dsdk_manager.hpp"
#include "rewards/rewards.hpp"
#include "rewards/timestamp_network.hpp"

namespace Velmora::CashOutGame {
namespace {

using Velmora::ToolUtil::MessageCenter;
using Velmora::ToolUtil::PlayerPrefs;

class PopUpReach : public currency_test::CurrencyLayerTest {
protected:
    PopUpReach() { with_cash_out_manager = true; }
    void on_context_created() override {
        CurrencyLayerTest::on_context_created();
        PlayerPrefs::SetInt("CashOutNewGuide", 2);   // no walkthrough mask over the first PayPal claim
        PlayerPrefs::SetInt("CashOutPaypalView", 1);  // the PayPal page is past its waiting day
    }
    void open() {
        ASSERT_NO_FATAL_FAILURE(open_hub());
        platform::Node* hub = ctx().tree().find("CashOutCanvas/CashOutView");
        ASSERT_TRUE(hub && hub->active_in_hierarchy()) << "the hub strip is shown over everything it can cover";
        platform::Node* rain = ctx().tree().find("CommonCanvas/DSDKManager/RedpackRainBtn");
        ASSERT_NE(rain, nullptr);
        rain->set_active(true);
        // The slideshow's banner runs under the hub while the feature is open.
        platform::Node* banner = ctx().tree().find("CashOutCanvas/SlideShow/banner");
        ASSERT_NE(banner, nullptr);
        banner->set_active(true);
    }
    /// The shown, usable controls under `root`.
    static void controls(platform::Node& root, std::vector<platform::Node*>& out) {
        if (!root.active_in_hierarchy()) return;
        for (const auto& b : root.behaviours())
            if (auto* s = dynamic_cast<platform::Selectable*>(b.get());
                s && s->is_active_and_enabled() && s->is_interactable() && platform::groups_allow_interaction(root)) {
                out.push_back(&root);
                break;
            }
        for (size_t i = 0; i < root.child_count(); ++i) controls(*root.child(i), out);
    }
    /// Where a press at the control's centre lands (as the driver's tap decides `reached`), with the
    /// flying note moved onto the control; "" when it reaches the control.
    std::string press_lands(platform::Node& n) {
        auto& ui = ctx().service<platform::UiSystem>();
        if (platform::Node* note = ctx().tree().find("EffectCanvas/FlyNote")) note->set_world_position(n.world_position());
        const platform::Vec2 at = ui.screen_center(n);
        platform::Node* hit = ctx().service<platform::PointerInput>().raycast(at);
        if (hit && (hit->is_self_or_ancestor(n) || platform::PointerInput::receiver_for(hit) == &n)) return {};
        return hit ? hit->path() : "nothing";
    }
    struct Case {
        const char* what;
        std::function<void()> show;
        std::function<platform::Node*()> root;
    };
    /// Every pop-up and page, with how a player opens it and where it is.
    std::vector<Case> pop_ups() {
        auto post = [](const char* message) { return [message] { MessageCenter::DispatchMessage(message); }; };
        auto at = [this](const char* path) { return [this, path] { return ctx().tree().find(path); }; };
        return {
            {"the cash claim view",
             [this] {
                 Velmora::CashOut::CashOutInstance::Instance().OpenRecvieView("PayPal", "FreePP", nullptr, nullptr, true);
                 settle_until([this] { return query("claim.cash")["showing"] == true; }, 10);
             },
             at("CashOutCanvas/ReceiveView")},
            {"the in-game sign-in view", [this] { query("rewards.dispatch", {"ShowSignView"}); },
             at("CommonCanvas/DSDKManager/SignView")},
            {"the cash-out sign-in view", post("OpenSignView"), at("CashOutCanvas/SignView")},
            {"the task list", post(Velmora::CashOut::CashoutTaskView::kOpenMessage), at("CashOutCanvas/CashoutTaskView")},
            {"the 24-hour view",
             [] {
                 PlayerPrefs::SetInt("CashOuTActivityBeginKey", 1);  // the activity has begun
                 MessageCenter::DispatchMessage("OpenAM24HoursView");
             },
             at("CashOutCanvas/AM24HoursView")},
            {"the PayPal page", post("OpenPaypalView"), at("CashOutCanvas/PaypalView")},
            {"the Amazon page", post("OpenAmazonView"), at("CashOutCanvas/AmazonView")},
            {"the bitcoin page", post("OpenBTCView"), at("CashOutCanvas/BTCView")},
            {"the red packet view", [] { DSDKManager::instance()->ShowPacketView(); },
             [] { return DSDKManager::instance()->PacketViewNode(); }},
            {"the rating prompt", post("OpenEvaluationView"), at("CashOutCanvas/Evaluation_Panel")},
            {"the award marquee", post("OpenAwardMarqueeView"), at("CashOutCanvas/CashOutAwardMarquee")},
            // Before the diamond cases: the diamond view stays up under its form once shown.
            {"the iPhone prize panel", post("OpenIphone13View"), at("CashOutCanvas/Iphone12Panel")},
            {"the iPhone prize wheel", [] { show_iphone_tab("spin"); }, at("CashOutCanvas/Iphone12Panel")},
            {"the iPhone prize list", [] { show_iphone_tab("prizes"); }, at("CashOutCanvas/Iphone12Panel")},
            {"the iPhone prize pop-up",
             [this] {
                 show_iphone_tab("earn");
                 if (auto* p = Velmora::CashOut::Iphone12Panel::Instance()) p->OpenIphone12AdView("Puzzle", "SpinPZ");
                 frames(60 * 4);  // the close button shows after 3 s
             },
             at("CashOutCanvas/Iphone12Panel/AdView")},
            {"the diamond cards", post("OpenDiamondView"), at("CashOutCanvas/DiamondView")},
            {"the diamond account form",
             [] {
                 PlayerPrefs::SetInt("CashOutDiamondState0", 2);  // offer 0 unlocked
                 MessageCenter::DispatchMessage("OpenDiamondView");
                 if (auto* v = platform::AppContext::current().tree().find_first<Velmora::CashOut::CashOutDiamondView>())
                     v->OnClickRedeem(0);
             },
             at("CashOutCanvas/DiamondView/all/form")},
            {"the chest pick",
             [this] {
                 MessageCenter::DispatchMessage("ReasureChestsAnim");
                 frames(60 * 6);  // the chests dealt, covered and shuffled: they take taps now
             },
             at("CashOutCanvas/ReasureChestMrg")},
        };
    }
    /// Opens the iPhone prize panel on tab `tab`.
    static void show_iphone_tab(const char* tab) {
        MessageCenter::DispatchMessage("OpenIphone13View");
        if (auto* p = Velmora::CashOut::Iphone12Panel::Instance()) p->ShowTab(tab);
    }
    /// Opens the pop-up and lets its opening motion end; null when it did not open.
    platform::Node* show(const Case& c) {
        c.show();
        frames(40);
        platform::Node* root = c.root();
        EXPECT_TRUE(root && root->active_in_hierarchy()) << c.what << " does not open";
        return root && root->active_in_hierarchy() ? root : nullptr;
    }
    /// The node's rectangle as drawn: {x0, y0, x1, y1} in canvas pixels (y down).
    std::array<float, 4> rect_of(const platform::Node& n) {
        platform::Affine2 m = ctx().service<platform::UiSystem>().to_screen(n);
        platform::Rect r = platform::local_rect(n);
        std::array<float, 4> b{1e30f, 1e30f, -1e30f, -1e30f};
        for (platform::Vec2 c : {platform::Vec2{r.x, r.y}, platform::Vec2{r.x + r.w, r.y}, platform::Vec2{r.x, r.y + r.h},
                                 platform::Vec2{r.x + r.w, r.y + r.h}}) {
            platform::Vec2 p = m.apply(c);
            b = {std::min(b[0], p.x), std::min(b[1], p.y), std::max(b[2], p.x), std::max(b[3], p.y)};
        }
        return b;
    }
};

TEST_F(PopUpReach, EveryControlOfEveryOpenPopUpTakesThePress) {
    ASSERT_NO_FATAL_FAILURE(open());
    for (const Case& c : pop_ups()) {
        SCOPED_TRACE(c.what);
        platform::Node* root = show(c);
        if (!root) continue;
        std::vector<platform::Node*> found;
        controls(*root, found);
        EXPECT_GE(found.size(), 1u);
        for (platform::Node* n : found) {
            const std::string landed = press_lands(*n);
            EXPECT_EQ(landed, "") << "a press on " << n->path() << " lands on " << landed;
        }
        root->set_active(false);
        frames(2);
    }
}

TEST_F(PopUpReach, ThePagesAndThePacketViewKeepEveryControlOffTheBannerStripInAnyLanguage) {
    ASSERT_NO_FATAL_FAILURE(open());
    const float strip_top = 1334 - platform::kBannerCanvasHeight;
    // Each view with a control it must have (so an empty list does not pass).
    const std::pair<const char*, const char*> must[] = {{"the PayPal page", "adBtn"},
                                                        {"the Amazon page", "adBtn"},
                                                        {"the bitcoin page", "adBtn"},
                                                        {"the red packet view", "Chooser/Game0"},
                                                        {"the iPhone prize panel", "tabs/earn"},
                                                        {"the iPhone prize pop-up", "panel/closeBtn"}};
    for (const Case& c : pop_ups()) {
        const auto it = std::find_if(std::begin(must), std::end(must), [&](const auto& m) { return c.what == std::string(m.first); });
        if (it == std::end(must)) continue;
        SCOPED_TRACE(c.what);
        platform::Node* root = show(c);
        if (!root) continue;
        for (int l = 0; l < Velmora::ToolUtil::kLanguageCount; ++l) {
            SCOPED_TRACE(testing::Message() << "language " << l);
            Velmora::ToolUtil::LanguageManager::Instance().SetLanguage(*Velmora::ToolUtil::LanguageTypeFromInt(l));
            frames(1);
            std::vector<platform::Node*> found;
            controls(*root, found);
            EXPECT_TRUE(std::any_of(found.begin(), found.end(), [&](platform::Node* n) { return n == root->find(it->second); }))
                << it->second << " is not among the shown controls";
            for (platform::Node* n : found) {
                const auto b = rect_of(*n);
                EXPECT_LE(b[3], strip_top) << n->path() << " reaches down to " << b[3] << ", under the banner's strip";
            }
        }
        root->set_active(false);
        frames(2);
    }
}

// The iPhone prize list cannot scroll: its redeem entries come in pages that fit above the banner's
// strip. With the entries collapsed, with tasks running and complete (and mixed), in English and
// German, every page is reached through the driver's tap on the page buttons, each entry's redeem
// button and every other control takes the press and stays off the strip, the panel's own prize
// rows stay hidden (each prize once), the entries stay between the tab's title and the strip and
// every entry is shown on exactly one page.
TEST_F(PopUpReach, TheIphonePrizeListPagesEveryEntryIntoReachClearOfTheBannerStrip) {
    using Velmora::CashOut::Iphone12Panel;
    using Velmora::CashOut::Iphone13_RedeemList;
    using M = Velmora::CashOut::IphoneRedeemEntries;
    using Velmora::ToolUtil::LanguageType;
    ASSERT_NO_FATAL_FAILURE(open());
    const int count = M::Count();
    ASSERT_GE(count, 4) << "the bundled economy has four prizes";
    const float strip_top = 1334 - platform::kBannerCanvasHeight;
    // Stored state per entry: -1 not ordered, 0 first task, 1 second task, 2 tasks done (complete).
    const struct {
        const char* what;
        std::vector<int> states;
    } cases[] = {{"collapsed", {-1, -1, -1, -1}},
                 {"tasks running", {0, 1, 0, 1}},
                 {"complete", {2, 2, 2, 2}},
                 {"mixed", {2, 0, -1, 1}}};
    const LanguageType languages[] = {LanguageType::En, LanguageType::De};
    for (const auto& c : cases) {
        for (LanguageType language : languages) {
            SCOPED_TRACE(testing::Message() << c.what << ", language " << static_cast<int>(language));
            const auto now = M::Now();
            ASSERT_TRUE(now.has_value());
            for (int i = 0; i < count; ++i) {
                const int state = c.states[static_cast<size_t>(std::min(i, 3))];
                for (const char* k : {M::kStateKey, M::kCountKey, M::kTimeKey}) PlayerPrefs::DeleteKey(M::Key(k, i));
                if (state < 0) continue;
                PlayerPrefs::SetInt(M::Key(M::kStateKey, i), state);
                PlayerPrefs::SetString(M::Key(M::kTimeKey, i), M::DateText(*now + 86400));
            }
            Velmora::ToolUtil::LanguageManager::Instance().SetLanguage(language);
            show_iphone_tab("prizes");
            frames(40);
            Iphone12Panel* panel = Iphone12Panel::Instance();
            ASSERT_NE(panel, nullptr);
            platform::Node& root = panel->node();
            ASSERT_TRUE(root.active_in_hierarchy());
            Iphone13_RedeemList* list = panel->RedeemList();
            ASSERT_NE(list, nullptr);
            ASSERT_EQ(list->Count(), count);
            EXPECT_FALSE(root.find("prizes/PrizesContent")->active_in_hierarchy()) << "the prize rows show twice";
            // Back to the first page through the previous button.
            while (list->Page() > 0) {
                const auto r = platform::UiQuery::tap(ctx(), *root.find("prizes/pager/prevBtn"));
                ASSERT_TRUE(r.ok && r.reached) << r.error << " " << r.hit;
                frames(1);
            }
            const float title_bottom = rect_of(*root.find("prizes/title"))[3];
            std::vector<int> seen;
            for (int page = 0;; ++page) {
                ASSERT_LT(page, count) << "more pages than entries";
                EXPECT_EQ(list->Page(), page);
                for (int i : list->Shown()) seen.push_back(i);
                std::vector<platform::Node*> found;
                controls(root, found);
                for (int i : list->Shown()) {
                    platform::Node* e = root.find(fmt::format("prizes/RedeemContent/Iphone13_RedeemPre{}", i));
                    ASSERT_TRUE(e && e->active_in_hierarchy()) << "entry " << i;
                    const auto b = rect_of(*e);
                    EXPECT_LE(b[3], strip_top) << e->path() << " runs under the banner's strip";
                    EXPECT_GE(b[1], title_bottom) << e->path() << " runs over the tab's title and the tabs";
                    // Not ordered, its redeem button is a control; ordered, it rests and shows why.
                    if (c.states[static_cast<size_t>(std::min(i, 3))] < 0) {
                        EXPECT_TRUE(std::count(found.begin(), found.end(), e->find_descendant("redeemBtn")) == 1)
                            << "entry " << i << "'s redeem button";
                    }
                    if (c.states[static_cast<size_t>(std::min(i, 3))] >= 2) {
                        EXPECT_TRUE(e->find("pendingArea")->active_in_hierarchy()) << "entry " << i << " complete";
                    }
                }
                for (platform::Node* n : found) {
                    const std::string landed = press_lands(*n);
                    EXPECT_EQ(landed, "") << "a press on " << n->path() << " lands on " << landed;
                    const auto b = rect_of(*n);
                    EXPECT_LE(b[3], strip_top) << n->path() << " reaches down to " << b[3] << ", under the banner's strip";
                }
                if (page + 1 >= list->Pages()) break;
                const auto r = platform::UiQuery::tap(ctx(), *root.find("prizes/pager/nextBtn"));
                ASSERT_TRUE(r.ok && r.reached) << r.error << " " << r.hit;
                frames(1);
            }
            std::sort(seen.begin(), seen.end());
            std::vector<int> all(static_cast<size_t>(count));
            for (int i = 0; i < count; ++i) all[static_cast<size_t>(i)] = i;
            EXPECT_EQ(seen, all) << "every entry on exactly one page";
            root.set_active(false);
            frames(2);
        }
    }
}

// The page buttons rest, like the tabs, while the wheel's light walks, and work again after it.
TEST_F(PopUpReach, TheIphonePrizePageButtonsRestWhileTheWheelSpins) {
    using Velmora::CashOut::Iphone12Panel;
    ASSERT_NO_FATAL_FAILURE(open());
    show_iphone_tab("prizes");
    frames(2);
    Iphone12Panel* panel = Iphone12Panel::Instance();
    ASSERT_NE(panel, nullptr);
    ASSERT_GT(panel->RedeemList()->Pages(), 1) << "four collapsed entries need two pages";
    auto next = [&] { return panel->node().find("prizes/pager/nextBtn")->get<platform::Button>()->interactable(); };
    EXPECT_TRUE(next());
    ASSERT_TRUE(panel->ShowTab("spin"));
    ASSERT_EQ(panel->OnClickSpin(), Velmora::CashOut::SpinWheel::Press::Free);
    frames(1);
    EXPECT_FALSE(next());
    EXPECT_FALSE(panel->OnClickPage(1));
    EXPECT_EQ(panel->RedeemList()->Page(), 0);
    frames(60 * 8);  // the light stops and the prize's pop-up opens
    ASSERT_FALSE(panel->Wheel().Phase() == Velmora::CashOut::WheelPhase::Spinning);
    EXPECT_TRUE(next());
    EXPECT_TRUE(panel->OnClickPage(1));
    EXPECT_EQ(panel->RedeemList()->Page(), 1);
    EXPECT_FALSE(panel->OnClickPage(1)) << "past the last page";
}

// The red packet view is a full-screen page: the hub strip steps aside while it is up and comes back
// however it goes away, unless the feature closed meanwhile.
TEST_F(PopUpReach, TheHubStripHidesWhileTheRedPacketViewIsUpAndComesBackAfter) {
    ASSERT_NO_FATAL_FAILURE(open());
    platform::Node* hub = ctx().tree().find("CashOutCanvas/CashOutView");
    ASSERT_NE(hub, nullptr);
    DSDKManager& m = *DSDKManager::instance();
    const std::pair<const char*, std::function<void()>> closes[] = {
        {"its back button", [&] { m.PacketViewNode()->find("Top/BackBtn")->get<platform::Button>()->on_click().emit(); }},
        {"hidden another way", [&] { m.PacketViewNode()->set_active(false); }},
    };
    for (const auto& [how, close] : closes) {
        SCOPED_TRACE(how);
        m.ShowPacketView();
        frames(2);
        ASSERT_TRUE(m.PacketViewNode()->active_in_hierarchy());
        EXPECT_FALSE(hub->active_self()) << "the strip is drawn over the view's top bar";
        MessageCenter::DispatchMessage(Velmora::ToolUtil::MessageName::OpenCashOutView);  // an open check
        frames(2);
        EXPECT_FALSE(hub->active_self()) << "an open check showed the strip over the view";
        close();
        frames(2);
        EXPECT_FALSE(m.PacketViewNode()->active_self());
        EXPECT_TRUE(hub->active_self());
    }
    // The feature closes while the view is up: the hub stays hidden with it.
    m.ShowPacketView();
    frames(2);
    ctx().service<RdmNS::RdmSdkState>().rdmStatus = RdmNS::RdmStatus::RDM_CLOSE;
    MessageCenter::DispatchMessage(Velmora::ToolUtil::MessageName::OpenCashOutView);
    frames(2);
    ASSERT_FALSE(Velmora::CashOut::CashOutManager::CashOutBool());
    m.HidePacketView();
    frames(2);
    EXPECT_FALSE(hub->active_self());
}

// The claim view's balance row sits clear of the walkthrough's bubble (shown over the hub's PayPal
// button after the first PayPal claim), of the claim's panel and of the banner's strip.
TEST_F(PopUpReach, TheClaimViewsBalanceRowClearsTheWalkthroughBubbleAndThePanel) {
    ASSERT_NO_FATAL_FAILURE(open());
    Velmora::CashOut::CashOutInstance::Instance().OpenRecvieView("PayPal", "FreePP", nullptr, nullptr, true);
    ASSERT_TRUE(settle_until([this] { return query("claim.cash")["showing"] == true; }, 10));
    frames(40);
    platform::Node* bubble = ctx().tree().find("CashOutCanvas/NewGuide");
    platform::Node* row = ctx().tree().find("CashOutCanvas/ReceiveView/Balances");
    platform::Node* panel = ctx().tree().find("CashOutCanvas/ReceiveView/PayPalReceive/Frame");
    ASSERT_TRUE(bubble && row && panel);
    bubble->set_active(true);
    frames(1);
    auto apart = [](const std::array<float, 4>& a, const std::array<float, 4>& b) {
        return a[2] <= b[0] || b[2] <= a[0] || a[3] <= b[1] || b[3] <= a[1];
    };
    const auto r = rect_of(*row);
    EXPECT_TRUE(apart(r, rect_of(*bubble))) << "the balances overlap the bubble";
    EXPECT_TRUE(apart(r, rect_of(*panel))) << "the balances overlap the claim's panel";
    EXPECT_LE(r[3], 1334 - platform::kBannerCanvasHeight) << "the balances reach under the banner's strip";
    bubble->set_active(false);
}

}  // namespace
}  // namespace Velmora::CashOutGame
