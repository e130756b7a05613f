// The advert and analytics side's costs, each beside a bare baseline:
// - an analytics event logged through the gate and committed to SQLite (budget 20 us median), beside
//   a bare prepared SQLite insert with the same storage settings;
// - a whole frame with a full-screen house advert drawn by the software renderer, beside the
//   rendered game frame under it (the advert's frame must not cost more than the game's), and the
//   game frame with the banner.
// Measured on the shared 15-core machine at a load of ~20 (dev preset): event 18-21 us wall, 11-12 us
// CPU, bare insert 17-18 us wall, 10-11 us CPU (the wall time is the disk's); game frame 8.1-8.5 ms,
// advert frame 3.4-4.9 ms. The game frame with the bottom banner up (and the table framed smaller
// above it) 7.4 ms beside 9.0 ms without it in the same run: the strip costs less than the table
// pixels it saves.
// With VELMORA_ADVERT_SHOTS=<folder> it also writes screenshots of the advert (English, German,
// Vietnamese) and of the rating prompt, for a person to look at.

#include <benchmark/benchmark.h>

#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include <fmt/format.h>

#include "ads/c_data.hpp"
#include "ads/evaluation_script.hpp"
#include "app/app.hpp"
#include "foundation/localization/language_manager.hpp"
#include "foundation/localization/language_type.hpp"
#include "foundation/message_center.hpp"
#include "platform/bridge/sdk_bridge.hpp"
#include "platform/core/context.hpp"
#include "platform/core/node.hpp"
#include "platform/render/display.hpp"
#include "platform/services/service_client.hpp"
#include "support/bench_support.hpp"

