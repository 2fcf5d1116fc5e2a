#include "harness.h"

#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "toolkit/error.h"

jmp_buf gFuzzEnd;
static bool gArmed;
static std::string gScratch;

// The program's end, during a run: back to the target. The link turns every
// call of exit() into a call of this.
extern "C" [[noreturn]] void __real_exit(int status);
extern "C" [[noreturn]] void __wrap_exit(int status) {
    if (!gArmed) __real_exit(status);
    gArmed = false;
    longjmp(gFuzzEnd, 2);
}

static ErrorResult EndRun(const Error& error) {
    if (!gArmed) DefaultHandler(error);
    gArmed = false;
    errRearm();
    longjmp(gFuzzEnd, 1);
}

void fuzzArm() {
    gArmed = true;
}
void fuzzDisarm() {
    gArmed = false;
}

static void RemoveScratch() {
    if (DIR* d = opendir(gScratch.c_str())) {
        while (dirent* e = readdir(d))
            if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0)
                unlink((gScratch + "/" + e->d_name).c_str());
        closedir(d);
    }
    rmdir(gScratch.c_str());
}

// The arguments with every path made absolute, since the runs change the
// folder; artifacts go to the starting folder unless a prefix is given.
static void AbsolutePaths(int* argc, char*** argv, const std::string& cwd) {
    static std::vector<std::string> args;
    static std::vector<char*> pointers;
    bool prefixed = false;
    for (int i = 0; i < *argc; i++) {
        std::string arg = (*argv)[i];
        const size_t equal = arg.find('=');
        size_t path = arg[0] != '-' ? 0 : std::string::npos;
        for (const char* flag : {"-artifact_prefix=", "-exact_artifact_path=", "-dict="})
            if (arg.rfind(flag, 0) == 0) path = equal + 1;
        prefixed |= arg.rfind("-artifact_prefix=", 0) == 0;
        if (i > 0 && path != std::string::npos && arg[path] != '/') arg.insert(path, cwd + "/");
        args.push_back(arg);
    }
    if (!prefixed) args.push_back("-artifact_prefix=" + cwd + "/");
    for (std::string& a : args) pointers.push_back(a.data());
    pointers.push_back(nullptr);
    *argc = int(args.size());
    *argv = pointers.data();
}

// libFuzzer calls it once before the first run.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    char cwd[4096];
    if (!getcwd(cwd, sizeof cwd)) {
        perror("getcwd");
        abort();
    }
    AbsolutePaths(argc, argv, cwd);
    const char* tmp = getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/torve-fuzz-XXXXXX";
    if (!mkdtemp(pattern.data()) || chdir(pattern.c_str()) != 0) {
        perror("fuzz scratch folder");
        abort();
    }
    gScratch = pattern;
    atexit(RemoveScratch);
    errSetHandler(EndRun);
    return 0;
}

void fuzzWriteFile(const char* name, const uint8_t* data, size_t size) {
    FILE* f = fopen(name, "wb");
    if (!f || fwrite(data, 1, size, f) != size || fclose(f) != 0) {
        perror(name);
        abort();
    }
}
