#include "redeem/rdm_config_manager.hpp"

#include <utility>

#include "platform/core/context.hpp"
#include "platform/http/network.hpp"
#include "redeem/rdm_base.hpp"

namespace RdmNS {

RdmConfigManager::RdmConfigManager(platform::Behaviour& host, LoadConfigFinish loadConfigFinish, InitInfo initInfo,
                                   std::string ruleUrl, std::string aesSecret)
    : host_(host),
      loadConfigFinish_(std::move(loadConfigFinish)),
      initInfo_(std::move(initInfo)),
      ruleUrl_(std::move(ruleUrl)),
      aesSecret_(std::move(aesSecret)),
      http_(host.context().service<platform::Network>().client()) {}

void RdmConfigManager::LoadConfig() {
    if (loading_) {
        platform::log_warn("rdm:a configuration load is already running; the new request is ignored");
        return;
    }
    loading_ = true;
    Request();
}

void RdmConfigManager::Request() {
    const std::string body = initInfo_.ToRequestBody();
    RdmBase::Log("read to send " + ruleUrl_ + " " + body);
    RdmBase::HttpPostJson(
        http_, ruleUrl_, body, aesSecret_, [this](std::optional<std::string> text) { OnReply(std::move(text)); },
        [this](int64_t code, const std::string& msg) {
            RdmBase::Log("load http config error" + std::to_string(code) + " " + msg);
            LoadFromFile();
        });
}

void RdmConfigManager::OnReply(std::optional<std::string> text) {
    std::optional<RdmConfig> config = RdmConfig::Parse(text);
    if (!config) return LoadFromFile();
    // Only a reply that parsed reaches the cache: a damaged reply must never replace a good file.
    RdmBase::Log("save config to file " + fileName);
    RdmBase::SaveFile(fileName, *text);  // a failed write is logged and does not stop delivery
    Finish(std::move(config));
}

void RdmConfigManager::LoadFromFile() {
    RdmBase::Log("load config from file " + fileName);
    std::optional<std::string> text = RdmBase::LoadFile(fileName);
    if (!text) {
        RdmBase::Log("load from file error");
        return Retry();
    }
    std::optional<RdmConfig> config = RdmConfig::Parse(*text);
    if (!config) {
        RdmBase::Log("parse file error");
        return Retry();
    }
    RdmBase::Log("load from file success");
    Finish(std::move(config));
}

void RdmConfigManager::Retry() {
    --tryTimes;
    RdmBase::Log("wait " + std::to_string(waitSeconds) + " seconds and try again. try times " +
                 std::to_string(tryTimes));
    if (tryTimes >= 1) {
        // A timed call of the host: it ends with the client object, and with it this loader.
        host_.invoke("RdmConfigRetry", waitSeconds, [this] { Request(); });
        return;
    }
    RdmBase::Log("load config fail with try all times");
    Finish(std::nullopt);
}

void RdmConfigManager::Finish(std::optional<RdmConfig> config) {
    loading_ = false;
    // Moved out first: the callback may start a new chain on this loader.
    LoadConfigFinish finish = loadConfigFinish_;
    if (finish) finish(std::move(config));
}

}  // namespace RdmNS
