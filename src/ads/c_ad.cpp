#include "ads/c_ad.hpp"

#include <spawn.h>
#include <sys/wait.h>

#include <SDL.h>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <optional>

#include <fmt/format.h>

#include "ads/c_data.hpp"
#include "cashout/cash_out_instance.hpp"
#include "cashout/claim_adverts.hpp"
#include "foundation/date_time_util.hpp"
#include "foundation/localization/language_type.hpp"
#include "foundation/log_utility.hpp"
#include "foundation/message_center.hpp"
#include "foundation/message_name.hpp"
#include "foundation/player_prefs.hpp"
#include "foundation/ui_helpers/tips_view.hpp"
#include "foundation/wait_to_do_something.hpp"
#include "platform/automation/automation.hpp"
#include "platform/bridge/desktop_ad_network.hpp"
#include "platform/bridge/sdk_bridge.hpp"
#include "platform/core/context.hpp"
#include "platform/core/node.hpp"
#include "platform/haptics/haptics.hpp"
#include "platform/log/log.hpp"
#include "platform/render/display_size.hpp"
#include "redeem/rdm_api.hpp"
#include "redeem/rdm_base.hpp"
#include "redeem/rdm_store.hpp"
#include "redeem/redeem.hpp"

extern char** environ;

namespace Velmora::Ad {

using Velmora::Analytics::CData;
using N = Velmora::Analytics::CDataEvenName;
using Velmora::ToolUtil::DateTimeUtil;
using Velmora::ToolUtil::LogUtility;
using Velmora::ToolUtil::PlayerPrefs;

namespace {

constexpr const char* kSkipTip = "Skip ads, lose rewards.";
constexpr const char* kNoAdTip = "Ad is not ready yet, please try again later.";
constexpr const char* kCopiedTip = "Link copied, share it with your friends!";

platform::AppContext& ctx() { return platform::AppContext::current(); }

platform::DateTime now_local() { return ctx().clock().now_local(); }

Velmora::ToolUtil::TipsView* tips() { return &Velmora::ToolUtil::TipsView::Instance(); }

// The first of LC_ALL, LC_MESSAGES, LANG that is set decides, as for the C library.
std::string process_locale() {
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"})
        if (const char* v = std::getenv(var); v && *v) return v;
    return "C";
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// CAdBase

CAdBase::CAdBase() { setAdLastTime(); }

void CAdBase::SetUIInterfaceListen(std::function<void()> success, std::function<void()> fail) {
    OpenUiInterface_successCall = std::move(success);
    OpenUiInterface_failCall = std::move(fail);
}

void CAdBase::Fire(std::function<void()>& slot) {
    std::function<void()> f = std::move(slot);
    slot = nullptr;
    if (f) f();
}

void CAdBase::CloseLoading() { tips()->CloseLoadUI(); }

void CAdBase::RewardAdShowSucce() {
    CloseLoading();
    CData::LogAdEvent(N::C_Ad_Rewarded_Show_Succed, rewardAdScenes, rewardAdPosition);
}

void CAdBase::RewardAdShowError() {
    CloseLoading();
    isAdTime = false;
    CData::LogAdEvent(N::C_Ad_Rewarded_Show_Error, rewardAdScenes, rewardAdPosition);
    Ad_Succed_Call = nullptr;
    Ad_Fail_Call = nullptr;
    Fire(Ad_Noad_Call);
    tips()->OpenTipsView(kNoAdTip);
}

void CAdBase::RewardAdNoAd() {
    CloseLoading();
    isAdTime = false;
    CData::LogAdEvent(N::C_Ad_Rewarded_Show_NoAd, rewardAdScenes, rewardAdPosition);
    Ad_Succed_Call = nullptr;
    Ad_Fail_Call = nullptr;
    Fire(Ad_Noad_Call);
    tips()->OpenTipsView(kNoAdTip);
}

void CAdBase::RewardAdShowClicked() { CData::LogAdEvent(N::C_Ad_Rewarded_Clicked, rewardAdScenes, rewardAdPosition); }

void CAdBase::RewardAdSkip() {
    CloseLoading();
    isAdTime = false;
    CData::LogAdEvent(N::C_Ad_Rewarded_Skip, rewardAdScenes, rewardAdPosition);
    Ad_Succed_Call = nullptr;
    Ad_Noad_Call = nullptr;
    Fire(Ad_Fail_Call);
    tips()->OpenTipsView(kSkipTip);
}

void CAdBase::RewardAdReward() {
    Velmora::CashOut::CashOutInstance::Instance().AddAdCount(1);
    CloseLoading();
    isAdTime = false;
    CData::LogAdEvent(N::C_Ad_Rewarded_Reward, rewardAdScenes, rewardAdPosition);
    Ad_Fail_Call = nullptr;
    Ad_Noad_Call = nullptr;
    Fire(Ad_Succed_Call);
    setAdLastTime();
    RdmNS::RdmApi::IncShowAdNumber();
    Velmora::CashOut::RewardedAdvertCredits::Get().Credit();
}

void CAdBase::ShowAdAnyway(const std::string& scenes, const std::string& position, std::function<void()> close) {
    CData::LogAdEvent(N::C_Ad_showAdAnyway, scenes, position);
    const double u = ctx().random().uniform01();
    const bool replay = position == N::C_Replay;
    if (replay || (checkAdTimeOut() && u < AD_Random && showAdAnywayNum > AD_Level)) {
        ShowInterstitialAd(scenes, position, std::move(close));
    } else if (close) {
        close();
    }
    showAdAnywayNum += 1;
}

void CAdBase::InterstitialAdShowSucce() {
    CData::LogAdEvent(N::C_Ad_Interstitial_Show_Succed, interstitialAdScenes, interstitialAdPosition);
}

void CAdBase::InterstitialAdClicked() {
    CData::LogAdEvent(N::C_Ad_Interstitial_Clicked, interstitialAdScenes, interstitialAdPosition);
}

void CAdBase::InterstitialAdClose() {
    setAdLastTime();
    isAdTime = false;
    Fire(Ad_Close_Call);
}

void CAdBase::InterstitialAdNoAd() {
    CData::LogAdEvent(N::C_Ad_Interstitial_Show_NoAd, interstitialAdScenes, interstitialAdPosition);
    isAdTime = false;
    Fire(Ad_Close_Call);
}

void CAdBase::BannerAdShowSucce() { CData::LogAdEvent(N::C_Ad_Banner_Show_Succed, bannerAdScenes, bannerAdPosition); }

void CAdBase::ShowBannerAd(const std::string& scenes, const std::string& position) {
    bannerAdScenes = scenes;
    bannerAdPosition = position;
    CData::LogAdEvent(N::C_Ad_Banner_Load_Succed, scenes, position);
}

void CAdBase::HideBannerAd(const std::string& scenes, const std::string& position) {
    CData::LogAdEvent(N::C_Ad_Banner_DidHide, scenes, position);
}

void CAdBase::setAdLastTime() {
    AD_Last_time = DateTimeUtil::FormatDateTime(now_local());
    PlayerPrefs::SetString(AD_LAST_TIME_KEY, AD_Last_time);
    PlayerPrefs::Save();
}

std::string CAdBase::getAdLastTime() {
    AD_Last_time = PlayerPrefs::HasKey(AD_LAST_TIME_KEY) ? PlayerPrefs::GetString(AD_LAST_TIME_KEY)
                                                         : DateTimeUtil::FormatDateTime(now_local());
    return AD_Last_time;
}

bool CAdBase::checkAdTimeOut() {
    const platform::DateTime now = now_local();
    const std::string lastText = getAdLastTime();
    // A stored text that is not a date (edited by hand) counts as "just now": no interstitial yet,
    // and the next advert stores a good one.
    const platform::DateTime last = DateTimeUtil::ParseDateTimeOr(lastText, now, AD_LAST_TIME_KEY);
    const int64_t elapsed = static_cast<int64_t>(std::fabs((now - last).total_seconds()));
    LogUtility::Log(fmt::format("{} checkAdTimeOut pauseT:{} resumeT:{} tsSub.Seconds{}", TAG, lastText,
                                DateTimeUtil::FormatDateTime(now), elapsed));
    if (elapsed < AD_Between) {
        LogUtility::Log(std::string(TAG) + " checkAdTimeOut Bennn");
        return false;
    }
    LogUtility::Log(std::string(TAG) + " checkAdTimeOut show");
    return true;
}

int CAdBase::getShowAdTimeByTag(const std::string& tag) { return RdmNS::RdmStore::GetInt(tag, 0); }

// ---------------------------------------------------------------------------------------------
// CAdKestrav

CAdKestrav::CAdKestrav() = default;

CAdKestrav::~CAdKestrav() {
    if (!platform::AppContext::has_current()) return;
    auto& sdk = QuiskaSDKNS::BridgeAdapterInterface::instance();
    if (sdk.rewarded == this) sdk.SetQuiskaSDKRewardedVideoListener(nullptr);
    if (sdk.interstitial == this) sdk.SetQuiskaSDKInterstitialAdListener(nullptr);
    if (sdk.banner == this) sdk.SetQuiskaSDKBannerAdListener(nullptr);
}

void CAdKestrav::Init() {
    LogUtility::Log(std::string(TAG) + "CAdKestrav Init");
    QuiskaSDKNS::QuiskaSDK::SetAttributionInfoListener(
        [this, alive = std::weak_ptr<int>(_alive)](const QuiskaSDKNS::AttributionInfo& info) {
            if (!alive.expired()) GetAttribution(info);
        });
    auto& sdk = QuiskaSDKNS::BridgeAdapterInterface::instance();
    sdk.SetQuiskaSDKRewardedVideoListener(this);
    sdk.SetQuiskaSDKInterstitialAdListener(this);
    sdk.SetQuiskaSDKBannerAdListener(this);
    QuiskaSDKNS::QuiskaSDK::GetAttributionInfo();
    Velmora::ToolUtil::WaitToDoSomething::Instance().WaitForTimeToDo(kBannerDelaySeconds, [alive = std::weak_ptr<int>(_alive)] {
        if (alive.expired()) return;
        QuiskaSDKNS::BridgeAdapterInterface::instance().ShowOrReShowBanner(QuiskaSDKNS::BannerPos::BOTTOM);
    });
}

void CAdKestrav::GetAttribution(const QuiskaSDKNS::AttributionInfo& info) {
    LogUtility::Log(std::string(TAG) + "GetAttribution");
    RdmNS::RdmBase::Log("get attribution correct");
    // The client identity stands for the SDK's device information (a stored random id and the
    // build's names); the attribution's network is the channel.
    RdmNS::InitInfo initInfo = redeem::desktop_init_info(ctx());
    if (!info.network.empty()) initInfo.channel = info.network;
    RdmNS::RdmApi::Init(
        initInfo,
        [](const RdmNS::RdmConfig&) {
            LogUtility::Log(std::string(TAG) + "OpenRdmSuccess");
            RdmNS::RdmBase::Log("Rdm is open success with config");
            Velmora::ToolUtil::MessageCenter::DispatchMessage(Velmora::ToolUtil::MessageName::OpenCashOutView);
        },
        [](const std::string& msg) {
            LogUtility::Log(std::string(TAG) + " OpenRdmFail rd is open fail with msg: " + msg);
            RdmNS::RdmBase::Log("Rdm is open fail with msg: " + msg);
        });
}

void CAdKestrav::ShowRewardAd(const std::string& scenes, const std::string& position, std::function<void()> success,
                              std::function<void()> skip, std::function<void()> noAd) {
    tips()->OpenLoadUI();
    rewardAdScenes = scenes;
    rewardAdPosition = position;
    isAdTime = true;
    if (_rewardOpen) LogUtility::Log(std::string(TAG) + "a new rewarded request replaces an unfinished one");
    // A new request replaces the callbacks of an unfinished one; its retry and its video no longer
    // reach these.
    Ad_Succed_Call = std::move(success);
    Ad_Fail_Call = std::move(skip);
    Ad_Noad_Call = std::move(noAd);
    isRewardOK = false;
    const uint64_t request = ++_rewardRequest;
    _rewardOpen = true;
    CData::LogAdEvent(N::C_Ad_Rewarded_WillDidShow, scenes, position);
    TryShowReward(request, false);
}

void CAdKestrav::TryShowReward(uint64_t request, bool retried) {
    if (request != _rewardRequest || !_rewardOpen) return;  // replaced, or already answered
    auto& sdk = QuiskaSDKNS::BridgeAdapterInterface::instance();
    if (sdk.HasReward()) {
        _rewardShownFor = request;
        _rewardStarted = false;
        sdk.ShowReward(rewardAdPosition);
        return;
    }
    if (retried) {
        _rewardOpen = false;
        RewardAdNoAd();
        return;
    }
    Velmora::ToolUtil::WaitToDoSomething::Instance().WaitForTimeToDo(
        kRewardRetrySeconds, [this, request, alive = std::weak_ptr<int>(_alive)] {
            if (!alive.expired()) TryShowReward(request, true);
        });
}

std::string CAdKestrav::Showing() const {
    if (_rewardShownFor) return "rewarded";
    if (_interstitialShown) return "interstitial";
    return "none";
}

void CAdKestrav::onRewardedVideoAdPlayStart(const std::string&, const QuiskaSDKNS::CallbackInfo&) {
    if (!_rewardShownFor) {
        LogUtility::Log(std::string(TAG) + "a rewarded start without a request; ignored");
        return;
    }
    _rewardStarted = true;
    if (_rewardShownFor == _rewardRequest) RewardAdShowSucce();
}

void CAdKestrav::onRewardedVideoAdPlayFail(const std::string&, const std::string& code, const std::string& message) {
    if (!_rewardShownFor) {
        LogUtility::Log(std::string(TAG) + "a rewarded failure without a request; ignored");
        return;
    }
    const uint64_t request = _rewardShownFor;
    _rewardShownFor = 0;
    _rewardStarted = false;
    LogUtility::Log(fmt::format("{}rewarded video failed: {} {}", TAG, code, message));
    if (request != _rewardRequest || !_rewardOpen) return;
    _rewardOpen = false;
    RewardAdShowError();
}

void CAdKestrav::onRewardedVideoAdPlayClosed(const std::string&, const QuiskaSDKNS::CallbackInfo&) {
    if (!_rewardShownFor) {
        LogUtility::Log(std::string(TAG) + "a rewarded close without a video on screen; ignored");
        return;
    }
    const uint64_t request = _rewardShownFor;
    const bool rewarded = isRewardOK && _rewardStarted;
    _rewardShownFor = 0;
    _rewardStarted = false;
    isRewardOK = false;
    if (request != _rewardRequest || !_rewardOpen) {
        // The video of a replaced request: its callbacks are gone and the newer request's are not its.
        LogUtility::Log(std::string(TAG) + "the close of a replaced rewarded request; no callback");
        return;
    }
    _rewardOpen = false;
    if (rewarded) {
        ++_credited;
        RewardAdReward();
    } else {
        RewardAdSkip();
    }
}

void CAdKestrav::onRewardedVideoAdPlayClicked(const std::string&, const QuiskaSDKNS::CallbackInfo&) {
    if (_rewardShownFor) RewardAdShowClicked();
}

void CAdKestrav::onReward(const std::string&, const QuiskaSDKNS::CallbackInfo&) {
    if (!_rewardShownFor || !_rewardStarted) {
        LogUtility::Log(std::string(TAG) + "a reward without a started video; ignored");
        return;
    }
    isRewardOK = true;
}

void CAdKestrav::ShowInterstitialAd(const std::string& scenes, const std::string& position, std::function<void()> close) {
    interstitialAdScenes = scenes;
    interstitialAdPosition = position;
    isAdTime = true;
    if (_interstitialShown) {
        // The one on screen keeps its close slot; this one ends at once.
        LogUtility::Log(std::string(TAG) + "an interstitial is on screen already; this request closes at once");
        showAdAnywayNum += 1;
        if (close) close();
        return;
    }
    Ad_Close_Call = std::move(close);
    CData::LogAdEvent(N::C_Ad_Interstitial_WillDidShow, scenes, position);
    showAdAnywayNum += 1;
    auto& sdk = QuiskaSDKNS::BridgeAdapterInterface::instance();
    if (sdk.HasInterstitial()) {
        _interstitialShown = true;
        sdk.ShowInterstitial(position);
    } else {
        InterstitialAdNoAd();
    }
}

void CAdKestrav::onInterstitialAdShow(const std::string&, const QuiskaSDKNS::CallbackInfo&) {
    if (_interstitialShown) InterstitialAdShowSucce();
}

void CAdKestrav::onInterstitialAdClose(const std::string&, const QuiskaSDKNS::CallbackInfo&) {
    if (!_interstitialShown) {
        LogUtility::Log(std::string(TAG) + "an interstitial close without one on screen; ignored");
        return;
    }
    _interstitialShown = false;
    InterstitialAdClose();
}

void CAdKestrav::onInterstitialAdClick(const std::string&, const QuiskaSDKNS::CallbackInfo&) {
    if (_interstitialShown) InterstitialAdClicked();
}

void CAdKestrav::onAdImpress(const std::string&, const QuiskaSDKNS::CallbackInfo&) {
    _bannerShown = true;
    BannerAdShowSucce();
}

void CAdKestrav::onAdClick(const std::string&, const QuiskaSDKNS::CallbackInfo&) {}

// ---------------------------------------------------------------------------------------------
// CAd

CAd::CAd(platform::AppContext& ctx) : _ctx(ctx) {}
CAd::~CAd() = default;

CAd& CAd::instance() { return platform::AppContext::current().service<CAd>(); }

BannerStrip CAd::Banner() const {
    BannerStrip b;
    auto* sdk = _ctx.find_service<QuiskaSDKNS::QuiskaSDKState>();
    const std::optional<QuiskaSDKNS::BannerPos> pos = sdk ? sdk->ad.RequestedBanner() : std::nullopt;
    if (!pos) return b;
    b.reserved = true;
    b.bottom = *pos == QuiskaSDKNS::BannerPos::BOTTOM;
    b.shown = _ad && _ad->BannerShown();
    b.height = platform::kBannerCanvasHeight;
    b.y = b.bottom ? static_cast<float>(platform::kCanvasHeight) - b.height : 0.0f;
    return b;
}

float CAd::BottomReserve() const {
    const BannerStrip b = Banner();
    return b.reserved && b.bottom ? b.height : 0.0f;
}

void CAd::Init() {
    if (_isOK) {
        platform::log_warn("CAd: Init called twice; ignored");
        return;
    }
    CData::LogEvent(N::C_Init);
    _ad = std::make_unique<CAdKestrav>();
    _ad->Init();
    _isOK = true;
}

bool CAd::OpenAddress(const std::string& url) {
    // Only web addresses reach the opener, as one argument and without a shell: a setting or a
    // caller cannot make it run a command or open a local file.
    if (url.rfind("https://", 0) != 0 && url.rfind("http://", 0) != 0) {
        platform::log_warnf("CAd: \"{}\" is not an http(s) address; not opened", url);
        return false;
    }
    for (unsigned char c : url)
        if (c <= 0x20 || c == 0x7F) {
            platform::log_warn("CAd: an address with spaces or control characters is not opened");
            return false;
        }
    if (_ctx.options().headless) return false;
    const std::string opener = _ctx.setting("app.urlOpener", "xdg-open");
    std::vector<char*> argv = {const_cast<char*>(opener.c_str()), const_cast<char*>(url.c_str()), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, opener.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
        platform::log_warnf("CAd: the URL opener \"{}\" could not be started", opener);
        return false;
    }
    // The opener hands the address to the browser and exits; reap it without waiting for it.
    int status = 0;
    waitpid(pid, &status, WNOHANG);
    return true;
}

void CAd::openURL(const std::string& url) {
    const bool done = OpenAddress(url);
    _calls.push_back({"openURL", url, done});
}

void CAd::navigateToMarket() {
    const std::string url = _ctx.setting("app.storeUrl", "https://velmora.example/store");
    const bool done = OpenAddress(url);
    _calls.push_back({"navigateToMarket", url, done});
}

void CAd::shareApp() {
    const std::string url = _ctx.setting("app.shareUrl", "https://velmora.example/");
    bool done = false;
    if (!_ctx.options().headless && SDL_WasInit(SDL_INIT_VIDEO)) {
        done = SDL_SetClipboardText(url.c_str()) == 0;
        if (!done) platform::log_warnf("CAd: the clipboard refused the address: {}", SDL_GetError());
    }
    _calls.push_back({"shareApp", url, done});
    tips()->OpenTipsView(kCopiedTip);
}

void CAd::vibrateLong() {
    auto& haptics = _ctx.service<platform::Haptics>();
    haptics.vibrate(1000, 1.0f);
    _calls.push_back({"vibrateLong", "", haptics.has_device()});
}

void CAd::vibrateShort(int type) {
    VM_ASSERT(type >= 0 && type <= static_cast<int>(platform::HapticPreset::SoftImpact), "CAd::vibrateShort: no such preset");
    _ctx.service<platform::Haptics>().play(static_cast<platform::HapticPreset>(type));
}

void CAd::vibrateShort(float intensity, float sharpness) { _ctx.service<platform::Haptics>().transient(intensity, sharpness); }

std::string CAd::countryLanguageCodeForAndroid() {
    const std::string locale = process_locale();
    std::string lang;
    for (char c : locale) {
        if (!std::isalpha(static_cast<unsigned char>(c))) break;
        lang.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    }
    if (lang.size() < 2 || lang.size() > 3) return "";  // "C", "POSIX" and the like name no language
    return lang;
}

std::string CAd::countryCodeForAndroid() {
    return Velmora::ToolUtil::TerritoryOfLocale(process_locale()).value_or("");
}

void CAd::AskForReviewNow() {
    if (_isReview) return;
    const int runs = PlayerPrefs::GetInt(kReviewCountKey, 0);
    if (runs > kMaxReviewRuns - 1) return;
    _isReview = true;
    PlayerPrefs::SetInt(kReviewCountKey, runs + 1);
    PlayerPrefs::Save();
    Velmora::ToolUtil::MessageCenter::DispatchMessage(Velmora::ToolUtil::MessageName::OpenEvaluationView);
}

void CAd::ApplyPacing(int afterReward, int between, int level, double random) {
    CAdKestrav* a = _ad.get();
    if (!a) {
        platform::log_warn("CAd: pacing values arrived before Init; ignored");
        return;
    }
    auto take = [](const char* name, auto value, auto& field, bool ok) {
        if (ok) field = value;
        else platform::log_warnf("CAd: remote pacing value {} = {} is out of range; kept {}", name, value, field);
    };
    take("AD_Between_Rew", afterReward, a->AD_Between_Rew, afterReward >= 0);
    take("AD_Between", between, a->AD_Between, between >= 0);
    take("AD_Level", level, a->AD_Level, level >= 0);
    take("AD_Random", random, a->AD_Random, std::isfinite(random) && random >= 0 && random <= 1);
}

std::vector<AdResult> CAd::ResultsSince(uint64_t since) const {
    std::vector<AdResult> out;
    for (const auto& r : _results)
        if (r.seq > since) out.push_back(r);
    return out;
}

void CAd::RecordResult(std::string kind, std::string callback, std::string scenes, std::string position) {
    _results.push_back({_results.size() + 1, std::move(kind), std::move(callback), std::move(scenes), std::move(position)});
}

// ---------------------------------------------------------------------------------------------
// Velmora_Info, BannerView

void Velmora_Info::awake() {
    const std::string removeKey = std::string(Tag) + "IsRemoveAd", rewardKey = std::string(Tag) + "isShowRewardAd";
    if (PlayerPrefs::HasKey(removeKey)) _isRemoveAd = PlayerPrefs::GetInt(removeKey);
    if (PlayerPrefs::HasKey(rewardKey)) _isShowRewardAd = PlayerPrefs::GetInt(rewardKey);
}

void Velmora_Info::SetIsRemoveAd(int v) {
    _isRemoveAd = v;
    PlayerPrefs::SetInt(std::string(Tag) + "IsRemoveAd", v);
}

void Velmora_Info::SetIsShowRewardAd(int v) {
    _isShowRewardAd = v;
    PlayerPrefs::SetInt(std::string(Tag) + "isShowRewardAd", v);
}

void BannerView::on_enable() {
    CData::LogEvent(N::C_Play);
    CAd& ad = context().service<CAd>();
    if (ad.isOK()) ad.ad()->ShowBannerAd("Game", "Bottom");
}

void BannerView::on_disable() {
    CAd& ad = context().service<CAd>();
    if (ad.isOK()) ad.ad()->HideBannerAd("Game", "Bottom");
}

// ---------------------------------------------------------------------------------------------
// Installation and the driver

namespace {

using Json = platform::Automation::Json;

std::string text_arg(const Json& args, size_t i, const char* what) {
    if (!args.is_array() || args.size() <= i || !args[i].is_string())
        throw platform::AutomationError(fmt::format("argument {} ({}) must be a text", i + 1, what));
    return args[i].get<std::string>();
}

CAdKestrav& require_init(CAd& ad) {
    if (!ad.isOK()) throw platform::AutomationError("the advert facade is not initialised yet");
    return *ad.ad();
}

}  // namespace

void InstallAdFacade(platform::AppContext& ctx) {
    ctx.behaviours().add<Velmora_Info>("Velmora_Info");
    ctx.behaviours().add<BannerView>("BannerView");
    CAd& ad = ctx.service<CAd>();
    auto& hooks = Velmora::Analytics::AdFacadeHooks::Get();
    hooks.init = [&ad] { ad.Init(); };
    hooks.show_ad_anyway = [&ad](const std::string& scenes, const std::string& position, std::function<void()> close) {
        if (CAdKestrav* a = ad.ad()) a->ShowAdAnyway(scenes, position, std::move(close));
        else if (close) close();
    };
    hooks.request_review = [&ad] { ad.RequestReview(); };
    hooks.apply_pacing = [&ad](int afterReward, int between, int level, double random) {
        ad.ApplyPacing(afterReward, between, level, random);
    };
    auto& claims = Velmora::CashOut::ClaimAdvertHooks::Get();
    claims.show_reward = [&ad](const std::string& scenes, const std::string& position, std::function<void()> success,
                               std::function<void()> skip, std::function<void()> noAd) {
        if (CAdKestrav* a = ad.ad()) a->ShowRewardAd(scenes, position, std::move(success), std::move(skip), std::move(noAd));
        else if (noAd) noAd();
    };
    claims.show_interstitial = [&ad](const std::string& scenes, const std::string& position, std::function<void()> close) {
        if (CAdKestrav* a = ad.ad()) a->ShowInterstitialAd(scenes, position, std::move(close));
        else if (close) close();
    };
    claims.open_url = [&ad](const std::string& url) { ad.openURL(url); };
    claims.advert_playing = [&ad] {
        CAdKestrav* a = ad.ad();
        return a && a->Showing() != "none";
    };
    claims.bottom_reserve = [&ad] { return ad.BottomReserve(); };

    auto& automation = ctx.service<platform::Automation>();
    automation.add_query("ad.state", [&ad](const Json&) {
        CAdKestrav* a = ad.ad();
        return Json{{"isAdTime", a ? a->isAdTime : false},
                    {"showAdAnywayNum", a ? a->showAdAnywayNum : 0},
                    {"showing", a ? a->Showing() : std::string("none")},
                    {"bannerShown", a ? a->BannerShown() : false},
                    {"bannerTags", a ? Json::array({a->bannerAdScenes, a->bannerAdPosition}) : Json::array()}};
    });
    automation.add_query("ad.banner", [&ad, &ctx](const Json&) {
        const BannerStrip b = ad.Banner();
        Json out{{"requested", b.reserved ? Json(b.bottom ? "bottom" : "top") : Json()},
                 {"shown", b.shown},
                 {"reserved", b.reserved ? Json::array({0, b.y, platform::kCanvasWidth, b.height}) : Json()},
                 {"drawn", Json()}};
        auto* backend = dynamic_cast<platform::DesktopAdNetwork*>(&ctx.service<platform::SdkBridge>().backend());
        if (platform::Rect r; backend && backend->banner_rect(r)) out["drawn"] = Json::array({r.x, r.y, r.w, r.h});
        return out;
    });
    automation.add_query("ad.showReward", [&ad](const Json& args) {
        const std::string scenes = text_arg(args, 0, "scenes"), position = text_arg(args, 1, "position");
        CAdKestrav& a = require_init(ad);
        auto record = [&ad, scenes, position](const char* cb) {
            return [&ad, scenes, position, cb] { ad.RecordResult("rewarded", cb, scenes, position); };
        };
        a.ShowRewardAd(scenes, position, record("success"), record("skip"), record("noAd"));
        return Json();
    });
    automation.add_query("ad.showAdAnyway", [&ad](const Json& args) {
        const std::string scenes = text_arg(args, 0, "scenes"), position = text_arg(args, 1, "position");
        CAdKestrav& a = require_init(ad);
        a.ShowAdAnyway(scenes, position, [&ad, scenes, position] { ad.RecordResult("interstitial", "close", scenes, position); });
        return Json();
    });
    automation.add_query("ad.results", [&ad](const Json& args) {
        uint64_t since = 0;
        if (!args.empty()) {
            if (!args[0].is_number_integer() || args[0].get<int64_t>() < 0)
                throw platform::AutomationError("the argument must be a non-negative sequence number");
            since = args[0].get<uint64_t>();
        }
        Json out = Json::array();
        for (const auto& r : ad.ResultsSince(since))
            out.push_back({{"seq", r.seq}, {"kind", r.kind}, {"callback", r.callback}, {"scenes", r.scenes}, {"position", r.position}});
        return out;
    });
    automation.add_query("ad.platformCalls", [&ad](const Json&) {
        Json out = Json::array();
        for (const auto& c : ad.PlatformCalls()) out.push_back({{"method", c.method}, {"arg", c.arg}, {"performed", c.performed}});
        return out;
    });
}

}  // namespace Velmora::Ad
