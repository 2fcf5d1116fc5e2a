/*
 * Loads and saves ZFA animations as real files in a temporary folder and compares them byte by
 * byte with the animation in memory. The tests talk to the editor's code through its globals:
 * gZFAName names the file, gZFA holds the animation, and isModified and message show the outcome.
 * One buffer serves the whole suite and is zeroed before each test. By default a bad file or a
 * failed save ends the process, so those cases run in a child process; with ZF_MESSAGE the same
 * calls return false and leave their text in message.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>

#include "screen.h"
#include "testutil.h"
#include "toolkit/debug4g.h"
#include "toolkit/resource.h"
#include "zfa.h"
#include "zfaedit.h"
#include "zfawriter.h"

class ZfaTest : public testing::Test {
protected:
    // Members are built in this order and destroyed in reverse, so the folder exists before it
    // becomes the current one and outlasts cd.
    TempDir dir;
    ChangeDir cd{dir.path()};

    // Runs once for the suite, since the heap and the animation buffer are globals. No constructor
    // runs on the buffer, so its contents mean nothing until SetUp clears it.
    static void SetUpTestSuite() {
        Resource::heap = new ZHeap(4 << 20);
        gZFA = static_cast<EditZFA*>(Resource::Alloc(kEditBufferSize));
    }
    // All zero is not the same as Reset, which sets 5 ticks per frame and the origin 160, 100.
    // Tests that save a new animation call Reset first.
    void SetUp() override { memset(static_cast<void*>(gZFA), 0, sizeof(EditZFA)); }

    // False means that the file was not found. A damaged file does not return here but ends the
    // process, so such files need a death test.
    static bool Load(const char* name) {
        strcpy(gZFAName, name);
        return LoadZFA();
    }
    static void Save(const char* name) {
        strcpy(gZFAName, name);
        SaveZFA();
    }
    static const TILE_FRAME& Layer(int frame, int layer) { return gZFA->frames[frame].layers[layer]; }
};

TEST_F(ZfaTest, SavingNoFramesWritesTheHeaderOnly) {
    gZFA->Reset();
    // A recognizable filler, to show that the reserved bytes are written from memory and not as
    // zeros.
    memset(gZFA->reserved2, 0xAB, 8);
    isModified = 1;
    Save("EMPTY");  // the extension is added on a copy
    EXPECT_STREQ(gZFAName, "EMPTY");
    Bytes b = ReadBytes("EMPTY.ZFA");
    // The header is 36 bytes. From offset 8 it holds 32-bit values for frame count, ticks per
    // frame, duration, x and y, and the eight reserved bytes start at 28.
    ASSERT_EQ(b.size(), 36u);
    EXPECT_EQ(memcmp(b.data(), "ZFA\x1A", 4), 0);
    EXPECT_EQ(Get16(b, 4), 0x0200);
    EXPECT_EQ(Get32(b, 8), 0u);
    EXPECT_EQ(Get32(b, 12), 5u);
    EXPECT_EQ(Get32(b, 16), 0u);
    EXPECT_EQ(Get32(b, 20), 160u);
    EXPECT_EQ(Get32(b, 24), 100u);
    EXPECT_EQ(b[28], 0xAB);
    EXPECT_EQ(isModified, 0);
    EXPECT_STREQ(message, "ZFA saved.");
}

TEST_F(ZfaTest, EachSaveKeepsOneBackup) {
    gZFA->Reset();
    gZFA->nFrames = 1;
    gZFA->frames[0].layers[0].id = 11;
    Save("ANIM.ZFA");
    Bytes first = ReadBytes("ANIM.ZFA");
    gZFA->frames[0].layers[0].id = 22;
    gZFA->ticksPerFrame = 3;
    Save("ANIM.ZFA");
    EXPECT_EQ(ReadBytes("ANIM.BAK"), first);
    Bytes second = ReadBytes("ANIM.ZFA");
    // A frame takes 204 bytes, and the id of its first layer stands 12 bytes into it, at offset 48
    // of the file. The duration is 1 frame * 3 ticks = 3.
    ASSERT_EQ(second.size(), 36u + 204u);
    EXPECT_EQ(Get32(second, 16), 3u);  // duration recomputed
    EXPECT_EQ(Get32(second, 36 + 12), 22u);
}

TEST_F(ZfaTest, Version2LoadsAsStoredAndOnlyTheHighByteCounts) {
    for (uint16_t version : {uint16_t(0x0200), uint16_t(0x0205)}) {
        Bytes file = MakeZfaV2(3, version);
        WriteBytes("V2.ZFA", file);
        isModified = 1;
        ASSERT_TRUE(Load("v2"));  // found whatever the case
        EXPECT_EQ(isModified, 0);
        // The buffer has the same layout as a version 2 file, so header and frames can be compared
        // in one go, with the version still as stored.
        EXPECT_EQ(memcmp(gZFA, file.data(), file.size()), 0);
        EXPECT_EQ(gZFA->nFrames, 3);
        EXPECT_EQ(Layer(3, 0).id, 0);  // frames past the file stay zero
        // Saving writes the same frames back, with version 2.0.
        Save("V2");
        Bytes saved = ReadBytes("V2.ZFA");
        // The version is stored low byte first, so these two bytes spell 0x0200. For the file
        // marked 0x0205 only the low byte changes.
        file[4] = 0x00;
        file[5] = 0x02;
        EXPECT_EQ(saved, file);
    }
}

TEST_F(ZfaTest, OtherVersionsGiveAnEmptyAnimation) {
    Bytes file = MakeZfaV2(2, 0x0300);
    WriteBytes("V3.ZFA", file);
    // A nonzero count beforehand, so that the 0 below can only come from the load. An unknown
    // version still counts as loaded and leaves the defaults of a new animation.
    gZFA->nFrames = 9;
    ASSERT_TRUE(Load("V3"));
    EXPECT_EQ(gZFA->nFrames, 0);
    EXPECT_EQ(gZFA->ticksPerFrame, 5);
    EXPECT_EQ(gZFA->x, 160);
    EXPECT_EQ(gZFA->y, 100);
}

TEST_F(ZfaTest, AMissingFileChangesNothing) {
    gZFA->nFrames = 7;
    isModified = 1;
    EXPECT_FALSE(Load("NOPE"));
    EXPECT_EQ(gZFA->nFrames, 7);
    EXPECT_EQ(isModified, 1);
}

TEST_F(ZfaTest, Version1SpansBecomeLayers) {
    // A span fills the frames from its start tick / 5 up to, but not including, its end tick / 5.
    // So 3 to 9 covers frame 0 only, and 5 to 12 covers frame 1 only. Each span takes the first
    // free layer, which is why 103 lands in layer 1 of frame 1, above 100.
    WriteBytes("OLD.ZFA", MakeZfaV1(12, 30, 40,
                                    {
                                        {0, 12, 0, 100, 0x21, -5, 6, -3, 7},  // frames 0 and 1
                                        {0, 5, 0, 101, 0, 1, 1, 0, 0},        // above it, frame 0
                                        {3, 9, 0, 102, 0, 2, 2, 0, 0},        // frame 0 only
                                        {0, 10, 1, 999, 0, 0, 0, 0, 0},       // not a tile
                                        {5, 12, 0, 103, 0, 3, 3, 0, 0},       // frame 1, layer 1
                                    }));
    ASSERT_TRUE(Load("OLD"));
    EXPECT_EQ(gZFA->nFrames, 2);  // the last 2 ticks are dropped
    EXPECT_EQ(gZFA->ticksPerFrame, 5);
    // The duration stays as stored, although two frames of 5 ticks cover only 10.
    EXPECT_EQ(gZFA->duration, 12);
    EXPECT_EQ(gZFA->x, 30);
    EXPECT_EQ(gZFA->y, 40);

    const TILE_FRAME& base = Layer(0, 0);
    EXPECT_EQ(base.id, 100);
    EXPECT_EQ(base.x, -5);
    EXPECT_EQ(base.y, 6);
    // Version 1 spans carry no zoom or angle, so the loader supplies them: 0x10000 is 1.0 in 16.16
    // fixed point, and the angle is 0.
    EXPECT_EQ(base.zoom, 0x10000);
    EXPECT_EQ(base.flags, 0x21);
    EXPECT_EQ(base.shade, -3);
    EXPECT_EQ(base.palookup, 7);
    EXPECT_EQ(base.angle, 0);
    EXPECT_EQ(Layer(1, 0).id, 100);
    EXPECT_EQ(Layer(0, 1).id, 101);
    EXPECT_EQ(Layer(0, 2).id, 102);
    EXPECT_EQ(Layer(0, 3).id, 0);
    EXPECT_EQ(Layer(1, 1).id, 103);
    EXPECT_EQ(Layer(1, 2).id, 0);
    EXPECT_EQ(Layer(2, 0).id, 0);
}

TEST_F(ZfaTest, Version1RunsOutOfLayers) {
    std::string log = dir / "debug.log";
    // The debug output goes to the file named by this variable. The two assignments below put the
    // debug code back to its starting state, so that it looks the variable up again.
    setenv("DEBUG", log.c_str(), 1);
    debugInitialized = 0;
    debugMode = DEBUG_NONE;
    std::vector<V1Span> spans;
    // Ticks 7 to 10 cover frame 1 only. The first eight spans fill its layers 0 to 7 with 200 to
    // 207, and the ninth, 208, finds none free.
    for (int i = 0; i < 9; i++) spans.push_back({7, 10, 0, 200 + i, 0, 0, 0, 0, 0});
    spans.push_back({8, 8, 0, 300, 0, 0, 0, 0, 0});  // fills nothing, still chooses a layer
    WriteBytes("FULL.ZFA", MakeZfaV1(10, 0, 0, spans));
    ASSERT_TRUE(Load("FULL"));
    unsetenv("DEBUG");
    for (int l = 1; l < 8; l++) EXPECT_EQ(Layer(1, l).id, 200 + l);
    EXPECT_EQ(Layer(1, 0).id, 208);  // the ninth overwrote layer 0
    // The second message comes from the span at tick 8: a layer is chosen before the frames are
    // filled, so even an empty span can run out.
    EXPECT_EQ(ReadText(log), "Out of layers at time index 7\r\nOut of layers at time index 8\r\n");
}

struct BadFile {
    const char* what;
    Bytes bytes;
    const char* message;
};

// The damaged files are mostly sound ones with a single change, so that each gets past the earlier
// checks and fails at the one its message names.
static std::vector<BadFile> BadFiles() {
    Bytes header = MakeZfaV2(0);
    header.resize(20);
    Bytes shortV2 = MakeZfaV2(2);
    shortV2.resize(shortV2.size() - 1);
    Bytes negative = MakeZfaV2(0);
    negative[8] = 0xFF, negative[9] = 0xFF, negative[10] = 0xFF, negative[11] = 0xFF;
    Bytes tooMany = MakeZfaV2(0);
    // The bytes 01 04 make 0x0401 = 1025, one more than the 1024 frames allowed. The file holds no
    // frames, so the count must be checked before the length.
    tooMany[8] = 0x01, tooMany[9] = 0x04;  // 1025
    // Ticks per frame, the 32-bit value at offset 12.
    auto ticks = [](int32_t t) {
        Bytes b = MakeZfaV2(1);
        memcpy(&b[12], &t, 4);
        return b;
    };
    // The count is put back to 1 so that it passes the range check, and only the size of the file
    // is left to object to.
    Bytes huge = MakeZfaV2(1026);
    huge[8] = 1, huge[9] = 0;
    Bytes spansMissing = MakeZfaV1(10, 0, 0, {{0, 5, 0, 1, 0, 0, 0, 0, 0}});
    spansMissing.resize(spansMissing.size() - 1);
    Bytes longV1 = MakeZfaV1(5 * 1025, 0, 0, {});
    // The end tick 5126 / 5 gives 1025, so the span would fill frame 1024, while the last one is
    // 1023.
    Bytes farSpan = MakeZfaV1(10, 0, 0, {{0, 5 * 1025 + 1, 0, 1, 0, 0, 0, 0, 0}});
    // This span is empty, but its start, 5120 / 5 = 1024, is already past the last frame. It must
    // be refused all the same, because choosing a layer looks at the start frame.
    Bytes lateSpan = MakeZfaV1(10, 0, 0, {{5 * 1024, 5 * 1024, 0, 1, 0, 0, 0, 0, 0}});
    Bytes earlySpan = MakeZfaV1(10, 0, 0, {{-5, 5, 0, 1, 0, 0, 0, 0, 0}});
    return {
        {"empty", {}, "ZFA file corrupted"},
        {"bad signature", {'Z', 'F', 'A', 0x1B, 0, 2}, "ZFA file corrupted"},
        {"header cut", header, "ZFA file corrupted"},
        {"frames cut", shortV2, "ZFA file truncated"},
        {"negative frames", negative, "ZFA frame count out of range"},
        {"1025 frames", tooMany, "ZFA frame count out of range"},
        {"larger than the buffer", huge, "ZFA file too large"},
        {"0 ticks per frame", ticks(0), "ZFA ticks per frame out of range"},
        {"negative ticks per frame", ticks(-1), "ZFA ticks per frame out of range"},
        {"32768 ticks per frame", ticks(32768), "ZFA ticks per frame out of range"},
        {"spans cut", spansMissing, "ZFA file truncated"},
        {"1025 frames of ticks", longV1, "ZFA frame count out of range"},
        {"span past frame 1023", farSpan, "ZFA span out of range"},
        {"span starting at frame 1024", lateSpan, "ZFA span out of range"},
        {"span before frame 0", earlySpan, "ZFA span out of range"},
    };
}

TEST_F(ZfaTest, TicksPerFrameFrom1To32767AreLoaded) {
    // The two ends of the accepted range. BadFiles holds their neighbours, 0 and 32768.
    for (int32_t t : {1, 32767}) {
        Bytes b = MakeZfaV2(1);
        memcpy(&b[12], &t, 4);
        WriteBytes("EDGE.ZFA", b);
        ASSERT_TRUE(Load("EDGE"));
        EXPECT_EQ(gZFA->ticksPerFrame, t);
    }
}

TEST_F(ZfaTest, BadFilesAreReportedAndLeftAlone) {
    for (const BadFile& bad : BadFiles()) {
        WriteBytes("BAD.ZFA", bad.bytes);
        std::string out = dir / "out.txt";
        // The message goes to stdout, but a death test matches only stderr, so the child sends
        // stdout to a file that is read afterwards. Status 99 tells a failed redirection from the
        // expected 1.
        EXPECT_EXIT(
            {
                if (!freopen(out.c_str(), "w", stdout)) _exit(99);
                Load("BAD");
            },
            testing::ExitedWithCode(1), "")
            << bad.what;
        EXPECT_THAT(ReadText(out), testing::MatchesRegex(std::string("src\\\\zfaedit \\([0-9]+\\): ") +
                                                          bad.message + "\n"))
            << bad.what;
        EXPECT_EQ(ReadBytes("BAD.ZFA"), bad.bytes) << bad.what;
    }
}

TEST_F(ZfaTest, InTheEditorABadFileIsAMessageAndTheAnimationStays) {
    gZFA->Reset();
    gZFA->nFrames = 2;
    gZFA->frames[1].layers[3].id = 9;
    // Copied once, before the loop, so the animation has to survive all the bad files in a row. It
    // is kept on the heap because the structure is large.
    const auto before = std::make_unique<EditZFA>(*gZFA);
    for (const BadFile& bad : BadFiles()) {
        WriteBytes("BAD.ZFA", bad.bytes);
        isModified = 1;
        strcpy(gZFAName, "BAD");
        EXPECT_FALSE(LoadZFA(ZF_MESSAGE)) << bad.what;
        EXPECT_STREQ(message, bad.message) << bad.what;
        EXPECT_EQ(memcmp(gZFA, before.get(), sizeof(EditZFA)), 0) << bad.what;
        EXPECT_EQ(isModified, 1) << bad.what;
    }
}

TEST_F(ZfaTest, AFailedSaveIsFatalInBatchAndAMessageInTheEditor) {
    gZFA->Reset();
    gZFA->nFrames = 1;
    isModified = 1;
    // The folder does not exist, so the save fails at its first step. In the editor the system's
    // reason follows the message; in batch mode it does not.
    strcpy(gZFAName, "NODIR/ANIM");
    EXPECT_FALSE(SaveZFA(ZF_MESSAGE));
    EXPECT_STREQ(message, "Error creating ZFA file: No such file or directory");
    EXPECT_EQ(isModified, 1);
    std::string out = dir / "out.txt";
    EXPECT_EXIT(
        {
            if (!freopen(out.c_str(), "w", stdout)) _exit(99);
            SaveZFA();
        },
        testing::ExitedWithCode(1), "");
    EXPECT_THAT(ReadText(out), testing::MatchesRegex("src\\\\zfaedit \\([0-9]+\\): Error creating ZFA file\n"));
    // Neither a partial file nor a temporary one is left by the two failed saves.
    EXPECT_EQ(ListDir(dir.path()), std::vector<std::string>{"out.txt"});
}
