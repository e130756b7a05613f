#pragma once
// The redeem client: one persistent scene object (RdmSdk) with the process-wide status, the
// client identity, the opened configuration and its reward evaluator, the review orders and the
// counters. The game reaches it through the static RdmApi (rdm_api.hpp).
//
// Module redeem depends on the platform core (behaviours, scheduler, settings),
// store, http, crypto and json. It must never: block the main thread on the network, log the shared
// key or a payout account / e-mail in the clear, deduct a balance before the server accepted an
// order, or deliver a configuration that did not parse.
//
// The "statics" of the design live in RdmSdkState, a service of the application context, so a
// new context (a test, a restart) starts from NOT_INIT with no instance.

#include <cstdint>
#include <functional>
#include <utility>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/behaviour.hpp"
#include "platform/core/object.hpp"
#include "platform/http/http_client.hpp"
#include "server/shared_key.hpp"
#include "redeem/rdm_achievement_manager.hpp"
#include "redeem/rdm_callback_manager.hpp"
#include "redeem/rdm_config.hpp"
#include "redeem/rdm_config_manager.hpp"
#include "redeem/rdm_pop_manager.hpp"
#include "redeem/rdm_rule_context.hpp"

namespace platform {
class AppContext;
}

namespace RdmNS {

/// The client's status: NOT_INIT → INITING → RDM_OPEN or RDM_CLOSE.
enum class RdmStatus : int32_t { NOT_INIT = 0, INITING = 1, RDM_OPEN = 2, RDM_CLOSE = 3 };
/// "NOT_INIT", "INITING", "RDM_OPEN" or "RDM_CLOSE" (static text).
const char* ToString(RdmStatus s);

/// The client opened with this configuration (owned by the client; valid while it lives).
using OpenRdmSuccess = std::function<void(const RdmConfig& rdmConfig)>;
/// The client stays closed, with the reason.
using OpenRdmFail = std::function<void(const std::string& msg)>;
/// String parameters of an analytics event, in the order they are written.
using RdmLogParams = std::vector<std::pair<std::string, std::string>>;
/// Where UploadLog events go: name and parameters (set by the SDK bridge once it exists).
using RdmUploadSink = std::function<void(const std::string& eventName, const RdmLogParams& params)>;
/// An in-process review server: takes the review document the client would encrypt and send to
/// "/submitV2_1" and answers the reply text the client would decrypt (nothing: no usable reply).
using RdmReviewTransport = std::function<std::optional<std::string>(const std::string& body)>;

class RdmSdk;

/// The design's statics of RdmSdk, one per application context.
struct RdmSdkState {
    /// Created by the context.
    explicit RdmSdkState(platform::AppContext&) {}
    platform::Ref<RdmSdk> instance;              ///< the client object, if it exists
    RdmStatus rdmStatus = RdmStatus::NOT_INIT;   ///< the process-wide status
    RdmUploadSink uploadSink;                    ///< the SDK bridge's "log" call; unset: no SDK object
    /// Set by offline tools (the economy simulator): review orders stop at the wire and go to this
    /// instead of the encrypted POST; its answer arrives at once. Unset: the real exchange.
    RdmReviewTransport reviewTransport;
};

/// The client object. At most one per context; a second one destroys itself at creation.
class RdmSdk final : public platform::Behaviour {
public:
    /// Version reported with "rdm_open".
    static constexpr const char* RDM_SDK_VERSION = "rdmv2-v0.2.2-f2";
    /// The shared key when the "redeem.key" setting is absent (the bundled server's key).
    static constexpr std::string_view kDefaultAesSecret = server::kBundledSharedKey;

    /// The redeem server's configuration address ("redeem.url" + "/mulitConfigV2_1").
    static std::string RULE_URL();
    /// The review address ("redeem.url" + "/submitV2_1").
    static std::string CASH_URL();
    /// The server time address ("redeem.url" + "/timestamp").
    static std::string TIME_UTL();
    /// The 16-character shared key (setting "redeem.key"). Never log it.
    static std::string AES_SECRET();
    /// The app's package identifier as the platform reports it (setting "redeem.packageName").
    static std::string PackageName();
    /// Package identifier when the setting is absent.
    static constexpr const char* kDefaultPackageName = "com.velmora.billiards";

    /// The context's statics (created on first use).
    static RdmSdkState& State();
    /// The client object, or null.
    static RdmSdk* GetInstance();
    /// Creates the client on a new persistent node "RdmSdk" (or returns the existing one).
    static RdmSdk& Create(platform::AppContext& ctx);
    /// Replaces the callbacks, then starts initialisation once (later calls only replace the
    /// callbacks). Needs the client object (logged and ignored without it).
    static void Init(const InitInfo& initInfo, OpenRdmSuccess success, OpenRdmFail fail);
    /// Sends an analytics event through the SDK bridge when there is one; the event is written to
    /// the log either way ("rdm:UploadLog " + name + " " + parameters as JSON).
    static void UploadLog(const std::string& eventName, const RdmLogParams& params);

    /// Opens the client with a configuration the caller already holds, as a delivered one opens it,
    /// but without a request or the cache file (offline tools: the economy simulator). The rules draw
    /// from `random` when given (it must outlive the rules), else from the client's own source. A
    /// second call replaces the configuration and restarts every rule's state.
    void OpenOffline(const InitInfo& info, RdmConfig config, RdmRandom* random = nullptr);
    /// Builds the reward rules again from the opened configuration, as an app start does (rule state
    /// lives in memory only); nothing when the client is not open.
    void RestartRules();

    /// The configuration's returnType; nothing before a configuration or when it has none.
    std::optional<std::string> GetReturnType() const;

    /// Becomes the instance (or, when one exists, logs "rdm:object exists!" and destroys itself),
    /// then creates the callback manager and the counters.
    void awake() override;
    /// Gives up the instance; the status stays (it is process-wide).
    void on_destroy() override;

    InitInfo initInfo;                                          ///< identity sent to the server
    std::optional<RdmConfig> rdmConfig;                         ///< the opened configuration
    bool hasInit = false;                                       ///< Init ran once
    std::unique_ptr<RdmCallbackManager> rdmCallbackManager;     ///< review orders
    std::unique_ptr<RdmAchievementManager> achievementManager;  ///< the counters
    std::unique_ptr<RdmPopManager> rdmPopManager;               ///< reward evaluator (open only)
    OpenRdmSuccess openRdmSuccess;                              ///< latest Init's success callback
    OpenRdmFail openRdmFail;                                    ///< latest Init's failure callback

    /// The loader of this initialisation (null before Init).
    RdmConfigManager* ConfigManager() const { return configManager_.get(); }
    /// The owner of the client's own exchanges (server time of the counters).
    platform::HttpOwner& Http() { return *http_; }

private:
    void InnerInit(const InitInfo& info);
    void OnConfigLoaded(std::optional<RdmConfig> config);

    // The counters' server-time request runs on this owner; it is cancelled with the client.
    std::unique_ptr<platform::HttpOwner> http_;
    std::unique_ptr<RdmRandom> random_;
    RdmRandom* ruleRandom_ = nullptr;  // the rules' source: random_, or the offline caller's
    std::unique_ptr<RdmClock> clock_;
    std::unique_ptr<RdmConfigManager> configManager_;
    bool duplicate_ = false;
};

}  // namespace RdmNS
