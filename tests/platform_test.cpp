/*
 * Checks the emulated PC services: text memory and BIOS video calls, DOS file search and file
 * functions, DPMI, the DAC ports, the display and its back-ends, and terminal output. Interrupt
 * tests load registers through Call, which passes them to int386, and then look at the returned
 * registers or straight into PC memory. PC memory, the DAC and the display are shared by the whole
 * process, so tests that depend on them first set the state they need. File tests run inside a
 * temporary folder that is also the current directory, so relative DOS names resolve there. Cases
 * that need a new choice of display back-end run in child processes.
 */
#include <gtest/gtest.h>
#include <png.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "pc/display.h"
#include "pc/dos.h"
#include "pc/dpmi.h"
#include "pc/int386.h"
#include "pc/memory.h"
#include "pc/ports.h"
#include "pc/terminal.h"
#include "porttrace.h"
#include "pc/vga.h"
#include "testutil.h"

namespace {

// Registers not passed are 0, the carry flag included. The same structure serves as input and
// output, so the result holds the changed registers along with those the service left alone.
REGS Call(int vector, uint32_t eax, uint32_t ebx = 0, uint32_t ecx = 0, uint32_t edx = 0) {
    REGS r{};
    r.x.eax = eax;
    r.x.ebx = ebx;
    r.x.ecx = ecx;
    r.x.edx = edx;
    int386(vector, &r, &r);
    return r;
}

// Function 0 of the video interrupt takes the mode in AL. A mode below 0x100 leaves AH at 0, so
// the number alone selects the function as well.
void SetMode(uint8_t mode) {
    Call(0x10, mode);
}

// A cell is two bytes, the character and then its attribute. Row 3, column 3 is cell 243 and so
// 486 bytes into text memory. Row and column are not checked against the 80 x 25 screen.
uint8_t* Cell(int row, int col) {
    return pcLinear(kColorText + uint32_t(row * 80 + col) * 2);
}

// ---------------------------------------------------------------- memory, BIOS

TEST(Memory, StartsInTextMode3) {
    // No mode is set first, on purpose: this looks at the state the memory begins with. It holds
    // only if nothing earlier in the process moved the cursor or wrote to the screen.
    EXPECT_EQ(pcPeek8(kBdaVideoMode), 3);
    EXPECT_EQ(pcPeek16(kBdaScreenColumns), 80);
    // The data area stores the number of the last row, not the count, so 25 rows read as 24.
    EXPECT_EQ(pcPeek8(kBdaScreenRows), 24);
    EXPECT_EQ(pcPeek16(kBdaCursorPos), 0);
    EXPECT_EQ(pcPeek8(kBdaCursorShape), 7);
    EXPECT_EQ(pcPeek8(kBdaCursorShape + 1), 6);
    for (int row = 0; row < 25; row++)
        for (int col = 0; col < 80; col++) {
            ASSERT_EQ(Cell(row, col)[0], 0x20);
            ASSERT_EQ(Cell(row, col)[1], 0x07);
        }
}

TEST(Memory, LinearAddresses) {
    // Addresses inside PC memory are offsets from its start; the next check takes the last byte,
    // which is the border of that range.
    EXPECT_EQ(pcLinear(0xB8000) - pcLinear(0), 0xB8000);
    EXPECT_EQ(pcLinear(kPcMemorySize - 1) - pcLinear(0), ptrdiff_t(kPcMemorySize - 1));
    uint32_t host = 0;
    auto address = reinterpret_cast<uintptr_t>(&host);
    // An address beyond PC memory is taken as a host pointer and comes back unchanged. Services
    // can therefore accept a real-mode address or the address of an ordinary variable in the same
    // parameter.
    EXPECT_EQ(pcLinear(address), reinterpret_cast<uint8_t*>(&host));
    pcPoke32(0x46C, 0x12345678);
    EXPECT_EQ(pcPeek32(0x46C), 0x12345678u);
    // Words are stored low byte first: of 0x12345678 the low half 0x5678 is at 0x46C and the high
    // half 0x1234 two bytes later.
    EXPECT_EQ(pcPeek16(0x46E), 0x1234);
}

TEST(Bios, GetAndSetMode) {
    SetMode(3);
    // Function 0Fh answers with the mode in AL, the columns in AH and the active page in BH.
    REGS r = Call(0x10, 0x0F00);
    EXPECT_EQ(r.h.al, 3);
    EXPECT_EQ(r.h.ah, 80);
    EXPECT_EQ(r.h.bh, 0);

    // The display is opened before the mode is set. A switch to a graphics mode must leave it
    // open; it is the return to text that closes it.
    displayOpen(320, 200);
    SetMode(0x13);
    EXPECT_EQ(Call(0x10, 0x0F00).h.al, 0x13);
    EXPECT_TRUE(displayIsOpen());

    // Mode 3 brings back the text screen, cursor and data area, and ends graphics.
    Cell(3, 3)[0] = 'X';
    // This and the next calls spoil a cell, the cursor position, its shape and the row count. Each
    // of the checks after SetMode(3) would pass without a reset if the old value were still the
    // normal one.
    Cell(3, 3)[1] = 0x4E;
    Call(0x10, 0x0200, 0, 0, 0x0505);
    Call(0x10, 0x0100, 0, 0x2000);
    pcPoke8(kBdaScreenRows, 49);
    SetMode(3);
    EXPECT_FALSE(displayIsOpen());
    EXPECT_EQ(Call(0x10, 0x0F00).h.al, 3);
    EXPECT_EQ(Cell(3, 3)[0], 0x20);
    EXPECT_EQ(Cell(3, 3)[1], 0x07);
    EXPECT_EQ(pcPeek16(kBdaCursorPos), 0);
    EXPECT_EQ(pcPeek8(kBdaCursorShape + 1), 6);
    EXPECT_EQ(pcPeek8(kBdaScreenRows), 24);
}

TEST(Bios, CursorPositionAndShape) {
    SetMode(3);
    // DH is the row and DL the column. The data area keeps them as one word a page with the column
    // in the low byte, so the column is found first.
    Call(0x10, 0x0200, 0x0000, 0, 0x050A);  // page 0, row 5, column 10
    EXPECT_EQ(pcPeek8(kBdaCursorPos), 10);
    EXPECT_EQ(pcPeek8(kBdaCursorPos + 1), 5);
    Call(0x10, 0x0200, 0x0100, 0, 0x0102);  // page 1 has its own slot
    EXPECT_EQ(pcPeek8(kBdaCursorPos + 2), 2);
    EXPECT_EQ(pcPeek8(kBdaCursorPos + 3), 1);

    // Asks for page 0 after page 1 was moved, which shows that the second call did not touch the
    // first page's position.
    REGS r = Call(0x10, 0x0300, 0x0000);
    EXPECT_EQ(r.h.dh, 5);
    EXPECT_EQ(r.h.dl, 10);
    EXPECT_EQ(r.h.ch, 6);
    EXPECT_EQ(r.h.cl, 7);

    // Bit 5 of the start line, 0x20 in CH, switches the cursor off. The service stores the shape
    // as given and reports it again, so a program can save and restore a hidden cursor.
    Call(0x10, 0x0100, 0, 0x2000);  // hidden
    EXPECT_EQ(pcPeek8(kBdaCursorShape + 1), 0x20);
    EXPECT_EQ(pcPeek8(kBdaCursorShape), 0x00);
    r = Call(0x10, 0x0300);
    EXPECT_EQ(r.w.cx, 0x2000);
}

// Screen rows carry their number as character, columns as attribute.
void FillScreen() {
    // After this a cell tells where it came from: the characters run from 'A' in row 0 to 'Y' in
    // row 24 and the attributes from 0 to 79. A scroll that moved a cell sideways would be noticed
    // by its attribute.
    for (int row = 0; row < 25; row++)
        for (int col = 0; col < 80; col++) {
            Cell(row, col)[0] = uint8_t('A' + row);
            Cell(row, col)[1] = uint8_t(col);
        }
}

// One scroll call and its expected result. `sources` needs one entry for each row of the window
// after it is cut to the screen, since the test indexes it by the distance from `top`.
struct ScrollCase {
    const char* name;
    uint8_t function, lines;
    int top, left, bottom, right;  // as passed in CH, CL, DH, DL
    std::vector<int> sources;      // per window row: the old row shown there, -1 blank
};

void PrintTo(const ScrollCase& c, std::ostream* os) {
    *os << c.name;
}

class BiosScroll : public testing::TestWithParam<ScrollCase> {};

// Checks the whole screen against the map of rows: cells in the window must come from the listed
// row with their column unchanged, blank rows must be spaces in the attribute passed in BH, 0x1F,
// and cells outside must not have moved.
TEST_P(BiosScroll, MovesOnlyTheWindow) {
    const ScrollCase& c = GetParam();
    SetMode(3);
    FillScreen();
    Call(0x10, uint32_t(c.function) << 8 | c.lines, 0x1F00, uint32_t(c.top << 8 | c.left),
         uint32_t(c.bottom << 8 | c.right));
    // The service has to cut the window to the screen, so the test does the same. For
    // "ClippedToScreen" 255 becomes row 24 and column 79, which leaves five rows.
    const int bottom = std::min(c.bottom, 24), right = std::min(c.right, 79);
    for (int row = 0; row < 25; row++)
        for (int col = 0; col < 80; col++) {
            const uint8_t* cell = Cell(row, col);
            bool inside = row >= c.top && row <= bottom && col >= c.left && col <= right;
            int source = inside ? c.sources[size_t(row - c.top)] : row;
            if (source < 0) {
                ASSERT_EQ(cell[0], 0x20) << row << "," << col;
                ASSERT_EQ(cell[1], 0x1F) << row << "," << col;
            } else {
                ASSERT_EQ(cell[0], 'A' + source) << row << "," << col;
                ASSERT_EQ(cell[1], col) << row << "," << col;
            }
        }
    // Memory after the 25 rows is not part of the screen.
    EXPECT_EQ(pcPeek8(kColorText + 4000), 0x20);
    EXPECT_EQ(pcPeek8(kColorText + 4001), 0x07);
}

// Function 6 moves up and 7 down. With rows 2 to 4 and one line up, row 2 shows old row 3, row 3
// shows old row 4, and row 4 is blank. A count of 0, or one larger than the window, clears the
// window.
INSTANTIATE_TEST_SUITE_P(
    Cases, BiosScroll,
    testing::Values(ScrollCase{"UpOne", 6, 1, 2, 10, 4, 19, {3, 4, -1}},
                    ScrollCase{"UpTwo", 6, 2, 2, 10, 4, 19, {4, -1, -1}},
                    ScrollCase{"UpZeroClears", 6, 0, 2, 10, 4, 19, {-1, -1, -1}},
                    ScrollCase{"UpMoreThanWindowClears", 6, 9, 2, 10, 4, 19, {-1, -1, -1}},
                    ScrollCase{"DownOne", 7, 1, 2, 10, 4, 19, {-1, 2, 3}},
                    ScrollCase{"DownTwo", 7, 2, 2, 10, 4, 19, {-1, -1, 2}},
                    ScrollCase{"SingleCell", 6, 1, 7, 7, 7, 7, {-1}},
                    ScrollCase{"ClippedToScreen", 6, 1, 20, 0, 255, 255, {21, 22, 23, 24, -1}}),
    [](const testing::TestParamInfo<ScrollCase>& info) { return info.param.name; });

TEST(Bios, ScrollWithTopBelowBottomDoesNothing) {
    SetMode(3);
    FillScreen();
    // The window runs from row 5 to row 2. Such a window holds no rows, so the call must return
    // without moving or clearing anything.
    Call(0x10, 0x0601, 0x1F00, 0x0500, 0x024F);
    for (int row = 0; row < 25; row++) ASSERT_EQ(Cell(row, 0)[0], 'A' + row);
}

TEST(Int386, OtherVectorsLeaveRegistersAlone) {
    REGS in{};
    in.x.eax = 0x1234;
    in.x.ebx = 0x5678;
    // The carry flag starts set, so the comparison also notices a dispatcher that clears it. For a
    // vector it does not serve, int386 copies the input and returns its EAX.
    in.x.cflag = 1;
    REGS out{};
    EXPECT_EQ(int386(0x99, &in, &out), 0x1234u);
    EXPECT_EQ(std::memcmp(&in, &out, sizeof in), 0);
}

TEST(Int386, DirectConsoleOutput) {
    testing::internal::CaptureStdout();
    // The character goes in DL and comes back in AL. It is a code page 437 character, so 0xC4 must
    // reach the host terminal as the UTF-8 line character.
    REGS r = Call(0x21, 0x0600, 0, 0, 'H');
    Call(0x21, 0x0600, 0, 0, 0xC4);
    Call(0x21, 0x0600, 0, 0, '\n');
    REGS in = Call(0x21, 0x0600, 0, 0, 0xFF);  // FFh reads the console: nothing waiting
    std::fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "H─\n");
    EXPECT_EQ(r.h.al, 'H');
    EXPECT_EQ(in.h.al, 0);
}

