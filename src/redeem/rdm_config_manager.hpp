#pragma once
// RdmConfigManager: one load chain of the redeem configuration. Asks the redeem server first
// (encrypted POST of the client identity), falls back to the cache file "rdm_config.dat" of the
// data directory, and retries up to three times, ten seconds of game time apart, before it gives up.
// The finish callback runs exactly once per chain, on the main thread.
//
// Depends on RdmBase (HTTP, cipher, files), RdmConfig (Parse) and the host behaviour's timed
// calls. Never caches a reply that did not parse, and never delivers a cache file that does not
// parse; the cache is replaced whole (temporary file + rename), never left half written.

#include <functional>
#include <optional>
#include <string>

#include "platform/core/behaviour.hpp"
#include "platform/http/http_client.hpp"
#include "redeem/rdm_config.hpp"

namespace RdmNS {

/// Loader of the configuration; one per initialisation, owned by the client object.
class RdmConfigManager {
public:
    /// Receives the configuration, or nothing when every attempt failed.
    using LoadConfigFinish = std::function<void(std::optional<RdmConfig>)>;

    /// `host` runs the retry waits and must outlive this loader (the client owns both); requests go
    /// to `ruleUrl` encrypted under `aesSecret`.
    RdmConfigManager(platform::Behaviour& host, LoadConfigFinish loadConfigFinish, InitInfo initInfo,
                     std::string ruleUrl, std::string aesSecret);
    RdmConfigManager(const RdmConfigManager&) = delete;
    RdmConfigManager& operator=(const RdmConfigManager&) = delete;

    /// Starts a load chain (as LoadConfig).
    void Init() { LoadConfig(); }
    /// Starts a load chain; ignored (logged) while one is running, so no chain finishes twice.
    void LoadConfig();
    /// Whether a chain is running (waiting for a reply or a retry).
    bool IsLoading() const { return loading_; }

    std::string fileName = "rdm_config.dat";  ///< cache file in the data directory
    int tryTimes = 3;                         ///< attempts left in this chain
    int waitSeconds = 10;                     ///< game seconds between attempts

private:
    void Request();
    void OnReply(std::optional<std::string> text);
    void LoadFromFile();
    void Retry();
    void Finish(std::optional<RdmConfig> config);

    platform::Behaviour& host_;
    LoadConfigFinish loadConfigFinish_;
    InitInfo initInfo_;
    std::string ruleUrl_;
    std::string aesSecret_;
    platform::HttpOwner http_;
    bool loading_ = false;
};

}  // namespace RdmNS
