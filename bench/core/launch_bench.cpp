// Launch to first frame, headless: the whole process from exec to exit after one frame.
#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

void BM_LaunchToFirstFrameHeadless(benchmark::State& state) {
    auto dir = std::filesystem::temp_directory_path() / "velmora-bench-launch";
    std::filesystem::create_directories(dir);
    std::string exe = VELMORA_GAME_EXE;
    for (auto _ : state) {
        pid_t pid = fork();
        if (pid == 0) {
            freopen("/dev/null", "w", stderr);
            execl(exe.c_str(), exe.c_str(), "--headless", "--frames", "1", "--data-dir", dir.c_str(), nullptr);
            _exit(127);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("the game did not exit cleanly");
    }
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_LaunchToFirstFrameHeadless)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
