// mapup5: the extended record tables, the file buffer and the program end to end.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <bit>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <regex>
#include <set>

#include "iob.h"
#include "mapwriter.h"
#include "testutil.h"
#include "xrecord.h"

namespace {

// ---------------------------------------------------------------------------
// Extended record tables, written out again from the layout tables, zero
// rows included, so that a wrong row in the converter shows as a difference.

constexpr int kZero = -1;
// Negative like kZero, so that `source >= 0` alone tells a row copied from old bits from one that
// is filled in another way.
constexpr int kOwnerType = -2;    // the owner's type word before conversion
constexpr int kOwnerSecond = -3;  // the owner's second word

// Both ends are inclusive. The row {64, 76, 96} takes 13 bits: old bits 96 to 108 go to new bits
// 64 to 76, in the same order.
struct Row {
    int newFirst, newLast, source;  // source: first old bit, or one of the above
};

// A run of old bits, both ends included.
struct Range {
    int first, last;
};

// Bits are numbered from the lowest bit of the first byte: bit 49 is bit 1 of byte 6.
bool Bit(const Bytes& b, int n) {
    return b[n / 8] >> (n % 8) & 1;
}
// Sets and never clears, so the expected records built with it start out zeroed.
void SetBit(Bytes& b, int n) {
    b[n / 8] |= uint8_t(1 << (n % 8));
}

// Writes `value` into bits first..first+width-1.
void SetBits(Bytes& b, int first, int width, uint32_t value) {
    // Each bit is cleared before it is written, so earlier contents do not matter, and bits of
    // `value` above `width` are ignored. With first 49, width 10 and value 5, bits 49 and 51 end
    // up set and the other eight clear. The width must not exceed 32.
    for (int i = 0; i < width; i++) {
        int n = first + i;
        b[n / 8] = uint8_t((b[n / 8] & ~(1 << (n % 8))) | ((value >> i & 1) << (n % 8)));
    }
}
// The inverse of SetBits: bit `first` becomes the lowest bit of the result. The result has 32
// bits, so longer rows must be read in pieces.
uint32_t GetBits(const Bytes& b, int first, int width) {
    uint32_t v = 0;
    for (int i = 0; i < width; i++) v |= uint32_t(Bit(b, first + i)) << i;
    return v;
}
int CountBits(const Bytes& b) {
    int n = 0;
    for (uint8_t c : b) n += std::popcount(c);
    return n;
}

// What one conversion produced. ownerType repeats a word that is also in ownerBytes, so the tests
// can check it without knowing its offset.
struct XResult {
    Bytes record;
    uint16_t ownerType;
    Bytes ownerBytes;  // the whole owner record afterwards
};

// Describes one kind of record for the three XRecordTest tests, which run on the table alone and
// contain no code for a particular kind.
struct XCase {
    const char* name;
    size_t oldSize, newSize;
    std::vector<Row> rows;
    // Old bits that no row takes up. Bits 49 to 58 are not listed, although no row has them
    // either: they become the owner's type word.
    std::vector<Range> notCarried;
    // Used to leave the type word, and the second word where there is one, out of the check that
    // no other owner byte has changed.
    size_t typeAt;  // byte offsets of the owner's type and second word (-1: none)
    int secondAt;
    // Converts `old` for an owner whose type and second word are given.
    std::function<XResult(const Bytes& old, uint16_t type, int16_t second)> convert;
};

// The new record starts full of garbage, so the clearing shows too.
template <typename OLD, typename NEW, typename OWNER>
XResult Run(void (*fn)(const OLD&, NEW&, OWNER&), const Bytes& old, OWNER owner) {
    OLD o;
    // `old` must have at least the size of OLD; the tests make it exactly oldSize bytes long.
    memcpy(&o, old.data(), sizeof o);
    NEW n;
    memset(&n, 0xA5, sizeof n);
    // `owner` came in by value, so what the converter writes to it is seen only through the result
    // built below.
    fn(o, n, owner);
    XResult r;
    r.record.assign(n.bits, n.bits + sizeof n);
    r.ownerType = owner.type;
    const auto* p = reinterpret_cast<const uint8_t*>(&owner);
    r.ownerBytes.assign(p, p + sizeof owner);
    return r;
}

// Fills the owner with bytes counting up from 0x30 before setting its named words, so a byte
// changed by mistake no longer matches its position: byte 4 must still be 0x34 after the
// conversion.
template <typename OWNER>
OWNER PatternOwner(uint16_t type, int16_t second) {
    OWNER owner;
    auto* p = reinterpret_cast<uint8_t*>(&owner);
    for (size_t i = 0; i < sizeof owner; i++) p[i] = uint8_t(0x30 + i);
    owner.type = type;
    // An owner type without a member `second` still compiles here and simply ignores the argument.
    if constexpr (requires { owner.second; }) owner.second = second;
    return owner;
}

// clang-format off
const XCase kXCases[] = {
    {"XSECTOR", 52, 56,
     {{0, 13, 0},      {14, 14, 16},    {15, 31, kZero},   {32, 47, 64},      {48, 57, 80},
      {58, 63, kZero}, {64, 76, 96},    {77, 81, kZero},   {82, 82, 109},     {83, 83, 110},
      {84, 91, 172},   {92, 95, kZero}, {96, 103, 163},    {104, 107, kZero}, {108, 108, 112},
      {109, 109, 140}, {110, 117, 116}, {118, 125, 128},   {126, 127, kZero}, {128, 131, 136},
      {132, 139, 141}, {140, 140, 149}, {141, 141, 150},   {142, 150, 151},   {151, 151, 171},
      {152, 152, 160}, {153, 153, 161}, {154, 154, 162},   {155, 155, 180},   {156, 157, 181},
      {158, 159, kZero}, {160, 167, 183}, {168, 178, 192}, {179, 179, 203},   {180, 180, 209},
      {181, 181, 111}, {182, 182, kZero}, {183, 185, 113}, {186, 186, 205},   {187, 187, 206},
      {188, 188, kZero}, {189, 189, 207}, {190, 190, 208}, {191, 191, 210},   {192, 223, kZero},
      {224, 351, 224}, {352, 367, kOwnerType}, {368, 383, kOwnerSecond}, {384, 447, kZero}},
     {{14, 15}, {17, 48}, {59, 63}, {90, 95}, {124, 127}, {191, 191}, {204, 204}, {211, 223},
      {352, 415}},
     31, 33,
     [](const Bytes& old, uint16_t type, int16_t second) {
         return Run(ConvertXSector, old, PatternOwner<SECTOR>(type, second));
     }},
    {"XWALL", 28, 28,
     {{0, 13, 0},      {14, 14, 16},      {15, 31, 32},    {32, 47, 64},    {48, 57, 80},
      {58, 63, kZero}, {64, 76, 96},      {77, 81, kZero}, {82, 82, 109},   {83, 83, 110},
      {84, 95, kZero}, {96, 103, 144},    {104, 107, kZero}, {108, 108, 143}, {109, 110, 17},
      {111, 111, 142}, {112, 119, 115},   {120, 127, 128}, {128, 128, 141}, {129, 129, 111},
      {130, 130, 136}, {131, 133, 112},   {134, 134, 137}, {135, 135, 138}, {136, 223, kZero}},
     {{14, 15}, {19, 31}, {59, 63}, {90, 95}, {123, 127}, {139, 140}, {152, 223}},
     26, -1,
     [](const Bytes& old, uint16_t type, int16_t second) {
         return Run(ConvertXWall, old, PatternOwner<WALL>(type, second));
     }},
    {"XSPRITE", 32, 56,
     {{0, 13, 0},        {14, 14, 16},      {15, 31, kZero},   {32, 41, 80},      {42, 51, 96},
      {52, 54, 106},     {55, 59, kZero},   {60, 60, 109},     {61, 61, 110},     {62, 75, kZero},
      {76, 83, 144},     {84, 87, kZero},   {88, 88, 112},     {89, 90, 116},     {91, 92, 120},
      {93, 95, kZero},   {96, 103, 128},    {104, 104, 143},   {105, 105, 111},   {106, 106, kZero},
      {107, 109, 113},   {110, 110, 137},   {111, 111, 138},   {112, 112, kZero}, {113, 113, 139},
      {114, 114, 140},   {115, 115, 141},   {116, 116, 142},   {117, 127, kZero}, {128, 143, 64},
      {144, 159, kOwnerType}, {160, 175, kOwnerSecond}, {176, 177, 153}, {178, 185, 160},
      {186, 189, kZero}, {190, 191, 168},   {192, 447, kZero}},
     {{14, 15}, {17, 48}, {59, 63}, {90, 95}, {118, 119}, {122, 127}, {136, 136}, {152, 152},
      {155, 159}, {170, 255}},
     37, 39,
     [](const Bytes& old, uint16_t type, int16_t second) {
         return Run(ConvertXSprite, old, PatternOwner<SPRITE>(type, second));
     }},
};
// clang-format on

class XRecordTest : public testing::TestWithParam<XCase> {};

// Each table entry becomes a test of its own, named after its record.
INSTANTIATE_TEST_SUITE_P(Records, XRecordTest, testing::ValuesIn(kXCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Where each old bit should go in the new record; -1 for nowhere.
std::vector<int> ExpectedTarget(const XCase& c) {
    // Built the other way round from the rows, so a test can go from an old bit to its new place:
    // the XWALL row {15, 31, 32} makes target[32] equal to 15. at() throws if a row reaches beyond
    // the old record.
    std::vector<int> target(c.oldSize * 8, -1);
    for (const Row& row : c.rows)
        if (row.source >= 0)
            for (int i = 0; i <= row.newLast - row.newFirst; i++) {
                // Two rows reading the same old bit would make the later one overwrite the target
                // of the earlier, and the test would then expect one new bit where the rows ask
                // for two.
                if (target.at(row.source + i) >= 0) ADD_FAILURE() << "old bit taken twice";
                target.at(row.source + i) = row.newFirst + i;
            }
    return target;
}

// First checks that the table agrees with itself, then converts one record for each old bit. The
// asserts stop early, because a table with gaps would make the later comparisons meaningless.
TEST_P(XRecordTest, EachOldBitLandsWhereItsRowSays) {
    const XCase& c = GetParam();
    // The rows cover the new record once, in order.
    int next = 0;
    for (const Row& row : c.rows) {
        ASSERT_EQ(row.newFirst, next) << c.name;
        next = row.newLast + 1;
    }
    // Together with the loop this proves there is neither gap nor overlap: the last row must end
    // at the last bit, 447 for a record of 56 bytes.
    ASSERT_EQ(next, int(c.newSize * 8));

    // Old bits in no row are exactly the listed ones and bits 49-58.
    std::vector<int> target = ExpectedTarget(c);
    // `dropped` comes from the rows and `listed` from notCarried. Comparing them catches a row
    // with a wrong source that would otherwise quietly lose a bit.
    std::set<int> dropped, listed;
    for (size_t b = 0; b < target.size(); b++)
        if (target[b] < 0 && (b < 49 || b > 58)) dropped.insert(int(b));
    for (const Range& r : c.notCarried)
        for (int b = r.first; b <= r.last && b < int(c.oldSize * 8); b++) listed.insert(b);
    ASSERT_EQ(dropped, listed);

    // With a single bit set in the whole input, a bit that goes astray, is copied twice or gets
    // lost shows at once, and the trace names it.
    for (int b = 0; b < int(c.oldSize * 8); b++) {
        SCOPED_TRACE("old bit " + std::to_string(b));
        Bytes old(c.oldSize, 0);
        SetBit(old, b);
        // Both owner words are zero, so the rows filled from the owner add nothing to the expected
        // record.
        XResult r = c.convert(old, 0, 0);
        Bytes expected(c.newSize, 0);
        uint16_t expectedType = 0;
        // Bits 49 to 58 appear in the owner's type and nowhere in the new record: old bit 51 gives
        // type 4.
        if (b >= 49 && b <= 58)
            expectedType = uint16_t(1 << (b - 49));
        else if (target[b] >= 0)
            SetBit(expected, target[b]);
        EXPECT_EQ(r.record, expected);
        EXPECT_EQ(r.ownerType, expectedType);
    }
}

TEST_P(XRecordTest, OwnerWordsMoveBeforeTheTypeWordIsReplaced) {
    const XCase& c = GetParam();
    Bytes old(c.oldSize, 0);
    // Ten bits that differ from the 0xBEEF held before. If the converter replaced the type word
    // first, the new record would get 0x2A5 where 0xBEEF is expected.
    SetBits(old, 49, 10, 0x2A5);
    XResult r = c.convert(old, 0xBEEF, 0x1357);

    Bytes expected(c.newSize, 0);
    // The target positions are taken from the rows, so XWALL, which has no owner rows, expects a
    // record of zeros.
    for (const Row& row : c.rows) {
        if (row.source == kOwnerType) SetBits(expected, row.newFirst, 16, 0xBEEF);
        if (row.source == kOwnerSecond) SetBits(expected, row.newFirst, 16, 0x1357);
    }
    EXPECT_EQ(r.record, expected);
    EXPECT_EQ(r.ownerType, 0x2A5);

    // Nothing else of the owner changes.
    for (size_t i = 0; i < r.ownerBytes.size(); i++) {
        // Each word covers two bytes. The second word counts as moved because PatternOwner put
        // 0x1357 over the pattern there, not because the converter changes it.
        bool moved = i == c.typeAt || i == c.typeAt + 1 ||
                     (c.secondAt >= 0 && (i == size_t(c.secondAt) || i == size_t(c.secondAt) + 1));
        if (!moved) {
            EXPECT_EQ(r.ownerBytes[i], uint8_t(0x30 + i)) << "owner byte " << i;
        }
    }
}

// The opposite of the single-bit test: all old bits are set, so any bit that reaches a zero row
// shows up.
TEST_P(XRecordTest, AllOnesFillsTheCarriedRowsOnly) {
    const XCase& c = GetParam();
    XResult r = c.convert(Bytes(c.oldSize, 0xFF), 0x1111, 0x2222);
    int expectedBits = 0;
    for (const Row& row : c.rows) {
        // Rows are read in pieces of at most 32 bits; the 128-bit row 224 to 351 of XSECTOR takes
        // four. The owner rows are 16 bits wide and fit into one.
        for (int at = row.newFirst; at <= row.newLast; at += 32) {
            int w = std::min(32, row.newLast - at + 1);
            uint32_t got = GetBits(r.record, at, w);
            // A mask of w ones: for w = 14 the shift by 18 leaves 0x3FFF. As w is at least 1, the
            // shift stays below 32.
            uint32_t want = row.source >= 0              ? uint32_t(0xFFFFFFFFull >> (32 - w))
                            : row.source == kOwnerType   ? 0x1111u
                            : row.source == kOwnerSecond ? 0x2222u
                                                         : 0u;
            EXPECT_EQ(got, want) << "new bit " << at;
            expectedBits += std::popcount(want);
        }
    }
    EXPECT_EQ(CountBits(r.record), expectedBits);
    // Ten set bits, 49 to 58, make 1023, whatever the type word was before.
    EXPECT_EQ(r.ownerType, 1023);
}

// 278 is the total width of the XSECTOR rows that copy old bits: 150 in the shorter rows and 128
// in the row 224 to 351.
TEST(XRecord, AllOnesXSectorSets278BitsAndType1023) {
    SECTOR sector = PatternOwner<SECTOR>(0, 0);
    XSECTOR4 old;
    memset(&old, 0xFF, sizeof old);
    XSECTOR x;
    ConvertXSector(old, x, sector);
    Bytes bits(x.bits, x.bits + sizeof x.bits);
    EXPECT_EQ(CountBits(bits), 278);
    // These 32 bits receive the owner's type and second word, both zero here, so the ones of the
    // old record must not reach them.
    EXPECT_EQ(GetBits(bits, 352, 32), 0u);
    EXPECT_EQ(uint16_t(sector.type), 1023);
}

TEST(XRecord, XWallTypeComesFromOldBits49To58WhateverTheWallHeld) {
    // The values held include all ones, so a converter that merged the new type into the old word
    // would give more than 5.
    for (uint16_t held : {0, 5, 0xFFFF, 1023}) {
        WALL wall = PatternOwner<WALL>(held, 0);
        Bytes old(28, 0);
        SetBits(old, 49, 10, 5);
        XWALL4 o;
        memcpy(&o, old.data(), sizeof o);
        XWALL x;
        ConvertXWall(o, x, wall);
        EXPECT_EQ(uint16_t(wall.type), 5) << "held " << held;
    }
}

TEST(XRecord, XSpriteBit16GoesToBit14) {
    Bytes old(32, 0);
    SetBit(old, 16);
    // Entry 2 is XSPRITE. The index depends on the order of kXCases, so a new record kind belongs
    // at the end of that table.
    XResult r = kXCases[2].convert(old, 0x0102, 0x0304);
    Bytes expected(56, 0);
    SetBit(expected, 14);
    SetBits(expected, 144, 16, 0x0102);
    SetBits(expected, 160, 16, 0x0304);
    EXPECT_EQ(r.record, expected);
    // Old bits 49 to 58 are all zero, so the type word becomes 0 although it held 0x0102.
    EXPECT_EQ(r.ownerType, 0);
}

// ---------------------------------------------------------------------------
// IOB

TEST(Iob, MovesDataAndAdvancesUpToTheLastByte) {
    uint8_t data[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    IOB in(data, sizeof data);
    uint8_t a[4], b[4];
    // Reading 4, skipping 2 and reading 4 uses up exactly the 10 bytes; an operation that ends on
    // the last byte is not an overflow.
    in.Read(a, 4, __LINE__);
    in.Skip(2, __LINE__);
    in.Read(b, 4, __LINE__);
    EXPECT_THAT(a, testing::ElementsAre(1, 2, 3, 4));
    EXPECT_THAT(b, testing::ElementsAre(7, 8, 9, 10));

    // Zeroed beforehand, so the 0 in third place shows that Skip moves on without writing.
    uint8_t out[6] = {};
    IOB o(out, sizeof out);
    o.Write(a, 2, __LINE__);
    o.Skip(1, __LINE__);
    o.Write(b, 3, __LINE__);
    EXPECT_THAT(out, testing::ElementsAre(1, 2, 0, 7, 8, 9));
}

// One operation of IOB behind a common signature, so that a single test can drive all three and
// pass in the line to be reported.
struct IobOverflow {
    const char* name;
    void (*op)(IOB& iob, int32_t n, int32_t line);
    const char* message;
};

// The ending DeathTest makes googletest run this suite ahead of the ordinary ones.
class IobDeathTest : public testing::TestWithParam<IobOverflow> {};

INSTANTIATE_TEST_SUITE_P(Ops, IobDeathTest,
                         testing::Values(IobOverflow{"Read",
                                                     [](IOB& iob, int32_t n, int32_t line) {
                                                         // Larger than any count the test asks for, so only
                                                         // the IOB's own buffer can run out.
                                                         uint8_t r[8];
                                                         iob.Read(r, n, line);
                                                     },
                                                     "Read buffer overflow"},
                                         IobOverflow{"Write",
                                                     [](IOB& iob, int32_t n, int32_t line) {
                                                         uint8_t r[8] = {};
                                                         iob.Write(r, n, line);
                                                     },
                                                     "Write buffer overflow"},
                                         IobOverflow{"Skip",
                                                     [](IOB& iob, int32_t n, int32_t line) {
                                                         iob.Skip(n, line);
                                                     },
                                                     "Skip overflow"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The report goes to standard output with the label IOB and the caller's line.
TEST_P(IobDeathTest, OverflowStopsWithTheCallersLine) {
    GTEST_FLAG_SET(death_test_style, "fast");  // the child sees the same folder
    TempDir dir;
    // EXPECT_EXIT compares just the standard error of the child, so its standard output is sent to
    // a file and read back afterwards.
    std::string log = dir / "stdout";
    uint8_t data[5] = {};
    EXPECT_EXIT(
        {
            FILE* f = freopen(log.c_str(), "w", stdout);
            (void)f;
            IOB iob(data, sizeof data);
            GetParam().op(iob, 3, 100);
            GetParam().op(iob, 2, 200);  // exactly to the end
            GetParam().op(iob, 1, 4321);
        },
        testing::ExitedWithCode(1), "");
    // The first two calls use 3 + 2 = 5 bytes, the whole buffer. The line must be 4321 and not 100
    // or 200, which proves that only the third call failed.
    EXPECT_EQ(ReadText(log), std::string("IOB (4321): ") + GetParam().message);
}

// ---------------------------------------------------------------------------
// The program

const std::string kBanner = "Torve Map 5 Converter    Native Linux build\n";

// An old extended record whose bits 49-58 hold `type`.
Bytes OldX(size_t size, uint16_t type) {
    // Everything outside bits 49 to 58 stays zero; tests set further bits themselves to watch them
    // move.
    Bytes x(size, 0);
    SetBits(x, 49, 10, type);
    return x;
}

// A version 5.1 file taken apart by its counts.
struct Map5 {
    // 6 bytes of signature and version and 37 of header; the three record counts are its last six
    // bytes.
    Bytes head;  // signature, version, header
    Bytes powerTable;
    std::vector<Rec> sectors, walls, sprites;
    uint32_t crc = 0;
    size_t size = 0;
};

// Walks through the file once from front to back. `k` is handed in by the test rather than read
// from the header, so the caller must pass the value the map was built with.
Map5 Parse5(const Bytes& f, int k) {
    Map5 m;
    m.size = f.size();
    size_t at = 0;
    // Returns the next n bytes and moves on. Nothing is searched for, so one record of a wrong
    // size shifts all that follow it and ends in the file size check.
    auto take = [&](size_t n) {
        Bytes b(f.begin() + at, f.begin() + at + n);
        at += n;
        return b;
    };
    m.head = take(43);
    // The table takes 2 << k bytes: 2 for k = 0 and 16 for k = 3.
    m.powerTable = take(2u << k);
    auto records = [&](std::vector<Rec>& list, int count, size_t size, size_t xAt, size_t xSize) {
        for (int i = 0; i < count; i++) {
            Rec r;
            r.rec = take(size);
            // An extended record follows its owner only if the index is above zero; 0 and negative
            // values such as -1 or -2 mean there is none.
            if (int16_t(Get16(r.rec, xAt)) > 0) r.x = take(xSize);
            list.push_back(r);
        }
    };
    // The order sectors, walls, sprites is that of the file. Each call gives the record size, the
    // offset of the index in its last two bytes, and the size of the extended record.
    records(m.sectors, int16_t(Get16(m.head, 37)), 37, 35, 56);
    records(m.walls, int16_t(Get16(m.head, 39)), 32, 30, 28);
    records(m.sprites, int16_t(Get16(m.head, 41)), 43, 41, 56);
    m.crc = Get32(f, at);
    // Only the 4 bytes of the checksum may be left after the last sprite.
    EXPECT_EQ(at + 4, f.size()) << "file size";
    return m;
}

// Builds an art file: four 32-bit words, then widths, heights, animation words and pixels. There
// must be as many `anims` as `heights`, since the count comes from the heights alone.
Bytes Art(int32_t first, const std::vector<int16_t>& heights, const std::vector<int32_t>& anims,
          int32_t version = 1) {
    Bytes a;
    int32_t n = int32_t(heights.size());
    Put32(a, uint32_t(version));
    Put32(a, uint32_t(n));
    Put32(a, uint32_t(first));
    // The last tile number is inclusive, so a file without tiles has a last one below its first: 0
    // and -1 for Art(0, {}, {}).
    Put32(a, uint32_t(first + n - 1));
    for (int i = 0; i < n; i++) Put16(a, 1);  // widths
    for (int16_t h : heights) Put16(a, uint16_t(h));
    for (int32_t v : anims) Put32(a, uint32_t(v));
    // All tiles are one pixel wide, so a tile has as many bytes of pixels as its height; a
    // negative height adds none.
    for (int16_t h : heights) Append(a, Bytes(size_t(h > 0 ? h : 0), 0x55));
    return a;
}

// Maps are converted only beside the game's tile art: a TILES000.ART without
// tiles unless the test wrote its own.
void EnsureTiles(const TempDir& dir) {
    if (!FileExists(dir / "TILES000.ART")) WriteBytes(dir / "TILES000.ART", Art(0, {}, {}));
}

// Adds tile art if the folder has none. A test about missing art must call RunProgram itself.
RunResult Mapup5(const TempDir& dir, const std::vector<std::string>& args) {
    EnsureTiles(dir);
    return RunProgram(MAPUP5_PATH, args, dir.path());
}

// The same name stands on both sides because the map is rewritten in place and the old one is kept
// under another extension.
std::string Converted(const std::string& name) {
    return name + " => " + name + " OK.\n";
}

// No arguments is not an error, so the status is 0. The record sizes printed are those Parse5
// relies on.
TEST(Mapup5, WithoutArgumentsPrintsTheUsage) {
    TempDir dir;
    RunResult r = Mapup5(dir, {});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, kBanner +
                         "Usage:\n"
                         "  MAPUP4 map1 map2 (wild cards ok)\n"
                         "\nTECHNICAL INFO:\n  sizeof(XSPRITE)=56\n  sizeof(XSECTOR)=56\n"
                         "  sizeof(XWALL)=28");
}

// Every part of the output in place, the size formula and the checksum.
TEST(Mapup5, ConvertsTheLayoutAndKeepsTheOldFile) {
    TempDir dir;
    Map4 m;
    m.k = 3;
    m.skip1 = 4;
    m.skip2 = 1;
    // The type 7 goes to the owner, while bit 0 must stay in the extended record, so one record
    // tests both ways out.
    Bytes xs = OldX(52, 7);
    SetBit(xs, 0);
    m.sectors = {{SectorRec(0x1234, 0x5678, 1, 10), xs}, {SectorRec(9, 8, 0, 20), {}}};
    Bytes xw = OldX(28, 5);
    SetBit(xw, 32);
    // The third wall has the index -2 and no extended record: a negative index must be copied as
    // it is and must not make the program read one.
    m.walls = {{WallRec(3, 0, 30), {}}, {WallRec(4, 3, 40), xw}, {WallRec(5, -2, 50), {}}};
    Bytes xsp = OldX(32, 300);
    SetBit(xsp, 64);
    m.sprites = {{SpriteRec({.type = 12}, 60), {}},
                 {SpriteRec({.type = 0x0A0B, .second = 0x0C0D, .x = 2}, 70), xsp}};
    // Bytes behind the sprites of the old map. The size formula below has no place for them, so
    // they must be gone from the result.
    m.rest = Pattern(17, 0x99);
    Bytes original = m.Build();
    WriteBytes(dir / "LEVEL1.MAP", original);

    RunResult r = Mapup5(dir, {"LEVEL1.MAP"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, kBanner + Converted("LEVEL1.MAP"));
    // The backup must be the old file byte for byte, not a map written anew.
    EXPECT_EQ(ReadBytes(dir / "LEVEL1.MA4"), original);

    Bytes out = ReadBytes(dir / "LEVEL1.MAP");
    // In order: signature and version, header, power table of 2 << 3 bytes, then records and
    // extended records by kind, and the checksum. It comes to 459 bytes.
    size_t size = 6 + 37 + 2 * 8 + 37 * 2 + 56 * 1 + 32 * 3 + 28 * 1 + 43 * 2 + 56 * 1 + 4;
    ASSERT_EQ(out.size(), size);
    Map5 o = Parse5(out, m.k);

    // Version 5.1 is stored low byte first, as 01 05. The first 31 bytes of the old header follow
    // unchanged, then the three counts; the two bytes that gave the dropped blocks are left out.
    Bytes head = {'T', 'R', 'V', 0x1A, 0x01, 0x05};
    Bytes h4 = m.Header();
    head.insert(head.end(), h4.begin(), h4.begin() + 31);
    Put16(head, 2);
    Put16(head, 3);
    Put16(head, 2);
    EXPECT_EQ(o.head, head);
    EXPECT_EQ(o.powerTable, m.PowerTable());

    ASSERT_EQ(o.sectors.size(), 2u);
    // Only the type changes, from 0x1234 to 7. The old value reappears at bit 352 of the extended
    // record, while 0x5678 is copied to bit 368 and also stays in the sector.
    EXPECT_EQ(o.sectors[0].rec, SectorRec(7, 0x5678, 1, 10));
    Bytes xsNew(56, 0);
    SetBit(xsNew, 0);
    SetBits(xsNew, 352, 16, 0x1234);
    SetBits(xsNew, 368, 16, 0x5678);
    EXPECT_EQ(o.sectors[0].x, xsNew);
    EXPECT_EQ(o.sectors[1].rec, m.sectors[1].rec);

    ASSERT_EQ(o.walls.size(), 3u);
    EXPECT_EQ(o.walls[0].rec, m.walls[0].rec);
    EXPECT_EQ(o.walls[1].rec, WallRec(5, 3, 40));
    Bytes xwNew(28, 0);
    // Old bit 32 moves to new bit 15. A wall's former type is not kept anywhere in its new record.
    SetBit(xwNew, 15);
    EXPECT_EQ(o.walls[1].x, xwNew);
    EXPECT_EQ(o.walls[2].rec, m.walls[2].rec);

    ASSERT_EQ(o.sprites.size(), 2u);
    EXPECT_EQ(o.sprites[0].rec, m.sprites[0].rec);
    EXPECT_EQ(o.sprites[1].rec, SpriteRec({.type = 300, .second = 0x0C0D, .x = 2}, 70));
    Bytes xspNew(56, 0);
    // Old bit 64 moves to new bit 128; the sprite's former type and second word follow from bit
    // 144 on.
    SetBit(xspNew, 128);
    SetBits(xspNew, 144, 16, 0x0A0B);
    SetBits(xspNew, 160, 16, 0x0C0D);
    EXPECT_EQ(o.sprites[1].x, xspNew);

    // The checksum covers the whole file except its own last four bytes.
    EXPECT_EQ(o.crc, uint32_t(crc32(0, out.data(), uInt(out.size() - 4))));
}

// A zero in the header still stands for a block of one byte. If nothing were dropped, what follows
// would be read from the wrong place and the power table and the sector would not match.
TEST(Mapup5, DroppedBlocksOfOneByteWhenHeaderBytesAreZero) {
    TempDir dir;
    Map4 m;
    m.k = 0;
    m.sectors = {{SectorRec(1, 2, 0), {}}};
    Bytes file = m.Build();
    // Makes sure that the two header bytes in question really are zero in the file that was built.
    ASSERT_EQ(file[6 + 31], 0);
    ASSERT_EQ(file[6 + 32], 0);
    WriteBytes(dir / "A.MAP", file);
    ASSERT_EQ(Mapup5(dir, {"A.MAP"}).status, 0);
    Map5 o = Parse5(ReadBytes(dir / "A.MAP"), 0);
    EXPECT_EQ(o.powerTable, m.PowerTable());
    ASSERT_EQ(o.sectors.size(), 1u);
    EXPECT_EQ(o.sectors[0].rec, m.sectors[0].rec);
}

TEST(Mapup5, SecondRunSkipsConvertedFiles) {
    TempDir dir;
    Map4 m;
    m.sprites = {{SpriteRec({.flags = 0, .scale = 1, .tile = 3}), {}}};
    WriteBytes(dir / "A.MAP", m.Build());
    ASSERT_EQ(Mapup5(dir, {"A.MAP"}).status, 0);
    Bytes map = ReadBytes(dir / "A.MAP"), backup = ReadBytes(dir / "A.MA4");

    // The first run has left version 5.1 in the file, which is no longer a version the program
    // converts, so it passes over the file with status 0 and does not touch the backup.
    RunResult r = Mapup5(dir, {"A.MAP"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, kBanner + "A.MAP not expected format, skipping\n");
    EXPECT_EQ(ReadBytes(dir / "A.MAP"), map);
    EXPECT_EQ(ReadBytes(dir / "A.MA4"), backup);
}

TEST(Mapup5, OtherSignaturesAndVersionsAreSkipped) {
    TempDir dir;
    Map4 v3;
    // Differs only in the version, while the other file differs only in the third byte of its
    // signature; either is enough for the map to be skipped, without a backup being made.
    v3.version = 0x0305;
    Bytes other = Map4().Build();
    other[2] = 'X';
    WriteBytes(dir / "A.MAP", v3.Build());
    WriteBytes(dir / "B.MAP", other);
    RunResult r = Mapup5(dir, {"*.MAP"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, kBanner + "A.MAP not expected format, skipping\n" +
                         "B.MAP not expected format, skipping\n");
    EXPECT_EQ(ReadBytes(dir / "A.MAP"), v3.Build());
    EXPECT_EQ(ReadBytes(dir / "B.MAP"), other);
    EXPECT_FALSE(FileExists(dir / "A.MA4"));
}

// One sprite with its old type and shift and the result expected. `keepsX` tells whether its
// extended record is still there after the conversion.
struct TypeCase {
    bool hasX;
    uint16_t type;  // from old bits 49-58 with an x-record, else the sprite's own
    int16_t shift;
    uint16_t expectedType;
    bool keepsX;
};

TEST(Mapup5, SpriteTypeWordRules) {
    // The cases follow three rules. A shift of 10 adds 3 to the type in 16 bits, so 0xFFFF becomes
    // 2. A result from 80 to 141 then gains 20: 77 gives 80 and then 100. The extended record goes
    // if the type before these steps was 40 to 199: 198 loses it although it ends as 201, and 1023
    // keeps it.
    const TypeCase cases[] = {
        {true, 77, 10, 100, false},  {true, 40, 0, 40, false},      {true, 200, 0, 200, true},
        {true, 39, 0, 39, true},     {true, 199, 0, 199, false},    {true, 80, 0, 100, false},
        {true, 141, 0, 161, false},  {true, 142, 0, 142, false},    {true, 1023, 10, 1026, true},
        {true, 198, 10, 201, false}, {false, 90, 0, 110, false},    {false, 77, 10, 100, false},
        {false, 79, 0, 79, false},   {false, 0xFFFF, 10, 2, false},
    };
    TempDir dir;
    Map4 m;
    // Sprites with an extended record are numbered from 1 without gaps; those without one get 0.
    int16_t x = 1;
    for (const TypeCase& c : cases) {
        // Where there is an extended record, the sprite's own type is only the marker 0x4321. It
        // must turn up at bit 144 of the new record and have no influence on the type.
        SpriteFields f{.shift = c.shift,
                       .type = uint16_t(c.hasX ? 0x4321 : c.type),
                       .second = 0x0765,
                       .x = int16_t(c.hasX ? x++ : 0)};
        m.sprites.push_back({SpriteRec(f), c.hasX ? OldX(32, c.type) : Bytes()});
    }
    WriteBytes(dir / "T.MAP", m.Build());
    ASSERT_EQ(Mapup5(dir, {"T.MAP"}).status, 0);
    Map5 o = Parse5(ReadBytes(dir / "T.MAP"), m.k);
    ASSERT_EQ(o.sprites.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); i++) {
        const TypeCase& c = cases[i];
        const Rec& s = o.sprites[i];
        SCOPED_TRACE("case " + std::to_string(i) + ", type " + std::to_string(c.type));
        EXPECT_EQ(Get16(s.rec, 37), c.expectedType);
        int16_t xIndex = int16_t(Get16(s.rec, 41));
        // Parse5 reads an extended record only for an index above zero, so this also checks that a
        // dropped one takes no room in the file.
        EXPECT_EQ(!s.x.empty(), c.keepsX);
        if (c.hasX && !c.keepsX) {
            EXPECT_EQ(xIndex, -1);
        }
        if (c.keepsX) {
            EXPECT_EQ(GetBits(s.x, 144, 16), 0x4321u);
            EXPECT_EQ(GetBits(s.x, 160, 16), 0x0765u);
        }
    }
}

TEST(Mapup5, SpriteHeightFixFromTheArtFiles) {
    TempDir dir;
    // Tile 5: height 33, vertical offset -2; tile 9 in the second file; tile 7
    // in no file; TILES003.ART is never read since TILES002.ART is missing.
    WriteBytes(dir / "TILES000.ART", Art(5, {33, 20}, {0x00FE0000, 0x0000FF00}));
    // The offset is the signed byte in bits 16 to 23 of the animation word: 3 here, and -2 from
    // the 0xFE of tile 5. The other bytes must have no effect.
    WriteBytes(dir / "TILES001.ART", Art(9, {11}, {0x7F030005}));
    WriteBytes(dir / "TILES003.ART", Art(5, {99, 99}, {0, 0}));
    struct Case {
        SpriteFields sprite;
        int32_t z;
        uint16_t flags;
    };
    // z goes down by 4 * scale * (height - height / 2 - offset). For tile 5 at scale 64 that is 4
    // * 64 * (33 - 16 + 2) = 4864. Flag 0x80 is set on each sprite, and one that already had it is
    // left alone. If the bits 0x30 hold exactly 0x20, z stays; 0x00, 0x10 and 0x30 move it. A tile
    // without art has no height, so z stays too.
    const Case cases[] = {
        {{.z = 10000, .flags = 0, .scale = 64, .tile = 5}, 10000 - 4864, 0x80},
        {{.z = 10000, .flags = 0x20, .scale = 64, .tile = 5}, 10000, 0xA0},
        {{.z = 10000, .flags = 0x80, .scale = 64, .tile = 5}, 10000, 0x80},
        {{.z = 10000, .flags = 0x95, .scale = 64, .tile = 5}, 10000, 0x95},
        {{.z = 10000, .flags = 0x10, .scale = 64, .tile = 5}, 10000 - 4864, 0x90},
        {{.z = 10000, .flags = 0x30, .scale = 64, .tile = 5}, 10000 - 4864, 0xB0},
        {{.z = -7, .flags = 0x01, .scale = 3, .tile = 6}, -7 - 4 * 3 * 10, 0x81},
        {{.z = 50, .flags = 0, .scale = 255, .tile = 7}, 50, 0x80},
        {{.z = 0, .flags = 0, .scale = 1, .tile = 9}, -4 * (11 - 5 - 3), 0x80},
        {{.z = 0, .flags = 0, .scale = 0, .tile = 5}, 0, 0x80},
    };
    Map4 m;
    for (const Case& c : cases) m.sprites.push_back({SpriteRec(c.sprite), {}});
    WriteBytes(dir / "H.MAP", m.Build());
    ASSERT_EQ(Mapup5(dir, {"H.MAP"}).status, 0);
    Map5 o = Parse5(ReadBytes(dir / "H.MAP"), m.k);
    ASSERT_EQ(o.sprites.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); i++) {
        SCOPED_TRACE("case " + std::to_string(i));
        // z is read as signed, since the fix may take it below zero.
        EXPECT_EQ(int32_t(Get32(o.sprites[i].rec, 8)), cases[i].z);
        EXPECT_EQ(Get16(o.sprites[i].rec, 12), cases[i].flags);
    }
}

TEST(Mapup5, ArtFileWithAnEmptyRangeIsAccepted) {
    TempDir dir;
    // Count 0 and last tile -1. Such a file must not end the search for art, since the tile used
    // below is in the second one.
    WriteBytes(dir / "TILES000.ART", Art(0, {}, {}));
    WriteBytes(dir / "TILES001.ART", Art(5, {33}, {0}));
    Map4 m;
    m.sprites = {{SpriteRec({.flags = 0, .scale = 1, .tile = 5}), {}}};
    WriteBytes(dir / "A.MAP", m.Build());
    ASSERT_EQ(Mapup5(dir, {"A.MAP"}).status, 0);
    Map5 o = Parse5(ReadBytes(dir / "A.MAP"), m.k);
    // Height 33 and offset 0 at scale 1: 33 - 16 = 17, times 4.
    EXPECT_EQ(int32_t(Get32(o.sprites[0].rec, 8)), -4 * 17);
}

TEST(Mapup5, PatternsAreExpandedBeforeTheFirstConversion) {
    TempDir dir;
    ASSERT_EQ(mkdir((dir / "SUB").c_str(), 0755), 0);
    Map4 m;
    m.walls = {{WallRec(1, 0), {}}};
    WriteBytes(dir / "SUB/B.MAP", m.Build());
    // Written after B.MAP but expected before it, so the names found for a pattern must come out
    // sorted. The arguments themselves keep their order.
    WriteBytes(dir / "SUB/A.MAP", m.Build());
    // Only there to be matched: the name C.TXT leads to the conversion of C.MAP.
    WriteBytes(dir / "C.TXT", {});
    WriteBytes(dir / "C.MAP", m.Build());
    // Expanded late, "*.MA4" would find C.MA4 of the first conversion.
    RunResult r = Mapup5(dir, {"C.TXT", "*.MA4", "SUB/*.MAP", "NONE.MAP"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, kBanner + "*.MA4 not found\nNONE.MAP not found\n" + Converted("C.MAP") +
                         Converted("SUB/A.MAP") + Converted("SUB/B.MAP"));
    for (const char* name : {"SUB/A.MA4", "SUB/B.MA4", "C.MA4"})
        EXPECT_EQ(ReadBytes(dir / name), m.Build()) << name;
}

// The working tables carry over from file to file; results must not.
TEST(Mapup5, SeveralFilesConvertAsIfAlone) {
    TempDir one, both;
    Map4 big, small;
    // Fills extended records 1 to 3, so the tables hold data at the indices 2 and 3 that the small
    // map uses next. Anything left over would make B.MAP differ from the one converted alone.
    for (int16_t i = 1; i <= 3; i++) {
        big.sectors.push_back({SectorRec(uint16_t(i), i, i, uint8_t(i)), OldX(52, uint16_t(i))});
        big.sprites.push_back({SpriteRec({.type = 500, .x = i}), OldX(32, uint16_t(300 + i))});
    }
    small.sectors = {{SectorRec(4, 4, 2, 9), Pattern(52, 4)}};
    small.sprites = {{SpriteRec({.x = 3}), Pattern(32, 5)}};
    WriteBytes(both / "A.MAP", big.Build());
    WriteBytes(both / "B.MAP", small.Build());
    WriteBytes(one / "B.MAP", small.Build());
    ASSERT_EQ(Mapup5(both, {"A.MAP", "B.MAP"}).status, 0);
    ASSERT_EQ(Mapup5(one, {"B.MAP"}).status, 0);
    EXPECT_EQ(ReadBytes(both / "B.MAP"), ReadBytes(one / "B.MAP"));
}

TEST(Mapup5, PatternOfAnotherExtensionConvertsTheMapOfThatName) {
    TempDir dir;
    // The file must exist for the argument to match, but it is never read as a map: only its name
    // counts, with the extension replaced.
    WriteBytes(dir / "A.TXT", {});
    WriteBytes(dir / "A.MAP", Map4().Build());
    RunResult r = Mapup5(dir, {"A.TXT"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, kBanner + Converted("A.MAP"));
    EXPECT_TRUE(FileExists(dir / "A.MA4"));
}

TEST(Mapup5, LoneSwitchCharacterEndsTheArguments) {
    for (const char* end : {"-", "/"}) {
        TempDir dir;
        WriteBytes(dir / "A.MAP", Map4().Build());
        WriteBytes(dir / "B.MAP", Map4().Build());
        // With the lone character in front no argument is left, yet that gives neither the usage
        // nor an error.
        RunResult alone = Mapup5(dir, {end, "A.MAP"});
        EXPECT_EQ(alone.status, 0);
        EXPECT_EQ(alone.out, kBanner);
        // The word -x would be refused as invalid anywhere else; behind the lone character it is
        // not looked at, and A.MAP is not converted.
        RunResult after = Mapup5(dir, {"B.MAP", end, "-x", "A.MAP"});
        EXPECT_EQ(after.status, 0);
        EXPECT_EQ(after.out, kBanner + Converted("B.MAP"));
        EXPECT_EQ(ReadBytes(dir / "A.MAP"), Map4().Build());
    }
}

TEST(Mapup5, InvalidArgumentConvertsNothing) {
    for (const char* word : {"-x", "/q", "--"}) {
        TempDir dir;
        WriteBytes(dir / "A.MAP", Map4().Build());
        // The bad word stands after the map, so the unchanged map proves that all arguments are
        // checked before the first conversion.
        RunResult r = Mapup5(dir, {"A.MAP", word});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, kBanner + "Invalid argument: " + word);
        EXPECT_EQ(ReadBytes(dir / "A.MAP"), Map4().Build());
        EXPECT_FALSE(FileExists(dir / "A.MA4"));
    }
}

// ---------------------------------------------------------------------------
// Fatal errors: a report on standard output, status 1, the map untouched.

struct FatalCase {
    const char* name;
    // Runs before the tile art is filled in, so a case can bring its own TILES000.ART.
    std::function<void(const TempDir&)> setup;  // writes A.MAP and what else it needs
    // The part of the program that stops, printed before the line number: "IOB" for a buffer that
    // runs out, otherwise the program's own source.
    const char* label;
    const char* message;
    // Cases that need another command line list it last; the rest convert A.MAP.
    std::vector<std::string> args = {"A.MAP"};
};

void WriteMap(const TempDir& dir, const Map4& m) {
    WriteBytes(dir / "A.MAP", m.Build());
}

// Sets the count by hand while the list of sectors stays empty, so the program must refuse the
// count itself before it tries to read that many records.
Map4 WithSectors(int16_t count) {
    Map4 m;
    m.numSectors = count;
    return m;
}

const FatalCase kFatalCases[] = {
    {"BadArtVersion",
     [](const TempDir& d) {
         WriteBytes(d / "TILES000.ART", Art(0, {1}, {0}, 2));
         WriteMap(d, Map4());
     },
     "src\\mapup5", "Bad art file"},
    {"EmptyArtFile",
     [](const TempDir& d) {
         // An empty file is not the same as a missing one: it must stop the program and not merely
         // end the search for art.
         WriteBytes(d / "TILES000.ART", {});
         WriteMap(d, Map4());
     },
     "src\\mapup5", "Bad art file"},
    {"ArtTilesBeyondTheTable",
     [](const TempDir& d) {
         // Seven tiles from 4090 on reach number 4096, one more than the last valid number, 4095.
         WriteBytes(d / "TILES000.ART",
                    Art(4090, std::vector<int16_t>(7, 1), std::vector<int32_t>(7, 0)));
         WriteMap(d, Map4());
     },
     "src\\mapup5", "Tile number out of range in art file"},
    {"ArtTilesBelowZero",
     [](const TempDir& d) {
         // Only the first of the two tiles lies below zero; the second is tile 0.
         WriteBytes(d / "TILES000.ART", Art(-1, {1, 1}, {0, 0}));
         WriteMap(d, Map4());
     },
     "src\\mapup5", "Tile number out of range in art file"},
    {"NoMapOfThatName",
     [](const TempDir& d) { WriteBytes(d / "A.TXT", {}); },
     "src\\mapup5",
     "unable to open MAP file",
     {"A.TXT"}},
    {"MapIsADirectory",
     [](const TempDir& d) {
         // The program gets A.TXT and goes on to A.MAP by itself. Linux opens a directory for
         // reading but refuses the read, hence the message about reading.
         WriteBytes(d / "A.TXT", {});
         mkdir((d / "A.MAP").c_str(), 0755);
     },
     "src\\mapup5",
     "Error reading map file",
     {"A.TXT"}},
    {"ShorterThanTheSignature",
     [](const TempDir& d) {
         WriteBytes(d / "A.MAP", {'T', 'R'});
     },
     "IOB", "Read buffer overflow"},
    {"TruncatedInTheSprites",
     [](const TempDir& d) {
         Map4 m;
         m.sprites = {{SpriteRec({}), {}}, {SpriteRec({}), {}}};
         Bytes b = m.Build();
         // Cuts off less than one sprite of 43 bytes, so the header and its counts stay whole and
         // ask for more than the file holds.
         b.resize(b.size() - 20);
         WriteBytes(d / "A.MAP", b);
     },
     "IOB", "Read buffer overflow"},
    {"DroppedBlockPastTheEnd",
     [](const TempDir& d) {
         Map4 m;
         m.skip2 = 200;
         Bytes b = m.Build();
         // Keeps the 6 bytes of signature and version, the old header of 39, one byte for the
         // first dropped block and 100 more, too few for a second block of about 200.
         b.resize(6 + 39 + 1 + 100);
         WriteBytes(d / "A.MAP", b);
     },
     "IOB", "Skip overflow"},
    {"TooManySectors", [](const TempDir& d) { WriteMap(d, WithSectors(1025)); }, "src\\mapup5",
     "Sector count out of range"},
    {"NegativeSectorCount", [](const TempDir& d) { WriteMap(d, WithSectors(-1)); }, "src\\mapup5",
     "Sector count out of range"},
    {"TooManyWalls",
     [](const TempDir& d) {
         Map4 m;
         m.numWalls = 8193;
         WriteMap(d, m);
     },
     "src\\mapup5", "Wall count out of range"},
    {"TooManySprites",
     [](const TempDir& d) {
         Map4 m;
         m.numSprites = 4097;
         WriteMap(d, m);
     },
     "src\\mapup5", "Sprite count out of range"},
    {"PowerTableTooLarge",
     [](const TempDir& d) {
         Map4 m;
         m.k = 9;
         WriteMap(d, m);
     },
     "src\\mapup5", "Power-of-two table too large"},
    {"NegativePowerShift",
     [](const TempDir& d) {
         Map4 m;
         // A negative shift has to be refused before it is used to work out a size.
         m.k = -1;
         WriteMap(d, m);
     },
     "src\\mapup5", "Power-of-two table too large"},
    {"XSectorIndexBeyondTheTable",
     [](const TempDir& d) {
         Map4 m;
         // The two indices lie on either side of the limit: 511 is the last that fits and 512 the
         // first that does not.
         m.sectors = {{SectorRec(0, 0, 511), OldX(52, 1)}, {SectorRec(0, 0, 512), OldX(52, 1)}};
         WriteMap(d, m);
     },
     "src\\mapup5", "XSECTOR index out of range"},
    {"XWallIndexBeyondTheTable",
     [](const TempDir& d) {
         Map4 m;
         m.walls = {{WallRec(0, 511), OldX(28, 1)}, {WallRec(0, 512), OldX(28, 1)}};
         WriteMap(d, m);
     },
     "src\\mapup5", "XWALL index out of range"},
    {"XSpriteIndexBeyondTheTable",
     [](const TempDir& d) {
         Map4 m;
         m.sprites = {{SpriteRec({.x = 2047}), OldX(32, 1)}, {SpriteRec({.x = 2048}), OldX(32, 1)}};
         WriteMap(d, m);
     },
     "src\\mapup5", "XSPRITE index out of range"},
    {"SpriteTileBeyondTheTable",
     [](const TempDir& d) {
         Map4 m;
         // The first two sprites have tiles out of range as well, but flags that exempt them from
         // the height fix, so their tile is not looked up. Only the third one needs its height.
         m.sprites = {{SpriteRec({.flags = 0x20, .tile = 5000}), {}},
                      {SpriteRec({.flags = 0x80, .tile = -3}), {}},
                      {SpriteRec({.flags = 0, .tile = 4096}), {}}};
         WriteMap(d, m);
     },
     "src\\mapup5", "Sprite tile number out of range"},
    {"NegativeSpriteTile",
     [](const TempDir& d) {
         Map4 m;
         m.sprites = {{SpriteRec({.flags = 0, .tile = -1}), {}}};
         WriteMap(d, m);
     },
     "src\\mapup5", "Sprite tile number out of range"},
    {"PatternPathTooLong",
     [](const TempDir& d) { WriteMap(d, Map4()); },
     "src\\mapup5",
     "Path too long",
     {"A.MAP", std::string(131, 'D') + "/*.MAP"}},
    {"BackupExists",
     [](const TempDir& d) {
         WriteMap(d, Map4());
         // The text must survive unchanged, since the test compares all files in the folder with
         // their state before the run.
         WriteText(d / "A.MA4", "older backup");
     },
     "src\\mapup5", "A.MA4 already exists"},
};

class Mapup5Fatal : public testing::TestWithParam<FatalCase> {};

INSTANTIATE_TEST_SUITE_P(Cases, Mapup5Fatal, testing::ValuesIn(kFatalCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Puts a backslash before each character that has a meaning in a regular expression, so names and
// messages match literally: "src\mapup5 (" needs it for both the backslash and the bracket.
std::string Escape(const std::string& s) {
    return std::regex_replace(s, std::regex(R"([\\^$.|?*+()\[\]{}])"), R"(\$&)");
}

std::map<std::string, Bytes> RegularFiles(const TempDir& dir) {
    std::map<std::string, Bytes> files;
    // Leaves out directories, which cannot be read as files; one of the cases makes A.MAP a
    // directory.
    for (const std::string& name : ListDir(dir.path()))
        if (std::filesystem::is_regular_file(dir / name)) files[name] = ReadBytes(dir / name);
    return files;
}

TEST_P(Mapup5Fatal, ReportsAndLeavesTheFilesAlone) {
    const FatalCase& c = GetParam();
    TempDir dir;
    c.setup(dir);
    // Done before the snapshot, so the art that Mapup5 would otherwise add does not look like a
    // change made by the program.
    EnsureTiles(dir);
    std::map<std::string, Bytes> before = RegularFiles(dir);

    RunResult r = Mapup5(dir, c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_THAT(r.out, testing::StartsWith(kBanner));
    // The expression has to match the entire output, so the report must be the last thing printed.
    // The line number may be any, so that edits to the program do not break the test.
    EXPECT_THAT(r.out, testing::MatchesRegex(".*" + Escape(c.label) + R"( \([0-9]+\): )" +
                                             Escape(c.message)));
    EXPECT_EQ(RegularFiles(dir), before);
}

// A rewrite that fails at any step leaves NAME.MAP as it was, and no backup.
TEST(Mapup5, FailedRewriteLeavesTheMapAsItWas) {
    struct Case {
        const char* name;
        bool readOnlyFolder;
        const char* message;
    };
    const Case cases[] = {
        {"write", false, "Error writing MAP file"},
        {"create", true, "Error opening MAP file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.readOnlyFolder && geteuid() == 0) continue;  // permissions do not bind root
        TempDir dir;
        EnsureTiles(dir);
        // The map lies in a folder of its own, so making that folder read-only does not affect the
        // tile art beside it.
        ASSERT_EQ(mkdir((dir / "SUB").c_str(), 0755), 0);
        WriteBytes(dir / "SUB/A.MAP", Map4().Build());
        if (c.readOnlyFolder) {
            ASSERT_EQ(chmod((dir / "SUB").c_str(), 0555), 0);
        }
        // No file may grow: the write fails.
        std::string limit = c.readOnlyFolder ? "" : "trap '' XFSZ; ulimit -f 0; ";
        // Ignoring XFSZ makes a write over the limit return an error instead of killing the
        // process, and ignored signals stay ignored across exec. The program's path becomes $0 and
        // the map $@; exec puts the program in the shell's place, so the status is its own.
        RunResult r = RunProgram(
            "/bin/sh", {"-c", limit + "exec \"$0\" \"$@\"", MAPUP5_PATH, "SUB/A.MAP"}, dir.path());
        // Gives the permissions back before any check, so the folder can be emptied and removed
        // afterwards.
        chmod((dir / "SUB").c_str(), 0755);
        EXPECT_EQ(r.status, 1);
        EXPECT_THAT(r.out,
                    testing::MatchesRegex(Escape(kBanner + "SUB/A.MAP => SUB/A.MAP src\\mapup5 (") +
                                          "[0-9]+" + Escape(std::string("): ") + c.message)));
        EXPECT_EQ(ReadBytes(dir / "SUB/A.MAP"), Map4().Build());
        // The map must be alone in the folder: neither a backup nor a half-written file may
        // remain.
        EXPECT_EQ(ListDir(dir / "SUB"), std::vector<std::string>{"A.MAP"});
    }
}

// The tile art is only read, and without it nothing is converted.
TEST(Mapup5, ArtFilesAreReadOnlyAndNeeded) {
    TempDir dir;
    Map4 m;
    m.sprites = {{SpriteRec({.flags = 0, .scale = 1, .tile = 5}), {}}};
    WriteBytes(dir / "A.MAP", m.Build());
    // Calls the program directly, because Mapup5 would put a TILES000.ART into the folder.
    RunResult r = RunProgram(MAPUP5_PATH, {"A.MAP"}, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_THAT(r.out, testing::MatchesRegex(Escape(kBanner + "src\\mapup5 (") + "[0-9]+" +
                                             Escape("): ART files not found")));
    EXPECT_EQ(ReadBytes(dir / "A.MAP"), m.Build());
    EXPECT_EQ(ListDir(dir.path()), std::vector<std::string>{"A.MAP"});

    // Installed game data is often read-only; a second file cut short is refused.
    WriteBytes(dir / "TILES000.ART", Art(5, {33}, {0}));
    ASSERT_EQ(chmod((dir / "TILES000.ART").c_str(), 0444), 0);
    Bytes cut = Art(9, {11, 12}, {0, 0});
    // Leaves the 16 bytes of the header, both widths and one of the two heights.
    cut.resize(16 + 4 + 2);
    WriteBytes(dir / "TILES001.ART", cut);
    r = Mapup5(dir, {"A.MAP"});
    EXPECT_EQ(r.status, 1);
    EXPECT_THAT(r.out, testing::EndsWith("): Bad art file"));
    EXPECT_EQ(ReadBytes(dir / "A.MAP"), m.Build());

    ASSERT_EQ(unlink((dir / "TILES001.ART").c_str()), 0);
    // The folder and the map are opened to other users, who must be able to write the backup and
    // the new map; only the art stays read-only.
    ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
    ASSERT_EQ(chmod((dir / "A.MAP").c_str(), 0666), 0);
    // Run without root's rights, since for root the mode 0444 would forbid nothing and the test
    // would prove nothing.
    r = RunUnprivileged(MAPUP5_PATH, {"A.MAP"}, dir.path());
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    Map5 o = Parse5(ReadBytes(dir / "A.MAP"), m.k);
    EXPECT_EQ(int32_t(Get32(o.sprites[0].rec, 8)), -4 * 17);
}

// A name keeps its case on disk, and two names that differ only in case are
// two files.
TEST(Mapup5, NamesAsTheyStandOnDisk) {
    TempDir dir;
    Map4 upper, lower;
    // The extra sprite makes the two maps differ, so converting the wrong one of T.MAP and t.map
    // would be noticed.
    lower.sprites = {{SpriteRec({.flags = 0x20}), {}}};
    WriteBytes(dir / "T.MAP", upper.Build());
    WriteBytes(dir / "t.map", lower.Build());
    WriteBytes(dir / "level1.map", upper.Build());
    RunResult r = Mapup5(dir, {"T.MAP", "level1.map"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out, kBanner + Converted("T.MAP") + Converted("level1.map"));
    EXPECT_EQ(ReadBytes(dir / "t.map"), lower.Build());
    EXPECT_EQ(ReadBytes(dir / "T.MA4"), upper.Build());
    // The backup keeps the case of the name, but its extension is always written in capitals.
    EXPECT_EQ(ReadBytes(dir / "level1.MA4"), upper.Build());
    EXPECT_EQ(ListDir(dir.path()), (std::vector<std::string>{"T.MA4", "T.MAP", "TILES000.ART",
                                                             "level1.MA4", "level1.map", "t.map"}));
    // T.MA4 exists by now and must not be taken for a backup of t.map, which would stop the run.
    r = Mapup5(dir, {"t.map"});
    EXPECT_EQ(r.out, kBanner + Converted("t.map"));
    EXPECT_EQ(ReadBytes(dir / "t.MA4"), lower.Build());
}

// A link is converted where it points, and so is its backup looked for: an
// older backup there stops the run.
TEST(Mapup5, ALinkedMapKeepsTheBackupOfTheFileItNames) {
    TempDir dir;
    Map4 current, older;
    // Gives the older backup other contents than the map, so overwriting it would show.
    older.sprites = {{SpriteRec({.flags = 0x20}), {}}};
    ASSERT_EQ(mkdir((dir / "real").c_str(), 0755), 0);
    WriteBytes(dir / "real/T.MAP", current.Build());
    WriteBytes(dir / "real/T.MA4", older.Build());
    // The target is relative and is resolved from the folder of the link, so it leads to
    // real/T.MAP.
    std::filesystem::create_symlink("real/T.MAP", dir / "L.MAP");
    RunResult r = Mapup5(dir, {"L.MAP"});
    EXPECT_EQ(r.status, 1);
    // The message names the backup beside the real file; a search beside the link would have
    // looked for L.MA4 and found nothing.
    EXPECT_THAT(r.out, testing::EndsWith("real/T.MA4 already exists"));
    EXPECT_EQ(ReadBytes(dir / "real/T.MAP"), current.Build());
    EXPECT_EQ(ReadBytes(dir / "real/T.MA4"), older.Build());
    EXPECT_EQ(ListDir(dir / "real"), (std::vector<std::string>{"T.MA4", "T.MAP"}));
}

// An absolute path is a file, not a switch.
TEST(Mapup5, AbsolutePathsAreFiles) {
    TempDir dir;
    WriteBytes(dir / "A.MAP", Map4().Build());
    // The path begins with '/', the character that also introduces switches: /q is refused as an
    // invalid argument, but this must be taken as a file and reported under its full path.
    RunResult r = Mapup5(dir, {dir / "A.MAP"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out, kBanner + Converted(dir / "A.MAP"));
    EXPECT_EQ(ReadBytes(dir / "A.MA4"), Map4().Build());
}

}  // namespace
