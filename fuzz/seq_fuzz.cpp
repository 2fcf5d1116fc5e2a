// SEQ files of every version, as patchseq reads and patches them.
#include "harness.h"
#include "seq.h"
#include "seqfile.h"

static uint8_t gSeq[kSeqBufferSize];

static const SEQ_FORCE kForce[] = {
    {kSeqPalookup, true, 31}, {kSeqShade, true, 0x80}, {kSeqTranslucency, true, 3},
    {kSeqXRepeat, false, 0},  {kSeqYRepeat, true, 64},
};

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzWriteFile("FUZZ.SEQ", data, size);
    fuzzArm();
    if (setjmp(gFuzzEnd) == 0) {
        // The load fills gSeq and gives the frame count that seqForce needs; if it ends the
        // program, control leaves through gFuzzEnd and the forcing is skipped.
        const int nFrames = seqLoad("FUZZ.SEQ", gSeq);
        seqForce(gSeq + kSeqHeaderSize, nFrames, kForce);
    }
    fuzzDisarm();
    return 0;
}
