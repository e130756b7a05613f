#include "ads/quiska_sdk.hpp"

#include <fstream>
#include <sstream>

#include "platform/bridge/sdk_bridge.hpp"
#include "platform/core/context.hpp"
#include "platform/core/node.hpp"
#include "platform/http/network.hpp"
#include "platform/json/json.hpp"
#include "platform/log/log.hpp"
#include "platform/render/display.hpp"
#include "redeem/rdm_base.hpp"

namespace QuiskaSDKNS {

namespace {

using Json = platform::json::ordered_json;

// Callback payloads are small; anything deeper or larger than this is not the SDK talking.
constexpr platform::json::JsonLimits kPayloadLimits{.max_depth = 8, .max_bytes = 64 * 1024};

std::string text_of(const Json& obj, const char* key) {
    auto it = obj.find(key);
    if (it == obj.end()) return {};
    if (it->is_string()) return it->get<std::string>();
    if (it->is_number() || it->is_boolean()) return it->dump();
    return {};
}

int int_of(const Json& obj, const char* key) {
    auto it = obj.find(key);
    if (it != obj.end() && it->is_number_integer()) return it->get<int>();
    if (it != obj.end() && it->is_boolean()) return it->get<bool>() ? 1 : 0;
    return 0;
}

std::optional<Json> read_object(const std::string& method, const std::string& payload) {
    std::string error;
    auto doc = platform::json::parse_strict(payload, kPayloadLimits, &error);
    if (!doc || !doc->is_object()) {
        QuiskaSDKBase::Log("drop " + method + ": the payload is not a JSON object" + (error.empty() ? "" : " (" + error + ")"));
        platform::log_warnf("ss: malformed payload of {} dropped", method);
        return std::nullopt;
    }
    return doc;
}

QuiskaAdCallbackInfo read_ad_info(const Json& doc) {
    QuiskaAdCallbackInfo out;
    out.unitId = text_of(doc, "unitId");
    if (auto ci = doc.find("callbackInfo"); ci != doc.end() && ci->is_object()) {
        out.callbackInfo.network = text_of(*ci, "network");
        out.callbackInfo.placementId = text_of(*ci, "placementId");
        out.callbackInfo.adsourceId = text_of(*ci, "adsourceId");
    }
    return out;
}

// The listener methods that take (unitId, callbackInfo), by message name.
template <class L>
using MethodTable = std::map<std::string, void (L::*)(const std::string&, const CallbackInfo&)>;

// Forwards a message of `table` to `listener` (dropped when it is unset or the payload is
// malformed); false when the message is not one of the table's.
template <class L>
bool forward(L* listener, const MethodTable<L>& table, const std::string& method, const std::string& payload) {
    auto it = table.find(method);
    if (it == table.end()) return false;
    if (!listener) return true;
    auto doc = read_object(method, payload);
    if (!doc) return true;
    const QuiskaAdCallbackInfo info = read_ad_info(*doc);
    (listener->*(it->second))(info.unitId, info.callbackInfo);
    return true;
}

platform::SdkBridge& bridge() { return platform::AppContext::current().service<platform::SdkBridge>(); }

}  // namespace

// ---------------------------------------------------------------------------------------------

std::string AttributionInfo::ToJson() const {
    return platform::json::dump_compact(Json{{"attrid", attrid}, {"network", network}, {"campaign", campaign},
                                             {"adgroup", adgroup}, {"creative", creative}});
}

bool QuiskaSDKBase::debug() { return RdmNS::RdmBase::IsDebug(); }

void QuiskaSDKBase::set_debug(bool on) { RdmNS::RdmBase::SetDebug(on); }

void QuiskaSDKBase::Log(const std::string& text) {
    if (debug()) platform::log_debug(std::string(prefix) + text);
}

// ---------------------------------------------------------------------------------------------

BridgeAdapterInterface& BridgeAdapterInterface::instance() { return QuiskaSDK::State().ad; }
bool BridgeAdapterInterface::HasReward() { return bridge_.call_bool("hasReward"); }
void BridgeAdapterInterface::ShowReward(const std::string& adEntry) { bridge_.call("showReward", {adEntry}); }
bool BridgeAdapterInterface::HasInterstitial() { return bridge_.call_bool("hasInterstitial"); }
void BridgeAdapterInterface::ShowInterstitial(const std::string& adEntry) { bridge_.call("showInterstitial", {adEntry}); }
void BridgeAdapterInterface::ShowOrReShowBanner(BannerPos pos) {
    requestedBanner_ = pos;
    bridge_.call("showOrReShowBanner", {std::to_string(static_cast<int>(pos))});
}
void BridgeAdapterInterface::HideBanner() {
    requestedBanner_.reset();
    bridge_.call("hideBanner");
}
void BridgeAdapterInterface::RemoveBanner() {
    requestedBanner_.reset();
    bridge_.call("removeBanner");
}

std::map<std::string, std::string> BridgeAdapterInterface::GetLoadingStatusSummary() {
    std::map<std::string, std::string> out;
    const std::string text = bridge_.call("getLoadingStatusSummary");
    auto doc = platform::json::parse_strict(text, kPayloadLimits);
    if (!doc || !doc->is_object()) {
        QuiskaSDKBase::Log("getLoadingStatusSummary: the answer is not a JSON object");
        return out;
    }
    for (const auto& [k, v] : doc->items())
        if (v.is_string()) out[k] = v.get<std::string>();
    return out;
}

// ---------------------------------------------------------------------------------------------

void AttributionHelper::SetInfo(const AttributionInfo& info) {
    info_ = info;
    CallOnce();
}

void AttributionHelper::SetListener(Listener listener) {
    listener_ = std::move(listener);
    CallOnce();
}

void AttributionHelper::CallOnce() {
    if (called_ || !listener_ || !info_) return;
    called_ = true;
    // A copy: the listener may register again or replace the info while it runs.
    auto fn = listener_;
    AttributionInfo info = *info_;
    fn(info);
}

// ---------------------------------------------------------------------------------------------

QuiskaSDKState::QuiskaSDKState(platform::AppContext& ctx) : ad(ctx.service<platform::SdkBridge>()) {}

QuiskaSDKState& QuiskaSDK::State() { return platform::AppContext::current().service<QuiskaSDKState>(); }

QuiskaSDK* QuiskaSDK::instance() {
    if (!platform::AppContext::has_current()) return nullptr;
    auto* st = platform::AppContext::current().find_service<QuiskaSDKState>();
    return st ? st->instance.get() : nullptr;
}

void QuiskaSDK::SetAttributionInfoListener(AttributionHelper::Listener listener) {
    State().attribution.SetListener(std::move(listener));
}

std::optional<AttributionInfo> QuiskaSDK::GetAttributionInfo() { return State().attribution.Info(); }

void QuiskaSDK::Log(const std::string& eventName) { Log(eventName, std::map<std::string, std::string>{}); }

void QuiskaSDK::Log(const std::string& eventName, const std::map<std::string, std::string>& params) {
    Log(eventName, std::vector<std::pair<std::string, std::string>>(params.begin(), params.end()));
}

void QuiskaSDK::Log(const std::string& eventName, const std::vector<std::pair<std::string, std::string>>& params) {
    Json p = Json::object();
    for (const auto& [k, v] : params) p[k] = v;
    bridge().call("log", {platform::json::dump_compact(Json{{"eventName", eventName}, {"params", std::move(p)}})});
}

StaticInfo QuiskaSDK::GetStaticInfo() {
    StaticInfo s;
    const std::string text = bridge().call("getStaticInfo");
    auto doc = platform::json::parse_strict(text, kPayloadLimits);
    if (!doc || !doc->is_object()) {
        QuiskaSDKBase::Log("getStaticInfo: the answer is not a JSON object; the information stays empty");
        return s;
    }
    const Json& d = *doc;
    s.gameName = text_of(d, "gameName");
    s.pn = text_of(d, "pn");
    s.appVersion = text_of(d, "appVersion");
    s.deviceid = text_of(d, "deviceid");
    s.platform = text_of(d, "platform");
    s.idfa = text_of(d, "idfa");
    s.uid = text_of(d, "uid");
    s.sessionId = text_of(d, "sessionId");
    s.idfv = text_of(d, "idfv");
    s.android_id = text_of(d, "android_id");
    s.band = text_of(d, "band");
    s.model = text_of(d, "model");
    s.deviceName = text_of(d, "deviceName");
    s.systemVersion = text_of(d, "systemVersion");
    s.network = text_of(d, "network");
    s.isVpn = int_of(d, "isVpn");
    s.isProxy = int_of(d, "isProxy");
    return s;
}

void QuiskaSDK::OnMessage(const std::string& method, const std::string& payload) {
    platform::log_debug("QuiskaSDKCallback " + method + " " + payload);
    QuiskaSDKState& st = State();
    BridgeAdapterInterface& ad = st.ad;
    if (method == "setAttributionInfo") {
        auto doc = read_object(method, payload);
        if (!doc) return;
        AttributionInfo info{text_of(*doc, "attrid"), text_of(*doc, "network"), text_of(*doc, "campaign"),
                             text_of(*doc, "adgroup"), text_of(*doc, "creative")};
        st.attribution.SetInfo(info);
        return;
    }
    static const MethodTable<QuiskaSDKRewardedVideoListener> rewarded = {
        {"onRewardedVideoAdPlayStart", &QuiskaSDKRewardedVideoListener::onRewardedVideoAdPlayStart},
        {"onRewardedVideoAdPlayClosed", &QuiskaSDKRewardedVideoListener::onRewardedVideoAdPlayClosed},
        {"onRewardedVideoAdPlayClicked", &QuiskaSDKRewardedVideoListener::onRewardedVideoAdPlayClicked},
        {"onReward", &QuiskaSDKRewardedVideoListener::onReward}};
    static const MethodTable<QuiskaSDKInterstitialAdListener> interstitial = {
        {"onInterstitialAdShow", &QuiskaSDKInterstitialAdListener::onInterstitialAdShow},
        {"onInterstitialAdClose", &QuiskaSDKInterstitialAdListener::onInterstitialAdClose},
        {"onInterstitialAdClick", &QuiskaSDKInterstitialAdListener::onInterstitialAdClick}};
    static const MethodTable<QuiskaSDKBannerAdListener> banner = {
        {"onAdImpress", &QuiskaSDKBannerAdListener::onAdImpress}, {"onAdClick", &QuiskaSDKBannerAdListener::onAdClick}};
    if (forward(ad.rewarded, rewarded, method, payload) || forward(ad.interstitial, interstitial, method, payload) ||
        forward(ad.banner, banner, method, payload))
        return;
    if (method == "onRewardedVideoAdPlayFail") {
        if (!ad.rewarded) return;
        auto doc = read_object(method, payload);
        if (!doc) return;
        ad.rewarded->onRewardedVideoAdPlayFail(text_of(*doc, "unitId"), text_of(*doc, "code"), text_of(*doc, "message"));
        return;
    }
    QuiskaSDKBase::Log("unknown callback message " + method + " dropped");
}

QuiskaSDK::~QuiskaSDK() = default;

void QuiskaSDK::awake() {
    QuiskaSDKState& st = State();
    if (QuiskaSDK* other = st.instance.get(); other && other != this) {
        duplicate_ = true;
        node().destroy();
        return;
    }
    st.instance = this;
    platform::SceneTree& tree = node().tree();
    if (node().parent() == &tree.scene_root()) tree.dont_destroy_on_load(node());
}

void QuiskaSDK::start() {
    if (duplicate_) return;
    platform::Node* receiver = node().find(kReceiverName);
    if (receiver) {
        QuiskaSDKBase::Log("find NativeInternalObject");
    } else {
        QuiskaSDKBase::Log("add NativeInternalObject");
        receiver = &node().create_child(kReceiverName);
    }
    if (!receiver->get<QuiskaSDKReceiver>()) receiver->add<QuiskaSDKReceiver>();

    platform::AppContext& ctx = context();
    // A desktop game is "paused" while its window is in the background, as a phone app is. Not under
    // the driver: what a script sees must not depend on where the desktop's focus is.
    if (!ctx.options().automation && !ctx.options().headless)
        if (auto* display = ctx.find_service<platform::Display>())
            focus_ = display->on_focus_changed([](bool focused) { bridge().call(focused ? "onResume" : "onPause"); });
    std::string dir = ctx.setting("sdk.assetDir");
    if (dir.empty()) dir = (ctx.resources().root() / "StreamingAssets").string();
    const std::string path = dir + "/" + kConfigFile;
    auto begin_with = [this](const std::string& text) {
        if (text.empty()) {
            QuiskaSDKBase::Log("QuiskaSDK fail to get any config from file or code");
            return;
        }
        bridge().call("setActivity", {"VelmoraActivity"});
        bridge().call("init", {text});
    };
    if (path.find("://") != std::string::npos) {
        http_ = std::make_unique<platform::HttpOwner>(ctx.service<platform::Network>().client());
        http_->get(path, [begin_with](const platform::HttpResponse& r) {
            if (r.ok()) QuiskaSDKBase::Log("config load finish and callback");
            begin_with(r.ok() ? r.body : std::string());
        });
        return;
    }
    std::string text;
    if (std::ifstream in(path, std::ios::binary); in) {
        std::ostringstream ss;
        ss << in.rdbuf();
        text = ss.str();
        QuiskaSDKBase::Log("config load finish and callback");
    }
    begin_with(text);
}

void QuiskaSDK::on_destroy() {
    if (duplicate_) return;
    if (auto* st = context().find_service<QuiskaSDKState>(); st && st->instance.id() == id()) st->instance = {};
}

void QuiskaSDKReceiver::awake() {
    context().service<platform::SdkBridge>().set_receiver(
        [](const std::string& method, const std::string& payload) { QuiskaSDK::OnMessage(method, payload); });
}

void QuiskaSDKReceiver::on_destroy() {
    if (auto* b = context().find_service<platform::SdkBridge>()) b->set_receiver(nullptr);
}

}  // namespace QuiskaSDKNS
