// --help and --version, which every program answers before it reads anything.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "testutil.h"

namespace {

struct Program {
    const char* name;
    const char* path;
    const char* usage;  // a line of the usage
    const char* data;   // the start of the line on where the data must be; null for our tools
};

const Program kPrograms[] = {
    {"zfaedit", ZFAEDIT_PATH, "Syntax:  ZFAEDIT [options] files[.zfa]\n",
     "The editor reads TORVE.RFF, GUI.RFF, TILES000.ART"},
    {"lutgen", LUTGEN_PATH, "Syntax:  LUTGEN destfile command\n",
     "LUTGEN.INI in the current folder names the game palette"},
    {"mapup5", MAPUP5_PATH, "  MAPUP4 map1 map2 (wild cards ok)\n",
     "The tile heights come from TILES000.ART"},
    {"patchseq", PATCHSEQ_PATH, "Syntax:  PATCHSEQ [options] files[.seq]\n",
     "The SEQ files are looked for in the current folder"},
    {"rfftool", RFFTOOL_PATH, "Syntax:  RFFTOOL create archive.rff", nullptr},
    {"arttool", ARTTOOL_PATH, "Usage:  arttool create TILESnnn.ART FIRST", nullptr},
    {"zfatool", ZFATOOL_PATH, "Usage:  zfatool info FILE.ZFA [--json]\n", nullptr},
};

// In an empty folder, where any data a program read would be missing; after
// other words too, and in any case.
const std::vector<std::vector<std::string>> kHelpLines = {
    {"--help"}, {"--HELP"}, {"x.zfa", "--help"}};

TEST(Help, EveryProgramShowsItsUsageAndWhereItsDataMustBe) {
    for (const Program& p : kPrograms) {
        for (const auto& args : kHelpLines) {
            if (!p.data && args.size() > 1) continue;  // our tools read their line in order
            SCOPED_TRACE(std::string(p.name) + " " + args.back());
            TempDir dir;
            const RunResult r = RunProgram(p.path, args, dir.path());
            EXPECT_EQ(r.status, 0) << r.out << r.err;
            EXPECT_EQ(r.err, "");
            EXPECT_NE(r.out.find(p.usage), std::string::npos) << r.out;
            if (p.data) {
                EXPECT_NE(r.out.find(std::string("\n") + p.data), std::string::npos);
            }
            for (const char* word : {"not found", "Error", "Invalid"})
                EXPECT_EQ(r.out.find(word), std::string::npos) << word << " in " << r.out;
            EXPECT_EQ(ListDir(dir.path()), std::vector<std::string>{});
        }
    }
}

TEST(Help, EveryProgramShowsTheOneVersionOfTheSuite) {
    for (const Program& p : kPrograms) {
        for (const char* arg : {"--version", "--Version"}) {
            SCOPED_TRACE(std::string(p.name) + " " + arg);
            TempDir dir;
            const RunResult r = RunProgram(p.path, {arg}, dir.path());
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(r.out, std::string(p.name) + " (TORVE tools) " + TORVE_VERSION + "\n");
            EXPECT_EQ(r.err, "");
            EXPECT_EQ(ListDir(dir.path()), std::vector<std::string>{});
        }
    }
}

// Our tools fail, saying so, when what they print does not reach the
// standard output.
TEST(Help, OurToolsReportAStandardOutputThatTakesNothing) {
    for (const Program& p : kPrograms) {
        if (p.data) continue;  // the DOS programs print as they did
        for (const char* arg : {"--help", "--version"}) {
            SCOPED_TRACE(std::string(p.name) + " " + arg);
            TempDir dir;
            const RunResult r = RunProgram(
                "/bin/sh", {"-c", "exec \"$0\" \"$1\" >/dev/full", p.path, arg}, dir.path());
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.err, std::string(p.name) +
                                 ": Cannot write the standard output: " + strerror(ENOSPC) + "\n");
        }
    }
}

}  // namespace
