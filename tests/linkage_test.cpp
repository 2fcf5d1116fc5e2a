// What each program loads at start: none brings in SDL and with it the X, GL
// and sound libraries; the editor loads them with its window module, which
// reaches the editor's virtual PC only through the functions handed to it.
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

// The dynamic symbols that `path` defines, or the strong ones it wants, without
// their versions.
std::set<std::string> Symbols(const std::string& path, bool defined) {
    const RunResult r = RunProgram(
        "/usr/bin/nm", {"-D", defined ? "--defined-only" : "--undefined-only", path}, "/");
    EXPECT_EQ(r.status, 0) << path << ": " << r.err;
    std::set<std::string> names;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream in(line);
        std::vector<std::string> words;
        for (std::string w; in >> w;) words.push_back(w);
        if (words.size() < 2 || (!defined && words[words.size() - 2] != "U")) continue;
        names.insert(words.back().substr(0, words.back().find('@')));
    }
    return names;
}

// The files of the shared libraries `path` needs, as the loader finds them.
std::vector<std::string> LibraryFiles(const char* path) {
    const RunResult ldd = RunProgram("/usr/bin/ldd", {path}, "/");
    EXPECT_EQ(ldd.status, 0) << ldd.err;
    std::vector<std::string> files;
    std::istringstream lines(ldd.out);
    for (std::string line; std::getline(lines, line);) {
        const size_t arrow = line.find("=> /");
        if (arrow == std::string::npos) continue;
        std::istringstream in(line.substr(arrow + 3));
        std::string file;
        in >> file;
        files.push_back(file);
    }
    return files;
}

// The module is handed the virtual PC's functions: everything it wants comes
// from the system's libraries and SDL's, and the editor exports nothing.
TEST(WindowModule, WantsOnlyTheSystemAndSdl) {
    const std::vector<std::string> libraries = LibraryFiles(TORVE_WINDOW_PATH);
    bool sdl = false;
    std::set<std::string> provided;
    for (const std::string& file : libraries) {
        sdl = sdl || file.find("libSDL2") != std::string::npos;
        const std::set<std::string> defined = Symbols(file, true);
        provided.insert(defined.begin(), defined.end());
    }
    EXPECT_TRUE(sdl);
    EXPECT_TRUE(Symbols(TORVE_WINDOW_PATH, true).count("windowBackendCreate"));
    const std::set<std::string> wanted = Symbols(TORVE_WINDOW_PATH, false);
    EXPECT_TRUE(wanted.count("SDL_CreateWindow")) << "the module's wants are read";
    for (const std::string& name : wanted) EXPECT_TRUE(provided.count(name)) << name;
    const std::set<std::string> editor = Symbols(ZFAEDIT_PATH, true);
    for (const char* platform : {"_Z12displayToRgbRK12DisplayFramePji", "_Z11kbcKeyEventhb",
                                 "_Z12scriptActivev", "_Z15mouseDriverMoveii"})
        EXPECT_FALSE(editor.count(platform)) << platform;
}

}  // namespace
