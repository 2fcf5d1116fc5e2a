// Version 4 maps with their extended records, converted as mapup5 does in memory.
#include <vector>

#include "harness.h"
#include "iob.h"
#include "mapconv.h"

// Static rather than local, so a jump out of the run skips no destructor of theirs; the next input
// assigns over the old contents.
static std::vector<uint8_t> gInput, gOutput;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    gInput.assign(data, data + size);
    fuzzArm();
    if (setjmp(gFuzzEnd) == 0) {
        IOB iob(gInput.data(), int32_t(gInput.size()));
        MAPSIGNATURE signature = {};
        iob.Read(&signature, sizeof signature, __LINE__);
        // ReadMap4 goes on in the same IOB, behind the signature, and OutputSize is asked only
        // after it has succeeded.
        if (IsMap4(signature) && ReadMap4(iob)) {
            gOutput.assign(size_t(OutputSize()), 0);
            WriteMap5(gOutput.data(), int32_t(gOutput.size()));
        }
    }
    fuzzDisarm();
    return 0;
}
