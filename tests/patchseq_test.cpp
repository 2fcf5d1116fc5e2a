// patchseq: frame conversions, field forcing, and the program end to end.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ostream>
#include <filesystem>
#include <string>
#include <vector>

#include "seq.h"
#include "seqwriter.h"
#include "testutil.h"

namespace {

// Tests a converter that brings SEQ animation files of older versions to version 3.0 and can force
// chosen fields in every frame. The first tests call the conversion and forcing functions on
// 64-bit frames and compare them with bit maps written out here independently. The rest run the
// built program in a temporary directory through the PatchSeq fixture and compare exit status,
// output after the banner, file contents and the directory's listing. That listing shows whether a
// backup was made or a stray file was left. Expected files come from the image builders, so a
// rewritten file is compared byte for byte.
uint64_t Bit(int n) {
    return uint64_t(1) << n;
}

// ---------------------------------------------------------------------------
// Conversion of single frames

// Where an old bit lands in the new frame, -1 when it is dropped.
int NewBitFromV1(int old) {
    if (old < 12) return old;
    if (old >= 16 && old < 24) return old + 16;
    if (old == 24) return 12;
    if (old == 25 || old == 26) return old - 11;
    if (old >= 27 && old <= 30) return old + 13;
    return -1;
}

// Differs from version 1 in that bit 31 is a fifth palookup bit and bits 32-47 hold the two
// repeats, which move down to 16-31. Bits 12-15 and 48-63 are dropped.
int NewBitFromV20(int old) {
    if (old < 12) return old;
    if (old >= 16 && old < 24) return old + 16;
    if (old == 24) return 12;
    if (old == 25 || old == 26) return old - 11;
    if (old >= 27 && old <= 31) return old + 13;
    if (old >= 32 && old < 48) return old - 16;
    return -1;
}

// From 2.2 on, old bit 15 is kept as the high translucency bit, 13; the other bits move as in 2.0.
int NewBitFromV22(int old) {
    return old == 15 ? 13 : NewBitFromV20(old);
}

struct ColumnCase {
    const char* name;
    int16_t version;
    int oldBits;
    int (*newBit)(int);
    uint64_t constant;  // bits set whatever the old frame holds
    uint64_t allSet;    // the new frame from an old frame of all ones
};

// Version 1 frames carry no repeats, so the conversion supplies 64 for both x (bit 16) and y (bit
// 24).
const uint64_t kRepeats64 = uint64_t(64) << 16 | uint64_t(64) << 24;

const ColumnCase kColumns[] = {
    {"v1_0", 0x0100, 32, NewBitFromV1, kRepeats64, 0x00000FFF4040DFFFull},
    {"v1_7", 0x0107, 32, NewBitFromV1, kRepeats64, 0x00000FFF4040DFFFull},
    {"v2_0", 0x0200, 64, NewBitFromV20, 0, 0x00001FFFFFFFDFFFull},
    {"v2_1", 0x0201, 64, NewBitFromV20, 0, 0x00001FFFFFFFDFFFull},
    {"v2_2", 0x0202, 64, NewBitFromV22, 0, 0x00001FFFFFFFFFFFull},
};

void PrintTo(const ColumnCase& c, std::ostream* os) {
    *os << c.name;
}

class ConvertColumn : public testing::TestWithParam<ColumnCase> {};

// A frame of zeros must give just the constant, and each old bit set alone must add its one new
// bit or nothing. Together these catch a bit that is lost, doubled or sent to the wrong place.
TEST_P(ConvertColumn, EverySingleBit) {
    const ColumnCase& c = GetParam();
    const SEQ_CONVERSION* conversion = seqConversion(c.version);
    ASSERT_NE(conversion, nullptr);
    EXPECT_EQ(seqConvertFrame(0, conversion->bits), c.constant);
    for (int old = 0; old < c.oldBits; old++) {
        int to = c.newBit(old);
        uint64_t expected = c.constant | (to < 0 ? 0 : Bit(to));
        EXPECT_EQ(seqConvertFrame(Bit(old), conversion->bits), expected) << "old bit " << old;
    }
}

TEST_P(ConvertColumn, EveryBitSet) {
    const ColumnCase& c = GetParam();
    const SEQ_CONVERSION* conversion = seqConversion(c.version);
    ASSERT_NE(conversion, nullptr);
    // Shifting a 64-bit value by 64 is undefined in C++, so the full mask for 64 bits is not built
    // with Bit.
    uint64_t all = c.oldBits == 64 ? ~uint64_t(0) : Bit(c.oldBits) - 1;
    EXPECT_EQ(seqConvertFrame(all, conversion->bits), c.allSet);
}

INSTANTIATE_TEST_SUITE_P(Seq, ConvertColumn, testing::ValuesIn(kColumns),
                         [](const auto& info) { return std::string(info.param.name); });

// The high byte is the major version and the low byte the minor. Each minor tried of version 1
// converts, version 2 does so just up to 2.2, and version 3 needs no conversion. 0xFF01 is
// negative as a 16-bit word and must not be taken for a known version.
TEST(SeqConversion, ChosenByVersionWord) {
    struct {
        int16_t version;
        int frameSize;  // 0: no conversion
        bool keepByte12;
    } cases[] = {
        {0x0100, 4, false}, {0x01FF, 4, false}, {0x0200, 8, false}, {0x0201, 8, true},
        {0x0202, 8, true},  {0x0203, 0, false}, {0x02FF, 0, false}, {0x0300, 0, false},
        {0x0301, 0, false}, {0x0400, 0, false}, {0x0000, 0, false}, {int16_t(0xFF01), 0, false},
    };
    for (const auto& c : cases) {
        const SEQ_CONVERSION* conversion = seqConversion(c.version);
        SCOPED_TRACE(testing::Message() << std::hex << c.version);
        if (c.frameSize == 0) {
            EXPECT_EQ(conversion, nullptr);
            continue;
        }
        ASSERT_NE(conversion, nullptr);
        EXPECT_EQ(conversion->frameSize, c.frameSize);
        EXPECT_EQ(conversion->keepByte12, c.keepByte12);
    }
}

TEST(SeqConvert, RebuildsHeaderAndFrames) {
    struct {
        uint16_t version;
        int frameSize;
        uint8_t byte12;
    } cases[] = {{0x0100, 4, 0}, {0x0200, 8, 0}, {0x0201, 8, 0x77}, {0x0202, 8, 0x77}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.version);
        std::vector<uint64_t> frames = {0x0000000001000ABCull, 0x0000123400FF0001ull, ~uint64_t(0)};
        Bytes old = OldImage(c.version, frames, c.frameSize);
        const SEQ_CONVERSION* conversion = seqConversion(int16_t(c.version));
        ASSERT_NE(conversion, nullptr);

        // The 0xEE filling shows which bytes are written: a header byte that seqConvert failed to
        // set would not read as 0, and a write past the last frame would change the byte checked
        // below.
        Bytes seq(kSeqBufferSize, 0xEE);
        seqConvert(seq.data(), old.data(), *conversion);
        Bytes header(seq.begin(), seq.begin() + kSeqHeaderSize);
        // Signature and version, bytes 0-5, come out as zeros here. The frame count 3 stands at
        // byte 6 and the word 0x1234 at byte 8, both little-endian; byte 12 survives where the
        // version keeps it.
        Bytes expected = {0, 0, 0, 0, 0, 0, 3, 0, 0x34, 0x12, 0, 0, c.byte12, 0, 0, 0};
        EXPECT_EQ(header, expected);
        for (size_t i = 0; i < frames.size(); i++) {
            // A 4-byte frame stores just the low half of the test value, so the high half must not
            // enter the expected result.
            uint64_t mask = c.frameSize == 4 ? 0xFFFFFFFFull : ~uint64_t(0);
            EXPECT_EQ(seqGetFrame(&seq[kSeqHeaderSize + 8 * i]),
                      seqConvertFrame(frames[i] & mask, conversion->bits))
                << "frame " << i;
        }
        // Nothing past the frames is written.
        EXPECT_EQ(seq[kSeqHeaderSize + 8 * frames.size()], 0xEE);
    }
}

