// Fuzzes the redeem configuration parser and the reward rules built from whatever it accepts:
// every event of every currency is queried a few times, and every item is checked with CanBuy.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/log/log.hpp"
#include "redeem/rdm_base.hpp"
#include "redeem/rdm_config.hpp"
#include "redeem/rdm_pop_manager.hpp"

namespace {

struct Counters final : RdmNS::RdmCounters {
    double GetCash(const std::string& c) const override { return static_cast<double>(c.size()) * 3.5; }
    double GetRandCash(const std::string& c) const override { return static_cast<double>(c.size()); }
    int GetActiveDay() const override { return 3; }
    int GetLevel() const override { return 10; }
    int GetShowAdNumber() const override { return 50; }
};

struct StepClock final : RdmNS::RdmClock {
    mutable std::chrono::system_clock::time_point now{std::chrono::seconds{1'700'000'000}};
    std::chrono::system_clock::time_point Now() const override { return now += std::chrono::seconds{7}; }
};

// A silent log, replaced now and then so its in-memory history stays small.
platform::Log& quiet_log() {
    static std::unique_ptr<platform::Log> log;
    static int runs = 0;
    if (!log || ++runs % 4096 == 0) {
        platform::install_log(nullptr);
        log = std::make_unique<platform::Log>(std::nullopt, false);
        platform::install_log(log.get());
    }
    return *log;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    quiet_log();
    RdmNS::RdmBase::SetDebug(false);
    auto config = RdmNS::RdmConfig::Parse(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!config) return 0;

    Counters counters;
    RdmNS::RdmSeededRandom random(size);
    StepClock clock;
    RdmNS::RdmPopManager pops(*config, RdmNS::RdmRuleContext{counters, random, clock});
    for (const auto& currency : config->currencyMap) {
        for (const auto& item : currency.items) (void)item.CanBuy(&counters);
        for (const auto& rule : currency.popRules)
            for (int i = 0; i < 3; ++i) (void)pops.CanShow(currency.currency, rule.eventName);
        (void)pops.CanShow(currency.currency, "no such event");
    }
    (void)pops.CanShow("no such currency", "x");
    (void)config->ToString();
    return 0;
}
