// Speed of the foundation services on their hot paths: a post to ten listeners, and a store write
// and read through the settings facade (real SQLite in a temporary data directory). Compare the
// medians with the targets: write <= 30 us, read <= 4 us.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "foundation/message_center.hpp"
#include "foundation/player_prefs.hpp"
#include "platform/core/context.hpp"

using namespace Velmora::ToolUtil;

namespace {

// A context on a fresh data directory, removed afterwards.
struct BenchContext {
    std::filesystem::path dir;
    std::unique_ptr<platform::AppContext> ctx;
    BenchContext() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "velmora-bench-XXXXXX").string();
        if (!mkdtemp(tmpl.data())) std::abort();
        dir = tmpl;
        platform::ContextOptions o;
        o.data_dir = dir;
        o.seed = 1;
        o.log_to_stderr = false;
        ctx = std::make_unique<platform::AppContext>(o);
    }
    ~BenchContext() {
        ctx.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

void BM_PostToTenListeners(benchmark::State& state) {
    BenchContext bc;
    int sink = 0;
    std::vector<platform::Connection> conns;
    for (int i = 0; i < 10; ++i)
        conns.push_back(MessageCenter::Listen("RefreshCash", [&sink](const MessageEntity* e) { sink += e ? 1 : 2; }));
    MessageEntity e = MessageEntity::Of(true);
    for (auto _ : state) {
        MessageCenter::DispatchMessage("RefreshCash", e);
        benchmark::DoNotOptimize(sink);
    }
}
BENCHMARK(BM_PostToTenListeners)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_StoreWriteThroughFacade(benchmark::State& state) {
    BenchContext bc;
    int v = 0;
    for (auto _ : state) benchmark::DoNotOptimize(PlayerPrefs::SetInt("OrvaneLevel", ++v));
}
BENCHMARK(BM_StoreWriteThroughFacade)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_StoreReadThroughFacade(benchmark::State& state) {
    BenchContext bc;
    // A store of realistic size: a few hundred keys, as a long-played game has.
    for (int i = 0; i < 300; ++i) PlayerPrefs::SetInt("CashOutDiamondState" + std::to_string(i), i);
    for (auto _ : state) benchmark::DoNotOptimize(PlayerPrefs::GetInt("CashOutDiamondState150", -1));
}
BENCHMARK(BM_StoreReadThroughFacade)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
