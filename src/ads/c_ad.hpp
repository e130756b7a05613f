#pragma once
// The advert facade: every advert of the game goes through `CAd` and its adapter `CAdKestrav`.
// - Rewarded video: loading indicator, one 5 s retry (game time) when no video is ready, then the
//   SDK's listener calls turned into success / skip / no-advert callbacks; a reward credits the
//   cash-out advert counters (AddAdCount(1)) and the redeem client's "show_ad_number".
// - Optional interstitial ("ShowAdAnyway"): paced by AD_Between (seconds since the last advert),
//   AD_Level (requests before the first one) and AD_Random (chance, drawn from the context's seeded
//   generator); position "C_Replay" always shows.
// - The banner is shown by the bridge 15 s after initialisation and stays; Show/HideBannerAd only log.
// - Attribution starts the redeem client; success posts "OpenCashOutView".
// - Platform services: web page and store page (the desktop's URL opener in a window run, recorded
//   only when headless), sharing (the game's address on the clipboard and a toast), vibration, locale.
//
// Every request carries an id. Listener calls are matched to the request whose advert is on screen,
// so a doubled close or reward, a reward without a start, a close without a request or the retry of
// a replaced request credits nothing more and never reaches a replaced request's callbacks.
//
// Depends on: the SDK layer (quiska_sdk), analytics (CData), the cash-out instance, the redeem
// client, the tips overlay, the delayed-action runner, the store, haptics. Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ads/quiska_sdk.hpp"
#include "platform/core/behaviour.hpp"

namespace platform {
class AppContext;
}

namespace Velmora::Ad {

/// Base of the advert adapters: the pending callback slots, the tags, the pacing values and the
/// last-advert clock. Operations are virtual in the design's slot order.
class CAdBase {
public:
    /// Store key of the last advert time ("yyyy-MM-dd HH:mm:ss", device local time).
    static constexpr const char* AD_LAST_TIME_KEY = "VELMORA_AD_LAST_TIME_KEY";
    /// Log tag.
    static constexpr const char* TAG = "Velmora CAdBase ";

    CAdBase();
    virtual ~CAdBase() = default;
    CAdBase(const CAdBase&) = delete;
    CAdBase& operator=(const CAdBase&) = delete;

    /// Registers with the SDK and schedules the banner.
    virtual void Init() = 0;
    /// Stores the interface callbacks (kept for the design; nothing calls them).
    virtual void SetUIInterfaceListen(std::function<void()> success, std::function<void()> fail);
    /// A rewarded video for (`scenes`, `position`); exactly one of the callbacks runs, once.
    virtual void ShowRewardAd(const std::string& scenes, const std::string& position, std::function<void()> success,
                              std::function<void()> skip, std::function<void()> noAd) = 0;
    virtual void RewardAdShowSucce();
    virtual void RewardAdShowError();
    virtual void RewardAdNoAd();
    virtual void RewardAdShowClicked();
    virtual void RewardAdSkip();
    virtual void RewardAdReward();
    /// An optional interstitial at a natural break; `close` runs when it is over (at once when none shows).
    virtual void ShowAdAnyway(const std::string& scenes, const std::string& position, std::function<void()> close);
    /// An interstitial now (when one is ready); `close` runs when it is over.
    virtual void ShowInterstitialAd(const std::string& scenes, const std::string& position, std::function<void()> close) = 0;
    virtual void InterstitialAdLoadSucce() {}
    virtual void InterstitialAdShowSucce();
    virtual void InterstitialAdShowError() {}
    virtual void InterstitialAdClicked();
    virtual void InterstitialAdClose();
    virtual void InterstitialAdNoAd();
    virtual void BannerAdShowSucce();
    /// Logs the banner's tags ("C_Ad_Banner_Load_Succed"); the native banner does not move.
    virtual void ShowBannerAd(const std::string& scenes, const std::string& position);
    /// Logs "C_Ad_Banner_DidHide" with the call's tags; the native banner does not move.
    virtual void HideBannerAd(const std::string& scenes, const std::string& position);

    /// Whether at least AD_Between whole seconds have passed since the last advert.
    bool checkAdTimeOut();
    /// Records now as the last advert time (stored and flushed).
    void setAdLastTime();
    /// The stored last advert time, or now when none is stored.
    std::string getAdLastTime();
    /// The redeem client's counter `tag` (0 when absent).
    static int getShowAdTimeByTag(const std::string& tag);

    // Pacing (copied from the activated remote settings when they arrive).
    int AD_Between = 10;       ///< seconds between adverts
    int AD_Level = 2;          ///< ShowAdAnyway requests before the first interstitial
    double AD_Random = 0.9;    ///< chance of an interstitial, 0…1
    int AD_Between_Rew = 10;   ///< seconds after a rewarded video (held, not consulted)
    std::string AD_Last_time;  ///< the last advert time as stored

