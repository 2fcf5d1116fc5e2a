// What each program loads at start: only the editor, which shows a window,
// brings in SDL and with it the X, GL and sound libraries.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "testutil.h"

namespace {

struct Program {
    const char* name;
    const char* path;
    bool window;
};

const Program kPrograms[] = {
    {"zfaedit", ZFAEDIT_PATH, true},  {"lutgen", LUTGEN_PATH, false},
    {"mapup5", MAPUP5_PATH, false},   {"patchseq", PATCHSEQ_PATH, false},
    {"rfftool", RFFTOOL_PATH, false}, {"arttool", ARTTOOL_PATH, false},
    {"zfatool", ZFATOOL_PATH, false},
};

const char* const kWindowLibraries[] = {"libSDL2",   "libX11",   "libxcb",    "libGL",
                                        "libasound", "libpulse", "libwayland"};

// The shared libraries the dynamic loader maps for `path`, as it lists them
// without running the program.
std::vector<std::string> Loaded(const char* path) {
    TempDir dir;
    RunResult r = RunProgram(path, {}, dir.path(), {{"LD_TRACE_LOADED_OBJECTS", "1"}});
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<std::string> names;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string name;
        if (words >> name) names.push_back(name);
    }
    return names;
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

TEST_P(LinkageTest, OnlyTheEditorLoadsTheWindowLibraries) {
    const Program& p = GetParam();
    std::vector<std::string> names = Loaded(p.path);
    ASSERT_TRUE(Has(names, "libc.so")) << "no list of libraries from the loader";
    if (p.window) {
        EXPECT_TRUE(Has(names, "libSDL2"));
    } else {
        for (const char* library : kWindowLibraries) EXPECT_FALSE(Has(names, library)) << library;
    }
}

}  // namespace
