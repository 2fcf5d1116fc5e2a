// Dictionary lookups and loads of cached entries in an archive of 200 resources.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "rffwrite.h"
#include "toolkit/resource.h"
#include "toolkit/zheap.h"

// Times name lookups and repeated loads through Resource. Each benchmark builds its own Archive,
// which writes a temporary file, points Resource's static heap and purge list at fresh state and
// opens the file. The timed loops then step through the entries in turn, wrapping at the end.
static constexpr int kEntries = 200;

static std::string Name(int i) {
    return "RES" + std::to_string(i);
}

// An archive on disk, opened in its own heap for the lifetime of the object.
class Archive {
public:
    Archive() {
        char dir[] = "/tmp/resource-bench-XXXXXX";
        if (!mkdtemp(dir)) abort();
        dir_ = dir;
        std::vector<RFF_ENTRY> entries;
        for (int i = 0; i < kEntries; i++)
            entries.push_back({Name(i), ".DAT", std::vector<uint8_t>(size_t(64 + i), uint8_t(i))});
        std::vector<uint8_t> image = rffBuild(entries);
        std::string path = dir_ + "/BENCH.RFF";
        FILE* f = fopen(path.c_str(), "wb");
        if (!f || fwrite(image.data(), 1, image.size(), f) != image.size()) abort();
        fclose(f);
        // Both statics outlive an Archive. Linking the head to itself empties the ring, so no
        // links into an earlier Archive's heap remain.
        Resource::heap = &heap_;
        Resource::purgeHead.prev = Resource::purgeHead.next = &Resource::purgeHead;
        res_.Init(path.c_str(), nullptr);
    }
    ~Archive() { std::filesystem::remove_all(dir_); }
    Resource& res() { return res_; }

private:
    std::string dir_;
    // Declared before res_, so it is built first and destroyed last. The entries hold 64 to 263
    // bytes, 32,700 in total, well within these 4 MiB.
    ZHeap heap_{4 << 20};
    Resource res_;
};

static void BM_Lookup(benchmark::State& state) {
    Archive archive;
    std::vector<std::string> names;
    for (int i = 0; i < kEntries; i++) names.push_back(Name(i));
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(archive.res().Lookup(names[i].c_str(), ".dat"));
        i = (i + 1) % names.size();
    }
}
BENCHMARK(BM_Lookup);

static void BM_LoadCached(benchmark::State& state) {
    Archive archive;
    std::vector<RESHANDLE> handles;
    for (int i = 0; i < kEntries; i++) {
        handles.push_back(archive.res().Lookup(Name(i).c_str(), ".DAT"));
        // Loaded once before timing, so the loop doesn't measure first reads.
        archive.res().Load(handles.back());
    }
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(archive.res().Load(handles[i]));
        i = (i + 1) % handles.size();
    }
}
BENCHMARK(BM_LoadCached);

BENCHMARK_MAIN();