// ---------------------------------------------------------------- DOS files

struct MatchCase {
    // The expected answer is for one pattern and one name, where both are seen as a field of 8 and
    // a field of 3 characters padded with blanks.
    const char* pattern;
    const char* name;
    bool matches;
};

void PrintTo(const MatchCase& c, std::ostream* os) {
    *os << '"' << c.pattern << "\" ~ \"" << c.name << '"';
}

class DosMatch : public testing::TestWithParam<MatchCase> {};

TEST_P(DosMatch, Rules) {
    const MatchCase& c = GetParam();
    EXPECT_EQ(dosMatch83(c.pattern, c.name), c.matches) << c.pattern << " vs " << c.name;
}

// "A?.ZFA" fits "A.ZFA" since "?" also accepts padding, but "A*.Z?A" does not fit "A.ZF", where
// the pattern wants an A and finds padding. "*" alone leaves the extension field empty, so names
// with an extension fail. An overlong pattern field is cut, while an overlong name is refused
// outright.
INSTANTIATE_TEST_SUITE_P(
    Table, DosMatch,
    testing::Values(
        // "*.*" every name, "*" only names without an extension
        MatchCase{"*.*", "A.ZFA", true}, MatchCase{"*.*", "README", true},
        MatchCase{"*", "README", true}, MatchCase{"*", "A.ZFA", false},
        MatchCase{"*.", "README", true},
        // "?" is one character or the padding
        MatchCase{"?", "A", true}, MatchCase{"?", "AB", false}, MatchCase{"??", "A", true},
        MatchCase{"A?.ZFA", "A.ZFA", true}, MatchCase{"A.Z??", "A.Z", true},
        MatchCase{"A*.Z?A", "ABC.ZFA", true}, MatchCase{"A*.Z?A", "A.ZXA", true},
        MatchCase{"A*.Z?A", "B.ZFA", false}, MatchCase{"A*.Z?A", "A.ZF", false},
        MatchCase{"A*.Z?A", "A.ZFAX", false},
        // "*" ends its field: what follows it there is ignored
        MatchCase{"A*B.ZFA", "AXYZ.ZFA", true}, MatchCase{"*.Z*", "A.ZFA", true},
        MatchCase{"*.Z*", "A.TXT", false},
        // upper and lower case alike, on both sides
        MatchCase{"*.zfa", "TEST.ZFA", true}, MatchCase{"TEST.ZFA", "test.zfa", true},
        MatchCase{"t?st.Zfa", "TeSt.zFA", true}, MatchCase{"TEST.ZFA", "TEST.ZFB", false},
        // a field longer than its width is cut like DOS does
        MatchCase{"ABCDEFGHIJ.ZFA", "ABCDEFGH.ZFA", true},
        // names that are not 8.3 names never match
        MatchCase{"*.*", "ABCDEFGH.ZFA", true}, MatchCase{"*.*", "ABCDEFGHI.ZFA", false},
        MatchCase{"*.*", "A.ZFAX", false}, MatchCase{"*.*", "A.B.C", false},
        MatchCase{"*.*", ".hidden", false}, MatchCase{"*.*", "", false}, MatchCase{"*", ".", false},
        MatchCase{"*.*", "..", false}));

