// The installable toolset: manual pages that man renders cleanly and that cover
// every option of our tools, and the install rules.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>
#include <string>

#include "testutil.h"

namespace {

// Each name here must have a manual page, and the install test expects both the program and its
// page under the prefix.
const char* const kPrograms[] = {"zfaedit", "lutgen",  "mapup5", "patchseq",
                                 "rfftool", "arttool", "zfatool"};

// The page is given on stdin, so that man reads it whatever user it runs as.
RunResult Man(const std::string& page) {
    // Width and locale are fixed so that line breaks and characters do not depend on the caller's
    // terminal. With --warnings, formatting problems show up on stderr, where the test looks for
    // them.
    return RunProgram("/usr/bin/man", {"--warnings", "-l", "-"}, "/",
                      {{"MANWIDTH", "80"}, {"LC_ALL", "C.UTF-8"}, {"MANPAGER", ""}, {"PAGER", ""}},
                      ReadText(page));
}

TEST(ManPages, RenderWithoutWarnings) {
    for (const char* program : kPrograms) {
        SCOPED_TRACE(program);
        const RunResult r = Man(std::string(MAN_DIR) + "/" + program + ".1");
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        for (const char* section : {"NAME", "SYNOPSIS", "DESCRIPTION", "EXIT STATUS"})
            EXPECT_NE(r.out.find(std::string("\n") + section + "\n"), std::string::npos) << section;
        // The line under NAME must have the form "program - description", indented.
        EXPECT_TRUE(std::regex_search(r.out, std::regex(std::string("\n +") + program + " +- ")));
    }
}

TEST(ManPages, NameEveryOptionOfOurTools) {
    const std::pair<const char*, const char*> tools[] = {
        {"rfftool", RFFTOOL_PATH}, {"arttool", ARTTOOL_PATH}, {"zfatool", ZFATOOL_PATH}};
    // The second group is the option itself. It must follow a space, "[" or "|", so that the
    // hyphen in a word such as "read-only" is not taken for one; "[-o|--out" gives "-o" and
    // "--out".
    const std::regex option("(^|[ \\[|])(--?[a-z?]+)");
    for (auto [name, path] : tools) {
        SCOPED_TRACE(name);
        const RunResult help = RunProgram(path, {"--help"}, "/");
        ASSERT_EQ(help.status, 0);
        const std::string page = Man(std::string(MAN_DIR) + "/" + name + ".1").out;
        std::set<std::string> options;
        // The iterator refers to both the text and the regex, so both are kept in named variables
        // while it runs.
        for (auto it = std::sregex_iterator(help.out.begin(), help.out.end(), option);
             it != std::sregex_iterator(); ++it)
            options.insert((*it)[2]);
        // Guards the loop below, which would pass without checking anything if the pattern found
        // no options.
        EXPECT_GE(options.size(), 4u);
        for (const std::string& o : options) EXPECT_NE(page.find(o), std::string::npos) << o;
    }
}

TEST(Install, PutsProgramsPagesWindowModuleAndReadmeUnderThePrefix) {
    TempDir prefix;
    const RunResult r =
        RunProgram(CMAKE_COMMAND, {"--install", BUILD_DIR, "--prefix", prefix.path()}, "/");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    for (const char* program : kPrograms) {
        SCOPED_TRACE(program);
        EXPECT_TRUE(FileExists(prefix / ("bin/" + std::string(program))));
        EXPECT_TRUE(FileExists(prefix / ("share/man/man1/" + std::string(program) + ".1")));
    }
    // Takes just the file name from the build path, as the module lies in another directory once
    // installed.
    const std::string module = std::filesystem::path(TORVE_WINDOW_PATH).filename();
    EXPECT_TRUE(FileExists(prefix / (WINDOW_MODULE_INSTALL_DIR "/" + module)));
    EXPECT_EQ(ReadText(prefix / "share/doc/torve_tools/README.md"),
              ReadText(std::string(SOURCE_DIR) + "/README.md"));
    const RunResult version = RunProgram(prefix / "bin/zfatool", {"--version"}, "/");
    EXPECT_EQ(version.status, 0);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test
    // that leaves the version number open.
    EXPECT_EQ(version.out.rfind("zfatool (TORVE tools) ", 0), 0u);
}

}  // namespace
