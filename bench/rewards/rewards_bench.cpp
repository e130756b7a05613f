// The timer list's walk on the frame loop: UpdateTimer over 100 tasks, beside a bare loop that only
// compares 100 due times (the least any walk must do). Target: <= 2 us per walk and no allocation;
// the "allocs" counter is the number of heap allocations per walk.

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include "platform/core/context.hpp"
#include "rewards/my_timer.hpp"
#include "support/bench_support.hpp"

namespace {
std::atomic<long> g_allocs{0};
}

// A counting global allocator on malloc. GCC sees the inlined delete free a pointer that came from
// this very new and warns of a mismatch that is not there.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

void* operator new(std::size_t n) {
    g_allocs.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using Velmora::CashOutGame::MyTimer;

platform::ContextOptions options() { return bench_support::quiet_options(1); }

// 100 tasks as the reward views keep them: 98 one-second countdowns not due yet, two due every frame
// (a repeating refresh at the front is due, and ends the walk only after the others were looked at).
void BM_UpdateTimer100(benchmark::State& state) {
    platform::AppContext ctx(options());
    MyTimer& timer = MyTimer::Instance();
    timer.Reserve(128);
    long sink = 0;
    for (int i = 0; i < 98; ++i) timer.AddTimerTask(1000.0f, [&sink] { ++sink; }, true, -1, i);
    timer.AddTimerTask(0.0f, [&sink] { ++sink; }, true, -1, 98);
    timer.AddTimerTask(0.0f, [&sink] { ++sink; }, true, -1, 99);
    ctx.tree().frame(1.0 / 60.0);
    const long before = g_allocs.load();
    for (auto _ : state) {
        ctx.clock().begin_frame(1.0 / 60.0);
        timer.UpdateTimer();
    }
    state.counters["allocs"] = benchmark::Counter(static_cast<double>(g_allocs.load() - before),
                                                  benchmark::Counter::kAvgIterations);
    benchmark::DoNotOptimize(sink);
}
BENCHMARK(BM_UpdateTimer100);

// The baseline: 100 due times compared with the clock, nothing run.
void BM_BareDueScan100(benchmark::State& state) {
    platform::AppContext ctx(options());
    std::vector<double> due(100, 1000.0);
    for (auto _ : state) {
        ctx.clock().begin_frame(1.0 / 60.0);
        const double now = ctx.clock().real_time();
        int n = 0;
        for (double d : due) n += d < now;
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(BM_BareDueScan100);

}  // namespace

BENCHMARK_MAIN();