// Runs a search to its end and gathers the names in the order found. When the search runs out, or
// finds nothing at all, it must have released its state by itself; dosFindClose is for searches
// stopped early.
std::vector<std::string> Find(const std::string& pattern, unsigned attrib = _A_NORMAL) {
    std::vector<std::string> names;
    DOS_FIND f;
    for (unsigned rc = dosFindFirst(pattern.c_str(), attrib, &f); rc == 0; rc = dosFindNext(&f))
        names.push_back(f.name);
    EXPECT_EQ(f.state, nullptr);
    return names;
}

// A small folder with names in mixed case, names DOS cannot express, and a folder whose name looks
// like a file's. The relative names in the tests rely on `enter` having made it the current
// directory.
class DosDir : public testing::Test {
protected:
    void SetUp() override {
        // The subfolder must exist before the files below it are written. Each file is as long as
        // its name in the list, so "A.ZFA" has 5 bytes, which the size and content checks use.
        std::filesystem::create_directory(dir / "Sub");
        for (const char* name : {"b.zfa", "A.ZFA", "c.txt", "NOEXT", "longfilename.zfa", ".x.zfa",
                                 "Sub/x.dat", "Sub/Y.DAT"})
            WriteText(dir / name, std::string(std::strlen(name), 'z'));
        std::filesystem::create_directory(dir / "DIR.ZFA");
    }
    // The order of these two members matters. Members are destroyed in reverse, so the process
    // leaves the folder before it is deleted.
    TempDir dir;
    ChangeDir enter{dir.path()};
};

TEST_F(DosDir, FindSortsAndSkipsNon83) {
    using V = std::vector<std::string>;
    // Names come sorted without regard to case: by byte value "NOEXT" would precede "b.zfa".
    // "longfilename.zfa" and ".x.zfa" are left out because neither fits the 8.3 form.
    EXPECT_EQ(Find("*.zfa"), (V{"A.ZFA", "b.zfa"}));
    EXPECT_EQ(Find("*.*"), (V{"A.ZFA", "b.zfa", "c.txt", "NOEXT"}));
    EXPECT_EQ(Find("*"), (V{"NOEXT"}));
    EXPECT_EQ(Find("?.*"), (V{"A.ZFA", "b.zfa", "c.txt"}));
    // Folders join the result when their attribute is asked for and are sorted in among the files,
    // not grouped.
    EXPECT_EQ(Find("*.*", _A_SUBDIR), (V{"A.ZFA", "b.zfa", "c.txt", "DIR.ZFA", "NOEXT", "Sub"}));
    // Separators of both kinds, a drive, and a folder named in another case.
    EXPECT_EQ(Find("sub\\*.DAT"), (V{"x.dat", "Y.DAT"}));
    EXPECT_EQ(Find("C:SUB/y.*"), (V{"Y.DAT"}));
    EXPECT_EQ(Find(dir.path() + "/SUB/*.*"), (V{"x.dat", "Y.DAT"}));
}

TEST_F(DosDir, FindNameThatExistsAsTypedIsThatFileAlone) {
    using V = std::vector<std::string>;
    // These two names differ only in case, so the test needs a host file system that tells them
    // apart.
    WriteText(dir / "T.MAP", "upper");
    WriteText(dir / "t.map", "lower");
    struct {
        const char* pattern;
        V found;
    } cases[] = {
        {"T.MAP", {"T.MAP"}},          {"t.map", {"t.map"}},
        {"t.MAP", {"T.MAP", "t.map"}},  // as typed it names neither
        {"T.*", {"T.MAP", "t.map"}},    // wildcards match without regard to case
        {"sub\\Y.DAT", {"Y.DAT"}},     {"SUB\\y.dat", {"Y.DAT"}},
        {"Sub\\x.dat", {"x.dat"}},     {"DIR.ZFA", {}},  // a folder only when asked for
    };
    for (const auto& c : cases) EXPECT_EQ(Find(c.pattern), c.found) << c.pattern;
}

// Walks a search by hand, looking at the fields that Find drops, and checks that a closed search
// reports no further files.
TEST_F(DosDir, FindReportsAttributesAndSize) {
    DOS_FIND f;
    ASSERT_EQ(dosFindFirst("*.ZFA", _A_SUBDIR, &f), 0u);
    EXPECT_STREQ(f.name, "A.ZFA");
    EXPECT_EQ(f.size, 5u);
    EXPECT_FALSE(f.attrib & _A_SUBDIR);
    ASSERT_EQ(dosFindNext(&f), 0u);
    EXPECT_STREQ(f.name, "b.zfa");
    ASSERT_EQ(dosFindNext(&f), 0u);
    EXPECT_STREQ(f.name, "DIR.ZFA");
    EXPECT_TRUE(f.attrib & _A_SUBDIR);
    // A search left before its end still owns its state, so the caller has to close it. That
    // clears the pointer, and the following dosFindNext then fails instead of going on.
    dosFindClose(&f);  // stopped early
    EXPECT_EQ(f.state, nullptr);
    EXPECT_NE(dosFindNext(&f), 0u);

    // Without write permission for its owner the file must be reported as read-only. The mode is
    // changed by the plain host call, whose relative name works because the test runs inside the
    // folder.
    chmod("c.txt", 0444);
    ASSERT_EQ(dosFindFirst("C.TXT", _A_NORMAL, &f), 0u);
    EXPECT_TRUE(f.attrib & _A_RDONLY);
    dosFindClose(&f);
}

TEST_F(DosDir, FindWithoutMatches) {
    DOS_FIND f;
    // Nothing found, a missing folder and a name outside the 8.3 form all look alike to the
    // caller: a nonzero result. There is no state left to close in the first case, which the next
    // line checks.
    EXPECT_NE(dosFindFirst("*.MAP", _A_NORMAL, &f), 0u);
    EXPECT_EQ(f.state, nullptr);
    EXPECT_NE(dosFindFirst("NOWHERE\\*.*", _A_NORMAL, &f), 0u);
    EXPECT_NE(dosFindFirst("longfilename.zfa", _A_NORMAL, &f), 0u);
    EXPECT_TRUE(Find("DIR.ZFA").empty());  // a folder only when asked for
}

// Resolving must succeed here even for files that do not exist, because the result is also used to
// create them. Calls that are meant to fail use dosResolvePath directly.
std::string Resolve(const std::string& typed) {
    char out[kMaxPath];
    EXPECT_TRUE(dosResolvePath(typed.c_str(), out, sizeof out)) << typed;
    return out;
}

