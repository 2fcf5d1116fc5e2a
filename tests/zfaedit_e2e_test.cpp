/*
 * Runs the ZFA editor as a separate program on small files in a temporary folder, then compares
 * its exit status, its printed text and the files it leaves behind. Batch conversion with -c is
 * the main subject: a file is replaced by its version 2.0 form and the old bytes stay beside it
 * under .BAK, while a run that fails on a file leaves that file as it was and without a backup.
 * The start-up test differs, since it runs this test binary a second time and calls the start-up
 * code there. The expected text is built on kBanner, so a change to the banner affects most tests.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "globals.h"
#include "testutil.h"
#include "zfaedit.h"
#include "zfawriter.h"

// Must stand above kBanner, which is built from it: statics of one source file are initialised in
// the order they are written.
static const std::string kRule = [] {
    std::string r;
    for (int i = 0; i < 79; i++) r += "\u2500";
    return r + "\n";
}();
static const std::string kBanner = kRule + "       ZFA Editor  Version 2.0\n" + kRule;

class ZfaeditTest : public testing::Test {
protected:
    TempDir dir;
    RunResult Run(const std::vector<std::string>& args) { return RunProgram(ZFAEDIT_PATH, args, dir.path()); }
};

TEST_F(ZfaeditTest, HelpPrintsBannerAndUsage) {
    RunResult r = Run({"-?"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, kBanner +
                         "Syntax:  ZFAEDIT [options] files[.zfa]\n"
                         "-c            Batch convert files to current verson\n"
                         "-?            This help\n");
}

TEST_F(ZfaeditTest, UnknownSwitch) {
    RunResult r = Run({"-x"});
    EXPECT_EQ(r.status, 1);
    // No newline ends this message, unlike the other outputs checked here, and the comparison is
    // exact.
    EXPECT_EQ(r.out, kBanner + "Invalid argument: -x");
}

TEST_F(ZfaeditTest, PatternWithoutMatches) {
    // The pattern reaches the program unexpanded, so the program does the matching itself. A
    // pattern that matches nothing is reported but still exits with 0.
    RunResult r = Run({"-c", "*.zfa"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, kBanner + "*.zfa not found\n");
    EXPECT_TRUE(ListDir(dir.path()).empty());
}

TEST_F(ZfaeditTest, ConvertsEveryMatchAndKeepsBackups) {
    // One span covers ticks 0 to 10 with tile 7, flags 0x10, position 1,2, shade 3 and palookup 4;
    // the checks on A.ZFA below look for these same values in the converted layers.
    Bytes v1 = MakeZfaV1(10, 50, 60, {{0, 10, 0, 7, 0x10, 1, 2, 3, 4}});
    Bytes v2 = MakeZfaV2(2);
    WriteBytes(dir / "A.ZFA", v1);
    WriteBytes(dir / "b.zfa", v2);
    WriteBytes(dir / "NOTES.TXT", {1, 2, 3});
    RunResult r = Run({"-c", "*.zfa"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out, kBanner + "Converting: A.ZFA\nConverting: b.zfa\n");
    // The pattern ignores case, since *.zfa also finds A.ZFA. A backup keeps the base name as
    // stored on disk and gets an upper-case .BAK, and NOTES.TXT is left alone.
    EXPECT_EQ(ListDir(dir.path()), (std::vector<std::string>{"A.BAK", "A.ZFA", "NOTES.TXT", "b.BAK", "b.zfa"}));
    EXPECT_EQ(ReadBytes(dir / "A.BAK"), v1);
    EXPECT_EQ(ReadBytes(dir / "b.BAK"), v2);
    // A file already at version 2 is written again with identical bytes and still gets a backup.
    EXPECT_EQ(ReadBytes(dir / "b.zfa"), v2);

    Bytes a = ReadBytes(dir / "A.ZFA");
    // A 36-byte header is followed by 204 bytes per frame, and 10 ticks at 5 ticks per frame make
    // 2 frames. This is an ASSERT because the reads below index up to the end of the second frame.
    ASSERT_EQ(a.size(), 36u + 2 * 204u);
    EXPECT_EQ(Get16(a, 4), 0x0200);
    EXPECT_EQ(Get32(a, 8), 2u);
    EXPECT_EQ(Get32(a, 12), 5u);
    EXPECT_EQ(Get32(a, 16), 10u);
    EXPECT_EQ(Get32(a, 20), 50u);
    EXPECT_EQ(Get32(a, 24), 60u);
    for (size_t frame : {0u, 1u}) {
        // Layer 0 starts 12 bytes into its frame, so frame 1 has it at 36 + 204 + 12 = 252. The
        // single span covers both frames, which therefore hold equal layers.
        size_t layer = 36 + frame * 204 + 12;
        EXPECT_EQ(Get32(a, layer), 7u);
        EXPECT_EQ(Get32(a, layer + 4), 1u);
        EXPECT_EQ(Get32(a, layer + 8), 2u);
        EXPECT_EQ(Get32(a, layer + 12), 0x10000u);
        EXPECT_EQ(Get32(a, layer + 16), 0x10u);
        EXPECT_EQ(a[layer + 20], 3);
        EXPECT_EQ(a[layer + 21], 4);
        EXPECT_EQ(Get16(a, layer + 22), 0);
    }
}

TEST_F(ZfaeditTest, OtherExtensionsLeadToTheirZfaFileOnce) {
    Bytes v1 = MakeZfaV1(5, 0, 0, {});
    WriteBytes(dir / "A.ZFA", v1);
    WriteBytes(dir / "A.TXT", {9});
    WriteBytes(dir / "LONE.TXT", {8});
    RunResult r = Run({"-c", "*.*"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    // A.TXT leads to A.ZFA, which is then not converted again when the pattern reaches it by its
    // own name. LONE.TXT has no ZFA file, and that skip does not change the exit status.
    EXPECT_EQ(r.out, kBanner + "Converting: A.TXT\nConverting: LONE.TXT\nCannot open LONE.ZFA, skipped\n");
    EXPECT_EQ(ReadBytes(dir / "A.BAK"), v1);  // the original, not a second conversion
    EXPECT_FALSE(FileExists(dir / "LONE.ZFA"));
    EXPECT_EQ(ReadBytes(dir / "LONE.TXT"), Bytes{8});
}

TEST_F(ZfaeditTest, ACorruptFileEndsTheRunAndStaysIntact) {
    Bytes good = MakeZfaV1(5, 0, 0, {});
    WriteBytes(dir / "A.ZFA", good);
    WriteBytes(dir / "B.ZFA", {'Z', 'F', 'A', 0});
    RunResult r = Run({"-c", "*.ZFA"});
    EXPECT_EQ(r.status, 1);
    // MatchesRegex has to match the whole output, so the first group takes in the banner. The
    // number in brackets is matched as any digits.
    EXPECT_THAT(r.out, testing::MatchesRegex("(.|\n)*Converting: A.ZFA\nConverting: B.ZFA\n"
                                             "src\\\\zfaedit \\([0-9]+\\): ZFA file corrupted\n"));
    EXPECT_TRUE(FileExists(dir / "A.BAK"));
    EXPECT_EQ(ReadBytes(dir / "B.ZFA"), (Bytes{'Z', 'F', 'A', 0}));
    EXPECT_FALSE(FileExists(dir / "B.BAK"));
}

TEST_F(ZfaeditTest, ABatchRunRefusesTicksPerFrameOutOfRange) {
    Bytes bad = MakeZfaV2(1);
    // Bytes 12 to 15 of the header hold the ticks per frame; the rest of the file stays valid, so
    // the zero alone causes the refusal.
    std::fill(bad.begin() + 12, bad.begin() + 16, 0);
    WriteBytes(dir / "T.ZFA", bad);
    RunResult r = Run({"-c", "T.ZFA"});
    EXPECT_EQ(r.status, 1);
    EXPECT_THAT(r.out, testing::MatchesRegex("(.|\n)*Converting: T.ZFA\n"
                                             "src\\\\zfaedit \\([0-9]+\\): "
                                             "ZFA ticks per frame out of range\n"));
    EXPECT_EQ(ReadBytes(dir / "T.ZFA"), bad);
    EXPECT_FALSE(FileExists(dir / "T.BAK"));
}

TEST_F(ZfaeditTest, ConversionInASubdirectoryKeepsThePrefix) {
    std::filesystem::create_directory(dir / "SUB");
    WriteBytes(dir / "SUB/X.ZFA", MakeZfaV1(5, 0, 0, {}));
    RunResult r = Run({"-c", "sub\\*.zfa"});
    EXPECT_EQ(r.status, 0) << r.out;
    // The folder is printed as typed, in lower case and with its backslash, while the file name
    // comes from the disk.
    EXPECT_EQ(r.out, kBanner + "Converting: sub\\X.ZFA\n");
    EXPECT_TRUE(FileExists(dir / "SUB/X.BAK"));
}

// TORVE.INI is read by the start-up, not before main: the test runs itself
// again in a folder with one, and that process sees no setting until
// zfaeditStartup has run.
TEST_F(ZfaeditTest, StartupReadsTheGammaOfTorveIni) {
    // This branch runs in the child process and reports through its exit status: 2 if the setting
    // was visible too early, otherwise the gamma that start-up loaded. The default of -1 stands
    // for a missing key.
    if (getenv("ZFAEDIT_STARTUP_CHILD")) {
        if (TorveINI.GetKeyInt("View", "Gamma", -1) != -1) std::exit(2);  // read before main
        char name[] = "zfaedit";
        char* args[] = {name, nullptr};
        zfaeditStartup(1, args);
        std::exit(gGamma);
    }
    // Gamma 3 cannot be mistaken for the 2 of an early read, nor for the 0 or 1 with which a test
    // program normally ends.
    WriteText(dir / "TORVE.INI", "[View]\nGamma=3\n");
    RunResult r =
        RunProgram("/proc/self/exe", {"--gtest_filter=ZfaeditTest.StartupReadsTheGammaOfTorveIni"},
                   dir.path(), {{"ZFAEDIT_STARTUP_CHILD", "1"}});
    EXPECT_EQ(r.status, 3) << r.out << r.err;
}

// A name that exists as typed is that file alone, not its twin in another case.
TEST_F(ZfaeditTest, NameAsTypedConvertsThatFileOnly) {
    // Different lengths and origins give the two files different bytes, so a mix-up of the names
    // would show in the comparisons.
    Bytes upper = MakeZfaV1(5, 1, 1, {}), lower = MakeZfaV1(7, 2, 2, {});
    WriteBytes(dir / "T.ZFA", upper);
    WriteBytes(dir / "t.zfa", lower);
    RunResult r = Run({"-c", "T.ZFA"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out, kBanner + "Converting: T.ZFA\n");
    EXPECT_EQ(ReadBytes(dir / "T.BAK"), upper);
    EXPECT_EQ(ReadBytes(dir / "t.zfa"), lower);
    EXPECT_EQ(Get16(ReadBytes(dir / "T.ZFA"), 4), 0x0200);
}

// A match whose ZFA file exists but cannot be opened is an error, not a skip.
TEST_F(ZfaeditTest, AnExistingFileThatCannotBeOpenedEndsTheRun) {
    WriteBytes(dir / "A.TXT", {1});
    std::filesystem::create_symlink("A.ZFA", dir / "A.ZFA");  // opening it loops
    RunResult r = Run({"-c", "A.TXT"});
    EXPECT_EQ(r.status, 1);
    EXPECT_THAT(r.out, testing::StartsWith(kBanner + "Converting: A.TXT\nCannot open A.ZFA: "));
    // The failed open comes before any backup is made, so the folder holds just the two entries it
    // began with.
    EXPECT_THAT(ListDir(dir.path()), testing::ElementsAre("A.TXT", "A.ZFA"));
}

TEST_F(ZfaeditTest, AbsolutePatternIsNotASwitch) {
    Bytes v1 = MakeZfaV1(5, 0, 0, {});
    WriteBytes(dir / "A.ZFA", v1);
    RunResult r = Run({"-c", dir / "*.ZFA"});
    EXPECT_EQ(r.status, 0) << r.out;
    // The division binds tighter than the plus signs, so the path is joined first, with the
    // newline as part of its last piece.
    EXPECT_EQ(r.out, kBanner + "Converting: " + dir / "A.ZFA\n");
    EXPECT_EQ(ReadBytes(dir / "A.BAK"), v1);
}
