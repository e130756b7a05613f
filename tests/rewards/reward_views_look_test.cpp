// The reward views as a player sees them, in English and in German (the long-text language): the
// currency overlay over the cash-out hub, the cash claim view of each pick condition, coin and note
// flights, and the red packet view with its pages, an order in each stage, the finish panel, the
// exchange offers and the help panel. Every text they show, those written from code included, fits
// its box. Screenshots go to the test's data folder and, when VELMORA_SHOTS_DIR names a folder, there
// too, for a person to look at.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "currency_fixture.hpp"

#include "cashout/cash_out_instance.hpp"
#include "cashout/cash_out_manager.hpp"
#include "cashout/cash_receive_view.hpp"
#include "cashout/cashout_game_new_guide.hpp"
#include "cashout/award_marquee_view.hpp"
#include "cashout/cashout_task_view.hpp"
#include "cashout/slide_show.hpp"
#include "foundation/d_event_dispatcher.hpp"
#include "foundation/localization/language_manager.hpp"
#include "foundation/localization/language_tool.hpp"
#include "foundation/message_center.hpp"
#include "foundation/player_prefs.hpp"
#include "foundation/ui_helpers/ca_tool.hpp"
#include "platform/core/node.hpp"
#include "platform/render/display.hpp"
#include "platform/ui/button.hpp"
#include "platform/ui/text.hpp"
#include "platform/ui/ui_system.hpp"
#include "redeem/rdm_api.hpp"
#include "rewards/currency.hpp"
#include "rewards/dsdk_manager.hpp"
#include "rewards/effect_mgr.hpp"
#include "rewards/init_cash_out_game.hpp"
#include "rewards/packet_view.hpp"
#include "rewards/rewards.hpp"