TEST_F(DosDir, ResolvesWithoutRegardToCase) {
    std::filesystem::create_directories(dir / "Maps/Deep");
    WriteText(dir / "Maps/Deep/E1M1.map", "map");
    WriteText(dir / "twin.txt", "lower");
    WriteText(dir / "TWIN.TXT", "upper");
    // Each component is looked up on its own: the spelling as typed wins, then the first match by
    // byte value, so "Twin.Txt" gives "TWIN.TXT" as capitals sort before small letters. From the
    // first component not found the typed spelling stays. The drive letter is dropped, backslashes
    // become slashes, and "." and ".." are kept in place.
    struct {
        const char* typed;
        const char* host;
    } cases[] = {
        {"maps\\deep\\e1m1.MAP", "Maps/Deep/E1M1.map"},
        {"C:MAPS/DEEP/E1M1.MAP", "Maps/Deep/E1M1.map"},
        {"c:\\tmp", "/tmp"},
        {"Maps\\NEW.MAP", "Maps/NEW.MAP"},         // new file under the typed name
        {"NODIR\\Sub\\X.MAP", "NODIR/Sub/X.MAP"},  // missing folders stay as typed
        {"maps\\.\\deep\\..\\DEEP\\e1m1.map", "Maps/./Deep/../Deep/E1M1.map"},
        {"twin.txt", "twin.txt"},  // exact matches win
        {"TWIN.TXT", "TWIN.TXT"},
        {"Twin.Txt", "TWIN.TXT"},  // else the first in byte order
        {"SUB\\", "Sub/"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(Resolve(c.typed), c.host) << c.typed;
    EXPECT_EQ(Resolve(dir.path() + "\\MAPS\\deep\\E1M1.MAP"), dir.path() + "/Maps/Deep/E1M1.map");

    // With the file's status, links followed.
    std::filesystem::create_symlink("twin.txt", dir / "LINK.TXT");
    // "link.txt" finds the link LINK.TXT and reports the 5 bytes of its target, not the size of
    // the link itself.
    struct {
        const char* typed;
        off_t size;  // -1 for no file
    } statuses[] = {{"twin.txt", 5}, {"Maps/Deep/e1m1.MAP", 3}, {"link.txt", 5}, {"none.txt", -1}};
    for (const auto& c : statuses) {
        char out[kMaxPath];
        struct stat st;
        ASSERT_TRUE(dosResolvePath(c.typed, out, sizeof out, &st)) << c.typed;
        // A missing file is no error for dosResolvePath; it is told apart by a mode of 0. Callers
        // that pass a status must test that before they trust the size.
        EXPECT_EQ(st.st_mode != 0, c.size >= 0) << c.typed;
        if (c.size >= 0) {
            EXPECT_TRUE(S_ISREG(st.st_mode)) << c.typed;
            EXPECT_EQ(st.st_size, c.size) << c.typed;
        }
    }

    // The 18 characters of the result do not fit in 8 bytes. The call must fail and say why, since
    // a shortened path could name a different file.
    char small[8];
    EXPECT_FALSE(dosResolvePath("maps\\deep\\e1m1.map", small, sizeof small));
    EXPECT_EQ(errno, ENAMETOOLONG);
}

// A name that comes back as typed means "not in the folder", a changed spelling means "found".
// Each step changes the folder in one way and then looks for the old or new name, so a listing
// kept from before the change gives the wrong answer.
TEST_F(DosDir, KeptListingsFollowEveryChange) {
    WriteText(dir / "k.txt", "a");
    EXPECT_EQ(Resolve("K.TXT"), "k.txt");
    // Changes by others are seen through the folder's time stamp.
    ASSERT_EQ(rename("k.txt", "m.txt"), 0);
    EXPECT_EQ(Resolve("K.TXT"), "K.TXT");
    EXPECT_EQ(Resolve("M.TXT"), "m.txt");
    // And this process's own, through the file services.
    ASSERT_EQ(dosRename("M.TXT", "n.txt"), 0);
    EXPECT_EQ(Resolve("N.TXT"), "n.txt");
    EXPECT_EQ(Resolve("M.TXT"), "M.TXT");
    int h = dosOpen("p.txt", O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(h, 0);
    dosClose(h);
    EXPECT_EQ(Resolve("P.TXT"), "p.txt");
    ASSERT_EQ(dosRemove("N.TXT"), 0);
    EXPECT_EQ(Resolve("N.TXT"), "N.TXT");
    std::string temp;
    // The name contains a part that is not known beforehand, so a capitalised copy is made to look
    // it up. It must lead back to the exact spelling on disk.
    h = dosCreateTemp("s.txt", temp);
    ASSERT_GE(h, 0);
    dosClose(h);
    std::string upper = temp;
    for (char& c : upper) c = char(toupper(c));
    EXPECT_EQ(Resolve(upper), temp);
    // A replacing rename of host names, over an existing file and not.
    WriteText(dir / "s.txt", "old");
    // The empty temporary file takes the place of "s.txt", so the old text is gone. The temporary
    // name must leave the listing too, which the check after the next proves by getting its typed
    // form back.
    ASSERT_EQ(dosReplace(temp.c_str(), "s.txt"), 0);
    EXPECT_EQ(ReadText(dir / "s.txt"), "");
    EXPECT_EQ(Resolve(upper), upper);
    ASSERT_EQ(dosReplace("s.txt", "u.txt"), 0);
    EXPECT_EQ(Resolve("U.TXT"), "u.txt");
    EXPECT_EQ(Resolve("S.TXT"), "S.TXT");
    // A rename from another folder into the kept one.
    ASSERT_EQ(dosRename("Sub/x.dat", "q.txt"), 0);
    EXPECT_EQ(Resolve("Q.TXT"), "q.txt");
    ASSERT_EQ(dosRename("q.txt", "Sub/x.dat"), 0);
    EXPECT_EQ(Resolve("Q.TXT"), "Q.TXT");
}

// After this process's own changes the kept listing still sees those of
// others: a name it does not hold, made since, and one it holds, gone since.
TEST_F(DosDir, KeptListingAfterOwnChangesSeesOthers) {
    // This first lookup fills the listing that the rest of the test relies on being kept. Only
    // then do the process's own changes and the plain host calls alternate.
    EXPECT_EQ(Resolve("C.TXT"), "c.txt");
    int h = dosOpen("own.txt", O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(h, 0);
    dosClose(h);
    ASSERT_EQ(dosRename("own.txt", "mine.txt"), 0);
    WriteText(dir / "theirs.txt", "t");
    EXPECT_EQ(Resolve("THEIRS.TXT"), "theirs.txt");
    ASSERT_EQ(dosRemove("mine.txt"), 0);
    ASSERT_EQ(rename("c.txt", "d.txt"), 0);
    EXPECT_EQ(Resolve("C.TXT"), "C.TXT");
    EXPECT_EQ(Resolve("D.TXT"), "d.txt");
}

// Follows one file from creation to removal, using a different spelling for nearly every call. The
// folder listings show which spelling ended up on disk.
TEST_F(DosDir, FileServices) {
    std::filesystem::create_directory(dir / "Maps");
    // A new file gets the name as typed, in the folder found without regard to case.
    int h = dosOpen("MAPS\\New.Map", O_WRONLY | O_CREAT | O_TRUNC | O_BINARY, 0644);
    ASSERT_GE(h, 0);
    // The read part below depends on these ten bytes: from position 4 six are left, so a read of
    // 16 returns 6. The buffer starts zeroed, which is what ends the string.
    EXPECT_EQ(dosWrite(h, "0123456789", 10), 10);
    EXPECT_EQ(dosFileLength(h), 10);
    EXPECT_EQ(dosClose(h), 0);
    EXPECT_EQ(ListDir(dir / "Maps"), std::vector<std::string>{"New.Map"});

    h = dosOpen("maps/NEW.MAP", O_RDONLY | O_BINARY);
    ASSERT_GE(h, 0);
    EXPECT_EQ(dosSeek(h, 4, SEEK_SET), 4);
    char buf[16] = {};
    EXPECT_EQ(dosRead(h, buf, sizeof buf), 6);
    EXPECT_STREQ(buf, "456789");
    EXPECT_EQ(dosFileLength(h), 10);
    EXPECT_EQ(dosSeek(h, 0, SEEK_CUR), 10);  // the length does not move the position
    dosClose(h);

    EXPECT_EQ(dosOpen("NOPE.MAP", O_RDONLY), -1);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_TRUE(dosExists("MAPS\\NEW.MAP"));
    EXPECT_FALSE(dosExists("MAPS\\OLD.MAP"));

    // A rename never replaces a file, like DOS.
    EXPECT_EQ(dosRename("MAPS\\NEW.MAP", "a.zfa"), -1);
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(ReadText(dir / "A.ZFA"), "zzzzz");
    EXPECT_EQ(ReadText(dir / "Maps/New.Map"), "0123456789");
    // With a free target the new name is written as typed, which is why the folder now lists
    // "NEW.MA4" in capitals.
    EXPECT_EQ(dosRename("MAPS\\NEW.MAP", "MAPS\\NEW.MA4"), 0);
    EXPECT_EQ(ListDir(dir / "Maps"), std::vector<std::string>{"NEW.MA4"});

    EXPECT_EQ(dosRemove("maps\\new.ma4"), 0);
    EXPECT_TRUE(ListDir(dir / "Maps").empty());
    EXPECT_EQ(dosRemove("maps\\new.ma4"), -1);
}

TEST_F(DosDir, TempFiles) {
    // Named after the file they stand in for, hidden from the directory search.
    std::string first, second;
    // Two requests for the same target while the first file is still open must give two different
    // files, so that two writers cannot share one.
    int a = dosCreateTemp("A.ZFA", first);
    int b = dosCreateTemp("A.ZFA", second);
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    EXPECT_NE(first, second);
    for (const std::string& name : {first, second}) {
        // The parts are 7 characters of ".A.ZFA.", 6 that vary and 4 of ".tmp", 17 in all. The
        // leading dot is what keeps such a name out of the 8.3 search.
        EXPECT_EQ(name.size(), 17u) << name;
        EXPECT_EQ(name.substr(0, 7), ".A.ZFA.") << name;
        EXPECT_EQ(name.substr(13), ".tmp") << name;
        EXPECT_TRUE(FileExists(dir / name));
    }
    DOS_FIND find;
    // Even a search that asks for hidden and system files must not report the temporary ones,
    // neither by a general pattern nor by ones aimed at their parts.
    for (const char* pattern : {"*.*", "*.TMP", "?A*.*"}) {
        for (unsigned found = dosFindFirst(pattern, _A_HIDDEN | _A_SYSTEM, &find); found == 0;
             found = dosFindNext(&find))
            EXPECT_NE(find.name[0], '.') << pattern << " found " << find.name;
    }
    EXPECT_EQ(dosWrite(a, "abc", 3), 3);
    EXPECT_EQ(dosSeek(a, 0, SEEK_SET), 0);
    char buf[4] = {};
    EXPECT_EQ(dosRead(a, buf, 3), 3);  // open for reading and writing
    EXPECT_STREQ(buf, "abc");
    dosClose(a);
    dosClose(b);

    std::string inSub;
    int c = dosCreateTemp("Sub/X.DAT", inSub);
    ASSERT_GE(c, 0);
    dosClose(c);
    // The temporary file is placed in its target's folder. dosReplace can then be a rename within
    // one folder instead of a copy between file systems.
    EXPECT_EQ(inSub.substr(0, 11), "Sub/.X.DAT.");
    EXPECT_TRUE(FileExists(dir / inSub));

    EXPECT_EQ(dosCreateTemp("NOWHERE/A.ZFA", inSub), -1);
    // With the dots, the varying part and the ending, 250 characters grow to 262, more than the
    // 255 that common host file systems allow for one name.
    EXPECT_EQ(dosCreateTemp(std::string(250, 'x').c_str(), inSub), -1);
    EXPECT_EQ(errno, ENAMETOOLONG);
}

// One path and the four parts it must split into. The parts keep their punctuation: the drive its
// colon, the folder its final separator, the extension its dot.
struct SplitCase {
    const char* path;
    const char *drive, *dir, *name, *ext;
};

void PrintTo(const SplitCase& c, std::ostream* os) {
    *os << '"' << c.path << '"';
}

class DosSplit : public testing::TestWithParam<SplitCase> {};

// Splits and joins again. As the parts keep their punctuation, the join must not add any of its
// own, and the result has to equal the input character for character.
TEST_P(DosSplit, PartsAndBack) {
    const SplitCase& c = GetParam();
    char drive[kMaxPath], dir[kMaxPath], name[kMaxPath], ext[kMaxPath], path[kMaxPath];
    dosSplitPath(c.path, drive, dir, name, ext);
    EXPECT_STREQ(drive, c.drive);
    EXPECT_STREQ(dir, c.dir);
    EXPECT_STREQ(name, c.name);
    EXPECT_STREQ(ext, c.ext);
    dosMakePath(path, drive, dir, name, ext);
    EXPECT_STREQ(path, c.path);
}

// The extension starts at the last dot of the last component: "a.b.c" gives "a.b" and ".c", while
// the dot in "dir.x\file" belongs to the folder. A name that begins with its only dot has an empty
// name part.
INSTANTIATE_TEST_SUITE_P(
    Table, DosSplit,
    testing::Values(SplitCase{"C:\\DIR\\SUB\\FILE.EXT", "C:", "\\DIR\\SUB\\", "FILE", ".EXT"},
                    SplitCase{"name", "", "", "name", ""},
                    SplitCase{"dir/a.b.c", "", "dir/", "a.b", ".c"},
                    SplitCase{"dir.x\\file", "", "dir.x\\", "file", ""},
                    SplitCase{"d:file.", "d:", "", "file", "."},
                    SplitCase{".bak", "", "", "", ".bak"}, SplitCase{"", "", "", "", ""}));

TEST(DosPath, MakeAddsSeparatorsAndDots) {
    char path[kMaxPath];
    // Here the parts come without punctuation, so the colon, the backslash and the dot are added.
    // The next calls show that a separator or dot already present is not doubled and that a null
    // part counts as empty.
    dosMakePath(path, "C", "DIR", "FILE", "EXT");
    EXPECT_STREQ(path, "C:DIR\\FILE.EXT");
    dosMakePath(path, nullptr, "a/b/", "f", nullptr);
    EXPECT_STREQ(path, "a/b/f");
    dosMakePath(path, "", "", "F", ".ZFA");
    EXPECT_STREQ(path, "F.ZFA");

    // Every part and the whole path stay within kMaxPath characters.
    std::string longName(300, 'n');
    // 300 characters do not fit, so the result is cut to kMaxPath - 1 plus the terminator. In this
    // call that means the extension is lost, whereas the split below cuts each part on its own and
    // still delivers ".ZFA".
    dosMakePath(path, "", "", longName.c_str(), ".ZFA");
    EXPECT_EQ(std::strlen(path), size_t(kMaxPath - 1));
    char drive[kMaxPath], dir[kMaxPath], name[kMaxPath], ext[kMaxPath];
    dosSplitPath((longName + "/" + longName + ".ZFA").c_str(), drive, dir, name, ext);
    EXPECT_EQ(std::strlen(dir), size_t(kMaxPath - 1));
    EXPECT_EQ(std::strlen(name), size_t(kMaxPath - 1));
    EXPECT_STREQ(ext, ".ZFA");

    // Parts may be left out, and a part may be the path itself.
    char inPlace[kMaxPath] = "SUB\\NAME.SEQ";
    // The output buffer is also the input. The path has to be examined completely before the name
    // is copied over its beginning.
    dosSplitPath(inPlace, nullptr, nullptr, inPlace, nullptr);
    EXPECT_STREQ(inPlace, "NAME");
}

TEST(DosHandles, RaisesTheSoftLimit) {
    rlimit before;
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &before), 0);
    // A request below the current soft limit must not lower it; the answer is the limit in force,
    // capped at what an int can hold.
    EXPECT_EQ(dosSetMaxHandles(1), int(std::min<rlim_t>(before.rlim_cur, INT32_MAX)));

    rlimit low = before;
    // Lowers only the soft limit, which a process may raise again up to the hard limit without
    // privileges. That gives the following call something to raise, whatever the machine's
    // settings are.
    low.rlim_cur = 20;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
    EXPECT_EQ(dosSetMaxHandles(30), 30);
    rlimit now;
    getrlimit(RLIMIT_NOFILE, &now);
    EXPECT_EQ(now.rlim_cur, 30u);
    // The limit plus one must fit in an int, so the check is left out for an unlimited or very
    // large hard limit. Where it runs, the request is cut to the hard limit instead of failing.
    if (before.rlim_max != RLIM_INFINITY && before.rlim_max < INT32_MAX) {
        EXPECT_EQ(dosSetMaxHandles(int(before.rlim_max) + 1), int(before.rlim_max));
    }
    // Limits belong to the whole process, so the former values have to return before other tests
    // open files.
    setrlimit(RLIMIT_NOFILE, &before);
}

// ---------------------------------------------------------------- DPMI

class Dpmi : public testing::Test {
protected:
    // The environment outlives a test, so a memory size set here would otherwise reach the
    // following tests in this process.
    void TearDown() override { unsetenv("TORVE_DPMI_MEMORY"); }
    static DPMI_MEMINFO Info() {
        DPMI_MEMINFO info;
        // The filler makes a field the service did not write stand out, and the carry flag is set
        // beforehand so that success requires the service to clear it. The buffer travels as the
        // fourth argument of int386x.
        std::memset(&info, 0xAA, sizeof info);
        REGS r{};
        r.x.eax = 0x0500;
        r.x.cflag = 1;
        int386x(0x31, &r, &r, &info);
        EXPECT_EQ(r.x.cflag, 0u);
        return info;
    }
};

TEST_F(Dpmi, MemoryReport) {
    unsetenv("TORVE_DPMI_MEMORY");
    DPMI_MEMINFO info = Info();
    // Without a setting the host reports 64 MiB. The other fields count pages of 4096 bytes:
    // 67108864 / 4096 = 16384, and for the 1048576 bytes set below 256.
    EXPECT_EQ(info.LargestBlockAvail, 64u << 20);
    EXPECT_EQ(info.MaxLockablePages, 16384u);
    EXPECT_EQ(info.MaxUnlockedPages, 16384u);
    EXPECT_EQ(info.NumFreePages, 16384u);
    EXPECT_EQ(info.TotalPhysicalPages, 16384u);

    setenv("TORVE_DPMI_MEMORY", "1048576", 1);
    info = Info();
    EXPECT_EQ(info.LargestBlockAvail, 1048576u);
    EXPECT_EQ(info.MaxLockablePages, 256u);
    EXPECT_EQ(info.NumFreePages, 256u);

    // A value that is not entirely a number, is negative or empty, or does not fit in 32 bits
    // falls back to the default. 4294967296 is the first that is too large, and 4294967295 below
    // is still accepted.
    for (const char* bad : {"lots", "12k", "-5", "4294967296", ""}) {
        setenv("TORVE_DPMI_MEMORY", bad, 1);
        EXPECT_EQ(dpmiHostMemory(), 64u << 20) << bad;
    }
    setenv("TORVE_DPMI_MEMORY", "4294967295", 1);
    EXPECT_EQ(dpmiHostMemory(), 4294967295u);

    REGS r{};
    r.x.eax = 0x0500;
    // Plain int386 carries no buffer, so the memory report has nowhere to go and must fail with
    // the carry flag set instead of writing anywhere.
    int386(0x31, &r, &r);  // no buffer to fill
    EXPECT_EQ(r.x.cflag, 1u);
    r.x.eax = 0x0400;  // a function this host does not offer
    int386(0x31, &r, &r);
    EXPECT_EQ(r.x.cflag, 1u);
    EXPECT_EQ(r.w.ax, 0x8001);
}

TEST_F(Dpmi, LockRecords) {
    // Locks are counted for the whole process, so the test compares with the count at its start
    // instead of with 0.
    const int before = dpmiLockedCount();
    // Below 1 MiB the address fits BX:CX; size in SI:DI.
    REGS r{};
    // Function 0600h takes the address split over BX and CX and the size over SI and DI, high half
    // first. Here that is address 0x0000046C with 4 bytes.
    r.x.eax = 0x0600;
    r.x.ebx = 0x0000;
    r.x.ecx = 0x046C;
    r.x.esi = 0x0000;
    r.x.edi = 0x0004;
    r.x.cflag = 1;
    int386(0x31, &r, &r);
    EXPECT_EQ(r.x.cflag, 0u);
    EXPECT_TRUE(dpmiIsLocked(0x46C, 4));
    // The same memory asked for by its host address: bytes 0x46D and 0x46E lie inside the region
    // locked by PC address. One byte beyond the four, as in the next check, and the answer must be
    // no.
    EXPECT_TRUE(dpmiIsLocked(reinterpret_cast<uintptr_t>(pcLinear(0x46D)), 2));
    EXPECT_FALSE(dpmiIsLocked(0x46C, 5));

    static uint8_t table[0x20000];  // over 64 KiB, so SI matters
    // The size 0x20000 splits into SI = 2 and DI = 0. If SI were ignored the region would be empty
    // and the checks of its last byte would fail.
    ASSERT_TRUE(dpmiLockRegion(table, sizeof table));
    EXPECT_EQ(dpmiLockedCount(), before + 2);
    EXPECT_TRUE(dpmiIsLocked(reinterpret_cast<uintptr_t>(table), sizeof table));
    EXPECT_TRUE(dpmiIsLocked(reinterpret_cast<uintptr_t>(table + 0x1FFFF), 1));
    EXPECT_FALSE(dpmiIsLocked(reinterpret_cast<uintptr_t>(table + 0x1FFFF), 2));

    // Unlocking needs the same start and size as the lock. Releasing only a part is refused, and
    // so is a second release of the same region at the end of the test.
    EXPECT_FALSE(dpmiUnlockRegion(table, 16));  // not a locked region
    EXPECT_TRUE(dpmiUnlockRegion(table, sizeof table));
    EXPECT_FALSE(dpmiIsLocked(reinterpret_cast<uintptr_t>(table), 1));
    EXPECT_TRUE(dpmiUnlockRegion(pcLinear(0x46C), 4));
    EXPECT_EQ(dpmiLockedCount(), before);
    EXPECT_FALSE(dpmiUnlockRegion(pcLinear(0x46C), 4));
}

// ---------------------------------------------------------------- ports, DAC, display

void SetDac(uint8_t index, uint8_t r, uint8_t g, uint8_t b) {
    pcOutp(0x3C8, index);
    pcOutp(0x3C9, r);
    pcOutp(0x3C9, g);
    pcOutp(0x3C9, b);
}

TEST(Ports, DacSequence) {
    // Brings both registers to a known value before the recording starts. The version counts real
    // changes only, so the later writes must differ from what is there.
    SetDac(5, 0, 0, 0);
    SetDac(6, 0, 0, 0);
    PortTraffic traffic;
    const uint32_t version = vgaDacVersion();
    pcOutp(0x3C8, 5);
    pcOutp(0x3C9, 10);
    pcOutp(0x3C9, 20);
    EXPECT_EQ(vgaDacVersion(), version);  // a register changes once its blue arrives
    // Only the low six bits count, so 255 is stored as 63. This third write completes register 5,
    // and the index moves on by itself.
    pcOutp(0x3C9, 255);
    for (uint8_t v : {1, 2, 3}) pcOutp(0x3C9, v);  // the index moved on to 6
    const uint8_t* dac = vgaDac();
    // The table holds three bytes for each register, so register 5 starts at 15 and register 6 at
    // 18.
    EXPECT_EQ(dac[15], 10);
    EXPECT_EQ(dac[16], 20);
    EXPECT_EQ(dac[17], 63);
    EXPECT_EQ(dac[18], 1);
    EXPECT_EQ(dac[19], 2);
    EXPECT_EQ(dac[20], 3);
    EXPECT_EQ(vgaDacVersion(), version + 2);
    SetDac(5, 10, 20, 63);  // no change, no new version
    EXPECT_EQ(vgaDacVersion(), version + 2);

    // Reading has its own index port and moves on in the same way: the fourth read already returns
    // the red of register 6.
    pcOutp(0x3C7, 5);
    std::vector<uint8_t> read;
    for (int i = 0; i < 4; i++) read.push_back(pcInp(0x3C9));
    EXPECT_EQ(read, (std::vector<uint8_t>{10, 20, 63, 1}));
    EXPECT_EQ(pcInp(0x3C7), 3);  // reading
    EXPECT_EQ(pcInp(0x123), 0xFF);
    // Stops the recording, so the write that follows, which puts the DAC back to register 0 for
    // writing, is not in the list.
    traffic.Stop();
    pcOutp(0x3C8, 0);

    // The record shows the traffic at the port, not the stored result: the write appears as 255
    // although the register holds 63. Reads appear with the value they returned, including 0xFF
    // for a port nobody serves.
    std::vector<PortAccess> expected = {
        {true, 0x3C8, 5},   {true, 0x3C9, 10},   {true, 0x3C9, 20},  {true, 0x3C9, 255},
        {true, 0x3C9, 1},   {true, 0x3C9, 2},    {true, 0x3C9, 3},   {true, 0x3C8, 5},
        {true, 0x3C9, 10},  {true, 0x3C9, 20},   {true, 0x3C9, 63},  {true, 0x3C7, 5},
        {false, 0x3C9, 10}, {false, 0x3C9, 20},  {false, 0x3C9, 63}, {false, 0x3C9, 1},
        {false, 0x3C7, 3},  {false, 0x123, 0xFF}};
    EXPECT_EQ(traffic.Accesses(), expected);
}

// Six bits are widened so that 63 reaches full white: 32 * 4 + 32 / 16 = 130. Multiplying by 4
// alone would stop at 252.
TEST(Display, DacWidening) {
    EXPECT_EQ(dacTo8(0), 0);
    EXPECT_EQ(dacTo8(63), 255);
    EXPECT_EQ(dacTo8(32), 130);
    EXPECT_EQ(dacTo8(1), 4);
}

// Reads a PNG back with libpng's simplified interface. On failure the result is empty and width
// and height keep their old values, so callers should set them beforehand.
std::vector<uint8_t> ReadPngRgb(const std::string& path, uint32_t& width, uint32_t& height) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
    // Looks at the format stored in the file before another one is requested: it must be colour
    // without alpha. The requested format has to be set before PNG_IMAGE_SIZE, which computes the
    // buffer size from it.
    EXPECT_EQ(image.format & PNG_FORMAT_FLAG_COLOR, PNG_FORMAT_FLAG_COLOR);
    EXPECT_EQ(image.format & PNG_FORMAT_FLAG_ALPHA, 0u);
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return {};
    width = image.width;
    height = image.height;
    return rgb;
}

TEST(Display, PresentAndCapture) {
    TempDir dir;
    SetMode(3);
    displaySetBackend(nullptr);
    displayPresent(std::vector<uint8_t>(16).data(), 4);  // closed: ignored
    displayOpen(3, 2);
    // An open display has no frame until the first present. Saving must then fail and must not
    // leave an empty file behind.
    EXPECT_EQ(displayLastFrame(), nullptr);
    EXPECT_FALSE(displaySavePng((dir / "none.png").c_str()));
    EXPECT_FALSE(FileExists(dir / "none.png"));

    SetDac(0, 0, 0, 0);
    SetDac(1, 63, 0, 0);
    SetDac(2, 0, 32, 63);
    SetDac(3, 1, 2, 3);
    // Rows 5 bytes apart; the two bytes past each row are not part of the frame.
    const uint8_t pixels[] = {1, 2, 3, 9, 9, 0, 1, 2, 9, 9};
    displayPresent(pixels, 5);
    // The colours after widening: (0, 32, 63) becomes 0x0082FF and (1, 2, 3) becomes 0x04080C. The
    // filler value 9 would show up in the second row if the pitch of 5 were taken for the width of
    // 3.
    const uint32_t expected[] = {0xFF0000, 0x0082FF, 0x04080C, 0x000000, 0xFF0000, 0x0082FF};
    ASSERT_NE(displayLastFrame(), nullptr);
    EXPECT_EQ(std::vector<uint32_t>(displayLastFrame(), displayLastFrame() + 6),
              std::vector<uint32_t>(expected, expected + 6));

    // The DAC is read again when it changes.
    SetDac(1, 0, 63, 0);
    displayPresent(pixels, 5);
    EXPECT_EQ(displayLastFrame()[0], 0x00FF00u);

    ASSERT_TRUE(displaySavePng((dir / "frame.png").c_str()));
    uint32_t w = 0, h = 0;
    std::vector<uint8_t> rgb = ReadPngRgb(dir / "frame.png", w, h);
    ASSERT_EQ(w, 3u);
    ASSERT_EQ(h, 2u);
    const std::vector<uint8_t> want = {0x00, 0xFF, 0x00, 0x00, 0x82, 0xFF, 0x04, 0x08, 0x0C,
                                       0x00, 0x00, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x82, 0xFF};
    EXPECT_EQ(rgb, want);

    SetMode(3);  // text mode closes the display; the last frame stays for captures
    EXPECT_FALSE(displayIsOpen());
    EXPECT_TRUE(displaySavePng((dir / "after.png").c_str()));
    EXPECT_FALSE(displaySavePng((dir / "no/such/dir/x.png").c_str()));
}

// Every pixel through its palette entry, whatever the frame's width (whole
// blocks of the vector path and the rest) and the pitch of the output.
TEST(Display, ToRgbLooksUpEveryPixel) {
    // The fixed seed makes each run use the same colours and pixels, so a failure can be repeated.
    std::mt19937 rng(5);
    uint32_t palette[256];
    for (uint32_t& c : palette) c = rng() & 0xFFFFFF;
    // The sizes cover a wide frame, one with odd pixels left over in its rows, a single row and
    // one of only five pixels. Two of them have a pitch larger than the width, so there is space
    // after each row that must stay untouched.
    for (auto [w, h, pitch] : {std::tuple(640, 3, 640), std::tuple(131, 4, 140),
                               std::tuple(64, 1, 64), std::tuple(5, 2, 9)}) {
        std::vector<uint8_t> pixels(size_t(w) * h);
        for (uint8_t& p : pixels) p = uint8_t(rng());
        // Palette entries are at most 0xFFFFFF, so this filler cannot be mistaken for a converted
        // pixel.
        std::vector<uint32_t> rgb(size_t(pitch) * h, 0xDEADBEEF);
        displayToRgb({pixels.data(), palette, w, h}, rgb.data(), pitch);
        for (int y = 0; y < h; y++)
            for (int x = 0; x < pitch; x++)
                ASSERT_EQ(rgb[size_t(y) * pitch + x],
                          x < w ? palette[pixels[size_t(y) * w + x]] : 0xDEADBEEF)
                    << w << " x " << h << ": " << x << ", " << y;
    }
}

TEST(Display, UnknownBackendIsAnError) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process chooses again
    EXPECT_EXIT(
        {
            setenv("TORVE_DISPLAY", "bogus", 1);
            displayOpen(320, 200);
        },
        testing::ExitedWithCode(1), "Unknown display back-end \"bogus\" in TORVE_DISPLAY");
}

