/*
 * Checks the text console by its effects on the emulated PC: characters and attributes in colour
 * text memory, and the cursor position and shape in the BIOS data area. Tests set up the screen
 * through interrupt 10h, call tioInit, print or draw gauges, and read the cells back. The same
 * output is mirrored to stdout, which the fixture captures and the last tests compare as UTF-8.
 * Console state lasts for the whole process, so fixture tests call tioInit afresh, and the one
 * test of the state before it runs in a new process.
 */
#include "toolkit/textio.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "pc/int386.h"
#include "pc/memory.h"

namespace {

constexpr int kCols = 80;

void Bios(uint8_t ah, uint8_t al = 0, uint16_t cx = 0, uint16_t dx = 0) {
    REGS r{};
    r.h.ah = ah;
    r.h.al = al;
    r.w.cx = cx;
    r.w.dx = dx;
    int386(0x10, &r, &r);
}

// DH holds the row and DL the column, so row 3, column 5 is 0x0305.
void SetDosCursor(int row, int col) {
    Bios(0x02, 0, 0, uint16_t(row << 8 | col));
}
// The BIOS keeps the position as a word with the column in the low byte and the row in the high
// one.
int CursorRow() {
    return pcPeek8(kBdaCursorPos + 1);
}
int CursorCol() {
    return pcPeek8(kBdaCursorPos);
}

// A cell is two bytes, character then attribute. Row 3, column 5 lies (3 * 80 + 5) * 2 = 490 bytes
// in.
uint8_t* Cell(int row, int col) {
    return pcLinear(kColorText + uint32_t(row * kCols + col) * 2);
}

// Characters of `length` cells from row, col on (running on into later rows).
std::string Text(int row, int col, int length) {
    std::string s;
    for (int i = 0; i < length; i++) s += char(Cell(row, col)[i * 2]);
    return s;
}
void PutCells(int row, int col, const std::string& text) {
    for (size_t i = 0; i < text.size(); i++) {
        Cell(row, col)[i * 2] = uint8_t(text[i]);
        Cell(row, col)[i * 2 + 1] = 7;
    }
}
bool AllAttributes(int row, int col, int length, uint8_t attribute) {
    for (int i = 0; i < length; i++)
        if (Cell(row, col)[i * 2 + 1] != attribute) return false;
    return true;
}

// The gauge's 32 cells in code page 437: full blocks, at most one half block, then dots. A half
// block needs full to be below 32, or the padding length would wrap.
std::string Bar(int full, bool half) {
    std::string bar(size_t(full), '\xDB');
    if (half) bar += '\xDD';
    return bar + std::string(32 - bar.size(), '\xF9');
}

// Every test starts from a fresh mode 3 screen; the console mirrors into a
// captured stdout.
class TextConsole : public ::testing::Test {
protected:
    void SetUp() override {
        Bios(0x00, 3);
        testing::internal::CaptureStdout();
    }
    // Google Test allows one stdout capture at a time, so one that the test did not read is ended
    // here.
    void TearDown() override {
        if (!captured) Mirror();
    }
    std::string Mirror() {
        // Text still in the stdio buffer would be missing from the capture.
        fflush(stdout);
        captured = true;
        return testing::internal::GetCapturedStdout();
    }
    bool captured = false;
};

TEST_F(TextConsole, LinesStartAtTheDosCursorInLightGrey) {
    SetDosCursor(3, 5);
    tioInit(0);
    EXPECT_EQ(pcPeek8(kBdaCursorShape + 1), 0x20);  // hidden
    EXPECT_EQ(pcPeek8(kBdaCursorShape), 0x00);

    tioPrint("Hello %d", 42);
    EXPECT_EQ(Text(3, 5, 8), "Hello 42");
    EXPECT_TRUE(AllAttributes(3, 5, 8, 7));
    EXPECT_EQ(Text(3, 0, 5), "     ");  // the screen is not cleared
    EXPECT_EQ(CursorRow(), 4);
    EXPECT_EQ(CursorCol(), 0);

    tioPrint("next");
    EXPECT_EQ(Text(4, 0, 4), "next");
    EXPECT_EQ(CursorRow(), 5);
}

TEST_F(TextConsole, TextIsWrittenRawAndCutAt255Characters) {
    tioInit(0);
    tioPrint("ab\ncd");
    // The line feed takes a cell like any other character, so the text fills five cells and the
    // sixth stays blank.
    EXPECT_EQ(Text(0, 0, 6), std::string("ab\ncd "));

    tioPrint("%s", std::string(300, 'x').c_str());  // runs on past row 1 into rows 2 to 4
    // 255 characters are three full rows and 15 cells, ending in row 4; the 256th cell shows the
    // cut.
    EXPECT_EQ(Text(1, 0, 256), std::string(255, 'x') + " ");
    EXPECT_TRUE(AllAttributes(1, 0, 255, 7));
    EXPECT_EQ(CursorRow(), 2);  // one line, however long
}

TEST_F(TextConsole, TheWindowScrollsAtTheBottomRow) {
    PutCells(0, 0, "top");
    SetDosCursor(24, 0);
    tioInit(0);

    tioPrint("one");
    // The line is written on row 24 and the scroll that follows lifts it to row 23, leaving the
    // cursor on a blank bottom row.
    EXPECT_EQ(Text(23, 0, 3), "one");
    EXPECT_EQ(Text(24, 0, 3), "   ");
    EXPECT_EQ(CursorRow(), 24);

    tioPrint("two");
    EXPECT_EQ(Text(22, 0, 3), "one");
    EXPECT_EQ(Text(23, 0, 3), "two");
    EXPECT_TRUE(AllAttributes(24, 0, kCols, 7));
    EXPECT_EQ(CursorRow(), 24);
    EXPECT_EQ(Text(0, 0, 3), "   ");  // the top line has gone
}

TEST_F(TextConsole, GaugeDrawsBarAndPercentInPlace) {
    struct Case {
        int32_t done, total;
        std::string text;
        bool more;
    };
    // The bar counts 64 half cells, rounded down, as is the percentage. 5 of 256 is 1.25 halves,
    // so one half block, and 1.95, so 1%. 3 of 16 is 12 halves, so six full blocks, and 18.75, so
    // 18%.
    const Case cases[] = {
        {0, 256, Bar(0, false) + "    0%", true},    {5, 256, Bar(0, true) + "    1%", true},
        {128, 256, Bar(16, false) + "   50%", true}, {3, 16, Bar(6, false) + "   18%", true},
        {7, 16, Bar(14, false) + "   43%", true},    {256, 256, Bar(32, false) + "  100%", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.done) + "/" + std::to_string(c.total));
        Bios(0x00, 3);
        SetDosCursor(2, 0);
        tioInit(0);
        EXPECT_EQ(tioGauge(c.done, c.total), c.more);
        // The bar's 32 cells and the six of the percentage make 38; the 39th must be untouched.
        EXPECT_EQ(Text(2, 0, 39), c.text + " ");
        EXPECT_TRUE(AllAttributes(2, 0, 38, 7));
        // The cursor stays on the gauge's row until the total is reached, and only then moves
        // down.
        EXPECT_EQ(CursorRow(), c.more ? 2 : 3);
    }
}

