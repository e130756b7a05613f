// The console's dashboard over a year's worth of analytics: 1,000,000 events over 60 days of 20
// names in an events file. The per-day counts the dashboard asks for (one GROUP BY over the events'
// day index) against the way it used to count them (every event read, then counted in memory).
//
// Run: build/dev/bench/server/velmora_dashboard_bench (the file is made once per run, ~10 s).

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/log/log.hpp"
#include "server/event_store.hpp"

namespace {

constexpr size_t kEvents = 1'000'000;
constexpr int64_t kDays = 60;
constexpr int kNames = 20;
constexpr size_t kDashboardDays = 30;  // what the console shows

// The events file, made on first use and removed at exit.
server::EventStore& events() {
    static std::filesystem::path dir;
    static std::unique_ptr<server::EventStore> store = [] {
        char pattern[] = "/tmp/velmora-dashboard-bench.XXXXXX";
        dir = ::mkdtemp(pattern);
        std::atexit([] {
            store.reset();
            std::error_code ec;
            std::filesystem::remove_all(dir, ec);
        });
        auto s = server::EventStore::open_sqlite(dir / "events.db");
        const int64_t first_ms = 20'000 * server::kDayMs;
        const int64_t step_ms = kDays * server::kDayMs / int64_t(kEvents);
        std::vector<server::CollectedEvent> batch;
        for (size_t i = 0; i < kEvents; ++i) {
            const int64_t at = first_ms + int64_t(i) * step_ms;
            batch.push_back({std::to_string(i), "dev-" + std::to_string(i % 5000),
                             "E_" + std::to_string(i * 7 % kNames), R"({"level":"12","scene":"Game"})", at, at});
            if (batch.size() == 10'000) {
                s->store(batch);
                batch.clear();
            }
        }
        return s;
    }();
    return *store;
}

// The dashboard's counts now: one aggregate query.
void BM_PerDayQuery(benchmark::State& state) {
    auto& store = events();
    size_t rows = 0;
    for (auto _ : state) {
        auto days = store.per_day(kDashboardDays);
        rows = days.size();
        benchmark::DoNotOptimize(days);
    }
    state.counters["rows"] = double(rows);
}
BENCHMARK(BM_PerDayQuery)->Unit(benchmark::kMillisecond);

// The counts as the dashboard made them before: every event read, counted per day and name in
// memory, the newest days kept. (Counting by day number here, not the date text it formatted per
// event then, so this is if anything kinder to the old way.)
void BM_ReadAllAndCount(benchmark::State& state) {
    auto& store = events();
    size_t rows = 0;
    for (auto _ : state) {
        std::map<int64_t, std::map<std::string, size_t>> per_day;
        for (const auto& e : store.all()) ++per_day[e.received_ms / server::kDayMs][e.name];
        rows = 0;
        size_t kept = 0;
        for (auto it = per_day.rbegin(); it != per_day.rend() && kept < kDashboardDays; ++it, ++kept)
            rows += it->second.size();
        benchmark::DoNotOptimize(per_day);
    }
    state.counters["rows"] = double(rows);
}
BENCHMARK(BM_ReadAllAndCount)->Unit(benchmark::kMillisecond);

// The bare floor: SQLite counting the events, no grouping.
void BM_CountOnly(benchmark::State& state) {
    auto& store = events();
    for (auto _ : state) benchmark::DoNotOptimize(store.count());
}
BENCHMARK(BM_CountOnly)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    platform::QuietLog quiet;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
