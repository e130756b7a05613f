// Amount texts: ShowCashText as the hub calls it (through CashOutInstance, which also reads the
// current language from the store) and the pure formatter, beside a bare fixed-point format of the
// same double (what any amount text costs at least). Target: ShowCashText <= 2 us.

#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include "cashout/cash_out_instance.hpp"
#include "cashout/cash_text.hpp"
#include "foundation/localization/language_manager.hpp"
#include "platform/core/context.hpp"
#include "support/bench_support.hpp"

namespace {

using Velmora::CashOut::CashOutInstance;
using Velmora::CashOut::CashText;
using Velmora::ToolUtil::LanguageType;

platform::ContextOptions options() { return bench_support::quiet_options(1); }

void BM_ShowCashText(benchmark::State& state) {
    platform::AppContext ctx(options());
    Velmora::ToolUtil::LanguageManager::Instance().SetLanguage(static_cast<LanguageType>(state.range(0)));
    CashOutInstance& cash = CashOutInstance::Instance();
    double v = 1234567.891;
    for (auto _ : state) benchmark::DoNotOptimize(cash.ShowCashText(v, 2, 1));
}
BENCHMARK(BM_ShowCashText)->Arg(static_cast<int>(LanguageType::En))->Arg(static_cast<int>(LanguageType::Vi))->Arg(static_cast<int>(LanguageType::De));

void BM_CashTextPure(benchmark::State& state) {
    double v = 1234567.891;
    for (auto _ : state) benchmark::DoNotOptimize(CashText::ShowCashText(v, 2, 1, LanguageType::Vi));
}
BENCHMARK(BM_CashTextPure);

void BM_CashTextBitcoin(benchmark::State& state) {
    double v = 0.00012345;
    for (auto _ : state) benchmark::DoNotOptimize(CashText::ShowCashText(v, 2, 2, LanguageType::En));
}
BENCHMARK(BM_CashTextBitcoin);

// The baseline: the fixed-point text of the same amount, nothing else.
void BM_BareFixedFormat(benchmark::State& state) {
    double v = 1234567.891;
    for (auto _ : state) benchmark::DoNotOptimize(fmt::format("{:.2f}", v));
}
BENCHMARK(BM_BareFixedFormat);

}  // namespace

BENCHMARK_MAIN();
