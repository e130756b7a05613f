// The advert facade over the real bridge and desktop advert network: rewarded videos with their
// retry, callbacks, tips and counters; the pacing of optional interstitials; the banner; the rating
// prompt's run limit; the remote pacing values; the platform calls.

#include <optional>

#include "ads/c_ad.hpp"
#include "ads/c_data.hpp"
#include "ads_fixture.hpp"
#include "foundation/message_center.hpp"
#include "foundation/player_prefs.hpp"
#include "foundation/ui_helpers/ui_helpers.hpp"
#include "platform/haptics/haptics.hpp"
#include "platform/ui/text.hpp"
#include "redeem/rdm_api.hpp"
#include "redeem/rdm_store.hpp"
#include "redeem/redeem.hpp"

namespace ads_test {
namespace {

using Velmora::Ad::CAd;
using Velmora::Ad::CAdKestrav;
using Velmora::ToolUtil::PlayerPrefs;

constexpr const char* kNoAdTip = "Ad is not ready yet, please try again later.";
constexpr const char* kSkipTip = "Skip ads, lose rewards.";

class AdFacadeTest : public AdsTest {
protected:
    AdFacadeTest() {
        before_install = [this] {
            Velmora::ToolUtil::InstallUiHelpers(ctx());
            if (auto* tips = ctx().templates().instantiate(std::string_view("TipsCanvas")))
                ctx().tree().dont_destroy_on_load(*tips);
            redeem::install(ctx());
        };
    }
    void SetUp() override {
        AdsTest::SetUp();
        settle(3);
        ASSERT_TRUE(CAd::instance().isOK());
        ad = CAd::instance().ad();
    }
    // Seconds of simulated time, a frame at a time.
    void run(double seconds) {
        for (int i = 0; i < int(seconds * 10 + 0.5); ++i) {
            ctx().service<platform::Network>().client().wait_all(20.0);
            ctx().tree().frame(0.1);
        }
    }
    void request(const char* position = "Claim") {
        ad->ShowRewardAd("Game", position, [this] { got.push_back("success"); }, [this] { got.push_back("skip"); },
                         [this] { got.push_back("noAd"); });
    }
    // Toasts on screen with exactly `text`.
    int toasts(const std::string& text) {
        int n = 0;
        for (auto* t : ctx().tree().persistent_root().get_all_in_children<platform::Text>(false))
            if (t->text() == text) ++n;
        return n;
    }
    void set_ads(Json req) { command("ads.set", std::move(req)); }
    int showAdNumber() { return RdmNS::RdmStore::GetInt("show_ad_number", 0); }
    void deliver(const char* method, const std::string& payload) {
        query("sdk.deliver", Json::array({method, payload}));
    }
    static std::string info() { return R"({"unitId":"u","callbackInfo":{"network":"n","placementId":"p","adsourceId":"a"}})"; }