// ---------------------------------------------------------------------------
// Forcing fields

TEST(SeqForce, FieldsTakeLowBitsAndLeaveTheRest) {
    // Values too wide for a field lose their high bits: palookup has 5 bits, so 37 becomes 37 - 32
    // = 5, and an x repeat of 300 becomes 300 - 256 = 44.
    struct {
        SEQ_FIELD field;
        uint32_t value;
        uint64_t expected;  // from a frame of all zeros
    } cases[] = {
        {kSeqPalookup, 37, uint64_t(5) << 40},    {kSeqShade, 0x1FB, uint64_t(0xFB) << 32},
        {kSeqTranslucency, 3, Bit(12) | Bit(13)}, {kSeqTranslucency, 1, Bit(12)},
        {kSeqXRepeat, 300, uint64_t(44) << 16},   {kSeqYRepeat, 0xFFFFFFFF, uint64_t(0xFF) << 24},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.field.bit) << " = " << c.value);
        EXPECT_EQ(seqSetField(0, c.field, c.value), c.expected);
        uint64_t mask = ((uint64_t(1) << c.field.width) - 1) << c.field.bit;
        // Starting from all ones shows that the field is cleared before the value goes in and that
        // its neighbours keep their bits.
        EXPECT_EQ(seqSetField(~uint64_t(0), c.field, c.value), ~mask | c.expected);
    }
}

