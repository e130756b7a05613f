#include "redeem/rdm_sdk.hpp"

#include <chrono>
#include <utility>

#include "platform/core/context.hpp"
#include "platform/core/node.hpp"
#include "platform/http/network.hpp"
#include "platform/json/json.hpp"
#include "redeem/rdm_base.hpp"
#include "redeem/requested_rewards.hpp"

namespace RdmNS {

namespace {

// The rules' view of the device clock: the context's wall clock, which the driver and tests move.
class ContextClock final : public RdmClock {
public:
    explicit ContextClock(const platform::Clock& clock) : clock_(clock) {}
    std::chrono::system_clock::time_point Now() const override {
        return std::chrono::system_clock::time_point{std::chrono::milliseconds{clock_.wall_unix_ms()}};
    }

private:
    const platform::Clock& clock_;
};

std::string base_url() { return platform::AppContext::current().setting("redeem.url"); }

}  // namespace

const char* ToString(RdmStatus s) {
    switch (s) {
        case RdmStatus::NOT_INIT: return "NOT_INIT";
        case RdmStatus::INITING: return "INITING";
        case RdmStatus::RDM_OPEN: return "RDM_OPEN";
        case RdmStatus::RDM_CLOSE: return "RDM_CLOSE";
    }
    return "NOT_INIT";
}

std::string RdmSdk::RULE_URL() { return base_url() + "/mulitConfigV2_1"; }
std::string RdmSdk::CASH_URL() { return base_url() + "/submitV2_1"; }
std::string RdmSdk::TIME_UTL() { return base_url() + "/timestamp"; }
std::string RdmSdk::AES_SECRET() { return platform::AppContext::current().setting("redeem.key", kDefaultAesSecret); }
std::string RdmSdk::PackageName() {
    return platform::AppContext::current().setting("redeem.packageName", kDefaultPackageName);
}

RdmSdkState& RdmSdk::State() { return platform::AppContext::current().service<RdmSdkState>(); }

RdmSdk* RdmSdk::GetInstance() {
    if (!platform::AppContext::has_current()) return nullptr;
    RdmSdkState* st = platform::AppContext::current().find_service<RdmSdkState>();
    return st ? st->instance.get() : nullptr;
}

RdmSdk& RdmSdk::Create(platform::AppContext& ctx) {
    if (RdmSdk* existing = GetInstance()) return *existing;
    platform::Node& node = ctx.tree().create_node("RdmSdk");
    ctx.tree().dont_destroy_on_load(node);
    RdmSdk* sdk = &node.add<RdmSdk>();
    VM_ASSERT(sdk && GetInstance() == sdk, "the client object must become the instance when it is created");
    return *sdk;
}

void RdmSdk::awake() {
    RdmSdkState& st = State();
    if (RdmSdk* other = st.instance.get(); other && other != this) {
        duplicate_ = true;
        RdmBase::LogRaw("rdm:object exists!");
        // The scene object goes; when it also carries the instance, only this behaviour does.
        if (&other->node() == &node()) destroy();
        else node().destroy();
        return;
    }
    st.instance = this;
    platform::SceneTree& tree = node().tree();
    if (node().parent() == &tree.scene_root()) tree.dont_destroy_on_load(node());
    platform::AppContext& ctx = context();
    http_ = std::make_unique<platform::HttpOwner>(ctx.service<platform::Network>().client());
    random_ = std::make_unique<RdmSeededRandom>(ctx.random().next_u64());
    ruleRandom_ = random_.get();
    clock_ = std::make_unique<ContextClock>(ctx.clock());
    rdmCallbackManager = std::make_unique<RdmCallbackManager>(*this);
    achievementManager = std::make_unique<RdmAchievementManager>(*http_);
    rdmCallbackManager->FinishInterruptedDeduction();
}

void RdmSdk::on_destroy() {
    if (duplicate_) return;
    if (RdmSdkState* st = context().find_service<RdmSdkState>(); st && st->instance.id() == id()) st->instance = {};
}

void RdmSdk::Init(const InitInfo& initInfo, OpenRdmSuccess success, OpenRdmFail fail) {
    RdmSdk* sdk = GetInstance();
    if (!sdk) {
        platform::log_warn("rdm:Init before the client object exists; ignored");
        return;
    }
    sdk->openRdmSuccess = std::move(success);
    sdk->openRdmFail = std::move(fail);
    sdk->InnerInit(initInfo);
}

void RdmSdk::InnerInit(const InitInfo& info) {
    if (hasInit) return;
    initInfo = info;
    RdmBase::LogRaw("rdm:init the sdk object!");
    hasInit = true;
    State().rdmStatus = RdmStatus::INITING;
    configManager_ = std::make_unique<RdmConfigManager>(
        *this, [this](std::optional<RdmConfig> c) { OnConfigLoaded(std::move(c)); }, initInfo, RULE_URL(),
        AES_SECRET());
    configManager_->Init();
}

void RdmSdk::OnConfigLoaded(std::optional<RdmConfig> config) {
    RdmSdkState& st = State();
    if (!config) {
        st.rdmStatus = RdmStatus::RDM_CLOSE;
        if (openRdmFail) openRdmFail("did not pass the rule");
        return;
    }
    rdmConfig = std::move(config);
    UploadLog("rdm_open", {{"rdm_sdk_version", RDM_SDK_VERSION},
                           {"is_open", rdmConfig->isSuccess ? "True" : "False"},
                           {"open_times", std::to_string(achievementManager->GetOpenTimes())}});
    if (!rdmConfig->isSuccess) {
        st.rdmStatus = RdmStatus::RDM_CLOSE;
        if (openRdmFail) openRdmFail("did not pass the rule");
        return;
    }
    RdmBase::Log("open rdm with " + rdmConfig->ToString() + " and callback manager " +
                 (rdmCallbackManager->IsPending() ? "busy" : "idle"));
    for (const auto& pair : MissingRequestedRewards(*rdmConfig))
        platform::log_warnf("rdm:the configuration has no pop rule for ({}, {}); that offer never shows", pair.currency,
                            pair.event);
    RestartRules();
    st.rdmStatus = RdmStatus::RDM_OPEN;
    // An order an earlier run sent without hearing the answer goes out again before any new one.
    rdmCallbackManager->ResendInFlight(
        [](const std::string& id, int32_t) { RdmBase::Log("the review order sent again is accepted as " + id); },
        [](int64_t code, const std::string& msg) {
            platform::log_warnf("rdm:the review order sent again failed ({}): {}", code, msg);
        });
    if (openRdmSuccess) openRdmSuccess(*rdmConfig);
    platform::json::ordered_json archieves = platform::json::ordered_json::object();
    for (const auto& [k, v] : achievementManager->GetAllAchievement()) archieves[k] = v;
    UploadLog("rdm_status", {{"archieves", platform::json::dump_compact(archieves)}});
}

void RdmSdk::OpenOffline(const InitInfo& info, RdmConfig config, RdmRandom* random) {
    initInfo = info;
    hasInit = true;
    ruleRandom_ = random ? random : random_.get();
    State().rdmStatus = RdmStatus::INITING;
    OnConfigLoaded(std::move(config));
}

void RdmSdk::RestartRules() {
    if (!rdmConfig || !rdmConfig->isSuccess) return;
    rdmPopManager.reset();
    rdmPopManager = std::make_unique<RdmPopManager>(
        *rdmConfig, RdmRuleContext{.counters = *achievementManager, .random = *ruleRandom_, .clock = *clock_});
}

void RdmSdk::UploadLog(const std::string& eventName, const RdmLogParams& params) {
    platform::json::ordered_json p = platform::json::ordered_json::object();
    for (const auto& [k, v] : params) p[k] = v;
    RdmBase::Log("UploadLog " + eventName + " " + platform::json::dump_compact(p));
    if (!platform::AppContext::has_current()) return;
    RdmSdkState* st = platform::AppContext::current().find_service<RdmSdkState>();
    if (st && st->uploadSink) st->uploadSink(eventName, params);
}

std::optional<std::string> RdmSdk::GetReturnType() const {
    if (!rdmConfig) return std::nullopt;
    return rdmConfig->returnType;
}

}  // namespace RdmNS