    CAdKestrav* ad = nullptr;
    std::vector<std::string> got;
};

TEST_F(AdFacadeTest, NoFillThenFillWithinTheRetryShowsTheVideoWithoutATip) {
    set_ads({{"rewardedFill", false}, {"seconds", 3}});
    request();
    EXPECT_TRUE(ad->isAdTime);
    run(4);
    EXPECT_EQ(ad->Showing(), "none");
    set_ads({{"rewardedFill", true}});
    run(1.5);
    EXPECT_EQ(ad->Showing(), "rewarded") << "the retry at 5 s found the fill";
    run(4);
    EXPECT_EQ(got, std::vector<std::string>{"success"});
    EXPECT_EQ(toasts(kNoAdTip), 0);
    EXPECT_FALSE(ad->isAdTime);
}

TEST_F(AdFacadeTest, NoFillAtBothChecksCallsNoAdOnceWithTheTip) {
    set_ads({{"rewardedFill", false}});
    request();
    run(4.5);
    EXPECT_TRUE(got.empty()) << "waits for the retry";
    run(1);
    EXPECT_EQ(got, std::vector<std::string>{"noAd"});
    EXPECT_EQ(toasts(kNoAdTip), 1);
    EXPECT_FALSE(ad->isAdTime);
    run(10);
    EXPECT_EQ(got.size(), 1u);
}

TEST_F(AdFacadeTest, ASkippedVideoCallsSkipWithTheTipAndCountsNothing) {
    set_ads({{"outcome", "skip"}, {"seconds", 2}});
    const int before = showAdNumber();
    request();
    run(3);
    EXPECT_EQ(got, std::vector<std::string>{"skip"});
    EXPECT_EQ(toasts(kSkipTip), 1);
    EXPECT_EQ(ad->RewardsCredited(), 0);
    EXPECT_EQ(showAdNumber(), before);
}

TEST_F(AdFacadeTest, ARewardCreditsOnceAndTheNextVideoClosedWithoutRewardIsASkip) {
    set_ads({{"seconds", 2}});
    const int before = showAdNumber();
    request();
    run(3);
    EXPECT_EQ(got, std::vector<std::string>{"success"});
    EXPECT_EQ(ad->RewardsCredited(), 1);
    EXPECT_EQ(showAdNumber(), before + 1);
    EXPECT_EQ(toasts(kSkipTip), 0);
    set_ads({{"outcome", "skip"}});
    request();
    run(3);
    EXPECT_EQ(got, (std::vector<std::string>{"success", "skip"}));
    EXPECT_EQ(showAdNumber(), before + 1);
}

TEST_F(AdFacadeTest, DisplayFailureCallsNoAdWithTheTip) {
    set_ads({{"outcome", "fail"}});
    request();
    run(0.5);
    EXPECT_EQ(got, std::vector<std::string>{"noAd"});
    EXPECT_EQ(toasts(kNoAdTip), 1);
}

// Listener calls that do not belong to the request on screen credit nothing and call nothing.
TEST_F(AdFacadeTest, DoubledOrUnmatchedListenerCallsCreditAtMostOnce) {
    struct Case {
        const char* name;
        bool request;
        std::vector<const char*> messages;
        std::vector<std::string> callbacks;
        int credited;
    };
    const std::vector<Case> cases = {
        {"reward and close delivered twice", true,
         {"onRewardedVideoAdPlayStart", "onReward", "onReward", "onRewardedVideoAdPlayClosed", "onRewardedVideoAdPlayClosed"},
         {"success"}, 1},
        {"a reward without a start", true, {"onReward", "onRewardedVideoAdPlayClosed"}, {"skip"}, 0},
        {"a close without a request", false, {"onRewardedVideoAdPlayStart", "onReward", "onRewardedVideoAdPlayClosed"}, {}, 0},
        {"a failure after the close", true,
         {"onRewardedVideoAdPlayStart", "onReward", "onRewardedVideoAdPlayClosed", "onRewardedVideoAdPlayFail"}, {"success"}, 1},
    };
    // The SDK side is scripted here: an SDK that always has a video and sends nothing of its own,
    // since the desktop network never sends these faulty sequences.
    struct ScriptedSdk final : platform::SdkBackend {
        std::string call(const std::string& method, const std::vector<std::string>&) override {
            return method == "hasReward" ? "true" : "";
        }
    };
    bridge().set_backend(std::make_unique<ScriptedSdk>());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        got.clear();
        const int credited = ad->RewardsCredited();
        const int shown = showAdNumber();
        if (c.request) request();
        for (const char* m : c.messages)
            deliver(m, std::string(m) == "onRewardedVideoAdPlayFail" ? R"({"unitId":"u","code":"1","message":"x"})" : info());
        EXPECT_EQ(got, c.callbacks);
        EXPECT_EQ(ad->RewardsCredited() - credited, c.credited);
        EXPECT_EQ(showAdNumber() - shown, c.credited);
    }
}

TEST_F(AdFacadeTest, AReplacedRequestNeverReachesItsOrTheNewCallbacks) {
    set_ads({{"seconds", 2}});
    std::vector<std::string> first;
    ad->ShowRewardAd("Game", "A", [&] { first.push_back("success"); }, [&] { first.push_back("skip"); },
                     [&] { first.push_back("noAd"); });
    run(0.5);
    request("B");  // the video of A is still on screen: B waits for its retry
    run(2);        // A's video ends with a reward: it belongs to a replaced request
    EXPECT_TRUE(first.empty());
    EXPECT_TRUE(got.empty());
    EXPECT_EQ(ad->RewardsCredited(), 0);
    run(6);  // B's retry shows B's own video, which rewards B once
    EXPECT_TRUE(first.empty());
    EXPECT_EQ(got, std::vector<std::string>{"success"});
    EXPECT_EQ(ad->RewardsCredited(), 1);
}

TEST_F(AdFacadeTest, TheFirstThreeOptionalInterstitialsNeverShowAndReplayAlwaysDoes) {
    set_ads({{"seconds", 1}});
    ad->AD_Random = 1.0;
    ad->AD_Level = 2;
    ad->AD_Between = 10;
    ctx().clock().shift(65);  // the last advert (start-up) is long past
    int closes = 0;
    for (int i = 0; i < 3; ++i) {
        ad->ShowAdAnyway("WinView", "NextLevel", [&] { ++closes; });
        EXPECT_EQ(ad->Showing(), "none") << "call " << i + 1;
    }
    EXPECT_EQ(closes, 3);
    ad->ShowAdAnyway("WinView", "NextLevel", [&] { ++closes; });
    EXPECT_EQ(ad->Showing(), "interstitial") << "the fourth call, count 3 > 2";
    run(2);
    EXPECT_EQ(closes, 4);
    // Right after an advert the pacing says no, but the replay interstitial shows anyway.
    ad->ShowAdAnyway("WinView", "NextLevel", [&] { ++closes; });
    EXPECT_EQ(ad->Showing(), "none");
    ad->ShowAdAnyway("Game", Velmora::Analytics::CDataEvenName::C_Replay, [&] { ++closes; });
    EXPECT_EQ(ad->Showing(), "interstitial");
    run(2);
    EXPECT_EQ(closes, 6);
}

TEST_F(AdFacadeTest, TheAdvertClockCountsWholeSecondsAgainstAdBetween) {
    ad->AD_Between = 10;
    ad->setAdLastTime();
    ctx().clock().shift(5);
    EXPECT_FALSE(ad->checkAdTimeOut());
    ctx().clock().shift(60);
    EXPECT_TRUE(ad->checkAdTimeOut()) << "65 s, not the 5 s of a minute-wrapped part";
    PlayerPrefs::SetString(Velmora::Ad::CAdBase::AD_LAST_TIME_KEY, "not a date");
    EXPECT_FALSE(ad->checkAdTimeOut()) << "an unreadable stored time counts as just now";
}

TEST_F(AdFacadeTest, TheBannerIsShownByTheBridgeFifteenSecondsAfterInit) {
    auto banner_calls = [&] {
        int n = 0;
        for (const auto& c : bridge().calls_since(0))
            if (c.method == "showOrReShowBanner") {
                EXPECT_EQ(c.args, std::vector<std::string>{"1"});
                ++n;
            }
        return n;
    };
    EXPECT_EQ(banner_calls(), 0);
    run(14);
    EXPECT_EQ(banner_calls(), 0);
    EXPECT_EQ(query("ad.banner"), (Json{{"requested", nullptr}, {"shown", false}, {"reserved", nullptr}, {"drawn", nullptr}}));
    EXPECT_EQ(CAd::instance().BottomReserve(), 0.0f);
    run(1.5);
    EXPECT_EQ(banner_calls(), 1);
    EXPECT_EQ(query("ad.state")["bannerShown"], true);
    // The strip the game keeps free is the one the desktop network draws.
    const Json strip = Json::array({0, 1234, 720, 100});
    EXPECT_EQ(query("ad.banner"), (Json{{"requested", "bottom"}, {"shown", true}, {"reserved", strip}, {"drawn", strip}}));
    EXPECT_EQ(CAd::instance().BottomReserve(), 100.0f);
    QuiskaSDKNS::BridgeAdapterInterface::instance().HideBanner();
    frames(1);
    EXPECT_EQ(query("ad.banner")["reserved"], nullptr);
    EXPECT_EQ(query("ad.banner")["drawn"], nullptr);
    EXPECT_EQ(CAd::instance().BottomReserve(), 0.0f);
}

TEST_F(AdFacadeTest, BannerViewLogsPlayAndTheBannerTags) {
    platform::Node& n = ctx().tree().create_node("Banner");
    n.add<Velmora::Ad::BannerView>();
    frames(1);
    n.set_active(false);
    settle(2);
    std::vector<std::string> seen;
    ASSERT_TRUE(Velmora::Analytics::CData::isOK());
    const Json events = command("events", Json::object());
    for (const auto& e : events["events"])
        if (e["name"] == "C_Play" || e["name"] == "C_Ad_Banner_Load_Succed" || e["name"] == "C_Ad_Banner_DidHide")
            seen.push_back(e["name"].get<std::string>() + (e["params"].contains("ad_position") ? " " + e["params"]["ad_position"].get<std::string>() : ""));
    EXPECT_EQ(seen, (std::vector<std::string>{"C_Play", "C_Ad_Banner_Load_Succed Bottom", "C_Ad_Banner_DidHide Bottom"}));
}

TEST_F(AdFacadeTest, TheRatingPromptIsPostedOnFiveRunsAndOncePerRun) {
    int posts = 0;
    auto sub = Velmora::ToolUtil::MessageCenter::Listen("OpenEvaluationView", [&](const auto*) { ++posts; });
    for (int runNo = 1; runNo <= 6; ++runNo) {
        CAd run(ctx());  // the facade's per-run state; the counter persists in the store
        run.AskForReviewNow();
        run.AskForReviewNow();
        EXPECT_EQ(posts, std::min(runNo, 5)) << "run " << runNo;
    }
    EXPECT_EQ(PlayerPrefs::GetInt(CAd::kReviewCountKey), 5);
}

TEST_F(AdFacadeTest, TheActivatedRemotePacingValuesReplaceTheStartingOnes) {
    // The fixture's server serves between 30, level 4, random 0.25; after-reward keeps its default 5.
    for (int i = 0; i < 20 && ad->AD_Between != 30; ++i) settle(1);
    EXPECT_EQ(ad->AD_Between, 30);
    EXPECT_EQ(ad->AD_Level, 4);
    EXPECT_DOUBLE_EQ(ad->AD_Random, 0.25);
    EXPECT_EQ(ad->AD_Between_Rew, 5);
    CAd::instance().ApplyPacing(-1, 7, -3, 1.5);
    EXPECT_EQ(ad->AD_Between_Rew, 5) << "out of range: kept";
    EXPECT_EQ(ad->AD_Between, 7);
    EXPECT_EQ(ad->AD_Level, 4);
    EXPECT_DOUBLE_EQ(ad->AD_Random, 0.25);
}

TEST_F(AdFacadeTest, PlatformCallsAreRecordedHeadlessAndOnlyWebAddressesAreOpened) {
    CAd& facade = CAd::instance();
    ctx().set_setting("app.storeUrl", "https://store.example/velmora");
    facade.openURL("https://velmora.example/help");
    facade.openURL("file:///etc/passwd");
    facade.navigateToMarket();
    facade.shareApp();
    facade.vibrateLong();
    const auto& calls = facade.PlatformCalls();
    ASSERT_EQ(calls.size(), 5u);
    EXPECT_EQ(calls[0].arg, "https://velmora.example/help");
    EXPECT_EQ(calls[2].method, "navigateToMarket");
    EXPECT_EQ(calls[2].arg, "https://store.example/velmora");
    for (const auto& c : calls)
        if (c.method != "vibrateLong") {
            EXPECT_FALSE(c.performed) << c.method << ": headless runs only record";
        }
    EXPECT_EQ(toasts("Link copied, share it with your friends!"), 1);
    const auto haptics = ctx().service<platform::Haptics>().records_since(0);
    ASSERT_FALSE(haptics.empty());
    EXPECT_EQ(haptics.back().duration_ms, 1000);
}

TEST_F(AdFacadeTest, TheLocaleComesFromTheProcessEnvironment) {
    struct Case {
        const char* lang;
        const char* language;
        const char* country;
    };
    const char* saved_all = std::getenv("LC_ALL");
    const std::string keep = saved_all ? saved_all : "";
    for (const Case& c : {Case{"pt_BR.UTF-8", "pt", "BR"}, Case{"en_US", "en", "US"}, Case{"C", "", ""}, Case{"de", "de", ""}}) {
        setenv("LC_ALL", c.lang, 1);
        EXPECT_EQ(CAd::countryLanguageCodeForAndroid(), c.language) << c.lang;
        EXPECT_EQ(CAd::countryCodeForAndroid(), c.country) << c.lang;
    }
    if (saved_all) setenv("LC_ALL", keep.c_str(), 1);
    else unsetenv("LC_ALL");
}

TEST_F(AdFacadeTest, DriverRequestsReportTheirCallbacks) {
    set_ads({{"seconds", 1}});
    query("ad.showReward", Json::array({"Game", "Claim"}));
    run(0.2);
    EXPECT_EQ(query("ad.state")["showing"], "rewarded");
    EXPECT_EQ(query("ad.state")["isAdTime"], true);
    run(2);
    query("ad.showAdAnyway", Json::array({"WinView", "NextLevel"}));
    const Json results = query("ad.results");
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0]["callback"], "success");
    EXPECT_EQ(results[0]["kind"], "rewarded");
    EXPECT_EQ(results[1]["callback"], "close");
    EXPECT_EQ(results[1]["position"], "NextLevel");
    EXPECT_EQ(query("ad.results", Json::array({1})).size(), 1u);
    EXPECT_EQ(query("ad.state")["showAdAnywayNum"], 1);
}

}  // namespace
}  // namespace ads_test
