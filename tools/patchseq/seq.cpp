/*
 * Turns the frames of older SEQ versions into version 3 frames and overwrites chosen fields in
 * version 3 frames. seqConversion picks a row by version word, and seqConvert runs each frame
 * through seqConvertFrame with that row's bit table. In between, a frame is one 64-bit integer,
 * moved to and from the file image with memcpy, so it may start at any byte address.
 */
#include "seq.h"

#include <cstring>

namespace {

// No old bits feed the x and y repeats here; both become 64.
constexpr SEQ_BITS kFromV1[] = {
    {0, 12, 0, 0},
    {12, 1, 24, 0},
    {14, 2, 25, 0},
    {16, 8, kSeqConstant, 64},
    {24, 8, kSeqConstant, 64},
    {32, 8, 16, 0},
    {40, 4, 27, 0},
};

constexpr SEQ_BITS kFromV20[] = {
    {0, 12, 0, 0},  {12, 1, 24, 0}, {14, 2, 25, 0}, {16, 8, 32, 0},
    {24, 8, 40, 0}, {32, 8, 16, 0}, {40, 5, 27, 0},
};

// Adds one row to kFromV20: old bit 15 becomes bit 13, the upper translucency bit.
constexpr SEQ_BITS kFromV22[] = {
    {0, 12, 0, 0},  {12, 1, 24, 0}, {13, 1, 15, 0}, {14, 2, 25, 0},
    {16, 8, 32, 0}, {24, 8, 40, 0}, {32, 8, 16, 0}, {40, 5, 27, 0},
};

constexpr SEQ_CONVERSION kConversions[] = {
    {1, -1, kSeqOldFrameSize, false, kFromV1},
    {2, 0, kSeqFrameSize, false, kFromV20},
    {2, 1, kSeqFrameSize, true, kFromV20},
    {2, 2, kSeqFrameSize, true, kFromV22},
};

// The width must stay below 64, since a shift by 64 is undefined.
constexpr uint64_t Mask(int width) {
    return (uint64_t(1) << width) - 1;
}

}  // namespace

const SEQ_CONVERSION* seqConversion(int16_t version) {
    int major = version >> 8;
    int minor = version & 0xFF;
    for (const SEQ_CONVERSION& c : kConversions)
        if (c.major == major && (c.minor < 0 || c.minor == minor)) return &c;
    return nullptr;
}

uint64_t seqConvertFrame(uint64_t oldFrame, std::span<const SEQ_BITS> table) {
    uint64_t frame = 0;
    for (const SEQ_BITS& b : table) {
        uint64_t v = b.oldBit == kSeqConstant ? b.value : oldFrame >> b.oldBit;
        frame |= (v & Mask(b.width)) << b.newBit;
    }
    return frame;
}

void seqConvert(uint8_t* seq, const uint8_t* old, const SEQ_CONVERSION& conversion) {
    SEQHEADER oldHeader;
    memcpy(&oldHeader, old, sizeof oldHeader);

    // Signature and version stay zero here; the caller has to fill them in.
    SEQHEADER header{};
    header.nFrames = oldHeader.nFrames;
    header.word8 = oldHeader.word8;
    if (conversion.keepByte12) header.byte12 = oldHeader.byte12;
    memcpy(seq, &header, sizeof header);

    const uint8_t* from = old + kSeqHeaderSize;
    uint8_t* to = seq + kSeqHeaderSize;
    for (int i = 0; i < header.nFrames; i++) {
        // Zeroed because a 4-byte frame fills just the low half.
        uint64_t oldFrame = 0;
        memcpy(&oldFrame, from, conversion.frameSize);
        seqPutFrame(to, seqConvertFrame(oldFrame, conversion.bits));
        from += conversion.frameSize;
        to += kSeqFrameSize;
    }
}

uint64_t seqSetField(uint64_t frame, SEQ_FIELD field, uint32_t value) {
    // Masking after the shift drops excess bits: 0x1FF in an 8-bit field stores 0xFF and leaves
    // its neighbours alone.
    uint64_t mask = Mask(field.width) << field.bit;
    return (frame & ~mask) | ((uint64_t(value) << field.bit) & mask);
}

void seqForce(uint8_t* frames, int nFrames, std::span<const SEQ_FORCE> force) {
    for (int i = 0; i < nFrames; i++) {
        uint8_t* p = frames + i * kSeqFrameSize;
        uint64_t frame = seqGetFrame(p);
        for (const SEQ_FORCE& f : force)
            if (f.forced) frame = seqSetField(frame, f.field, f.value);
        seqPutFrame(p, frame);
    }
}

uint64_t seqGetFrame(const uint8_t* frame) {
    uint64_t value;
    memcpy(&value, frame, sizeof value);
    return value;
}

void seqPutFrame(uint8_t* frame, uint64_t value) {
    memcpy(frame, &value, sizeof value);
}
