// What each program loads at start: none brings in SDL and with it the X, GL
// and sound libraries; the editor loads them with its window module, which
// takes the virtual PC from the editor instead of a copy of its own.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "testutil.h"

namespace {

struct Program {
    const char* name;
    const char* path;
};

const Program kPrograms[] = {
    {"zfaedit", ZFAEDIT_PATH},   {"lutgen", LUTGEN_PATH},   {"mapup5", MAPUP5_PATH},
    {"patchseq", PATCHSEQ_PATH}, {"rfftool", RFFTOOL_PATH}, {"arttool", ARTTOOL_PATH},
    {"zfatool", ZFATOOL_PATH},
};

const char* const kWindowLibraries[] = {"libSDL2",   "libX11",   "libxcb",    "libGL",
                                        "libasound", "libpulse", "libwayland"};

// The first word of each line of `text`.
std::vector<std::string> FirstWords(const std::string& text) {
    std::vector<std::string> words;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream in(line);
        std::string word;
        if (in >> word) words.push_back(word);
    }
    return words;
}

// The shared libraries the dynamic loader maps for `path`, as it lists them
// without running the program.
std::vector<std::string> Loaded(const char* path) {
    TempDir dir;
    RunResult r = RunProgram(path, {}, dir.path(), {{"LD_TRACE_LOADED_OBJECTS", "1"}});
    EXPECT_EQ(r.status, 0) << r.err;
    return FirstWords(r.out);
}

bool Has(const std::vector<std::string>& names, const char* prefix) {
    for (const std::string& name : names)
        if (name.rfind(prefix, 0) == 0) return true;
    return false;
}

class LinkageTest : public testing::TestWithParam<Program> {};

INSTANTIATE_TEST_SUITE_P(Programs, LinkageTest, testing::ValuesIn(kPrograms),
                         [](const testing::TestParamInfo<Program>& info) {
                             return std::string(info.param.name);
                         });

TEST_P(LinkageTest, NoProgramLoadsTheWindowLibrariesAtStart) {
    std::vector<std::string> names = Loaded(GetParam().path);
    ASSERT_TRUE(Has(names, "libc.so")) << "no list of libraries from the loader";
    for (const char* library : kWindowLibraries) EXPECT_FALSE(Has(names, library)) << library;
}

// Highway's library times the CPU when it is loaded; the engine's kernels
// take only its headers, so no program pays for that at start.
TEST_P(LinkageTest, NoProgramLoadsHighwaysLibraryAtStart) {
    std::vector<std::string> names = Loaded(GetParam().path);
    ASSERT_TRUE(Has(names, "libc.so")) << "no list of libraries from the loader";
    EXPECT_FALSE(Has(names, "libhwy"));
}

// The dynamic symbols, demangled, that `path` defines or wants.
std::set<std::string> Symbols(const char* path, bool defined) {
    const RunResult r = RunProgram("/usr/bin/nm",
                                   {"-D", "-C", "--format=just-symbols",
                                    defined ? "--defined-only" : "--undefined-only", path},
                                   "/");
    EXPECT_EQ(r.status, 0) << r.err;
    std::set<std::string> names;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) names.insert(line);
    return names;
}

TEST(WindowModule, BringsInSdlAndTakesThePlatformFromTheEditor) {
    const RunResult ldd = RunProgram("/usr/bin/ldd", {TORVE_WINDOW_PATH}, "/");
    ASSERT_EQ(ldd.status, 0) << ldd.err;
    EXPECT_TRUE(Has(FirstWords(ldd.out), "libSDL2"));

    const std::set<std::string> own = Symbols(TORVE_WINDOW_PATH, true);
    const std::set<std::string> wanted = Symbols(TORVE_WINDOW_PATH, false);
    const std::set<std::string> editor = Symbols(ZFAEDIT_PATH, true);
    EXPECT_TRUE(own.count("windowBackendCreate"));
    for (const char* platform : {"displayToRgb(DisplayFrame const&, unsigned int*, int)",
                                 "kbcKeyEvent(unsigned char, bool)", "scriptActive()"}) {
        EXPECT_FALSE(own.count(platform)) << platform;
        EXPECT_TRUE(wanted.count(platform)) << platform;
        EXPECT_TRUE(editor.count(platform)) << platform;
    }
}

}  // namespace
