// Timing whole program runs over a folder of files, for batch benchmarks.
#pragma once
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "proctime.h"

extern char** environ;

// Writes `count` files named by `format` (one %d) into a fresh folder `dir`.
template <typename Make>
void Populate(const std::filesystem::path& dir, int count, const char* format, Make make) {
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    for (int i = 0; i < count; i++) {
        char name[32];
        snprintf(name, sizeof name, format, i);
        std::vector<uint8_t> b = make(i);
        FILE* f = fopen((dir / name).c_str(), "wb");
        fwrite(b.data(), 1, b.size(), f);
        fclose(f);
    }
}

// Seconds taken by a shell command run in `dir`.
inline double Time(const std::filesystem::path& dir, const std::string& command) {
    std::string line = "cd '" + dir.string() + "' && " + command + " >/dev/null";
    const char* argv[] = {"/bin/sh", "-c", line.c_str(), nullptr};
    auto start = std::chrono::steady_clock::now();
    pid_t pid;
    if (posix_spawn(&pid, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv), environ) != 0)
        return -1;
    int status;
    waitpid(pid, &status, 0);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Times a program's batch run over `kFiles` fresh files against copying them,
// interleaved: each sample makes fresh files and times both, in turn first;
// medians of the samples and of their paired ratios.
template <typename Make>
void RunVersusCopy(benchmark::State& state, const char* format, Make make,
                   const std::string& command, const char* counter) {
    constexpr int kFiles = 1000;
    namespace fs = std::filesystem;
    fs::path root = fs::temp_directory_path() / ("batch-bench-" + std::to_string(getpid()));
    std::vector<double> runs, copies, ratios;
    for (auto _ : state) {
        state.PauseTiming();
        Populate(root / "src", kFiles, format, make);
        fs::remove_all(root / "dst");
        fs::create_directories(root / "dst");
        state.ResumeTiming();
        double run, copy;
        if (runs.size() % 2 == 0) {
            copy = Time(root / "src", "cp * ../dst/");
            run = Time(root / "src", command);
        } else {
            run = Time(root / "src", command);
            copy = Time(root / "src", "cp * ../dst/");
        }
        runs.push_back(run);
        copies.push_back(copy);
        ratios.push_back(run / copy);
    }
    fs::remove_all(root);
    state.counters[counter] = 1000 * Median(runs);
    state.counters["copy_ms"] = 1000 * Median(copies);
    state.counters["ratio"] = Median(ratios);
}
