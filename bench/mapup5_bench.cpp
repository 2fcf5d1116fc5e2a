// mapup5 on 200 maps of a full-sized level against copying the same files.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "maprecord.h"
#include "proctime.h"

namespace fs = std::filesystem;

namespace {

constexpr int kMaps = 200;
constexpr int kSectors = 1000, kWalls = 8000, kSprites = 2000;
constexpr int kTiles = 256;

using Bytes = std::vector<uint8_t>;

// Repeatable noise for the fields mapup5 carries over unread.
struct Noise {
    uint32_t state;
    uint32_t Next() {
        // The state wraps modulo 2^32. In such a generator the lowest bits repeat after short
        // periods, so the low eight are dropped. The sequence depends on the seed alone, and each
        // run of the benchmark therefore works on the same maps.
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    }
    void Fill(void* p, size_t n) {
        for (size_t i = 0; i < n; i++) static_cast<uint8_t*>(p)[i] = uint8_t(Next());
    }
};

// Appends the object's bytes as they lie in memory, so T must be trivially copyable and its layout
// must be that of the file.
template <typename T>
void Put(Bytes& b, const T& value) {
    const size_t at = b.size();
    b.resize(at + sizeof value);
    std::memcpy(b.data() + at, &value, sizeof value);
}

// `count` records of noise, each followed by `gap` unused bytes and, for one
// in `every`, an extended record; `adjust` sets the fields mapup5 reads.
template <typename R, typename X, typename F>
void PutRecords(Bytes& m, Noise& noise, int count, size_t gap, int every, F adjust) {
    for (int i = 0; i < count; i++) {
        R r;
        noise.Fill(&r, sizeof r);
        // Indices count up from 1, and 0 means no extended record. With `every` = 4, records 0, 4
        // and 8 get 1, 2 and 3, and 1000 sectors give 250 extended records.
        r.xIndex = int16_t(i % every == 0 ? 1 + i / every : 0);
        // Comes after the noise, which would otherwise overwrite what `adjust` sets.
        adjust(r);
        Put(m, r);
        m.resize(m.size() + gap);
        if (r.xIndex > 0) {
            X x;
            noise.Fill(&x, sizeof x);
            Put(m, x);
        }
    }
}

// A version 4 level: a quarter of the sectors, one wall in twenty and half
// of the sprites carry extended records; sprite heights not yet fixed.
Bytes MakeMap(uint32_t seed) {
    Noise noise{seed};
    Bytes m;
    MAPSIGNATURE signature = {{'T', 'R', 'V', 0x1A}, 0x0400};
    Put(m, signature);
    MAPHEADER4 header;
    // Noise goes in first; the fields that decide the layout of the rest of the file are then set
    // over it.
    noise.Fill(&header, sizeof header);
    header.powerShift = 8;
    header.skip1 = 3;
    header.skip2 = 7;
    header.numSectors = kSectors;
    header.numWalls = kWalls;
    header.numSprites = kSprites;
    Put(m, header);
    // Makes room for 4 + 8 skipped bytes, which stay zero, and 2 << 8 = 512 bytes, which the next
    // line fills with noise.
    m.resize(m.size() + header.skip1 + 1 + header.skip2 + 1 + (2 << header.powerShift));
    noise.Fill(m.data() + m.size() - (2 << header.powerShift), 2 << header.powerShift);

    PutRecords<SECTOR, XSECTOR4>(m, noise, kSectors, 2, 4, [](SECTOR&) {});
    PutRecords<WALL, XWALL4>(m, noise, kWalls, 1, 20, [](WALL&) {});
    PutRecords<SPRITE, XSPRITE4>(m, noise, kSprites, 1, 2, [&](SPRITE& s) {
        s.flags = uint16_t(s.flags & ~kSpriteHeightFixed);
        // Keeps the tile within 0 to 255, the tiles that MakeArt provides.
        s.tile = int16_t(noise.Next() % kTiles);
    });
    return m;
}

// TILES000.ART with kTiles tiles of 16 x 32 pixels.
Bytes MakeArt() {
    Bytes a;
    // The loop variable is int32_t so that each of the four header values takes four bytes.
    for (int32_t v : {1, kTiles, 0, kTiles - 1}) Put(a, v);
    // Sizes are stored as separate arrays, all the widths before all the heights, and not tile by
    // tile.
    for (int i = 0; i < kTiles; i++) Put(a, int16_t(16));
    for (int i = 0; i < kTiles; i++) Put(a, int16_t(32));
    // Runs through -4 to 4 in the upper sixteen bits, so neighbouring tiles differ: tile 0 has -4,
    // tile 4 has 0 and tile 8 has 4.
    for (int i = 0; i < kTiles; i++) Put(a, int32_t((i % 9 - 4) << 16));
    a.resize(a.size() + kTiles * 16 * 32, 0x42);
    return a;
}

void Write(const fs::path& path, const Bytes& b) {
    // The temporary stream closes at the end of the statement, so the file is complete before a
    // program is started on it.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

std::string MapName(int i) {
    char name[16];
    snprintf(name, sizeof name, "L%04d.MAP", i);
    return name;
}

void BM_Mapup5VersusCopy(benchmark::State& state) {
    const fs::path root = fs::temp_directory_path() / ("mapup5-bench-" + std::to_string(getpid()));
    const fs::path src = root / "src", work = root / "work", dst = root / "dst";
    fs::remove_all(root);
    fs::create_directories(src);
    std::vector<Bytes> maps;
    std::vector<std::string> copy = {"cp"};
    for (int i = 0; i < kMaps; i++) {
        // Every map has its own seed (1, 7920, 15839 and so on), so no two are built from the same
        // starting state.
        maps.push_back(MakeMap(uint32_t(i) * 7919u + 1));
        Write(src / MapName(i), maps.back());
        copy.push_back(MapName(i));
    }
    copy.push_back(dst.string());
    const Bytes art = MakeArt();

    std::vector<double> convert, cp;
    for (auto _ : state) {
        state.PauseTiming();
        // Both folders are made afresh from the maps in memory, so that mapup5 meets unconverted
        // files each time. The pause keeps this out of the benchmark's own time.
        fs::remove_all(work);
        fs::remove_all(dst);
        fs::create_directories(work);
        fs::create_directories(dst);
        Write(work / "TILES000.ART", art);
        for (int i = 0; i < kMaps; i++) Write(work / MapName(i), maps[size_t(i)]);
        state.ResumeTiming();
        // The copy and the conversion alternate, so a slow spell of the machine tends to touch
        // both and disturbs their ratio less.
        cp.push_back(RunTimed(copy, src.string()));
        convert.push_back(RunTimed({MAPUP5_PATH, "*.MAP"}, work.string()));
        if (cp.back() < 0 || convert.back() < 0) state.SkipWithError("a run failed");
    }
    fs::remove_all(root);
    state.counters["mapup5_ms"] = 1000 * Median(convert);
    state.counters["cp_ms"] = 1000 * Median(cp);
    state.counters["ratio"] = Median(convert) / Median(cp);
}
// Seven fixed iterations, each one copy and one conversion of all 200 maps; the counters are
// medians over the seven.
BENCHMARK(BM_Mapup5VersusCopy)->Unit(benchmark::kMillisecond)->Iterations(7);

}  // namespace

BENCHMARK_MAIN();