// The window back-end is the registered maker's; each case runs in a fresh
// process, which chooses its back-end anew.
TEST(Display, WindowComesFromTheRegisteredMaker) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Opening it ends the process with status 7, a value none of the other outcomes uses, so the
    // exit status alone tells which back-end was chosen.
    struct Marked : DisplayBackend {  // shows that the maker's back-end was chosen
        void Open(int, int) override { std::exit(7); }
        void Close() override {}
        void Present(const DisplayFrame&) override {}
    };
    using Maker = DisplayBackend* (*)(const char**);
    static const Maker kMaker = [](const char**) -> DisplayBackend* { return new Marked; };
    static const Maker kNoWindow = [](const char** why) -> DisplayBackend* {
        *why = "none here";
        return nullptr;
    };
    // Status 7 means the maker's window, 1 an error with its message, and 0 that displayOpen
    // returned on the null back-end.
    struct Case {
        const char* display;  // TORVE_DISPLAY, null for unset
        Maker maker;
        bool scripted;
        int status;
        const char* message;
    };
    // An unset variable asks for a window but lets a scripted run go on without one. The explicit
    // "window" does not: there the failure stays an error even with a script, and the advice to
    // use the null back-end is given only without one.
    const Case cases[] = {
        {nullptr, kMaker, false, 7, ""},
        {"window", kMaker, false, 7, ""},
        {"window", nullptr, false, 1, "cannot open a window: this program has no window"},
        {"window", kNoWindow, false, 1,
         "cannot open a window: none here; TORVE_DISPLAY=null runs without one"},
        {"window", kNoWindow, true, 1, "cannot open a window: none here"},
        {nullptr, nullptr, false, 1, "cannot open a window: this program has no window"},
        {nullptr, kNoWindow, false, 1, "cannot open a window: none here"},
        {nullptr, kNoWindow, true, 0, ""},  // a script runs on the null back-end
        {"null", kMaker, false, 0, ""},
    };
    TempDir dir;
    const std::string script = (dir / "empty.txt");
    WriteText(script, "");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.display ? c.display : "unset") +
                     (c.scripted ? ", scripted" : ""));
        // The statement runs in the child, so the environment and the maker set there do not carry
        // over to the next case or to other tests.
        EXPECT_EXIT(
            {
                if (c.display)
                    setenv("TORVE_DISPLAY", c.display, 1);
                else
                    unsetenv("TORVE_DISPLAY");
                if (c.scripted)
                    setenv("TORVE_SCRIPT", script.c_str(), 1);
                else
                    unsetenv("TORVE_SCRIPT");
                displaySetWindowMaker(c.maker);
                displayOpen(320, 200);
                std::exit(0);
            },
            testing::ExitedWithCode(c.status), c.message);
    }
}

