// Throughput of the economy simulator in player-days a second: the bundled economy and player
// model with 1, 2, 4 and 8 threads, and 250 to 4000 players on 4 threads (linear in players: the
// rate stays flat). Beside it, the bare baseline: the same loop over players, days, sessions,
// levels and pockets that only draws the random numbers the simulated players draw, without the
// redeem client. Target: >= 10,000 player-days a second with every core of the machine.
// The store backend the simulated players use: one reward collection (two balance writes and the
// registry check) in the store's memory-only mode against the same on an SQLite file in RAM
// (/dev/shm, so no disk is measured, only SQLite's own work).

#include <cmath>
#include <filesystem>
#include <memory>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include <benchmark/benchmark.h>

#include "platform/core/context.hpp"
#include "redeem/rdm_base.hpp"
#include "redeem/rdm_store.hpp"
#include "sim.hpp"
#include "sim_model.hpp"

namespace {

std::string read(const std::string& name) {
    std::ifstream in(std::string(VELMORA_BENCH_ASSETS) + "/Configs/" + name, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

const std::string& economy_text() {
    static const std::string text = read("redeem_economy.json");
    return text;
}

const economy::PlayerModel& model() {
    static const economy::PlayerModel m = *economy::parse_player_model(read("players.json"), nullptr);
    return m;
}

constexpr int kDays = 30;

void report(benchmark::State& state, int64_t playerDays) {
    state.counters["player_days_per_s"] =
        benchmark::Counter(static_cast<double>(playerDays), benchmark::Counter::kIsRate);
}

int64_t player_days(const economy::SimResult& r) {
    int64_t n = 0;
    for (const auto& c : r.cohorts) n += c.playerDays;
    return n;
}

void run_sim(benchmark::State& state, int players, int threads) {
    economy::SimOptions o;
    o.players = players;
    o.days = kDays;
    o.threads = threads;
    int64_t total = 0;
    for (auto _ : state) {
        auto r = economy::simulate(economy_text(), model(), o, {}, nullptr);
        total += player_days(*r);
        ++o.seed;
    }
    report(state, total);
}

void BM_SimThreads(benchmark::State& state) { run_sim(state, 1000, static_cast<int>(state.range(0))); }
BENCHMARK(BM_SimThreads)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Arg(15)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SimPlayers(benchmark::State& state) { run_sim(state, static_cast<int>(state.range(0)), 4); }
BENCHMARK(BM_SimPlayers)->Arg(250)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The baseline: the simulated players' own draws (sessions, levels, pockets, rewards, adverts,
// churn), one thread, no client.
void BM_BareDraws(benchmark::State& state) {
    const economy::PlayerModel& m = model();
    const int players = 1000;
    double weight = 0;
    for (double w : m.pocketsPerLevel) weight += w;
    int64_t total = 0;
    uint64_t seed = 1;
    for (auto _ : state) {
        int64_t sink = 0;
        for (int i = 0; i < players; ++i) {
            std::mt19937_64 g(seed * 1000003 + static_cast<uint64_t>(i));
            auto unit = [&] { return static_cast<double>(g() >> 11) * 0x1.0p-53; };
            const economy::Cohort& k = m.cohorts[static_cast<std::size_t>(i) % m.cohorts.size()];
            for (int d = 0; d < kDays; ++d) {
                ++total;
                const int sessions = std::max(1, static_cast<int>(k.sessionsPerDay) + (unit() < k.sessionsPerDay - std::floor(k.sessionsPerDay)));
                for (int s = 0; s < sessions; ++s) {
                    for (std::size_t r = 0; r < m.sessionRewards.size() + (s == 0 ? m.dayRewards.size() : 0); ++r)
                        sink += unit() < 0.5 ? (unit() < k.advertWatchShare) : 0;
                    const int levels = static_cast<int>(k.levelsPerSession) + (unit() < k.levelsPerSession - std::floor(k.levelsPerSession));
                    for (int l = 0; l < levels; ++l) {
                        const double u = unit() * weight;
                        int pockets = 0;
                        for (double acc = m.pocketsPerLevel[0]; acc <= u && pockets + 1 < static_cast<int>(m.pocketsPerLevel.size()); acc += m.pocketsPerLevel[static_cast<std::size_t>(++pockets)]) {}
                        for (int p = 0; p < pockets; ++p) sink += unit() < 0.7 ? (unit() < k.advertWatchShare) : 0;
                    }
                }
                if (unit() < k.churnPerDay) break;
            }
        }
        benchmark::DoNotOptimize(sink);
        ++seed;
    }
    report(state, total);
}
BENCHMARK(BM_BareDraws)->Unit(benchmark::kMillisecond)->UseRealTime();

void collect(benchmark::State& state, const std::filesystem::path& dataDir) {
    platform::ContextOptions o;
    o.data_dir = dataDir;
    o.log_to_stderr = false;
    o.log_to_file = false;
    {
        platform::AppContext ctx(o);
        RdmNS::RdmBase::SetDebug(false);
        for (auto _ : state) {
            RdmNS::RdmStore::AddDouble("cash_amount_PayPal", 0.25);
            RdmNS::RdmStore::AddDouble("rand_cash_amount_PayPal", 0.25);
        }
    }
    if (!dataDir.empty()) std::filesystem::remove_all(dataDir);
}

void BM_CollectMemoryStore(benchmark::State& state) { collect(state, {}); }
BENCHMARK(BM_CollectMemoryStore);

void BM_CollectSqliteInRam(benchmark::State& state) {
    const std::filesystem::path dir =
        std::filesystem::exists("/dev/shm") ? "/dev/shm/velmora-sim-bench" : std::filesystem::temp_directory_path() / "velmora-sim-bench";
    std::filesystem::remove_all(dir);
    collect(state, dir);
}
BENCHMARK(BM_CollectSqliteInRam);

}  // namespace

BENCHMARK_MAIN();
