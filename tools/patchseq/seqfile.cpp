/*
 * Reads a whole SEQ file into a local image, checks it, and builds the version 3 header and frames
 * in the caller's buffer. Nothing goes into that buffer until the checks pass, and a failure ends
 * the program. The trailer after the frames is left to the caller.
 */
#include "seqfile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "pc/dos.h"
#include "seq.h"
#include "toolkit/misc.h"
#include "toolkit/program.h"

// Refuses a file image that cannot be brought to version 3 safely; returns
// its conversion, or null for a version 3 file.
static const SEQ_CONVERSION* CheckImage(const uint8_t* image, long length) {
    SEQHEADER header;
    if (length < long(sizeof header.signature) ||
        memcmp(image, kSeqSignature, sizeof kSeqSignature) != 0)
        QuitMessage("SEQ file corrupted");
    if (length < kSeqHeaderSize) QuitMessage("SEQ file truncated");
    memcpy(&header, image, sizeof header);

    const SEQ_CONVERSION* conversion = seqConversion(header.version);
    int major = header.version >> 8;
    if (!conversion && major == 2)
        QuitMessage("Unsupported SEQ version 2.%d", header.version & 0xFF);
    if (!conversion && major != 3) QuitMessage("Obsolete SEQ version");

    // The count is bounded before it sizes anything, so at most 1024 frames reach the copying
    // code.
    if (header.nFrames < 0 || header.nFrames > kSeqMaxFrames)
        QuitMessage("SEQ frame count out of range: %d", header.nFrames);
    int frameSize = conversion ? conversion->frameSize : kSeqFrameSize;
    // Ten frames need 96 bytes in version 2 but 56 in version 1; extra bytes after the frames are
    // accepted.
    if (length < kSeqHeaderSize + header.nFrames * frameSize) QuitMessage("SEQ file truncated");
    return conversion;
}

int seqLoad(const char* path, uint8_t* seq) {
    int handle = dosOpen(path, O_RDONLY | O_BINARY);
    if (handle < 0) QuitMessage("Couldn't open file %s, errno=%d\n", path, errno);

    // Conversion needs a second buffer: version 1 frames grow from 4 to 8 bytes and would
    // overwrite frames not yet read.
    uint8_t image[kSeqBufferSize];
    long length = dosFileLength(handle);
    if (length > kSeqBufferSize) {
        dosClose(handle);
        QuitMessage("SEQ file too large");
    }
    if (length < 0 || !FileRead(handle, image, int32_t(length))) {
        dosClose(handle);
        QuitMessage("Error reading SEQ file");
    }
    dosClose(handle);

    const SEQ_CONVERSION* conversion = CheckImage(image, length);
    SEQHEADER header;
    memcpy(&header, image, sizeof header);
    if (conversion)
        seqConvert(seq, image, *conversion);
    else
        memcpy(seq, image, size_t(kSeqHeaderSize + header.nFrames * kSeqFrameSize));
    return header.nFrames;
}
