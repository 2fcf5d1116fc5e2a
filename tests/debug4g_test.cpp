#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>

#include "pc/memory.h"
#include "testutil.h"
#include "toolkit/debug4g.h"

// Each test starts the debug channel afresh with its own DEBUG value.
class DebugTest : public testing::Test {
protected:
    void Start(const char* value) {
        debugInitialized = 0;
        debugMode = DEBUG_NONE;
        hDebugFile = -1;
        if (value)
            setenv("DEBUG", value, 1);
        else
            unsetenv("DEBUG");
    }
    void TearDown() override { unsetenv("DEBUG"); }
    static char Cell(int row, int col) { return char(*pcLinear(kMonoText + (row * 80 + col) * 2)); }
    static std::string Row(int row, int n) {
        std::string s;
        for (int c = 0; c < n; c++) s += Cell(row, c);
        return s;
    }
};

TEST_F(DebugTest, UnsetMeansSilence) {
    Start(nullptr);
    EXPECT_EQ(dprintf("hello %d\n", 5), 8);
    EXPECT_EQ(debugMode, DEBUG_NONE);
    EXPECT_EQ(debugInitialized, 1);
}

TEST_F(DebugTest, MonoInAnyCaseClearsTheScreen) {
    for (const char* v : {"MONO", "mono", "MoNo"}) {
        // Offset 3000 is cell 1500, row 18 and column 60, far from the text printed below, so only
        // clearing the screen can change it.
        pcPoke8(kMonoText + 3000, 'Z');
        pcPoke8(kMonoText + 3001, 0x70);
        Start(v);
        dprintf("ab");
        EXPECT_EQ(debugMode, DEBUG_MONO) << v;
        EXPECT_EQ(pcPeek8(kMonoText + 3000), 0x20);
        EXPECT_EQ(pcPeek8(kMonoText + 3001), 7);
        EXPECT_EQ(Row(0, 3), "ab ");
    }
}

TEST_F(DebugTest, MonoWrapsAt80ColumnsAndAfterRow24) {
    Start("MONO");
    std::string line(80, 'a');
    dprintf("%sB", line.c_str());  // the 81st character starts row 1
    EXPECT_EQ(Row(0, 80), line);
    EXPECT_EQ(Cell(1, 0), 'B');
    EXPECT_EQ(vidy, 1);
    // Control characters other than line feed print nothing.
    dprintf("\r\tC");
    EXPECT_EQ(Row(1, 3), "BC ");

    // Fill rows up to 24, then one more line goes to row 0, blanked first.
    for (int i = 2; i <= 24; i++) dprintf("\nrow");
    EXPECT_EQ(vidy, 24);
    uint8_t attr = 0x0F;
    pcPoke8(kMonoText + 1, attr);
    dprintf("\nX");
    EXPECT_EQ(vidy, 0);
    EXPECT_EQ(Row(0, 3), "X  ");
    EXPECT_EQ(pcPeek8(kMonoText + 1), attr);  // attributes untouched
}

TEST_F(DebugTest, MessagesUpTo255CharactersAreWritten) {
    TempDir dir;
    std::string log = dir / "d.log";
    Start(log.c_str());
    std::string ok(255, 'x'), tooLong(256, 'y');
    EXPECT_EQ(dprintf("%s", ok.c_str()), 255);
    EXPECT_EQ(dprintf("%s", tooLong.c_str()), INT_MIN);
    EXPECT_EQ(dprintf("a\nb\n"), 4);
    EXPECT_EQ(debugMode, DEBUG_FILE);
    // The message of 256 characters left nothing in the file. Line feeds are stored as two bytes,
    // though dprintf returned 4 for "a\nb\n", the length before that change.
    EXPECT_EQ(ReadText(log), ok + "a\r\nb\r\n");
}

// The trace goes to the name as typed, never to a file found in another
// letter case, and adds to a file that is there instead of cutting it short.
TEST_F(DebugTest, TheTraceFileIsAddedToAndTakenAsTyped) {
    TempDir dir;
    WriteText(dir / "TORVE.RFF", "archive");
    const std::string lower = dir / "torve.rff";
    for (const char* line : {"one", "two"}) {
        Start(lower.c_str());
        dprintf("%s\n", line);
        ASSERT_EQ(debugMode, DEBUG_FILE);
        close(hDebugFile);
    }
    EXPECT_EQ(ReadText(lower), "one\r\ntwo\r\n");
    EXPECT_EQ(ReadText(dir / "TORVE.RFF"), "archive");
    WriteText(dir / "OLD.LOG", "kept\n");
    Start((dir / "OLD.LOG").c_str());
    dprintf("three\n");
    close(hDebugFile);
    EXPECT_EQ(ReadText(dir / "OLD.LOG"), "kept\nthree\r\n");
}

TEST_F(DebugTest, AFileThatCannotBeCreatedMeansSilence) {
    Start("/nonexistent-dir/x.log");
    EXPECT_EQ(dprintf("hi"), 2);
    EXPECT_EQ(debugMode, DEBUG_NONE);
}
