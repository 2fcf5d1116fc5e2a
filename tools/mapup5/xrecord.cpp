#include "xrecord.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <utility>

namespace {

// One field carried over: `width` bits from bit `oldBit` of the old record
// to bit `newBit` of the new one. Bits of the new record in no row stay zero.
struct BITMOVE {
    uint16_t newBit;
    uint16_t width;
    uint16_t oldBit;
};

constexpr BITMOVE kXSectorMoves[] = {
    {0, 14, 0},    {14, 1, 16},    {32, 16, 64},  {48, 10, 80},  {64, 13, 96},  {82, 1, 109},
    {83, 1, 110},  {84, 8, 172},   {96, 8, 163},  {108, 1, 112}, {109, 1, 140}, {110, 8, 116},
    {118, 8, 128}, {128, 4, 136},  {132, 8, 141}, {140, 1, 149}, {141, 1, 150}, {142, 9, 151},
    {151, 1, 171}, {152, 1, 160},  {153, 1, 161}, {154, 1, 162}, {155, 1, 180}, {156, 2, 181},
    {160, 8, 183}, {168, 11, 192}, {179, 1, 203}, {180, 1, 209}, {181, 1, 111}, {183, 3, 113},
    {186, 1, 205}, {187, 1, 206},  {189, 1, 207}, {190, 1, 208}, {191, 1, 210}, {224, 128, 224},
};

constexpr BITMOVE kXWallMoves[] = {
    {0, 14, 0},    {14, 1, 16},   {15, 17, 32},  {32, 16, 64},  {48, 10, 80},
    {64, 13, 96},  {82, 1, 109},  {83, 1, 110},  {96, 8, 144},  {108, 1, 143},
    {109, 2, 17},  {111, 1, 142}, {112, 8, 115}, {120, 8, 128}, {128, 1, 141},
    {129, 1, 111}, {130, 1, 136}, {131, 3, 112}, {134, 1, 137}, {135, 1, 138},
};

constexpr BITMOVE kXSpriteMoves[] = {
    {0, 14, 0},    {14, 1, 16},   {32, 10, 80},  {42, 10, 96},  {52, 3, 106},
    {60, 1, 109},  {61, 1, 110},  {76, 8, 144},  {88, 1, 112},  {89, 2, 116},
    {91, 2, 120},  {96, 8, 128},  {104, 1, 143}, {105, 1, 111}, {107, 3, 113},
    {110, 1, 137}, {111, 1, 138}, {113, 1, 139}, {114, 1, 140}, {115, 1, 141},
    {116, 1, 142}, {128, 16, 64}, {176, 2, 153}, {178, 8, 160}, {190, 2, 168},
};

// Every row stays inside both records.
template <size_t N>
constexpr bool Fits(const BITMOVE (&moves)[N], size_t oldSize, size_t newSize) {
    for (const BITMOVE& move : moves)
        if (move.oldBit + move.width > oldSize * 8 || move.newBit + move.width > newSize * 8)
            return false;
    return true;
}
static_assert(Fits(kXSectorMoves, sizeof(XSECTOR4), sizeof(XSECTOR)));
static_assert(Fits(kXWallMoves, sizeof(XWALL4), sizeof(XWALL)));
static_assert(Fits(kXSpriteMoves, sizeof(XSPRITE4), sizeof(XSPRITE)));

// The old field that becomes the owner's type word, zero-extended.
constexpr BITMOVE kTypeMove = {0, 10, 49};

// Bytes of the new records that receive the owner's type and second word.
constexpr size_t kXSectorOwnerWords = 352 / 8;
constexpr size_t kXSpriteOwnerWords = 144 / 8;

// Records are converted in buffers with room for a whole word past their end.
constexpr size_t kMaxRecord = 56;
constexpr size_t kPad = 8;
static_assert(sizeof(XSECTOR4) <= kMaxRecord && sizeof(XWALL4) <= kMaxRecord &&
              sizeof(XSPRITE4) <= kMaxRecord && sizeof(XSECTOR) <= kMaxRecord &&
              sizeof(XWALL) <= kMaxRecord && sizeof(XSPRITE) <= kMaxRecord);
// The new record is built in 64-bit words that lie in memory as its bytes.
static_assert(std::endian::native == std::endian::little);
constexpr size_t kWords = kMaxRecord / 8;

// The most bits one shifted word can carry from any bit of a byte.
constexpr unsigned kPieceBits = 56;

// `width` (at most kPieceBits) bits from bit `bit` of a padded buffer.
uint64_t Piece(const uint8_t* from, unsigned bit, unsigned width) {
    uint64_t v;
    std::memcpy(&v, from + bit / 8, sizeof v);
    return v >> (bit % 8) & ((uint64_t(1) << width) - 1);
}

// Moves the row in pieces, each masked to its width and ORed into the one or
// two words it lands in. Inlined for each row, so that its widths and shifts
// are constants.
[[gnu::always_inline]] inline void CopyBits(uint64_t* to, const uint8_t* from,
                                            const BITMOVE& move) {
    for (unsigned done = 0; done < move.width; done += kPieceBits) {
        const unsigned width = std::min(move.width - done, kPieceBits);
        const unsigned dst = move.newBit + done, shift = dst % 64;
        const uint64_t piece = Piece(from, move.oldBit + done, width);
        to[dst / 64] |= piece << shift;
        if (shift + width > 64) to[dst / 64 + 1] |= piece >> (64 - shift);
    }
}

// Every row of `kMoves`, each one inlined.
template <const auto& kMoves, size_t... kRow>
void CopyRows(uint64_t* to, const uint8_t* from, std::index_sequence<kRow...>) {
    (CopyBits(to, from, kMoves[kRow]), ...);
}

// Fills the new record from the old one by the rows of `kMoves`; returns the
// owner's new type word.
template <const auto& kMoves>
uint16_t Convert(const uint8_t* old, size_t oldSize, uint8_t* to, size_t newSize) {
    uint8_t from[kMaxRecord + kPad] = {};
    std::memcpy(from, old, oldSize);
    uint64_t words[kWords] = {};
    CopyRows<kMoves>(words, from, std::make_index_sequence<std::size(kMoves)>());
    std::memcpy(to, words, newSize);
    return uint16_t(Piece(from, kTypeMove.oldBit, kTypeMove.width));
}

}  // namespace

void ConvertXSector(const XSECTOR4& old, XSECTOR& xsector, SECTOR& sector) {
    const uint16_t type =
        Convert<kXSectorMoves>(old.bits, sizeof old.bits, xsector.bits, sizeof xsector.bits);
    std::memcpy(xsector.bits + kXSectorOwnerWords,
                reinterpret_cast<const uint8_t*>(&sector) + offsetof(SECTOR, type), 4);
    sector.type = type;
}

void ConvertXWall(const XWALL4& old, XWALL& xwall, WALL& wall) {
    wall.type = Convert<kXWallMoves>(old.bits, sizeof old.bits, xwall.bits, sizeof xwall.bits);
}

void ConvertXSprite(const XSPRITE4& old, XSPRITE& xsprite, SPRITE& sprite) {
    const uint16_t type =
        Convert<kXSpriteMoves>(old.bits, sizeof old.bits, xsprite.bits, sizeof xsprite.bits);
    std::memcpy(xsprite.bits + kXSpriteOwnerWords,
                reinterpret_cast<const uint8_t*>(&sprite) + offsetof(SPRITE, type), 4);
    sprite.type = type;
}
