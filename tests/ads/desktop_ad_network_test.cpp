// The desktop advert network behind the bridge: fill, outcome and length; headless adverts end by
// themselves on simulated time; in a window the player closes them; clicks are reported.

#include "ads/c_data.hpp"
#include "ads_fixture.hpp"
#include "platform/log/log.hpp"
#include "platform/ui/text.hpp"
#include "platform/ui/ui_query.hpp"
#include "platform/ui/ui_system.hpp"
#include "support/temp_dir.hpp"

namespace ads_test {
namespace {

class AdNetworkTest : public AdsTest {
protected:
    RecordingListener l;
    void SetUp() override {
        AdsTest::SetUp();
        // The network alone: the advert facade would take the listener slots and show the banner.
        Velmora::Analytics::AdFacadeHooks::Get().init = nullptr;
        frames(1);
        listen(l);
    }
};

TEST_F(AdNetworkTest, ARewardedAdvertGrantsItsRewardOnlyWhenItsCountdownEnds) {
    command("ads.set", Json{{"seconds", 3}});
    auto& ad = QuiskaSDKNS::BridgeAdapterInterface::instance();
    ASSERT_TRUE(ad.HasReward());
    ad.ShowReward("ClaimView");
    EXPECT_TRUE(l.calls.empty()) << "messages wait for the next frame";
    frames(1);
    EXPECT_EQ(l.calls, std::vector<std::string>{"start desktop-rewarded house/ClaimView"});
    EXPECT_EQ(network().showing(), "rewarded");
    EXPECT_FALSE(ad.HasReward()) << "one advert at a time";
    ASSERT_NE(ctx().tree().find("DesktopAdvert/Countdown/Seconds"), nullptr);
    advance(1.0);
    EXPECT_EQ(ctx().tree().find("DesktopAdvert/Countdown/Seconds")->get<platform::Text>()->text(), "2");
    EXPECT_EQ(l.calls.size(), 1u);
    advance(2.1);
    EXPECT_EQ(l.calls, (std::vector<std::string>{"start desktop-rewarded house/ClaimView", "reward desktop-rewarded house/ClaimView",
                                                 "closed desktop-rewarded house/ClaimView"}));
    EXPECT_EQ(network().showing(), "none");
    EXPECT_EQ(ctx().tree().find("DesktopAdvert"), nullptr);
}

TEST_F(AdNetworkTest, SetOutcomesAndFillDecideHowTheNextAdvertsEnd) {
    const struct {
        const char* what;
        Json set;
        bool rewarded;
        std::vector<std::string> calls;
    } cases[] = {
        {"skip", Json{{"outcome", "skip"}, {"seconds", 4}}, true,
         {"start desktop-rewarded house/P", "closed desktop-rewarded house/P"}},
        {"fail", Json{{"outcome", "fail"}}, true, {"fail desktop-rewarded display_failed the advert could not be shown"}},
        {"no fill", Json{{"outcome", "reward"}, {"rewardedFill", false}}, true, {"fail desktop-rewarded no_fill no advert to show"}},
        {"interstitial", Json{{"rewardedFill", true}, {"seconds", 2}}, false,
         {"ishow desktop-interstitial house/P", "iclose desktop-interstitial house/P"}},
        {"interstitial without fill", Json{{"interstitialFill", false}}, false, {"iclose desktop-interstitial house/P"}},
    };
    auto& ad = QuiskaSDKNS::BridgeAdapterInterface::instance();
    for (const auto& c : cases) {
        l.calls.clear();
        command("ads.set", c.set);
        if (c.rewarded) ad.ShowReward("P");
        else ad.ShowInterstitial("P");
        advance(5);
        EXPECT_EQ(l.calls, c.calls) << c.what;
        EXPECT_EQ(network().showing(), "none") << c.what;
    }
    EXPECT_FALSE(ad.HasInterstitial());
    EXPECT_EQ(ad.GetLoadingStatusSummary()["interstitial"], "no_fill");
}

TEST_F(AdNetworkTest, AdsSetRefusesBadValuesAndChangesNothing) {
    for (const Json& bad : {Json{{"outcome", "win"}}, Json{{"seconds", 0}}, Json{{"seconds", "5"}},
                            Json{{"rewardedFill", 1}}, Json{{"seconds", 5}, {"outcome", 3}}})
        EXPECT_THROW(command("ads.set", bad), platform::AutomationError) << bad.dump();
    EXPECT_EQ(network().settings().seconds, 15);
    EXPECT_EQ(network().settings().outcome, "reward");
}

TEST_F(AdNetworkTest, AClickOnTheAdvertIsReportedAndOpensNothing) {
    command("ads.set", Json{{"seconds", 3}});
    QuiskaSDKNS::BridgeAdapterInterface::instance().ShowReward("P");
    frames(2);
    platform::TapResult r = platform::UiQuery::tap(ctx(), *ctx().tree().find("DesktopAdvert/Body"));
    EXPECT_TRUE(r.reached) << r.hit;
    frames(1);
    ASSERT_EQ(l.calls.size(), 2u);
    EXPECT_EQ(l.calls[1], "clicked desktop-rewarded house/P");
    EXPECT_EQ(network().showing(), "rewarded");
}

TEST_F(AdNetworkTest, TheBannerIsImpressedOnceWhenShown) {
    QuiskaSDKNS::BridgeAdapterInterface::instance().ShowOrReShowBanner(QuiskaSDKNS::BannerPos::BOTTOM);
    QuiskaSDKNS::BridgeAdapterInterface::instance().ShowOrReShowBanner(QuiskaSDKNS::BannerPos::BOTTOM);
    frames(1);
    EXPECT_EQ(l.calls, std::vector<std::string>{"impress desktop-banner house/"});
    EXPECT_TRUE(network().banner_shown());
    EXPECT_EQ(bridge().calls_since(0).back().args, std::vector<std::string>{"1"});
}

// The banner is drawn as a strip across the canvas at the asked edge, from the frame its impression
// arrives in; hidden and removed it is gone (and a new showing is a new impression); a click is
// reported and opens nothing.
TEST_F(AdNetworkTest, TheBannerIsAStripAtTheAskedEdgeUntilHiddenOrRemoved) {
    auto& ad = QuiskaSDKNS::BridgeAdapterInterface::instance();
    auto drawn = [&]() -> std::optional<platform::Rect> {
        platform::Rect r;
        if (!network().banner_rect(r)) return std::nullopt;
        return r;
    };
    const float h = platform::kBannerCanvasHeight;
    ad.ShowOrReShowBanner(QuiskaSDKNS::BannerPos::BOTTOM);
    EXPECT_FALSE(drawn()) << "the banner comes up with its impression, on the next frame";
    EXPECT_EQ(ad.RequestedBanner(), QuiskaSDKNS::BannerPos::BOTTOM) << "the game knows at once";
    frames(1);
    ASSERT_TRUE(drawn());
    EXPECT_FLOAT_EQ(drawn()->x, 0);
    EXPECT_FLOAT_EQ(drawn()->y, 1334 - h);
    EXPECT_FLOAT_EQ(drawn()->w, 720);
    EXPECT_FLOAT_EQ(drawn()->h, h);
    EXPECT_EQ(ctx().service<platform::UiSystem>().raycast({360, 1334 - h / 2}), ctx().tree().find("DesktopBanner/Strip"))
        << "the banner is in front of the game";

    ASSERT_TRUE(platform::UiQuery::tap(ctx(), *ctx().tree().find("DesktopBanner/Strip")).reached);
    frames(1);
    EXPECT_EQ(l.calls.back(), "bclick desktop-banner house/");

    struct Step {
        const char* what;
        std::function<void()> act;
        bool drawn, exists;
        float y;
    } steps[] = {
        {"hidden", [&] { ad.HideBanner(); }, false, true, 0},
        {"shown at the top", [&] { ad.ShowOrReShowBanner(QuiskaSDKNS::BannerPos::TOP); }, true, true, 0},
        {"moved to the bottom", [&] { ad.ShowOrReShowBanner(QuiskaSDKNS::BannerPos::BOTTOM); }, true, true, 1334 - h},
        {"removed", [&] { ad.RemoveBanner(); }, false, false, 0},
        {"shown again", [&] { ad.ShowOrReShowBanner(QuiskaSDKNS::BannerPos::BOTTOM); }, true, true, 1334 - h},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.what);
        s.act();
        frames(1);
        EXPECT_EQ(drawn().has_value(), s.drawn);
        EXPECT_EQ(ctx().tree().find("DesktopBanner") != nullptr, s.exists);
        if (s.drawn && drawn()) {
            EXPECT_FLOAT_EQ(drawn()->y, s.y);
        }
        EXPECT_EQ(ad.RequestedBanner().has_value(), s.drawn);
    }
    int impressions = 0;
    for (const auto& c : l.calls) impressions += c.rfind("impress", 0) == 0;
    EXPECT_EQ(impressions, 3) << "one per showing after a hide or a removal, none for a move";
}

// In a window nothing ends by itself: the player skips or closes.
class WindowAdNetworkTest : public ::testing::Test {
protected:
    WindowAdNetworkTest() {
        auto o = testing_support::test_options(dir_.path());
        o.headless = false;
        ctx_ = std::make_unique<platform::AppContext>(o);
        ctx_->service<platform::Network>();
        platform::install_ui(*ctx_);
        Velmora::ToolUtil::InstallLocalization(*ctx_);
        Velmora::Ad::install(*ctx_);
        frame(1);
        auto& ad = QuiskaSDKNS::BridgeAdapterInterface::instance();
        ad.SetQuiskaSDKRewardedVideoListener(&l);
        ad.SetQuiskaSDKInterstitialAdListener(&l);
    }
    void frame(int n) {
        for (int i = 0; i < n; ++i) ctx_->tree().frame(1.0 / 60);
    }
    bool tap(const char* path) {
        platform::Node* n = ctx_->tree().find(path);
        return n && n->active_in_hierarchy() && platform::UiQuery::tap(*ctx_, *n).reached;
    }
    testing_support::TempDir dir_{"velmora-ads-window"};
    std::unique_ptr<platform::AppContext> ctx_;
    RecordingListener l;
};

TEST_F(WindowAdNetworkTest, ThePlayerClosesARewardedAdvertAfterItsCountdownOrSkipsItBefore) {
    auto& network = static_cast<platform::DesktopAdNetwork&>(ctx_->service<platform::SdkBridge>().backend());
    network.set_settings({.seconds = 2});
    auto& ad = QuiskaSDKNS::BridgeAdapterInterface::instance();
    ad.ShowReward("P");
    frame(2);
    EXPECT_FALSE(tap("DesktopAdvert/CloseBtn")) << "no close button during the countdown";
    frame(60 * 3);
    EXPECT_EQ(network.showing(), "rewarded") << "waits for the player";
    EXPECT_TRUE(tap("DesktopAdvert/CloseBtn"));
    frame(1);
    EXPECT_EQ(l.calls, (std::vector<std::string>{"start desktop-rewarded house/P", "reward desktop-rewarded house/P",
                                                 "closed desktop-rewarded house/P"}));
    l.calls.clear();
    ad.ShowReward("Q");
    frame(30);
    EXPECT_TRUE(tap("DesktopAdvert/SkipBtn"));
    frame(1);
    EXPECT_EQ(l.calls, (std::vector<std::string>{"start desktop-rewarded house/Q", "closed desktop-rewarded house/Q"}));
    EXPECT_EQ(network.showing(), "none");
}

}  // namespace
}  // namespace ads_test
