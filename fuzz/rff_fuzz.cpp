// RFF archives: header and dictionary as the resource manager opens them,
// then lookups and loads of what the dictionary holds.
#include "harness.h"
#include "toolkit/resource.h"

static constexpr int32_t kMaxLoads = 256;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzWriteFile("FUZZ.RFF", data, size);
    fuzzNewHeap(int32_t(1 << 20) + 4 * int32_t(size));
    Resource* res = new Resource;
    fuzzArm();
    if (setjmp(gFuzzEnd) == 0) {
        res->Init("FUZZ.RFF", nullptr);
        res->Lookup("MOUSE1", ".ZBM");
        res->Lookup("TORVE", ".PAL");
        for (int32_t i = 0, loads = 0; i < res->DictSize() && loads < kMaxLoads; i++) {
            DICTNODE* node = &res->Dict()[i];
            if (!(node->flags & kDictUsed)) continue;
            loads++;
            char name[13];
            Resource::FileName(node->key, name);
            res->Lock(node);
            res->Unlock(node);
        }
    }
    fuzzDisarm();
    delete res;
    return 0;
}