TEST(SeqForce, EveryFrameInTableOrder) {
    // The extra byte at the end must still be 0xAB afterwards, which shows that forcing stops
    // after the third frame.
    Bytes frames(3 * kSeqFrameSize + 1, 0xAB);
    // Two records on one field: the later one wins; unforced records do nothing.
    const SEQ_FORCE force[] = {
        {kSeqShade, true, 1},
        {kSeqXRepeat, false, 9},
        {kSeqShade, true, 2},
        {kSeqTranslucency, true, 0},
    };
    seqForce(frames.data(), 3, force);
    uint64_t expected = 0xABABABABABABABABull;
    expected = seqSetField(expected, kSeqShade, 2);
    // Forcing translucency to 0 is not the same as leaving it alone: the filling has bit 13 set,
    // and it must be cleared.
    expected &= ~(Bit(12) | Bit(13));
    for (int i = 0; i < 3; i++) EXPECT_EQ(seqGetFrame(&frames[8 * i]), expected) << i;
    EXPECT_EQ(frames.back(), 0xAB);
}

// ---------------------------------------------------------------------------
// The program

const char kTitle[] = "Framewright  Version 3.0  Sequence updater for TORVE";
const char kUsage[] =
    "Syntax:  PATCHSEQ [options] files[.seq]\n"
    "-pN           force all palookups to N\n"
    "-sN           force all shade values to N\n"
    "-t[0|1|2]     force translucency level\n"
    "-xN           force all x repeats to N\n"
    "-yN           force all y repeats to N\n"
    "-?            This help\n";

std::string Banner() {
    std::string rule;
    for (int i = 0; i < 79; i++) rule += "\u2500";
    return rule + "\n" + kTitle + "\n" + rule + "\n";
}

// The output after the banner.
std::string Body(const RunResult& r) {
    std::string banner = Banner();
    if (r.out.compare(0, banner.size(), banner) != 0) return "no banner: " + r.out;
    return r.out.substr(banner.size());
}

std::vector<uint64_t> FramesOf(const Bytes& file) {
    std::vector<uint64_t> frames;
    // The count at byte 6 is signed, so a negative one yields no frames. Each frame is put
    // together from two little-endian words, the low one first, after the 16-byte header.
    int n = int16_t(Get16(file, 6));
    for (int i = 0; i < n; i++)
        frames.push_back(Get32(file, 16 + 8 * i) | uint64_t(Get32(file, 20 + 8 * i)) << 32);
    return frames;
}

// GoogleTest builds a new fixture object for each test, so each starts with its own TempDir. The
// program runs with that directory as its current one, so arguments can be plain file names.
class PatchSeq : public testing::Test {
protected:
    RunResult Run(const std::vector<std::string>& args) {
        return RunProgram(PATCHSEQ_PATH, args, dir.path());
    }
    void Write(const std::string& name, const Bytes& b) { WriteBytes(dir / name, b); }
    Bytes Read(const std::string& name) { return ReadBytes(dir / name); }
    std::vector<std::string> Files() { return ListDir(dir.path()); }
    TempDir dir;
};

TEST_F(PatchSeq, UsageWithoutArgumentsOrWithQuestionMark) {
    Write("A.SEQ", V3Image({1}));
    // The help switch wins wherever it stands. In the last case -p3 would change A.SEQ, so the
    // absence of A.BAK shows that no file was touched.
    for (auto args : {std::vector<std::string>{}, {"-?"}, {"A.SEQ", "/?", "-p3"}}) {
        RunResult r = Run(args);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(Body(r), kUsage);
    }
    EXPECT_EQ(Files(), std::vector<std::string>{"A.SEQ"});
}

