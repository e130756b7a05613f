#pragma once
// The game side of the advertising, attribution and event SDK: the SDK object with its receiver
// "NativeInternalObject", the bridge calls by name, the callback messages decoded from their JSON
// payloads and forwarded to the listeners, the attribution hand-over and the static device
// information. The other side is whatever backend the platform bridge has (the desktop advert
// network here).
// Depends on: platform bridge, json reader (payloads are outside input), core, the redeem client's
// log switch. Must never: crash or forward on a malformed payload (it is logged and dropped), call
// the attribution listener more than once per run, or make a bridge call off the main thread.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/behaviour.hpp"
#include "platform/core/connection.hpp"
#include "platform/core/object.hpp"

namespace platform {
class AppContext;
class SdkBridge;
class HttpOwner;
}  // namespace platform

namespace QuiskaSDKNS {

/// Device and app information (absent fields stay empty / 0).
struct StaticInfo {
    std::string gameName, pn, appVersion, deviceid, platform, idfa, uid, sessionId, idfv, android_id, band, model,
        deviceName, systemVersion, network;  ///< texts as the SDK reports them
    int isVpn = 0, isProxy = 0;              ///< 0 or 1
};

/// Install attribution.
struct AttributionInfo {
    std::string attrid, network, campaign, adgroup, creative;  ///< as the SDK reports them
    /// The same fields as compact JSON.
    std::string ToJson() const;
};

/// Which advert network served a callback.
struct CallbackInfo {
    std::string network, placementId, adsourceId;  ///< as the SDK reports them
    const std::string& GetNetworkFirmId() const { return network; }
    const std::string& GetNetworkPlacement() const { return placementId; }
    const std::string& GetAdSourceId() const { return adsourceId; }
    /// Always empty.
    std::map<std::string, std::string> GetAdditionInfo() const { return {}; }
};

/// Payload of the advert callbacks.
struct QuiskaAdCallbackInfo {
    std::string unitId;         ///< the advert unit
    CallbackInfo callbackInfo;  ///< who served it
};

/// Payload of a rewarded display failure.
struct QuiskaAdCallbackFailInfo {
    std::string unitId, code, message;  ///< as the SDK reports them
};

/// Banner positions of "showOrReShowBanner".
enum class BannerPos { TOP = 0, BOTTOM = 1 };

/// Rewarded-video listener (the advert adapter).
class QuiskaSDKRewardedVideoListener {
public:
    virtual ~QuiskaSDKRewardedVideoListener() = default;
    virtual void onRewardedVideoAdPlayStart(const std::string& unitId, const CallbackInfo& info) = 0;
    virtual void onRewardedVideoAdPlayFail(const std::string& unitId, const std::string& code, const std::string& message) = 0;
    virtual void onRewardedVideoAdPlayClosed(const std::string& unitId, const CallbackInfo& info) = 0;
    virtual void onRewardedVideoAdPlayClicked(const std::string& unitId, const CallbackInfo& info) = 0;
    virtual void onReward(const std::string& unitId, const CallbackInfo& info) = 0;
};

/// Interstitial listener.
class QuiskaSDKInterstitialAdListener {
public:
    virtual ~QuiskaSDKInterstitialAdListener() = default;
    virtual void onInterstitialAdShow(const std::string& unitId, const CallbackInfo& info) = 0;
    virtual void onInterstitialAdClose(const std::string& unitId, const CallbackInfo& info) = 0;
    virtual void onInterstitialAdClick(const std::string& unitId, const CallbackInfo& info) = 0;
};

/// Banner listener.
class QuiskaSDKBannerAdListener {
public:
    virtual ~QuiskaSDKBannerAdListener() = default;
    virtual void onAdImpress(const std::string& unitId, const CallbackInfo& info) = 0;
    virtual void onAdClick(const std::string& unitId, const CallbackInfo& info) = 0;
};

/// The SDK layer's log: "ss:" + text while the debug switch is on (the redeem client's "rdm:" log
/// follows the same switch).
class QuiskaSDKBase {
public:
    /// Log prefix.
    static constexpr const char* prefix = "ss:";
    /// Whether the SDK layer logs.
    static bool debug();
    /// Switches the SDK layer's and the redeem client's logs.
    static void set_debug(bool on);
    /// Writes prefix + text while `debug` is on.
    static void Log(const std::string& text);
};

/// The advert side of the bridge; every operation forwards to the bridge. Not owned by listeners.
class BridgeAdapterInterface {
public:
    explicit BridgeAdapterInterface(platform::SdkBridge& bridge) : bridge_(bridge) {}
    /// The one instance of the current context.
    static BridgeAdapterInterface& instance();

