/*
 * Tests how errors and failed assertions are reported, and where the text goes: stdout, a debug
 * file or the monochrome screen. Cases that end the process or change the error handler run in a
 * death-test child, so the parent's state stays untouched. Printed output comes back through a
 * redirected file, while handler checks come back as an exit status.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "pc/int386.h"
#include "pc/memory.h"
#include "testutil.h"
#include "toolkit/debug4g.h"
#include "toolkit/error.h"

static const char THIS_FILE[] = "src\\errtest";

// Runs `body` in a child with stdout sent to a file; returns that output.
template <typename F>
static std::string ChildStdout(const TempDir& dir, F body, int expectedStatus) {
    // The body must end the process itself with the expected status, because a body that returns
    // fails the death test. Status 99 marks a failed redirect.
    std::string out = dir / "stdout.txt";
    EXPECT_EXIT(
        {
            if (!freopen(out.c_str(), "w", stdout)) _exit(99);
            body();
        },
        testing::ExitedWithCode(expectedStatus), "");
    return ReadText(out);
}

TEST(ErrorTest, DefaultHandlerPrintsModuleLineAndMessage) {
    TempDir dir;
    std::string out = ChildStdout(
        dir, [] { _ThrowError("src\\resource", 123, "Out of memory!", ES_ERROR); }, 1);
    EXPECT_EQ(out, "src\\resource (123): Out of memory!\n");
}

TEST(ErrorTest, ThrowErrorReportsTheRealLine) {
    TempDir dir;
    // The offset must match the distance to the ThrowError line below, so keep the two together
    // when editing.
    int line = __LINE__ + 2;
    std::string out = ChildStdout(
        dir, [] { ThrowError("Broken"); }, 1);
    EXPECT_EQ(out, "src\\errtest (" + std::to_string(line) + "): Broken\n");
}

// Only child processes change these, so each test starts counting from zero.
static int gCalls;
static Error gSeen;
static ErrorResult CountingHandler(const Error& e) {
    gCalls++;
    gSeen = e;
    return ER_RETRY;
}

TEST(ErrorTest, OnlyTheFirstErrorReachesAHandler) {
    EXPECT_EXIT(
        {
            ErrorHandler previous = errSetHandler(CountingHandler);
            if (previous != DefaultHandler) _exit(2);
            ErrorResult first = _ThrowError("m", 7, "one", ES_ERROR);
            ErrorResult second = _ThrowError("m", 8, "two", ES_ERROR);
            bool ok = gCalls == 1 && first == ER_RETRY && second == ER_IGNORE && gSeen.line == 7 &&
                      gSeen.flags == EF_NONE && gSeen.severity == ES_ERROR;
            _exit(ok ? 0 : 3);
        },
        testing::ExitedWithCode(0), "");
}

TEST(ErrorTest, ARearmedReporterReachesTheHandlerAgain) {
    EXPECT_EXIT(
        {
            errSetHandler(CountingHandler);
            _ThrowError("m", 7, "one", ES_ERROR);
            errRearm();
            ErrorResult second = _ThrowError("m", 8, "two", ES_ERROR);
            ErrorResult third = _ThrowError("m", 9, "three", ES_ERROR);
            bool ok = gCalls == 2 && second == ER_RETRY && third == ER_IGNORE && gSeen.line == 8;
            _exit(ok ? 0 : 3);
        },
        testing::ExitedWithCode(0), "");
}

static void FailAssertion(int x) {
    dassert(x == 2);
}
// Points two lines up, at the dassert itself; adding lines between them breaks the expected
// message.
static const int kAssertLine = __LINE__ - 2;

TEST(AssertTest, WithoutDebugOutputPrintsOnScreenAndSetsTextMode) {
    TempDir dir;
    std::string out = ChildStdout(
        dir,
        [] {
            REGS regs{};
            // Starts in graphics mode 13h, so the final "mode 3" proves that the assertion
            // switched to text mode.
            regs.x.eax = 0x0013;
            int386(0x10, &regs, &regs);
            atexit([] { printf("mode %d\n", pcPeek8(kBdaVideoMode)); });
            FailAssertion(1);
        },
        1);
    EXPECT_EQ(out, "Assertion failed: x == 2 in file src\\errtest at line " +
                       std::to_string(kAssertLine) + "\nmode 3\n");
}

TEST(AssertTest, DebugFileGetsTheMessageAndSoDoesTheScreen) {
    TempDir dir;
    std::string log = dir / "debug.log";
    // Set in the parent so that the child inherits it, then cleared to keep it from later tests.
    setenv("DEBUG", log.c_str(), 1);
    std::string out = ChildStdout(
        dir,
        [] {
            // This earlier output matters: without it the assertion leaves the log uncreated, as
            // the next test shows.
            dprintf("start\n");
            __dassert("p != NULL", "src\\zheap", 42);
        },
        1);
    unsetenv("DEBUG");
    std::string expected = "Assertion failed: p != NULL in file src\\zheap at line 42";
    EXPECT_EQ(out, expected + "\n");
    EXPECT_EQ(ReadText(log), "start\r\n" + expected + "\r\n");
}

TEST(AssertTest, BeforeAnyDebugOutputAFileModeStillUsesTheScreen) {
    TempDir dir;
    std::string log = dir / "debug.log";
    setenv("DEBUG", log.c_str(), 1);
    std::string out = ChildStdout(
        dir, [] { __dassert("a", "f", 1); }, 1);
    unsetenv("DEBUG");
    EXPECT_EQ(out, "Assertion failed: a in file f at line 1\n");
    EXPECT_FALSE(FileExists(log));
}

TEST(AssertTest, MonoModeWritesOnlyTheMonochromeScreen) {
    TempDir dir;
    std::string dump = dir / "mono.bin";
    setenv("DEBUG", "Mono", 1);
    // The child dumps the monochrome screen at exit.
    static std::string gDump;
    // The atexit callback cannot capture, so the path travels in a static.
    gDump = dump;
    std::string out = ChildStdout(
        dir,
        [] {
            atexit([] {
                FILE* f = fopen(gDump.c_str(), "wb");
                fwrite(pcLinear(kMonoText), 1, 80 * 25 * 2, f);
                fclose(f);
            });
            dprintf("x");
            __dassert("a", "f", 1);
        },
        1);
    unsetenv("DEBUG");
    EXPECT_EQ(out, "");
    Bytes mono = ReadBytes(dump);
    ASSERT_EQ(mono.size(), 4000u);
    std::string row0;
    // Characters sit at even offsets, with attributes between them. The "x" plus the 39-character
    // message fills exactly 40 columns.
    for (int c = 0; c < 40; c++) row0 += char(mono[c * 2]);
    EXPECT_EQ(row0, "xAssertion failed: a in file f at line 1");
}