    std::string rewardAdScenes, rewardAdPosition;              ///< tags of the current rewarded request
    std::string interstitialAdScenes, interstitialAdPosition;  ///< tags of the current interstitial
    std::string bannerAdScenes, bannerAdPosition;              ///< tags of the banner
    int showAdAnywayNum = 0;  ///< ShowAdAnyway requests plus interstitials requested in this run
    bool isAdTime = false;    ///< an advert is being requested or shown

protected:
    /// Runs a pending slot once: the slot is emptied before the call.
    static void Fire(std::function<void()>& slot);
    void CloseLoading();

    std::function<void()> Ad_Succed_Call, Ad_Fail_Call, Ad_Noad_Call, Ad_Close_Call;
    std::function<void()> OpenUiInterface_successCall, OpenUiInterface_failCall;
};

/// The SDK adapter; also the SDK's rewarded, interstitial and banner listener.
class CAdKestrav final : public CAdBase,
                         public QuiskaSDKNS::QuiskaSDKRewardedVideoListener,
                         public QuiskaSDKNS::QuiskaSDKInterstitialAdListener,
                         public QuiskaSDKNS::QuiskaSDKBannerAdListener {
public:
    /// Seconds before the one retry of a rewarded request without fill.
    static constexpr float kRewardRetrySeconds = 5.0f;
    /// Seconds from Init to the banner.
    static constexpr float kBannerDelaySeconds = 15.0f;

    CAdKestrav();
    ~CAdKestrav() override;

    void Init() override;
    void ShowRewardAd(const std::string& scenes, const std::string& position, std::function<void()> success,
                      std::function<void()> skip, std::function<void()> noAd) override;
    void ShowInterstitialAd(const std::string& scenes, const std::string& position, std::function<void()> close) override;

    /// The attribution arrived (once per run): starts the redeem client with it as the channel.
    void GetAttribution(const QuiskaSDKNS::AttributionInfo& info);

    void onRewardedVideoAdPlayStart(const std::string& unitId, const QuiskaSDKNS::CallbackInfo& info) override;
    void onRewardedVideoAdPlayFail(const std::string& unitId, const std::string& code, const std::string& message) override;
    void onRewardedVideoAdPlayClosed(const std::string& unitId, const QuiskaSDKNS::CallbackInfo& info) override;
    void onRewardedVideoAdPlayClicked(const std::string& unitId, const QuiskaSDKNS::CallbackInfo& info) override;
    void onReward(const std::string& unitId, const QuiskaSDKNS::CallbackInfo& info) override;
    void onInterstitialAdShow(const std::string& unitId, const QuiskaSDKNS::CallbackInfo& info) override;
    void onInterstitialAdClose(const std::string& unitId, const QuiskaSDKNS::CallbackInfo& info) override;
    void onInterstitialAdClick(const std::string& unitId, const QuiskaSDKNS::CallbackInfo& info) override;
    void onAdImpress(const std::string& unitId, const QuiskaSDKNS::CallbackInfo& info) override;
    void onAdClick(const std::string& unitId, const QuiskaSDKNS::CallbackInfo& info) override;

    /// The current rewarded video has granted its reward.
    bool isRewardOK = false;
    /// Rewards credited in this run (each one AddAdCount(1) and one "show_ad_number").
    int RewardsCredited() const { return _credited; }
    /// What is on screen for the facade: "none", "rewarded" or "interstitial".
    std::string Showing() const;
    /// Whether the SDK reported the banner on screen.
    bool BannerShown() const { return _bannerShown; }

private:
    void TryShowReward(uint64_t request, bool retried);

    uint64_t _rewardRequest = 0;     // id of the newest rewarded request
    bool _rewardOpen = false;        // the newest rewarded request has not run a callback yet
    uint64_t _rewardShownFor = 0;    // request whose video the SDK was asked to show (0: none)
    bool _rewardStarted = false;     // that video reported its start
    bool _interstitialShown = false; // an interstitial was asked for and has not closed
    int _credited = 0;
    bool _bannerShown = false;
    // Delayed actions cannot be cancelled: they hold this weakly and do nothing once it is gone.
    std::shared_ptr<int> _alive = std::make_shared<int>(0);
};

/// A platform call the facade made (for the driver and tests).
struct PlatformCall {
    std::string method;  ///< "openURL", "navigateToMarket", "shareApp", "vibrateLong"
    std::string arg;     ///< the address, when there is one
    bool performed = false;  ///< the desktop acted on it (a window run); false when only recorded
};

/// One callback of a request made through the driver.
struct AdResult {
    uint64_t seq = 0;     ///< counts from 1
    std::string kind;     ///< "rewarded" or "interstitial"
    std::string callback; ///< "success", "skip", "noAd" or "close"
    std::string scenes, position;  ///< the request's tags
};

/// The strip the banner takes on the canvas, as the game side knows it: from the request to the
/// SDK on (so that the banner never lands on a control), until the game hides or removes it.
struct BannerStrip {
    bool reserved = false;  ///< the game asked the SDK for a banner and has not hidden it since
    bool bottom = true;     ///< at the canvas's bottom edge (false: the top)
    bool shown = false;     ///< the SDK reported the banner's impression
    float y = 0;            ///< top edge, canvas pixels from the canvas's top (0 when not reserved)
    float height = 0;       ///< canvas pixels (0 when not reserved); the strip spans the canvas width
};

/// The facade; one per context.
class CAd {
public:
    /// Store key of the rating prompt counter.
    static constexpr const char* kReviewCountKey = "VelmoraAskForReviewNowNum";
    /// Runs that may show the rating prompt.
    static constexpr int kMaxReviewRuns = 5;