    void SetQuiskaSDKRewardedVideoListener(QuiskaSDKRewardedVideoListener* l) { rewarded = l; }
    void SetQuiskaSDKInterstitialAdListener(QuiskaSDKInterstitialAdListener* l) { interstitial = l; }
    void SetQuiskaSDKBannerAdListener(QuiskaSDKBannerAdListener* l) { banner = l; }
    /// Whether a rewarded video is ready.
    bool HasReward();
    /// Shows a rewarded video; `adEntry` is the placement (the request's position tag).
    void ShowReward(const std::string& adEntry);
    /// Whether an interstitial is ready.
    bool HasInterstitial();
    /// Shows an interstitial at placement `adEntry`.
    void ShowInterstitial(const std::string& adEntry);
    /// Shows the banner (again) at `pos`.
    void ShowOrReShowBanner(BannerPos pos);
    /// Hides the banner (it may be shown again).
    void HideBanner();
    /// Takes the banner away.
    void RemoveBanner();
    /// Where the game last asked for the banner; nullopt before that and after a hide or removal.
    /// The game keeps room for the banner from the request on, so the banner never lands on a control.
    std::optional<BannerPos> RequestedBanner() const { return requestedBanner_; }
    /// The SDK's loading states as a map (empty for an answer that is not an object of texts).
    std::map<std::string, std::string> GetLoadingStatusSummary();

    QuiskaSDKRewardedVideoListener* rewarded = nullptr;          ///< unset at start
    QuiskaSDKInterstitialAdListener* interstitial = nullptr;     ///< unset at start
    QuiskaSDKBannerAdListener* banner = nullptr;                 ///< unset at start

private:
    platform::SdkBridge& bridge_;
    std::optional<BannerPos> requestedBanner_;
};

/// Keeps the latest attribution and hands it to its one listener exactly once per run.
class AttributionHelper {
public:
    using Listener = std::function<void(const AttributionInfo&)>;
    /// A "setAttributionInfo" arrived.
    void SetInfo(const AttributionInfo& info);
    /// Registers the listener; calls it at once when the attribution is known already.
    void SetListener(Listener listener);
    /// The attribution so far.
    const std::optional<AttributionInfo>& Info() const { return info_; }

private:
    void CallOnce();
    std::optional<AttributionInfo> info_;
    Listener listener_;
    bool called_ = false;
};

class QuiskaSDK;

/// The SDK layer's state for one context (the design's statics).
struct QuiskaSDKState {
    explicit QuiskaSDKState(platform::AppContext& ctx);
    platform::Ref<QuiskaSDK> instance;  ///< the live SDK object
    BridgeAdapterInterface ad;          ///< QuiskaSDKAd.instance
    AttributionHelper attribution;      ///< the hand-over
};

/// The SDK object: survives scene changes, at most one.
class QuiskaSDK : public platform::Behaviour {
public:
    /// Version of this SDK layer.
    static constexpr const char* SDK_VERSION = "native-v0.2.12";
    /// Name of the receiver child.
    static constexpr const char* kReceiverName = "NativeInternalObject";
    /// The configuration file in the packaged assets.
    static constexpr const char* kConfigFile = "QuiskaSDKConfig.json";

    /// The live SDK object, or nullptr.
    static QuiskaSDK* instance();
    /// The state of the current context.
    static QuiskaSDKState& State();

    /// Registers the attribution listener (called once per run, see AttributionHelper).
    static void SetAttributionInfoListener(AttributionHelper::Listener listener);
    /// The attribution received so far, or nothing.
    static std::optional<AttributionInfo> GetAttributionInfo();
    /// Sends an event without parameters through the bridge's "log".
    static void Log(const std::string& eventName);
    /// Sends {"eventName": name, "params": params} through the bridge's "log".
    static void Log(const std::string& eventName, const std::map<std::string, std::string>& params);
    /// The same with the parameters in the order given (the redeem client's events).
    static void Log(const std::string& eventName, const std::vector<std::pair<std::string, std::string>>& params);
    /// The device information from the bridge.
    static StaticInfo GetStaticInfo();

    /// Decodes one callback message and forwards it (the receiver's entry point).
    static void OnMessage(const std::string& method, const std::string& payload);

    void awake() override;
    void start() override;
    void on_destroy() override;
    ~QuiskaSDK() override;

private:
    bool duplicate_ = false;
    std::unique_ptr<platform::HttpOwner> http_;
    platform::Connection focus_;
};

/// The message receiver on "NativeInternalObject": takes the bridge's messages while it lives.
class QuiskaSDKReceiver : public platform::Behaviour {
public:
    void awake() override;
    void on_destroy() override;
};

}  // namespace QuiskaSDKNS
