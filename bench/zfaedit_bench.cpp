// Batch conversion of 1,000 version-1 files against copying the same files.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "zfa1.h"

extern char** environ;

namespace fs = std::filesystem;

static constexpr int kFiles = 1000;

static std::vector<uint8_t> MakeFile(int i) {
    int32_t length = 50 + i % 50;
    std::vector<V1Span> spans;
    for (int s = 0; s < 6; s++) spans.push_back({s * 5, length, 0, 1 + s, 0, 0, 0, 0, 0});
    return MakeZfaV1(length, 160, 100, spans);
}

static void Populate(const fs::path& dir) {
    fs::remove_all(dir);
    fs::create_directories(dir);
    for (int i = 0; i < kFiles; i++) {
        char name[16];
        snprintf(name, sizeof name, "A%04d.ZFA", i);
        std::vector<uint8_t> b = MakeFile(i);
        FILE* f = fopen((dir / name).c_str(), "wb");
        fwrite(b.data(), 1, b.size(), f);
        fclose(f);
    }
}

// Seconds taken by a shell command run in `dir`.
static double Time(const fs::path& dir, const std::string& command) {
    std::string line = "cd '" + dir.string() + "' && " + command + " >/dev/null";
    const char* argv[] = {"/bin/sh", "-c", line.c_str(), nullptr};
    auto start = std::chrono::steady_clock::now();
    pid_t pid;
    if (posix_spawn(&pid, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) return -1;
    int status;
    waitpid(pid, &status, 0);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

static void BM_ConvertVersusCopy(benchmark::State& state) {
    fs::path root = fs::temp_directory_path() / ("zfaedit-bench-" + std::to_string(getpid()));
    double convert = 0, copy = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Populate(root / "src");
        fs::remove_all(root / "dst");
        fs::create_directories(root / "dst");
        state.ResumeTiming();
        copy += Time(root / "src", "cp *.ZFA ../dst/");
        convert += Time(root / "src", std::string("'") + ZFAEDIT_PATH + "' -c '*.zfa'");
    }
    fs::remove_all(root);
    state.counters["convert_ms"] = 1000 * convert / double(state.iterations());
    state.counters["copy_ms"] = 1000 * copy / double(state.iterations());
    state.counters["ratio"] = convert / copy;
}
BENCHMARK(BM_ConvertVersusCopy)->Unit(benchmark::kMillisecond)->Iterations(5);

BENCHMARK_MAIN();