namespace {

constexpr double kFrame = 1.0 / 60.0;

std::filesystem::path temp_dir(const char* tag) {
    auto p = std::filesystem::temp_directory_path() / fmt::format("velmora-bench-{}-{}", tag, ::getpid());
    std::filesystem::remove_all(p);
    std::filesystem::create_directories(p);
    return p;
}

// The game as the executable runs it headless, in the game scene after its first seconds.
struct Game {
    std::filesystem::path dir = temp_dir("ads");
    std::unique_ptr<platform::AppContext> ctx;
    Game() {
        platform::ContextOptions o;
        o.data_dir = dir;
        o.seed = 7;
        o.log_to_stderr = false;
        ctx = std::make_unique<platform::AppContext>(o);
        ctx->set_setting("redeem", "none");
        app::install_subsystems(*ctx);
        ctx->tree().load_scene(0);
        for (int i = 0; i < 180; ++i) ctx->tree().frame(kFrame);
        paint();
    }
    ~Game() {
        ctx.reset();
        std::filesystem::remove_all(dir);
    }
    void paint() { bench_support::paint_offscreen(*ctx); }
    void show_advert() {
        ctx->service<platform::SdkBridge>().call("showReward", {"Bench"});
        ctx->tree().frame(kFrame);
    }
};

void BM_SqliteInsertBaseline(benchmark::State& state) {
    auto dir = temp_dir("sqlite");
    sqlite3* db = nullptr;
    sqlite3_open((dir / "bare.db").c_str(), &db);
    sqlite3_exec(db,
                 "PRAGMA page_size=1024; PRAGMA locking_mode=EXCLUSIVE; PRAGMA journal_mode=WAL; "
                 "PRAGMA synchronous=NORMAL; PRAGMA wal_autocheckpoint=8000; PRAGMA journal_size_limit=1048576; "
                 "CREATE TABLE events (seq INTEGER PRIMARY KEY "
                 "AUTOINCREMENT, name TEXT, params TEXT, time_ms INTEGER, acked INTEGER DEFAULT 0)",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO events (name, params, time_ms) VALUES (?, ?, ?)", -1, &st, nullptr);
    const std::string params = R"({"ad_scenes":"Game","ad_position":"C_Replay"})";
    int64_t t = 0;
    for (auto _ : state) {
        sqlite3_reset(st);
        sqlite3_bind_text(st, 1, "C_Ad_showAdAnyway", -1, SQLITE_STATIC);
        sqlite3_bind_text(st, 2, params.data(), int(params.size()), SQLITE_STATIC);
        sqlite3_bind_int64(st, 3, ++t);
        if (sqlite3_step(st) != SQLITE_DONE) state.SkipWithError("insert failed");
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_SqliteInsertBaseline)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);

void BM_AnalyticsEventLoggedAndPersisted(benchmark::State& state) {
    auto dir = temp_dir("analytics");
    {
        platform::ContextOptions o;
        o.data_dir = dir;
        o.log_to_stderr = false;
        platform::AppContext ctx(o);
        ctx.set_setting("services.url", "http://127.0.0.1:1");
        ctx.service<platform::ServiceClient>();
        Velmora::Analytics::CData::set_isOK(true);
        for (auto _ : state)
            Velmora::Analytics::CData::LogAdEvent(Velmora::Analytics::CDataEvenName::C_Ad_showAdAnyway, "Game", "C_Replay");
        state.counters["queued"] = double(ctx.service<platform::ServiceClient>().queue()->pending_count());
    }
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_AnalyticsEventLoggedAndPersisted)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);

void BM_RenderedGameFrame(benchmark::State& state) {
    Game g;
    for (auto _ : state) {
        g.ctx->tree().frame(kFrame);
        g.paint();
    }
}
BENCHMARK(BM_RenderedGameFrame)->Unit(benchmark::kMillisecond);

// The same game frame once the banner is up (15 s after the start) and the table is framed smaller
// above it: the strip's cost beside the frame above.
void BM_RenderedGameFrameWithBanner(benchmark::State& state) {
    Game g;
    for (int i = 0; i < 60 * 14; ++i) g.ctx->tree().frame(kFrame);
    g.paint();
    for (auto _ : state) {
        g.ctx->tree().frame(kFrame);
        g.paint();
    }
    if (!g.ctx->tree().find("DesktopBanner/Strip")) state.SkipWithError("the banner was not on screen");
}
BENCHMARK(BM_RenderedGameFrameWithBanner)->Unit(benchmark::kMillisecond);

void BM_FrameWithFullScreenAdvert(benchmark::State& state) {
    Game g;
    g.ctx->service<platform::SdkBridge>();
    // Long enough that the advert stays up for the whole measurement.
    g.ctx->set_setting("ads.seconds", "600");
    g.show_advert();
    g.paint();
    for (auto _ : state) {
        g.ctx->tree().frame(kFrame);
        g.paint();
    }
    if (!g.ctx->tree().find("DesktopAdvert")) state.SkipWithError("the advert was not on screen");
}
BENCHMARK(BM_FrameWithFullScreenAdvert)->Unit(benchmark::kMillisecond);

void write_shots(const std::filesystem::path& out) {
    std::filesystem::create_directories(out);
    using Velmora::ToolUtil::LanguageType;
    const struct {
        LanguageType lang;
        const char* name;
    } langs[] = {{LanguageType::En, "En"}, {LanguageType::De, "De"}, {LanguageType::Vi, "Vi"}};
    for (const auto& l : langs) {
        Game g;
        Velmora::ToolUtil::LanguageManager::Instance().SetLanguage(l.lang);
        g.ctx->set_setting("ads.seconds", "15");
        g.show_advert();
        for (int i = 0; i < 60 * 4; ++i) g.ctx->tree().frame(kFrame);
        g.ctx->service<platform::Display>().screenshot(out / fmt::format("advert_{}.png", l.name));
        Velmora::ToolUtil::MessageCenter::DispatchMessage("OpenEvaluationView");
        g.ctx->tree().frame(kFrame);
        if (platform::Node* ad = g.ctx->tree().find("DesktopAdvert")) ad->set_active(false);
        if (auto* view = g.ctx->tree().find_first<Velmora::Analytics::EvaluationScript>()) view->Evaluation(4);
        g.ctx->tree().frame(kFrame);
        g.ctx->service<platform::Display>().screenshot(out / fmt::format("rating_{}.png", l.name));
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (const char* shots = std::getenv("VELMORA_ADVERT_SHOTS"); shots && *shots) {
        write_shots(shots);
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