// The message comes after the display is back in text mode.
TEST(Display, NoWindowEndsInTextMode) {
    // The exit handler turns the mode found at exit into the status, 1 for text mode and 5
    // otherwise. Graphics mode is set first, since otherwise the test would pass without any
    // switch back.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            unsetenv("TORVE_DISPLAY");
            unsetenv("TORVE_SCRIPT");
            SetMode(0x13);
            std::atexit([] { _exit(pcPeek8(kBdaVideoMode) == 3 ? 1 : 5); });
            displaySetWindowMaker(nullptr);
            displayOpen(320, 200);
            std::exit(0);
        },
        testing::ExitedWithCode(1), "cannot open a window");
}

// Writes down each call it receives. The log is not owned and must outlive the recorder, whose
// destructor still adds an entry. For a frame it notes the pixel count and the colour of the first
// pixel.
struct Recorder : DisplayBackend {
    std::vector<std::string>* log;
    explicit Recorder(std::vector<std::string>* l) : log(l) {}
    ~Recorder() override { log->push_back("gone"); }
    void Open(int w, int h) override {
        log->push_back("open " + std::to_string(w) + "x" + std::to_string(h));
    }
    void Close() override { log->push_back("close"); }
    void Present(const DisplayFrame& f) override {
        log->push_back("present " + std::to_string(f.width * f.height) + " " +
                       std::to_string(f.palette[f.pixels[0]]));
    }
};

