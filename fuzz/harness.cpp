#include "harness.h"

#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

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

// libFuzzer calls it once before the first run.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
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
