// SEQ sprite-sequence files: the header, the frame layouts and their conversion.
#pragma once
#include <bit>
#include <cstdint>
#include <span>

static_assert(std::endian::native == std::endian::little, "SEQ records are little-endian");

inline constexpr char kSeqSignature[4] = {'S', 'E', 'Q', '\x1A'};
inline constexpr int16_t kSeqVersion = 0x0300;
inline constexpr int kSeqHeaderSize = 16;
inline constexpr int kSeqFrameSize = 8;     // versions 2 and 3
inline constexpr int kSeqOldFrameSize = 4;  // version 1
inline constexpr int kSeqMaxFrames = 1024;
inline constexpr int kSeqTrailerSize = 8;  // written after the frames
inline constexpr int kSeqBufferSize =
    kSeqHeaderSize + kSeqMaxFrames * kSeqFrameSize + kSeqTrailerSize;
static_assert(kSeqBufferSize == 8216);

#pragma pack(push, 1)
struct SEQHEADER {
    char signature[4];
    int16_t version;  // major in the high byte, minor in the low byte
    int16_t nFrames;
    int16_t word8;    // carried over by every conversion
    uint16_t word10;  // zero after a conversion
    uint8_t byte12;   // carried over from 2.1 and 2.2
    uint8_t pad[3];
};
#pragma pack(pop)
static_assert(sizeof(SEQHEADER) == kSeqHeaderSize);

// One field of a new frame, taken from old bits or set to a constant.
struct SEQ_BITS {
    uint8_t newBit;
    uint8_t width;
    int8_t oldBit;  // kSeqConstant: `value` instead of old bits
    uint8_t value;
};
inline constexpr int8_t kSeqConstant = -1;

// How one old version becomes version 3.
struct SEQ_CONVERSION {
    int8_t major;
    int16_t minor;      // -1: any minor version
    uint8_t frameSize;  // old frame, bytes
    bool keepByte12;
    std::span<const SEQ_BITS> bits;
};

// The conversion for a version word; null for version 3 and for versions
// that have none.
const SEQ_CONVERSION* seqConversion(int16_t version);

// Builds one version 3 frame from an old frame (bit n of an old 4-byte
// frame is bit n of `oldFrame` too).
uint64_t seqConvertFrame(uint64_t oldFrame, std::span<const SEQ_BITS> table);

// Rebuilds header and frames in `seq` from the file image `old`, whose
// header and frames have been checked.
void seqConvert(uint8_t* seq, const uint8_t* old, const SEQ_CONVERSION& conversion);

// A frame field that a switch can force.
struct SEQ_FIELD {
    uint8_t bit;
    uint8_t width;
};
inline constexpr SEQ_FIELD kSeqTranslucency{12, 2};  // translucent, level 2
inline constexpr SEQ_FIELD kSeqXRepeat{16, 8};
inline constexpr SEQ_FIELD kSeqYRepeat{24, 8};
inline constexpr SEQ_FIELD kSeqShade{32, 8};
inline constexpr SEQ_FIELD kSeqPalookup{40, 5};

struct SEQ_FORCE {
    SEQ_FIELD field;
    bool forced;
    uint32_t value;  // only the field's width is used
};

uint64_t seqSetField(uint64_t frame, SEQ_FIELD field, uint32_t value);

// Forces every forced field, in table order, in each of `nFrames` frames.
void seqForce(uint8_t* frames, int nFrames, std::span<const SEQ_FORCE> force);

uint64_t seqGetFrame(const uint8_t* frame);
void seqPutFrame(uint8_t* frame, uint64_t value);
