// The tile store over ART files and the editor's engine hooks.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "artwriter.h"
#include "engine/art.h"
#include "engine/build.h"
#include "globals.h"
#include "resetheap.h"
#include "rffwrite.h"
#include "replace.h"
#include "testutil.h"
#include "tile.h"
#include "toolkit/debug4g.h"
#include "toolkit/resource.h"

namespace {

constexpr int32_t kHeapSize = 1 << 20;

// Runs `body` in a child with stdout sent to a file; returns that output.
template <typename F>
std::string ChildStdout(const TempDir& dir, F body, int expectedStatus) {
    std::string out = dir / "child-stdout.txt";
    // EXPECT_EXIT forks, so whatever `body` does to globals stays in the child and the next call
    // starts from the parent's state. Status 99 marks a failed redirection. A `body` that returns
    // ends in status 0, so an expected status of 1 proves that the code under test ended the
    // program itself. The flush is needed because _exit drops what stdio still buffers.
    EXPECT_EXIT(
        {
            if (!freopen(out.c_str(), "w", stdout)) _exit(99);
            body();
            fflush(stdout);
            _exit(0);
        },
        testing::ExitedWithCode(expectedStatus), "");
    return ReadText(out);
}

bool IsOpen(int fd) {
    return fcntl(fd, F_GETFD) != -1;
}

// The tile tables and the heap are globals that outlive a test, so SetUp brings them back to a
// known state. `cd` is declared after `dir` because members are destroyed in reverse order: it is
// gone before the directory object whose path it was built from.
class TileStoreTest : public testing::Test {
protected:
    TempDir dir;
    ChangeDir cd{dir.path()};

    void SetUp() override {
        ResetResources(kHeapSize);
        // While this flag is set, tileInit does not read files again, so without the reset a test
        // would see the outcome of the one before.
        artLoaded = 0;
        nTileFiles = 0;
        nLastTile = 0;
        // Nodes and waloff entries point into the heap, which has just been set up anew; left
        // over, they would make a tile look loaded.
        std::memset(tileNode, 0, sizeof tileNode);
        std::memset(waloff, 0, sizeof waloff);
    }
    void TearDown() override {
        tileTerm();
        ResetResources(0);
    }

