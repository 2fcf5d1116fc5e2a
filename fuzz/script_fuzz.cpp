// Scripts of input events (TORVE_SCRIPT), as the platform reads them.
#include <cstdlib>

#include "harness.h"
#include "pc/display.h"
#include "pc/script.h"
#include "toolkit/key.h"

namespace {

class NoDisplay final : public DisplayBackend {
public:
    void Open(int, int) override {}
    void Close() override {}
    void Present(const DisplayFrame&) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = [] {
        scriptSetKeyNames(ScanToText, kScanTextCount, ScanToAscii, ScanToAsciiShifted);
        return setenv("TORVE_SCRIPT", "FUZZ.TXT", 1) == 0;
    }();
    if (!ready) __builtin_trap();
    fuzzWriteFile("FUZZ.TXT", data, size);
    DisplayBackend* inner = new NoDisplay;
    static DisplayBackend* backend;
    backend = nullptr;
    fuzzArm();
    if (setjmp(gFuzzEnd) == 0) backend = scriptBackend(inner);
    fuzzDisarm();
    // A script that ended the program never took the inner back-end.
    delete (backend ? backend : inner);
    return 0;
}
