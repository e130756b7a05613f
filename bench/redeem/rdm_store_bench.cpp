// Cost of the client's store work that runs on the main thread while the player plays: collecting
// a reward (two balance writes, each a committed SQLite transaction, plus the registry check) and
// reading every counter for a review order (GetAll over the registry).
// Targets: a collection <= 200 us on a local disk; GetAll of 40 counters <= 50 us.

#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>

#include "platform/core/context.hpp"
#include "redeem/rdm_base.hpp"
#include "redeem/rdm_store.hpp"

namespace {

struct BenchContext {
    std::filesystem::path dir = std::filesystem::temp_directory_path() / "velmora-rdm-bench";
    std::unique_ptr<platform::AppContext> ctx;
    BenchContext() {
        std::filesystem::remove_all(dir);
        platform::ContextOptions o;
        o.data_dir = dir;
        o.log_to_stderr = false;
        o.log_to_file = false;
        ctx = std::make_unique<platform::AppContext>(o);
        RdmNS::RdmBase::SetDebug(false);
    }
    ~BenchContext() {
        ctx.reset();
        RdmNS::RdmBase::SetDebug(true);
        std::filesystem::remove_all(dir);
    }
};

void BM_CollectReward(benchmark::State& state) {
    BenchContext bench;
    for (auto _ : state) {
        RdmNS::RdmStore::AddDouble("cash_amount_PayPal", 0.25);
        RdmNS::RdmStore::AddDouble("rand_cash_amount_PayPal", 0.25);
    }
}
BENCHMARK(BM_CollectReward);

void BM_GetAllCounters(benchmark::State& state) {
    BenchContext bench;
    for (int i = 0; i < 40; ++i) RdmNS::RdmStore::SetInt("counter_" + std::to_string(i), i);
    for (auto _ : state) benchmark::DoNotOptimize(RdmNS::RdmStore::GetAll());
}
BENCHMARK(BM_GetAllCounters);

}  // namespace

BENCHMARK_MAIN();