    void Art(int n, const Bytes& bytes) {
        char name[16];
        std::snprintf(name, sizeof name, "TILES%03d.ART", n);
        WriteBytes(dir / name, bytes);
    }
    // Overwrites bytes of an ART file in place.
    void Patch(int n, long offset, const Bytes& bytes) {
        // std::copy does not grow the buffer, so offset plus length has to stay within the file.
        char name[16];
        std::snprintf(name, sizeof name, "TILES%03d.ART", n);
        Bytes b = ReadBytes(dir / name);
        std::copy(bytes.begin(), bytes.end(), b.begin() + offset);
        WriteBytes(dir / name, b);
    }
    // Reads through waloff, so the tile has to be the last one loaded: the entry of an earlier
    // tile is null.
    static Bytes Pixels(int32_t tile) {
        return Bytes(waloff[tile], waloff[tile] + tilesizx[tile] * tilesizy[tile]);
    }
    static Bytes Pattern(int32_t tile, int32_t count) {
        Bytes b;
        for (int32_t i = 0; i < count; i++) b.push_back(ArtPattern(tile, i));
        return b;
    }
    static void* NodePtr(int32_t tile) { return tileNode[tile].ptr; }
    // The list is a ring through purgeHead, which is itself no entry: the walk ends on coming back
    // to it, and an empty list has the head linked to itself.
    static int PurgeListLength() {
        int n = 0;
        for (CACHENODE* c = Resource::purgeHead.next; c != &Resource::purgeHead; c = c->next) n++;
        return n;
    }
};

TEST_F(TileStoreTest, InitFillsTheTablesFromEveryFileOfTheSeries) {
    const int32_t anm = picanmMake(3, PA_FORWARD, -4, 7, 2);
    Art(0, MakeArt(0, {{4, 3, anm}, {0, 5}, {2, 2}}, 1));
    Art(1, MakeArt(2, {{6, 1}, {64, 128}}, 7));
    std::memset(gotpic, 0xFF, sizeof gotpic);

    EXPECT_EQ(tileInit(), 2);
    EXPECT_EQ(nTileFiles, 2);
    EXPECT_EQ(artLoaded, 1);
    EXPECT_EQ(tileStart[0], 0);
    EXPECT_EQ(tileEnd[0], 2);
    EXPECT_EQ(tileStart[1], 2);
    EXPECT_EQ(tileEnd[1], 3);
    EXPECT_EQ(artversion, 7);
    // Like artversion, this matches the last header: that file holds 2 tiles, while the tables now
    // cover 4.
    EXPECT_EQ(numtiles, 2);
    EXPECT_TRUE(IsOpen(hTileFile[0]));
    EXPECT_TRUE(IsOpen(hTileFile[1]));
    EXPECT_EQ(hTileFile[2], -1);

    struct {
        // Pixels start after a 16-byte header and 8 bytes per tile (width, height, picanm). In the
        // first file that is 16 + 24 = 40; tile 0 takes 4 x 3 = 12 bytes, so tile 1 is at 52. Tile
        // 1 has width 0 and no pixels, yet keeps its height and its offset.
        int32_t tile, w, h, anm, file, offset;
    } want[] = {
        {0, 4, 3, anm, 0, 16 + 8 * 3},      {1, 0, 5, 0, 0, 16 + 8 * 3 + 12},
        {2, 6, 1, 0, 1, 16 + 8 * 2},  // the later file holds tile 2 again
        {3, 64, 128, 0, 1, 16 + 8 * 2 + 6}, {4, 0, 0, 0, 0, 0},
    };
    for (auto& t : want) {
        SCOPED_TRACE(t.tile);
        EXPECT_EQ(tilesizx[t.tile], t.w);
        EXPECT_EQ(tilesizy[t.tile], t.h);
        EXPECT_EQ(picanm[t.tile], t.anm);
        EXPECT_EQ(tilefilenum[t.tile], t.file);
        EXPECT_EQ(tilefileoffs[t.tile], t.offset);
        EXPECT_EQ(waloff[t.tile], nullptr);
    }
    // The low four bits hold the power of two for the width, the high four that for the height: 64
    // x 128 gives 6 and 7. Sizes in between round down, so 4 x 3 gives 2 and 1.
    EXPECT_EQ(picsiz[3], 0x76);
    EXPECT_EQ(picsiz[0], 0x12);
    EXPECT_TRUE(std::all_of(gotpic, gotpic + sizeof gotpic, [](uint8_t b) { return b == 0; }));
}

TEST_F(TileStoreTest, AGapEndsTheSeries) {
    Art(0, MakeArt(0, {{2, 2}}));
    Art(2, MakeArt(10, {{3, 3}}));
    EXPECT_EQ(tileInit(), 1);
    EXPECT_EQ(tilesizx[10], 0);
    EXPECT_EQ(hTileFile[1], -1);
    EXPECT_EQ(hTileFile[2], -1);
}

// A first call that finds nothing still counts as loading, so a file added later is not picked up.
TEST_F(TileStoreTest, NoFilesGiveZeroAndLaterCallsDoNotReadAgain) {
    EXPECT_EQ(tileInit(), 0);
    Art(0, MakeArt(0, {{2, 2}}));
    EXPECT_EQ(tileInit(), 0);
    EXPECT_EQ(tilesizx[0], 0);
}

TEST_F(TileStoreTest, StopsAt256Files) {
    // 257 files of one tile each, tile n in file n. The store keeps its files open together, so
    // the process must be allowed more than 256 open files.
    for (int n = 0; n <= 256; n++) Art(n, MakeArt(n, {{1, 1}}));
    EXPECT_EQ(tileInit(), 256);
    EXPECT_EQ(tilesizx[255], 1);
    EXPECT_EQ(tilesizx[256], 0);
    for (int n = 0; n < 256; n++) ASSERT_TRUE(IsOpen(hTileFile[n])) << n;
}

TEST_F(TileStoreTest, PicsizCountsThePowersOfTwo) {
    struct {
        int32_t w, h, want;
    } cases[] = {{0, 0, 0x00},    {1, 1, 0x00},   {2, 3, 0x11},
                 {64, 128, 0x76}, {65, 64, 0x66}, {32767, 4, 0x2E}};
    for (auto& c : cases) {
        CalcPicsiz(7, c.w, c.h);
        EXPECT_EQ(picsiz[7], c.want) << c.w << " x " << c.h;
    }
}

TEST_F(TileStoreTest, LoadsPixelsAndKeepsWaloffForTheLastTileOnly) {
    Art(0, MakeArt(5, {{3, 4}, {0, 9}, {1, 1}, {1, 1}, {2, 5}}));
    ASSERT_EQ(tileInit(), 1);

    EXPECT_EQ(tileLoadTile(6), nullptr);  // width 0: nothing read or allocated
    EXPECT_EQ(PurgeListLength(), 0);

    uint8_t* five = tileLoadTile(5);
    ASSERT_NE(five, nullptr);
    EXPECT_EQ(waloff[5], five);
    EXPECT_EQ(Pixels(5), Pattern(5, 12));
    uint8_t* nine = tileLoadTile(9);
    // Loading tile 9 clears the entry of tile 5, but the pixels of 5 stay cached in its node: the
    // later load of 5 returns the same address.
    EXPECT_EQ(waloff[5], nullptr);
    EXPECT_EQ(waloff[9], nine);
    EXPECT_EQ(Pixels(9), Pattern(9, 10));
    EXPECT_EQ(nLastTile, 9);

    // Tile 9 again: the same memory and nothing read (the file now differs).
    Patch(0, 16 + 8 * 5 + 12 + 2, Bytes(10, 0xAA));
    EXPECT_EQ(tileLoadTile(9), nine);
    EXPECT_EQ(Pixels(9), Pattern(9, 10));

    // Each load moves the tile to the newest end of the purge list.
    EXPECT_EQ(tileLoadTile(5), five);
    // After loads in the order 5, 9, 9, 5 the ring runs from the oldest, 9, to the newest, 5. Each
    // tile is listed once however often it is loaded.
    EXPECT_EQ(Resource::purgeHead.prev, &tileNode[5]);
    EXPECT_EQ(Resource::purgeHead.next, &tileNode[9]);
    EXPECT_EQ(PurgeListLength(), 2);
    // Loading leaves no lock behind, so the tile can be purged; the pointer must not be relied on
    // after another allocation.
    const uint32_t locks = tileNode[5].lockCount;  // packed: read, not bound
    EXPECT_EQ(locks, 0u);
}

TEST_F(TileStoreTest, APurgedTileIsReadAgain) {
    Art(0, MakeArt(5, {{10, 10}}));
    ASSERT_EQ(tileInit(), 1);
    ASSERT_NE(tileLoadTile(5), nullptr);

    // A request for nearly the whole heap takes the tile's memory back.
    void* big = Resource::Alloc(kHeapSize - 64);
    EXPECT_EQ(NodePtr(5), nullptr);
    EXPECT_EQ(PurgeListLength(), 0);
    Resource::Free(big);

    // The changed file shows that the second load really reads. The pixels start at 16 + 8 = 24.
    Patch(0, 16 + 8, Bytes(100, 0x33));
    ASSERT_NE(tileLoadTile(5), nullptr);
    EXPECT_EQ(Pixels(5), Bytes(100, 0x33));
}

TEST_F(TileStoreTest, PixelsBeyondTheEndOfTheFileReadAsZero) {
    Bytes art = MakeArt(0, {{4, 4}, {3, 3}});
    // The file has 16 + 16 + 16 + 9 = 57 bytes and is cut to 42. Tile 0 starts at 32 and keeps 10
    // of its 16 bytes; tile 1 would start at 48, past the end.
    art.resize(art.size() - 9 - 6);  // tile 1 is gone, 6 bytes of tile 0 too
    Art(0, art);
    ASSERT_EQ(tileInit(), 1);
    Bytes want = Pattern(0, 10);
    want.resize(16, 0);
    ASSERT_NE(tileLoadTile(0), nullptr);
    EXPECT_EQ(Pixels(0), want);
    ASSERT_NE(tileLoadTile(1), nullptr);
    EXPECT_EQ(Pixels(1), Bytes(9, 0));
}

TEST_F(TileStoreTest, AShortHeaderLeavesTheRestOfTheTablesAsTheyWere) {
    Art(0, MakeArt(0, {{2, 2}, {3, 3}, {4, 4}}));
    // Claims tiles 1 and 2, which the first file has already defined, so whatever is not read
    // shows up as an old value.
    Bytes art = MakeArt(1, {{7, 7}, {8, 8}});
    art.resize(16 + 2);  // only the first width
    Art(1, art);
    ASSERT_EQ(tileInit(), 2);
    EXPECT_EQ(tilesizx[1], 7);
    EXPECT_EQ(tilesizy[1], 3);
    EXPECT_EQ(tilesizx[2], 4);
    // The file number is set for the whole range of the header, though nothing else about tile 2
    // was read from this file.
    EXPECT_EQ(tilefilenum[2], 1);
}

// A bad header stops the program with a message naming the file.
TEST_F(TileStoreTest, RejectsHeadersThatDoNotFitTheTables) {
    // The fourth argument of MakeArt sets the last tile number by hand: 9 with first tile 10, or a
    // huge one. In the offsets case two tiles of 32767 x 32767 take 2,147,352,578 bytes, just
    // below 2^31, and the third passes it; the one-byte pixel lists keep the file small.
    struct {
        const char* name;
        Bytes art;
        const char* message;
    } cases[] = {
        {"negative first tile", MakeArt(-1, {{1, 1}, {1, 1}}), "range"},
        {"last tile past the tables", MakeArt(4095, {{1, 1}, {1, 1}}), "range"},
        {"last before first", MakeArt(10, {{1, 1}}, 1, 9), "range"},
        {"huge range", MakeArt(0, {{1, 1}}, 1, 0x7FFFFFFF), "range"},
        {"negative width", MakeArt(10, {{1, 1}, {-2, 3}}), "size"},
        {"negative height", MakeArt(10, {{1, 1}, {2, -3}}), "size"},
        {"pixels past 32-bit offsets",
         MakeArt(10, {{32767, 32767, 0, {1}}, {32767, 32767, 0, {1}}, {32767, 32767, 0, {1}}}),
         "size"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // With a good first file, the message must name the file that is bad, not simply the first
        // of the series.
        Art(0, MakeArt(0, {{1, 1}}));
        Art(1, c.art);
        std::string out = ChildStdout(
            dir, [] { tileInit(); }, 1);
        EXPECT_THAT(out,
                    testing::MatchesRegex(std::string("src\\\\tile \\([0-9]+\\): Invalid tile ") +
                                          c.message + " in TILES001\\.ART\n"));
    }
}

TEST_F(TileStoreTest, LoadingATileOutsideTheTablesIsAnAssertion) {
    Art(0, MakeArt(0, {{1, 1}}));
    ASSERT_EQ(tileInit(), 1);
    for (int32_t tile : {-1, kMaxTiles}) {
        std::string out = ChildStdout(
            dir, [=] { tileLoadTile(tile); }, 1);
        EXPECT_THAT(out, testing::MatchesRegex("Assertion failed: nTile >= 0 && nTile < kMaxTiles "
                                               "in file src\\\\tile at line [0-9]+\n"));
    }
}

TEST_F(TileStoreTest, UninitengineClosesEachFileOnce) {
    Art(0, MakeArt(0, {{1, 1}}));
    Art(1, MakeArt(1, {{1, 1}}));
    ASSERT_EQ(tileInit(), 2);
    const int h0 = hTileFile[0], h1 = hTileFile[1];
    uninitengine();
    EXPECT_FALSE(IsOpen(h0));
    EXPECT_FALSE(IsOpen(h1));
    EXPECT_EQ(hTileFile[0], -1);
    // The tables still count as loaded, so a further tileInit would not open the files again.
    EXPECT_EQ(artLoaded, 1);

    // A file opened since may reuse a handle; the second call leaves it alone.
    int other = open((dir / "TILES000.ART").c_str(), O_RDONLY);
    ASSERT_NE(other, -1);
    uninitengine();
    // open returns the lowest free number, which may be the one h0 had. The -1 entries are what
    // keeps the second call off it.
    EXPECT_TRUE(IsOpen(other));
    close(other);
}

// The fault the tile store leaves open: a purge from elsewhere frees the
// last tile's memory while its waloff entry is still set. The engine asks
// loadtile for every tile it draws, so it draws the tile read again.
TEST_F(TileStoreTest, TheEngineNeverDrawsMemoryAPurgeTookBack) {
    // The tables the engine start loads through the screen module; shade rows keep colours.
    std::vector<RFF_ENTRY> tables;
    for (const char* name : {"TORVE", "WATER", "BEAST"})
        tables.push_back({name, ".PAL", Bytes(768)});
    Bytes rows;
    // 64 rows of 256 in which entry i of each row is i, so any shade maps a colour to itself and
    // the page holds the very bytes of the ART file.
    for (int i = 0; i < 64 * 256; i++) rows.push_back(uint8_t(i));
    for (const char* name : {"NORMAL", "FLAME", "COLD", "BEAST", "GRAY", "GRAYISH", "TOMMY",
                             "SPIDER1", "SPIDER2", "SPIDER3", "P0", "P1", "P2", "P3"})
        tables.push_back({name, ".PLU", rows});
    tables.push_back({"TRANS", ".TLU", Bytes(65536)});
    WriteBytes(dir / "TORVE.RFF", rffBuild(tables));
    gSysRes.Init("TORVE.RFF", nullptr);

    Art(0, MakeArt(5, {{8, 8}}));
    ASSERT_EQ(initengine(1, 32, 32), 0);  // pages and tables through kmalloc
    ASSERT_EQ(tileInit(), 1);
    auto draw = [] {
        clearview(0);
        rotatesprite(0, 0, 65536, 0, 5, 0, 0, RS_TOPLEFT, 0, 0, 31, 31);
    };
    auto drawn = [] {
        Bytes b;
        auto* p = reinterpret_cast<uint8_t*>(frameplace);
        // ART pixels are stored by column, so u, the column, is the outer loop to match Pattern.
        for (int u = 0; u < 8; u++)
            for (int v = 0; v < 8; v++) b.push_back(p[ylookup[v] + u]);
        return b;
    };
    draw();
    ASSERT_EQ(drawn(), Pattern(5, 64));
    uint8_t* stale = waloff[5];
    ASSERT_NE(stale, nullptr);

    // Loading something else takes all free memory, the tile's included.
    int32_t room = 0;
    for (ZHeap::HEAPNODE* n = Resource::heap->First(); n; n = Resource::heap->Next(n))
        if (n->isFree) room = std::max(room, n->size);
    void* other = Resource::Alloc(room);
    EXPECT_EQ(NodePtr(5), nullptr);
    std::memset(other, 0xEE, room);
    // The old address now lies in the new owner's block, so drawing through it would show 0xEE.
    EXPECT_EQ(stale[0], 0xEE);
    Resource::Free(other);

    draw();
    EXPECT_EQ(drawn(), Pattern(5, 64));
}

class HookTest : public TileStoreTest {};

TEST_F(HookTest, AnimationOffsetsFollowTheFrameClock) {
    // The clock is shifted right by the speed, so speed 2 holds each offset for 4 clocks. `frames`
    // is the highest offset, not a count: 3 gives 0 to 3, and clock 16 is back at 0. Oscillating
    // takes 2 * frames steps, which for 2 are 0, 1, 2, 1.
    struct {
        const char* name;
        int32_t frames, type, speed;
        std::vector<int32_t> offsets;  // for frame clocks 0, 1, 2, ...
    } cases[] = {
        {"forward, speed 2",
         3,
         PA_FORWARD,
         2,
         {0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 0, 0}},
        {"oscillating", 2, PA_OSCILLATE, 0, {0, 1, 2, 1, 0, 1, 2}},
        {"backward", 3, PA_BACKWARD, 0, {0, -1, -2, -3, 0, -1}},
        {"no frames", 0, PA_FORWARD, 0, {0, 0, 0}},
        {"no type", 3, PA_NONE, 0, {0, 0, 0}},
    };
    const int32_t saved = gFrameClock;
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        picanm[100] = picanmMake(c.frames, c.type, 5, -5, c.speed);
        for (size_t t = 0; t < c.offsets.size(); t++) {
            gFrameClock = int32_t(t);
            EXPECT_EQ(animateoffs(100, 0xC000), c.offsets[t]) << "clock " << t;
        }
    }
    // The clock is taken as unsigned: its top bit is not a sign.
    picanm[100] = picanmMake(2, PA_FORWARD, 0, 0, 0);
    // 2^31 % 3 is 2; taken as signed, the remainder would be -2.
    gFrameClock = int32_t(0x80000000u);
    EXPECT_EQ(animateoffs(100, 0xC000), int32_t(0x80000000u % 3));
    gFrameClock = saved;
}

TEST_F(HookTest, AnimationOfATileOutsideTheTablesIsAnAssertion) {
    for (int32_t tile : {-1, 65536 + kMaxTiles}) {
        std::string out = ChildStdout(
            dir, [=] { animateoffs(tile, 0xC000); }, 1);
        EXPECT_THAT(out, testing::MatchesRegex("Assertion failed: nTile >= 0 && nTile < kMaxTiles "
                                               "in file src\\\\replace at line [0-9]+\n"));
    }
    // The number is taken as 16 bits: 65536 + 7 is tile 7.
    picanm[7] = picanmMake(2, PA_FORWARD, 0, 0, 0);
    gFrameClock = 1;
    EXPECT_EQ(animateoffs(65536 + 7, 0xC000), 1);
}

TEST_F(HookTest, ShadeRowsAreClamped) {
    struct {
        // The row is the shade plus vis in steps of 256, held to 0 to 63. The step rounds down,
        // not toward zero: -257 gives -2, so shade 5 ends in row 3, not 4.
        int32_t vis, shade, row;
    } cases[] = {{0, -5, 0},      {0, 70, 63},      {0, 17, 17},
                 {4 * 256, 3, 7}, {-2 * 256, 1, 0}, {-256 - 1, 5, 3}};
    for (auto& c : cases) EXPECT_EQ(getpalookup(c.vis, c.shade), c.row) << c.vis << ", " << c.shade;
}

TEST_F(HookTest, LoadtileTakesTheNumberAs16Bits) {
    Art(0, MakeArt(5, {{2, 2}}));
    ASSERT_EQ(tileInit(), 1);
    uint8_t* p = loadtile(65536 + 5);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p, waloff[5]);
    EXPECT_EQ(Pixels(5), Pattern(5, 4));
}

TEST_F(HookTest, KmallocTakesHeapMemoryAndTracesIt) {
    std::string trace = dir / "trace.txt";
    std::string out = ChildStdout(
        dir,
        [&] {
            // The debug state is set directly, in the child alone. Status 3 means memory outside
            // the heap and 4 a wrong trace line, so a failure tells its cause.
            debugInitialized = 1;
            debugMode = DEBUG_FILE;
            hDebugFile = open(trace.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            void* p = kmalloc(100);
            uint8_t* base = Resource::heap->Base();
            if (static_cast<uint8_t*>(p) < base || static_cast<uint8_t*>(p) >= base + kHeapSize)
                _exit(3);
            char want[64];
            std::snprintf(want, sizeof want, "kmalloc(100) = %08lX\r\n", (unsigned long)p);
            close(hDebugFile);
            _exit(ReadText(trace) == want ? 0 : 4);
        },
        0);
    EXPECT_EQ(out, "");

    // Twice the heap cannot be met by any purge, so the program has to end.
    out = ChildStdout(
        dir, [] { kmalloc(kHeapSize * 2); }, 1);
    EXPECT_THAT(out, testing::MatchesRegex("src\\\\resource \\([0-9]+\\): Out of memory!\n"));
}

}  // namespace