TEST_F(PatchSeq, Version1) {
    // Bit 13 is set although version 1 drops it, so it must be missing from e1. The 2 at bit 25
    // moves to bit 14, 0x5A from 16 to 32 and 0xB from 27 to 40.
    uint32_t f1 = 0xABC | 1u << 24 | 2u << 25 | 0x5Au << 16 | 0xBu << 27 | 1u << 13;
    Bytes old = OldImage(0x0100, {0xFFFFFFFF, f1}, 4);
    Write("A.SEQ", old);
    RunResult r = Run({"A.SEQ"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(Body(r), "A.SEQ: done.\n");
    uint64_t e1 = 0xABC | Bit(12) | uint64_t(2) << 14 | kRepeats64 | uint64_t(0x5A) << 32 |
                  uint64_t(0xB) << 40;
    EXPECT_EQ(Read("A.SEQ"), V3Image({0x00000FFF4040DFFFull, e1}));
    EXPECT_EQ(Read("A.BAK"), old);
    EXPECT_EQ(Files(), (std::vector<std::string>{"A.BAK", "A.SEQ"}));
}

TEST_F(PatchSeq, Version2MinorVersions) {
    // Old bit 15 becomes translucency level 2 only from 2.2; byte 12 is kept from 2.1.
    const uint64_t old = 0x123 | Bit(15) | uint64_t(0xCD) << 16 | Bit(24) | Bit(25) |
                         uint64_t(0x15) << 27 | uint64_t(0x55) << 32 | uint64_t(0xAB) << 40;
    const uint64_t converted = 0x123 | Bit(12) | Bit(14) | uint64_t(0x55) << 16 |
                               uint64_t(0xAB) << 24 | uint64_t(0xCD) << 32 | uint64_t(0x15) << 40;
    struct {
        uint16_t version;
        uint8_t byte12;
        uint64_t frame;
    } cases[] = {
        {0x0200, 0, converted},
        {0x0201, 0x77, converted},
        {0x0202, 0x77, converted | Bit(13)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.version);
        Write("B.SEQ", OldImage(c.version, {old}, 8));
        RunResult r = Run({"B.SEQ"});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(Read("B.SEQ"), V3Image({c.frame}, 0x1234, c.byte12));
    }
}

TEST_F(PatchSeq, Version3KeepsHeaderAndFrames) {
    // Version 3.5 with two frames and all header bytes in use. The program may change just the
    // minor version, which becomes 0.
    Bytes old = {'S', 'E', 'Q', 0x1A, 0x05, 0x03, 2, 0, 1, 2, 3, 4, 5, 6, 7, 8};
    for (int i = 0; i < 16; i++) Put8(old, uint8_t(0xF0 + i));
    Bytes trailer = {9, 9, 9, 9, 9, 9, 9, 9};
    Bytes input = old;
    input.insert(input.end(), trailer.begin(), trailer.end());
    Write("C.SEQ", input);
    RunResult r = Run({"C.SEQ"});
    EXPECT_EQ(r.status, 0);
    Bytes expected = old;
    expected[4] = 0x00;
    // The eight bytes behind the declared frames come out as zeros, while the file keeps its
    // length.
    expected.resize(expected.size() + 8, 0);
    EXPECT_EQ(Read("C.SEQ"), expected);
}

TEST_F(PatchSeq, LargestAndEmptyFiles) {
    std::vector<uint64_t> many(kSeqMaxFrames, 0x0123456789ABCDEFull);
    Bytes largest = V3Image(many);
    // Makes sure that the test file really fills the buffer to its last byte; otherwise the
    // largest case would not be reached.
    ASSERT_EQ(largest.size(), size_t(kSeqBufferSize));
    Write("BIG.SEQ", largest);
    Write("EMPTY.SEQ", OldImage(0x0100, {}, 4));
    RunResult r = Run({"*.SEQ"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(Body(r), "BIG.SEQ: done.\nEMPTY.SEQ: done.\n");
    EXPECT_EQ(Read("BIG.SEQ"), largest);
    // Nothing of the earlier file follows the header.
    EXPECT_EQ(Read("EMPTY.SEQ"), V3Image({}));
}

TEST_F(PatchSeq, ForcedFields) {
    // Each case runs on this frame and on its complement, so every bit of the forced field starts
    // once as 0 and once as 1.
    const uint64_t frame = 0x1234567812345678ull;
    // Switches take - or /, either case, and a value attached or in the next argument. Numbers
    // follow C notation: 0x1f is 31, 010 is octal 8, and text without digits is 0. 4294967298 is
    // 2^32 + 2 and gives 0xFF, not 2, so a value out of range is clamped rather than wrapped.
    // Translucency level 2 is stored as 3, both bits set.
    struct {
        std::vector<std::string> args;
        SEQ_FIELD field;
        uint32_t value;
    } cases[] = {
        {{"-p37"}, kSeqPalookup, 5},        {{"-P", "0x1f"}, kSeqPalookup, 31},
        {{"/p010"}, kSeqPalookup, 8},       {{"-sabc"}, kSeqShade, 0},
        {{"-s0xFB"}, kSeqShade, 0xFB},      {{"-s", "4294967298"}, kSeqShade, 0xFF},
        {{"-t0"}, kSeqTranslucency, 0},     {{"-t1"}, kSeqTranslucency, 1},
        {{"-T", "2"}, kSeqTranslucency, 3}, {{"-tx"}, kSeqTranslucency, 0},
        {{"-x300"}, kSeqXRepeat, 44},       {{"-x1", "-x2"}, kSeqXRepeat, 2},
        {{"-Y7"}, kSeqYRepeat, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        Write("D.SEQ", V3Image({frame, ~frame}));
        std::vector<std::string> args = c.args;
        args.push_back("D.SEQ");
        RunResult r = Run(args);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(FramesOf(Read("D.SEQ")),
                  (std::vector<uint64_t>{seqSetField(frame, c.field, c.value),
                                         seqSetField(~frame, c.field, c.value)}));
    }
}

TEST_F(PatchSeq, AllFieldsOnEveryFileWhereverTheSwitchesStand) {
    Write("E1.SEQ", V3Image({0, ~uint64_t(0)}));
    Write("E2.SEQ", OldImage(0x0201, {0}, 8));
    // Switches are gathered before the first file is written, so those behind a name count for it
    // too, and -p4 overrides the earlier -p3.
    RunResult r = Run({"E1.SEQ", "-p3", "E2.SEQ", "-s", "200", "-t1", "-x8", "-y9", "-p4"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(Body(r), "E1.SEQ: done.\nE2.SEQ: done.\n");
    uint64_t forced =
        uint64_t(4) << 40 | uint64_t(200) << 32 | uint64_t(9) << 24 | uint64_t(8) << 16 | Bit(12);
    // All bits that the five switches cover. In the frame of all ones, the bits outside this mask
    // must remain set.
    uint64_t fields =
        uint64_t(0x1F) << 40 | uint64_t(0xFF) << 32 | 0xFFFF0000ull | Bit(12) | Bit(13);
    EXPECT_EQ(FramesOf(Read("E1.SEQ")), (std::vector<uint64_t>{forced, ~fields | forced}));
    EXPECT_EQ(FramesOf(Read("E2.SEQ")), std::vector<uint64_t>{forced});
}

// The last argument has no value to follow it; it forces nothing and is no error, so palookup
// stays 0.
TEST_F(PatchSeq, SwitchWithoutArgumentIsSkipped) {
    Write("F.SEQ", V3Image({0x55}));
    RunResult r = Run({"F.SEQ", "-p"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(Read("F.SEQ"), V3Image({0x55}));
}

TEST_F(PatchSeq, PatternsAsTyped) {
    // Old versions, so that each file converted is rewritten and keeps a backup.
    for (const char* name : {"NOEXT", "OTHER", "WITH.SEQ", "WITH.ZZZ"})
        Write(name, OldImage(0x0200, {1}, 8));
    std::filesystem::create_directory(dir / "SUB");
    Write("SUB/IN.SEQ", OldImage(0x0200, {2}, 8));
    // "*" takes just names without an extension and passes over the directory SUB; "WITH" gets no
    // .SEQ added and so finds nothing. Names not found are reported before the first conversion
    // and leave the status at 0.
    RunResult r = Run({"*", "WITH", "SUB/*.SEQ", "NONE.SEQ"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(
        Body(r),
        "WITH not found\nNONE.SEQ not found\nNOEXT: done.\nOTHER: done.\nSUB/IN.SEQ: done.\n");
    EXPECT_EQ(Files(), (std::vector<std::string>{"NOEXT", "NOEXT.BAK", "OTHER", "OTHER.BAK", "SUB",
                                                 "WITH.SEQ", "WITH.ZZZ"}));
    EXPECT_EQ(ListDir(dir / "SUB"), (std::vector<std::string>{"IN.BAK", "IN.SEQ"}));
}

TEST_F(PatchSeq, BackupReplaced) {
    Bytes old = OldImage(0x0200, {7}, 8);
    Write("G.SEQ", old);
    Write("G.BAK", Bytes{1, 2, 3});
    RunResult r = Run({"G.SEQ"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(Read("G.BAK"), old);
    EXPECT_EQ(Files(), (std::vector<std::string>{"G.BAK", "G.SEQ"}));
}

// The original becomes R.BAK and the converted data go into a new file, which would have default
// permissions unless the mode were carried over.
TEST_F(PatchSeq, RewriteKeepsTheModeOfTheFile) {
    Write("R.SEQ", OldImage(0x0200, {1}, 8));
    ASSERT_EQ(chmod((dir / "R.SEQ").c_str(), 0640), 0);
    ASSERT_EQ(Run({"R.SEQ"}).status, 0);
    for (const char* name : {"R.SEQ", "R.BAK"}) {
        struct stat st;
        ASSERT_EQ(stat((dir / name).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0640u) << name;
    }
}

// Names that differ only in case are two files, each with its own backup.
TEST_F(PatchSeq, NamesThatDifferOnlyInCase) {
    Bytes upper = OldImage(0x0100, {1}, 4), lower = OldImage(0x0100, {2}, 4);
    Write("T.SEQ", upper);
    Write("t.seq", lower);
    RunResult r = Run({"T.SEQ"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(Body(r), "T.SEQ: done.\n");
    EXPECT_EQ(Read("T.BAK"), upper);
    EXPECT_EQ(Read("t.seq"), lower);
    // The exact name is preferred to one that differs in case, and the backup keeps the spelling
    // of the stem, t.BAK, so the first backup is not replaced.
    r = Run({"t.seq"});
    EXPECT_EQ(Body(r), "t.seq: done.\n");
    EXPECT_EQ(Read("t.BAK"), lower);
    EXPECT_EQ(Read("T.BAK"), upper);
    EXPECT_EQ(Files(), (std::vector<std::string>{"T.BAK", "T.SEQ", "t.BAK", "t.seq"}));
}

// A file named twice is rewritten once: a second run would replace its backup
// with the converted file.
TEST_F(PatchSeq, FileNamedTwiceIsDoneOnce) {
    Bytes old = OldImage(0x0100, {1, 2}, 4);
    std::filesystem::create_directory(dir / "Sub");
    // The same file is reached by repetition, by another case, by overlapping patterns and by
    // different paths. The first path that found it is the one printed.
    struct {
        std::vector<std::string> args;
        std::string done;  // the one path rewritten
    } lines[] = {
        {{"T.SEQ", "T.SEQ"}, "T.SEQ"},
        {{"T.SEQ", "t.seq"}, "T.SEQ"},
        {{"*.SEQ", "T.*"}, "T.SEQ"},
        {{"Sub/../T.SEQ", "./T.SEQ", "sub/../T.SEQ"}, "Sub/../T.SEQ"},
    };
    for (const auto& line : lines) {
        SCOPED_TRACE(line.args[1]);
        // Without this, the backup of the previous round could satisfy the check below.
        std::filesystem::remove(dir / "T.BAK");
        Write("T.SEQ", old);
        RunResult r = Run(line.args);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(Body(r), line.done + ": done.\n");
        EXPECT_EQ(Read("T.BAK"), old);
    }
}

// A leading slash can also start a switch, as in /p010, so a full path must be told apart from
// one.
TEST_F(PatchSeq, AbsolutePathIsAFile) {
    Bytes old = OldImage(0x0100, {1}, 4);
    Write("W.SEQ", old);
    RunResult r = Run({dir / "W.SEQ", "-p3"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(Body(r), dir / "W.SEQ" + ": done.\n");
    EXPECT_EQ(Read("W.BAK"), old);
}

// ---------------------------------------------------------------------------
// Failures: message, status 1, the file untouched

Bytes WithFrameCount(Bytes b, int16_t n) {
    b[6] = uint8_t(n);
    b[7] = uint8_t(uint16_t(n) >> 8);
    return b;
}

// Each file breaks one rule by as little as possible, such as one byte too many or one too few.
// The messages also fix the order of the checks: three bytes are "corrupted", not "truncated",
// because the signature comes first, and a count of 1025 is refused for its range although the
// frames are missing too.
TEST_F(PatchSeq, BadFilesAreRefused) {
    Bytes tooLarge = V3Image(std::vector<uint64_t>(kSeqMaxFrames, 0));
    tooLarge.push_back(0);
    Bytes shortV1 = OldImage(0x0100, {1, 2, 3}, 4);
    shortV1.pop_back();
    Bytes shortV3 = V3Image({1, 2});
    shortV3.resize(16 + 8 + 7);
    Bytes shortHeader = V3Image({});
    shortHeader.resize(15);
    Bytes badSignature = V3Image({1});
    badSignature[3] = 0x1B;
    struct {
        const char* name;
        Bytes content;
        const char* message;
    } cases[] = {
        {"empty", {}, "SEQ file corrupted"},
        {"three bytes", {'S', 'E', 'Q'}, "SEQ file corrupted"},
        {"signature", badSignature, "SEQ file corrupted"},
        {"short header", shortHeader, "SEQ file truncated"},
        {"version 0", OldImage(0x0000, {}, 8), "Obsolete SEQ version"},
        {"version 4", OldImage(0x0400, {}, 8), "Obsolete SEQ version"},
        {"negative version", OldImage(0xFF02, {}, 8), "Obsolete SEQ version"},
        {"version 2.3", OldImage(0x0203, {1}, 8), "Unsupported SEQ version 2.3"},
        {"version 2.255", OldImage(0x02FF, {1}, 8), "Unsupported SEQ version 2.255"},
        {"negative count", WithFrameCount(V3Image({1}), -1), "SEQ frame count out of range: -1"},
        {"count 1025", WithFrameCount(V3Image({1}), 1025), "SEQ frame count out of range: 1025"},
        {"short v1 frames", shortV1, "SEQ file truncated"},
        {"short v3 frames", shortV3, "SEQ file truncated"},
        {"too large", tooLarge, "SEQ file too large"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Write("H.SEQ", c.content);
        RunResult r = Run({"H.SEQ"});
        EXPECT_EQ(r.status, 1);
        // The message ends the output without a newline, and no "done" line may appear.
        EXPECT_EQ(Body(r), std::string("H.SEQ: ") + c.message);
        EXPECT_EQ(Read("H.SEQ"), c.content);
        EXPECT_EQ(Files(), std::vector<std::string>{"H.SEQ"});
    }
}

TEST_F(PatchSeq, FilesBeforeAFailureStayDone) {
    Write("I1.SEQ", OldImage(0x0100, {0}, 4));
    Write("I2.SEQ", Bytes{'X', 'Y', 'Z', 'W'});
    Write("I3.SEQ", OldImage(0x0100, {0}, 4));
    // Files are handled in name order and the first failure ends the run: I1 stays converted with
    // its backup, and I3 is never reached.
    RunResult r = Run({"I?.SEQ"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(Body(r), "I1.SEQ: done.\nI2.SEQ: SEQ file corrupted");
    EXPECT_EQ(Read("I1.SEQ"), V3Image({kRepeats64}));
    EXPECT_EQ(Read("I3.SEQ"), OldImage(0x0100, {0}, 4));
    EXPECT_EQ(Files(), (std::vector<std::string>{"I1.BAK", "I1.SEQ", "I2.SEQ", "I3.SEQ"}));
}

TEST_F(PatchSeq, BadSwitchesStopBeforeAnyFile) {
    Write("J.SEQ", V3Image({1}));
    // Output is compared whole, so a "done" line for J.SEQ would show that a file was handled
    // before all switches were checked. 4294967298 would pass as level 2 if cut to 32 bits; it
    // must be refused, with the text as typed.
    struct {
        std::vector<std::string> args;
        const char* output;
    } cases[] = {
        {{"J.SEQ", "-z"}, "Invalid argument: -z"},
        {{"J.SEQ", "-t3"}, "Invalid translucency argument: 3"},
        {{"-T", "0x4", "J.SEQ"}, "Invalid translucency argument: 0x4"},
        {{"-t-1", "J.SEQ"}, "Invalid argument: -t-1"},
        {{"-t4294967298", "J.SEQ"}, "Invalid translucency argument: 4294967298"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        RunResult r = Run(c.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(Body(r), c.output);
        EXPECT_EQ(Read("J.SEQ"), V3Image({1}));
        EXPECT_EQ(Files(), std::vector<std::string>{"J.SEQ"});
    }
}

TEST_F(PatchSeq, BackupFileIsNotItsOwnBackup) {
    Bytes old = OldImage(0x0100, {1}, 4);
    Write("K.BAK", old);
    // The name is found whatever its case and printed as it stands on disk. Its backup name would
    // be the file itself, so it is refused before anything is written.
    RunResult r = Run({"k.bak"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(Body(r), "K.BAK: Can't back up a BAK file");
    EXPECT_EQ(Read("K.BAK"), old);
}

TEST_F(PatchSeq, PathTooLong) {
    // A match must fit a DOS path with room for its backup name.
    Write("LONGNAME.SEQ", V3Image({1}));
    // 64 times "./" adds 128 characters without leaving the directory, so the pattern still finds
    // the file but the path is too long.
    std::string dots;
    for (int i = 0; i < 64; i++) dots += "./";
    std::string pattern = dots + "*.SEQ";
    RunResult r = Run({pattern});
    EXPECT_EQ(r.status, 1);
    // The message is cut to 79 characters, which leaves 64 for the pattern after the 15 of the
    // text.
    EXPECT_EQ(Body(r), ("Path too long: " + pattern).substr(0, 79));
    EXPECT_EQ(Read("LONGNAME.SEQ"), V3Image({1}));
    EXPECT_EQ(Files(), std::vector<std::string>{"LONGNAME.SEQ"});
}

TEST_F(PatchSeq, FileCannotBeOpened) {
    Bytes old = OldImage(0x0100, {1}, 4);
    Write("P.SEQ", old);
    ASSERT_EQ(chmod((dir / "P.SEQ").c_str(), 0), 0);
    // The program runs here as another user, since root may read a file whatever its mode. That
    // user has to be able to enter the directory, so that the error comes from the file alone: 13
    // is EACCES on Linux.
    ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
    RunResult r = RunUnprivileged(PATCHSEQ_PATH, {"P.SEQ"}, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(Body(r), "P.SEQ: Couldn't open file P.SEQ, errno=13\n");
    // Gives the file back a readable mode before its contents are compared.
    ASSERT_EQ(chmod((dir / "P.SEQ").c_str(), 0644), 0);
    EXPECT_EQ(Read("P.SEQ"), old);
    EXPECT_EQ(Files(), std::vector<std::string>{"P.SEQ"});
}

TEST_F(PatchSeq, ShortRead) {
    // A sysfs file claims 4096 bytes and gives a few.
    const std::string path = "../../sys/devices/system/cpu/online";
    if (!FileExists(dir / path)) GTEST_SKIP() << "no " << path;
    RunResult r = Run({path});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(Body(r), path + ": Error reading SEQ file");
    EXPECT_EQ(Files(), std::vector<std::string>{});
}

TEST_F(PatchSeq, TemporaryFileCannotBeWritten) {
    Bytes old = OldImage(0x0100, {1, 2, 3}, 4);
    Write("M.SEQ", old);
    // Files of the child may not grow past 20 bytes.
    rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // A write past the limit raises SIGXFSZ, which would kill the program. Ignored signals and
    // limits are inherited by a child process, so there the write fails with an error that the
    // program can report.
    sighandler_t handler = signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // The converted file needs 16 + 3 x 8 = 40 bytes, so writing it must fail. Just the soft limit
    // is lowered, because a process may raise that again up to the hard limit.
    small.rlim_cur = 20;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    RunResult r = Run({"M.SEQ"});
    // Limit and handler also apply to the test process itself, so they are restored before any
    // check and for the tests that follow.
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, handler);

    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(Body(r), "M.SEQ: Error writing temporary file");
    EXPECT_EQ(Read("M.SEQ"), old);
    // The temporary file is written before the original is renamed, so a failure here leaves no
    // backup.
    EXPECT_FALSE(FileExists(dir / "M.BAK"));
}

TEST_F(PatchSeq, FileCannotBecomeTheBackup) {
    // A directory in the backup's place can be neither removed nor replaced.
    Bytes old = OldImage(0x0100, {1}, 4);
    Write("N.SEQ", old);
    std::filesystem::create_directory(dir / "N.BAK");
    RunResult r = Run({"N.SEQ"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(Body(r), "N.SEQ: Error renaming file to backup");
    EXPECT_EQ(Read("N.SEQ"), old);
    // The temporary file already exists when the renaming fails, so this listing also shows that
    // it was removed.
    EXPECT_EQ(Files(), (std::vector<std::string>{"N.BAK", "N.SEQ"}));
}

}  // namespace
