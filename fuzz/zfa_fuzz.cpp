// ZFA animations of both versions, as the editor loads them.
#include "globals.h"
#include "harness.h"
#include "toolkit/resource.h"
#include "zfaedit.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzWriteFile("FUZZ.ZFA", data, size);
    fuzzNewHeap(int32_t(1 << 20) + int32_t(size));
    gZFA = static_cast<EditZFA*>(Resource::Alloc(kEditBufferSize));
    SetZFAName("FUZZ");
    fuzzArm();
    if (setjmp(gFuzzEnd) == 0) LoadZFA();
    fuzzDisarm();
    return 0;
}
