// Timing whole program runs over a folder of files, for batch benchmarks.
#pragma once
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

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