TEST_F(TextConsole, SuccessiveGaugeStepsShareTheLine) {
    tioInit(0);
    int32_t steps = 0;
    while (tioGauge(steps, 4)) steps++;
    // Steps 0 to 3 return true; the call with 4 draws 100% and returns false, so the count stops
    // at 4.
    EXPECT_EQ(steps, 4);
    EXPECT_EQ(Text(0, 0, 38), Bar(32, false) + "  100%");
    tioPrint("after");
    EXPECT_EQ(Text(1, 0, 5), "after");
}

TEST_F(TextConsole, TermRestoresTheCursorShape) {
    // CH is the cursor's first scan line and CL its last, so 0x0B0C is the shape 0x0B to 0x0C
    // expected back after tioTerm.
    Bios(0x01, 0, 0x0B0C);
    tioInit(0);
    EXPECT_EQ(pcPeek8(kBdaCursorShape + 1), 0x20);
    tioTerm();
    EXPECT_EQ(pcPeek8(kBdaCursorShape + 1), 0x0B);
    EXPECT_EQ(pcPeek8(kBdaCursorShape), 0x0C);
}

// Before tioInit the window has no rows and the attribute is 0. The module
// state must be untouched, so the check runs in a freshly started process.
TEST(TextConsoleBeforeInit, WritesInvisiblyAndScrollsTheWholeScreen) {
    // This style starts the test binary anew for the child. A plain fork would inherit whatever
    // earlier tests left in the console module.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            Bios(0x00, 3);
            PutCells(1, 0, "mark");
            SetDosCursor(7, 9);
            testing::internal::CaptureStdout();
            tioPrint("abc");
            fflush(stdout);
            std::string shown = testing::internal::GetCapturedStdout();
            std::string problems;
            if (Text(0, 0, 4) != "mark") problems += "the screen did not scroll up; ";
            if (!AllAttributes(24, 0, kCols, 0)) problems += "the new line is not black; ";
            if (CursorRow() != 0 || CursorCol() != 0) problems += "the cursor is not at 0,0; ";
            if (!shown.empty()) problems += "the mirror showed: " + shown;
            fputs(problems.c_str(), stderr);
            exit(problems.empty() ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

// Code page 437's 0xDB as the mirror writes it, U+2588, three bytes in UTF-8.
const std::string kFullBar = [] {
    std::string s;
    for (int i = 0; i < 32; i++) s += "\u2588";
    return s;
}();

TEST_F(TextConsole, MirrorShowsLinesAndOnlyTheFinishedGauge) {
    tioInit(0);
    tioPrint("\xC4\xC4 rule %s", "\xDB\xF9");
    // Steps 0, 1 and 2 must leave no trace in the mirror, as stdout is not a terminal here; the
    // call with 3 ends the loop and shows the full bar.
    for (int32_t i = 0; tioGauge(i, 3); i++) {
    }
    tioPrint("done");
    EXPECT_EQ(Mirror(), "\u2500\u2500 rule \u2588\u2219\n" + kFullBar + "  100%\ndone\n");
}

// A terminal sees every gauge step drawn over the last.
TEST_F(TextConsole, MirrorUpdatesTheGaugeInPlaceOnATerminal) {
    // A pseudo-terminal makes stdout a real terminal for the console, while the test reads from
    // the master side what was written.
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave, 0);
    termios raw{};
    tcgetattr(slave, &raw);
    // Raw mode stops the terminal from turning each line feed into a carriage return and line
    // feed, so the bytes arrive as written.
    cfmakeraw(&raw);
    tcsetattr(slave, TCSANOW, &raw);

    // Empties the buffer into the capture before the swap, and the flush below empties it into the
    // terminal before stdout is put back. Without them text would land on the wrong side.
    fflush(stdout);
    int saved = dup(STDOUT_FILENO);
    dup2(slave, STDOUT_FILENO);
    tioInit(0);
    tioGauge(0, 2);
    tioGauge(1, 2);
    tioGauge(2, 2);
    tioPrint("x");
    fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    close(slave);

    // Lets the loop end when everything has been read instead of waiting for more.
    fcntl(master, F_SETFL, O_NONBLOCK);
    std::string shown;
    char buffer[4096];
    for (ssize_t n; (n = read(master, buffer, sizeof buffer)) > 0;) shown.append(buffer, size_t(n));
    close(master);

    std::string dots, half;
    for (int i = 0; i < 32; i++) dots += "\u2219";
    for (int i = 0; i < 16; i++) half += "\u2588";
    half += dots.substr(0, 16 * 3);  // "\u2219" is three bytes
    // Each step starts with a carriage return and so overwrites the last; the line feed comes only
    // after 100%.
    EXPECT_EQ(shown, "\r" + dots + "    0%\r" + half + "   50%\r" + kFullBar + "  100%\r\nx\n");
}

}  // namespace