    explicit CAd(platform::AppContext& ctx);
    ~CAd();
    CAd(const CAd&) = delete;
    CAd& operator=(const CAd&) = delete;

    /// The facade of the current context.
    static CAd& instance();

    /// Logs "C_Init", creates the adapter and initialises it; once per run (later calls are ignored).
    void Init();
    /// The adapter (created by Init; nullptr before).
    CAdKestrav* ad() { return _ad.get(); }
    /// Whether Init has run.
    bool isOK() const { return _isOK; }
    /// Whether the rating prompt was requested in this run.
    bool isReview() const { return _isReview; }

    /// Opens `url` (http or https only) in the desktop's browser in a window run; recorded headless.
    void openURL(const std::string& url);
    /// Opens the app's store page (setting "app.storeUrl").
    void navigateToMarket();
    /// The same as navigateToMarket.
    void RequestReview() { navigateToMarket(); }
    /// Puts the game's address (setting "app.shareUrl") on the clipboard and shows a toast.
    void shareApp();
    /// A long vibration through the haptics service.
    void vibrateLong();
    /// A short haptic of the preset `type` (index of platform::HapticPreset).
    void vibrateShort(int type);
    /// A transient haptic; both 0…1.
    void vibrateShort(float intensity, float sharpness);
    /// Fixed answers, as designed.
    static std::string getCountry() { return "US"; }
    static std::string getISO3Country() { return "USA"; }
    /// The language code of the process locale ("en" for "en_US.UTF-8"; "" when the locale has none).
    static std::string countryLanguageCodeForAndroid();
    /// The territory of the process locale ("US" for "en_US.UTF-8"; "" when the locale has none).
    static std::string countryCodeForAndroid();

    /// Where the banner is, or would be while the SDK loads it.
    BannerStrip Banner() const;
    /// Canvas pixels the game keeps free at the canvas's bottom for the banner (0 when none is asked for).
    float BottomReserve() const;

    /// Posts "OpenEvaluationView" at most once per run and on at most five runs.
    void AskForReviewNow();

    /// Copies the activated remote pacing values (see docs/architecture.md); out-of-range ones are
    /// logged and keep the current value.
    void ApplyPacing(int afterReward, int between, int level, double random);

    /// Platform calls made so far, oldest first.
    const std::vector<PlatformCall>& PlatformCalls() const { return _calls; }
    /// Driver requests' callbacks with a sequence number above `since`.
    std::vector<AdResult> ResultsSince(uint64_t since) const;
    /// Records one driver request's callback.
    void RecordResult(std::string kind, std::string callback, std::string scenes, std::string position);

private:
    bool OpenAddress(const std::string& url);

    platform::AppContext& _ctx;
    std::unique_ptr<CAdKestrav> _ad;
    bool _isOK = false;
    bool _isReview = false;
    std::vector<PlatformCall> _calls;
    std::vector<AdResult> _results;
};

/// Developer-panel switches; no game rule reads them.
class Velmora_Info : public platform::Behaviour {
public:
    /// Key prefix of both switches.
    static constexpr const char* Tag = "Velmora_SDK_Info";
    /// Loads the switches from the store (when present).
    void awake() override;
    int isRemoveAd() const { return _isRemoveAd; }
    int isShowRewardAd() const { return _isShowRewardAd; }
    /// Sets and stores "Velmora_SDK_InfoIsRemoveAd".
    void SetIsRemoveAd(int v);
    /// Sets and stores "Velmora_SDK_InfoisShowRewardAd".
    void SetIsShowRewardAd(int v);

private:
    int _isRemoveAd = 0, _isShowRewardAd = 0;
};

/// On the game screen: logs "C_Play" when enabled and asks for the bottom banner's tags.
class BannerView : public platform::Behaviour {
public:
    void on_enable() override;
    void on_disable() override;
};

/// Creates the facade, fills the analytics hooks, registers the behaviours and the `ad.*` queries.
void InstallAdFacade(platform::AppContext& ctx);

}  // namespace Velmora::Ad