namespace Velmora::CashOutGame {
namespace {

using Velmora::ToolUtil::LanguageType;

class Look : public currency_test::CurrencyLayerTest, public testing::WithParamInterface<LanguageType> {
protected:
    Look() {
        with_ads = true;
        with_cash_out_manager = true;
        settings = {{"ads.rewardedFill", "false"}, {"ads.interstitialFill", "false"}};
    }
    void SetUp() override {
        CurrencyLayerTest::SetUp();
        Velmora::ToolUtil::LanguageManager::Instance().SetLanguage(GetParam());
        open_features();
        RdmNS::RdmApi::AddCashWithType(RdmNS::CoinRuleType::Fixed, "Diamond", 12345);
        RdmNS::RdmApi::AddCashWithType(RdmNS::CoinRuleType::Fixed, "PayPal", 87.5);
        // The balances changed behind the overlay's back: raise their events as a collect does.
        Velmora::ToolUtil::DEventDispatcher::Global().DispatchEvent(Velmora::ToolUtil::EventEnum::UpdateDiamondNum);
        Velmora::ToolUtil::DEventDispatcher::Global().DispatchEvent(Velmora::ToolUtil::EventEnum::UpdateGoldNum);
        ctx().service<platform::Display>().set_background({0.08f, 0.09f, 0.11f, 1});
        settle(5);
    }
    std::string lang() const { return GetParam() == LanguageType::De ? "de" : "en"; }
    void seconds(double s) { CurrencyLayerTest::seconds(s, 0.05); }
    void shot(const std::string& name) {
        const std::string file = name + "_" + lang() + ".png";
        auto& display = ctx().service<platform::Display>();
        ASSERT_TRUE(display.screenshot(data_dir() / file)) << file;
        if (const char* dir = std::getenv("VELMORA_SHOTS_DIR"); dir && *dir) {
            std::error_code ec;
            std::filesystem::create_directories(dir, ec);
            std::filesystem::copy_file(data_dir() / file, std::filesystem::path(dir) / file,
                                       std::filesystem::copy_options::overwrite_existing, ec);
        }
    }
    // Every shown text under `root` fits its box: no word sticks out at the sides, and wrapped lines
    // stay within the height (one line may be a little taller than a tight box: the font's leading).
    void expect_texts_fit(const platform::Node* root, const std::string& view) {
        SCOPED_TRACE(view);
        ASSERT_NE(root, nullptr) << view;
        size_t checked = 0;
        for (platform::Text* t : root->get_all_in_children<platform::Text>(false)) {
            if (t->text().empty() || !t->node().active_in_hierarchy()) continue;
            const platform::Vec2 box = t->node().size();
            const platform::TextLayout& lay = t->layout();
            ++checked;
            EXPECT_LE(lay.width, box.x + 0.5f) << view << ": " << t->node().path() << " \"" << t->text() << "\" is "
                                               << lay.width << " wide in a box of " << box.x;
            if (lay.lines > 1) {
                EXPECT_LE(lay.height, box.y + 0.1f * static_cast<float>(t->font_size()))
                    << view << ": " << t->node().path() << " \"" << t->text() << "\" takes " << lay.lines
                    << " lines, " << lay.height << " high in a box of " << box.y;
            }
        }
        EXPECT_GT(checked, 0u) << view;
    }
    platform::Node* find(const char* path) { return ctx().tree().find(path); }
};

TEST_P(Look, TheOverlayAndTheCashClaimViewOfEachPickCondition) {
    seconds(81);  // the rain button and the flying note are out
    shot("currency_overlay");
    expect_texts_fit(find("CommonCanvas"), "overlay");
    expect_texts_fit(find("CashOutCanvas/CashOutView"), "hub");

    auto& cash = Velmora::CashOut::CashOutInstance::Instance();
    struct Case {
        const char* currency;
        const char* event;
        const char* pick;
    } cases[] = {{"PayPal", "FreePP", "direct"}, {"PayPal", "BoxPP1", "ad"}, {"PayPal", "BoxPP2", "doubleRule"},
                 {"Amazon", "FreeAM", "direct"}, {"Amazon", "BoxAM2", "doubleRule"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.event);
        cash.OpenRecvieView(c.currency, c.event, nullptr, nullptr, true, false);
        settle(3);
        seconds(1.5);  // the opening animation
        auto claim = query("claim.cash");
        ASSERT_TRUE(claim["showing"].get<bool>());
        EXPECT_EQ(claim["pickCondition"], c.pick);
        shot(std::string("claim_") + c.currency + "_" + c.pick);
        expect_texts_fit(find("CashOutCanvas/ReceiveView"), std::string("claim ") + c.event);
        seconds(3.5);  // a close button that waits shows
        if (c.pick == std::string("direct")) shot(std::string("claim_") + c.currency + "_" + c.pick + "_later");
        auto* view = ctx().tree().find_first<Velmora::CashOut::ReceiveView>();
        ASSERT_NE(view, nullptr);
        view->OnClose();
        settle(3);
        seconds(2);
        ASSERT_FALSE(cash.IsRecvieView()) << "the claim view did not close";
    }
}

TEST_P(Look, CoinAndNoteFlights) {
    seconds(62);
    EffectMgr* fx = EffectMgr::instance();
    ASSERT_NE(fx, nullptr);
    DSDKManager& m = *DSDKManager::instance();
    Velmora::ToolUtil::CATool::CreatorGoldEffect(fx->node(), m.Coin(), nullptr, m.GetDiamondBtn());
    seconds(0.25);
    shot("coin_flight_burst");
    seconds(0.2);
    shot("coin_flight_landing");
    seconds(2);
    fx->CreatorCoinEffect(m.GetGoldBtn(), nullptr);
    seconds(0.95);
    shot("coin_ring");
    seconds(3);
    shot("note_flight");
}

TEST_P(Look, TheRedPacketViewWithItsPagesOrdersFinishPanelAndOffers) {
    DSDKManager& m = *DSDKManager::instance();
    ASSERT_TRUE(query("packet.show").get<bool>());
    settle(30);
    PacketView& v = *PacketView::instance();
    // Page 1, tier 0 delivered (the finish panel); page 0, tier 0 in stage 2 and tier 1 in stage 1.
    v.ClaimStartTask(1, 0);
    for (int i = 0; i < 40 + 80; ++i) m.AddAdTimes();
    v.ClaimStartTask(0, 0);
    for (int i = 0; i < 30; ++i) m.AddAdTimes();
    v.ClaimStartTask(0, 1);
    for (int i = 0; i < 7; ++i) m.AddAdTimes();
    seconds(2);
    auto state = query("packet.state");
    ASSERT_EQ(state["pages"][0]["tiers"][0]["stage"], 2);
    ASSERT_EQ(state["pages"][0]["tiers"][1]["stage"], 1);
    ASSERT_EQ(state["pages"][1]["tiers"][0]["stage"], 3);
    shot("packet_page0_orders");
    expect_texts_fit(m.PacketViewNode(), "packet page 0");
    for (int page = 1; page < static_cast<int>(v.Pages().size()); ++page) {
        v.ChoosePage(page);
        seconds(0.15);
        if (page == 1) shot("packet_page_slide");
        settle(20);
        shot("packet_page" + std::to_string(page));
        if (page == 1) {
            EXPECT_TRUE(query("packet.state")["pages"][1]["tiers"][0]["finish"].get<bool>());
            EXPECT_NE(query("packet.state")["pages"][1]["tiers"][0]["finishText"], "") << "a finish panel without its text";
        }
        expect_texts_fit(m.PacketViewNode(), "packet page " + std::to_string(page));
    }
    // The walkthrough that the packet-button introduction ends in, over the view it explains.
    m.FreePacketBtn();
    seconds(2.5);
    shot("packet_button_introduction");
    m.GetPacketBtn()->get<platform::Button>()->on_click().emit();
    seconds(1);
    shot("packet_walkthrough");
    if (auto* g = CashoutGameNewGuide::instance()) {
        expect_texts_fit(&g->node(), "walkthrough");
        g->OnClickshowMask();
        frames(2);
        shot("packet_walkthrough_step1");
        g->node().set_active(false);
    }
    m.PacketViewNode()->find("INSTRUCTIONS")->set_active(true);
    frames(2);
    shot("packet_help");
    expect_texts_fit(m.PacketViewNode()->find("INSTRUCTIONS"), "packet help");
}

// The task list with every task reached and the first one taken: each row's amount (what its claim
// pays) fits its box.
TEST_P(Look, TheTaskList) {
    Velmora::ToolUtil::PlayerPrefs::SetInt(Velmora::CashOut::CashoutTaskView::kCounterKey, 50);
    Velmora::ToolUtil::PlayerPrefs::SetInt(Velmora::CashOut::CashoutTaskView::TaskKey(1), 1);
    Velmora::ToolUtil::MessageCenter::DispatchMessage(Velmora::CashOut::CashoutTaskView::kOpenMessage);
    settle(3);
    platform::Node* view = find("CashOutCanvas/CashoutTaskView");
    ASSERT_TRUE(view && view->active_in_hierarchy());
    seconds(1);
    shot("task_list");
    expect_texts_fit(view, "task list");
}

// The award marquee's panel with its rows and a notice, in both variants, and the slideshow's
// banner (its running text is wider than the screen by design: only its height is checked).
TEST_P(Look, TheAwardMarqueeAndTheSlideshow) {
    for (int t = 0; t < 3; ++t)
        for (int k = 0; k < 9; ++k)
            Velmora::ToolUtil::MessageCenter::DispatchMessage("CashOutAwardMarqueeAddTarget",
                                                               Velmora::ToolUtil::MessageEntity::Of(t));
    Velmora::ToolUtil::MessageCenter::DispatchMessage("OpenAwardMarqueeView");
    settle(2);
    platform::Node* view = find("CashOutCanvas/CashOutAwardMarquee");
    ASSERT_TRUE(view && view->active_in_hierarchy());
    seconds(4);
    ASSERT_GT(view->find("notices")->child_count(), 0u) << "a notice is on screen";
    shot("award_marquee");
    expect_texts_fit(view, "award marquee");
    view->set_active(false);
    view->get<Velmora::CashOut::CashOutAwardMarquee>()->SetBTC(true);
    view->set_active(true);
    settle(3);
    shot("award_marquee_btc");
    expect_texts_fit(view, "award marquee, bitcoin");
    view->set_active(false);
    auto* show = find("CashOutCanvas/SlideShow")->get<Velmora::CashOut::CashOutSlideShow>();
    ASSERT_NE(show, nullptr);
    const int slides = show->Slides();
    for (int k = 0; k < 80 && show->Slides() == slides; ++k) seconds(0.5);
    ASSERT_TRUE(show->Running());
    seconds(8);  // the text half way on its 25-s run
    platform::Node* banner = find("CashOutCanvas/SlideShow/banner");
    ASSERT_TRUE(banner && banner->active_in_hierarchy());
    shot("slideshow");
    const auto* text = banner->find("text")->get<platform::Text>();
    EXPECT_EQ(text->layout().lines, 1) << text->text();
    EXPECT_LE(text->layout().width, banner->find("text")->size().x) << text->text();
}

// The chosen game's icon in the packet view keeps its colours under its frame: the same spot of the
// first icon is drawn alike chosen and not chosen (a frame drawn over it darkened it to near black).
TEST_P(Look, TheChosenGamesIconIsDrawnInItsOwnColours) {
    ASSERT_TRUE(query("packet.show").get<bool>());
    settle(30);
    PacketView& v = *PacketView::instance();
    platform::Node* icon = DSDKManager::instance()->PacketViewNode()->find("Chooser/Game0");
    ASSERT_NE(icon, nullptr);
    auto& display = ctx().service<platform::Display>();
    auto sample = [&] {
        const platform::Vec2 c = ctx().service<platform::UiSystem>().screen_center(*icon);
        const platform::Snapshot snap = display.capture();
        // A spot of the icon's body, left of and below its emblem.
        return snap.at(static_cast<int>(c.x - 45), static_cast<int>(c.y + 35));
    };
    seconds(1);
    ASSERT_EQ(v.CurrChoseGame(), 0);
    const platform::Color chosen = sample();
    v.ChoosePage(1);
    seconds(1);
    const platform::Color other = sample();
    const float luma = 0.2126f * chosen.r + 0.7152f * chosen.g + 0.0722f * chosen.b;
    EXPECT_GT(luma, 0.25f) << "the chosen icon is drawn dark";
    EXPECT_NEAR(chosen.r, other.r, 0.08f);
    EXPECT_NEAR(chosen.g, other.g, 0.08f);
    EXPECT_NEAR(chosen.b, other.b, 0.08f);
}

INSTANTIATE_TEST_SUITE_P(Languages, Look, testing::Values(LanguageType::En, LanguageType::De),
                         [](const testing::TestParamInfo<LanguageType>& i) {
                             return i.param == LanguageType::De ? std::string("German") : std::string("English");
                         });

}  // namespace
}  // namespace Velmora::CashOutGame