TEST(Display, BackendSeam) {
    std::vector<std::string> log;
    SetMode(3);
    displayOpen(2, 1);
    // The display takes ownership of the back-end: "gone" appears in the log when it is replaced
    // by null, without a delete in the test. As the display is already open, the new back-end is
    // told to open at once.
    displaySetBackend(new Recorder(&log));  // takes over an open display
    SetDac(7, 63, 63, 63);
    const uint8_t pixels[] = {7, 7};
    displayPresent(pixels, 2);
    // Opening again with another size first closes the back-end, which gives "close" and then
    // "open 4x4". The size remains readable after the display is closed, as the last two checks
    // show.
    displayOpen(4, 4);
    SetMode(3);
    displaySetBackend(nullptr);
    EXPECT_EQ(log, (std::vector<std::string>{"open 2x1", "present 2 16777215", "close", "open 4x4",
                                             "close", "gone"}));
    EXPECT_EQ(displayWidth(), 4);
    EXPECT_EQ(displayHeight(), 4);
}

// ---------------------------------------------------------------- terminal

TEST(Terminal, Cp437Table) {
    // The lower half passes through unchanged, control codes included. Code 0 gives an empty
    // string, because the result is a C string and a zero byte ends it.
    struct {
        uint8_t code;
        const char* utf8;
    } cases[] = {{0xC4, "─"}, {0xB3, "│"},  {0xDA, "┌"},    {0xC9, "╔"},    {0xDB, "█"},
                 {0xDD, "▌"}, {0xF9, "∙"},  {0xFA, "·"},    {0xB0, "░"},    {0x80, "Ç"},
                 {0x9E, "₧"}, {0xE1, "ß"},  {0xE6, "µ"},    {0xFE, "■"},    {0xFF, "\u00A0"},
                 {'A', "A"},  {'\n', "\n"}, {0x1B, "\x1B"}, {0x7F, "\x7F"}, {0x00, ""}};
    for (const auto& c : cases) EXPECT_STREQ(cp437ToUtf8(c.code), c.utf8) << int(c.code);

    // Every upper-half code is one distinct non-ASCII character.
    std::vector<std::string> seen;
    // Compares each result with all earlier ones, so two codes sharing a character are found. Two
    // or three bytes is the length of a non-ASCII character in the range the table uses.
    for (int c = 0x80; c < 0x100; c++) {
        std::string s = cp437ToUtf8(uint8_t(c));
        ASSERT_GE(s.size(), 2u) << c;
        ASSERT_LE(s.size(), 3u) << c;
        for (const std::string& other : seen) ASSERT_NE(s, other) << c;
        seen.push_back(s);
    }
}

TEST(Terminal, WritesUtf8) {
    testing::internal::CaptureStdout();
    // The length is passed explicitly, so the zero byte in the middle is written like any other.
    // The literal is split before B because a hex escape would otherwise take the B as another
    // digit.
    termWrite(
        "A\xC4\xC4"
        "B\0C",
        6);
    termPuts(" [\xDB\xDD\xF9]\n");
    std::string big(600, 'x');
    // The text is longer than 600 characters, so it would not fit in a small fixed buffer. The
    // result counts characters before conversion, 600 + 1 + 2 = 603, although the line character
    // takes three bytes in the output.
    int n = termPrintf("%s%c%d", big.c_str(), '\xC4', 42);
    std::fflush(stdout);
    // The explicit length keeps the zero byte in the expected text: A, two line characters of 3
    // bytes, B, the zero and C make 10 bytes.
    std::string expected = std::string("A──B\0C", 10) + " [█▌∙]\n" + big + "─42";
    EXPECT_EQ(testing::internal::GetCapturedStdout(), expected);
    EXPECT_EQ(n, 603);
}

}  // namespace
