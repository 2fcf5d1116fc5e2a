// The virtual PC's interrupt controller, interval timer, keyboard controller
// and mouse driver, seen from the ports, vectors and interrupt 33h.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "pc/int386.h"
#include "pc/irq.h"
#include "pc/kbc.h"
#include "pc/memory.h"
#include "pc/mouse33.h"
#include "pc/pic.h"
#include "pc/pit.h"
#include "pc/ports.h"

namespace {

std::vector<std::string> gEvents;
std::vector<uint8_t> gBytes;
bool gAcknowledge = true;

// Reading port 60h takes the byte and frees the buffer for the next. Writing 20h to port 20h ends
// the interrupt; a test that clears gAcknowledge leaves that out to keep the interrupt in service.
void RecordKeyboard() {
    gBytes.push_back(pcInp(0x60));
    gEvents.push_back("key");
    if (gAcknowledge) pcOutp(0x20, 0x20);
}

void RecordTimer() {
    gEvents.push_back("timer");
    pcOutp(0x20, 0x20);
}

// Installs recording handlers on 08h and 09h for the test's lifetime.
class DeviceTest : public ::testing::Test {
protected:
    // The virtual clock makes time move by pitAdvance, so the tests do not depend on real time.
    // Only 09h gets a recorder here; tests of the timer put RecordTimer on 08h themselves. Both
    // old handlers are kept because the vectors outlive the fixture.
    void SetUp() override {
        pitUseVirtualClock();
        oldTimer_ = pcGetVect(0x08);
        oldKey_ = pcGetVect(0x09);
        pcSetVect(0x09, RecordKeyboard);
        gEvents.clear();
        gBytes.clear();
        gAcknowledge = true;
    }
    void TearDown() override {
        pcSetVect(0x08, oldTimer_);
        pcSetVect(0x09, oldKey_);
    }
    void Send(const std::vector<uint8_t>& bytes) { kbcSend(bytes.data(), bytes.size()); }

    PcInterruptHandler oldTimer_ = nullptr, oldKey_ = nullptr;
};

TEST_F(DeviceTest, OneInterruptPerKeyboardByte) {
    Send({0x1E, 0x9E, 0xE0, 0x48});
    EXPECT_EQ(gBytes, (std::vector<uint8_t>{0x1E, 0x9E, 0xE0, 0x48}));
    EXPECT_EQ(gEvents.size(), 4u);
    EXPECT_EQ(pcInp(0x64) & 1, 0);
}

TEST_F(DeviceTest, ClearsTheBufferFlagOnRead) {
    pcSetVect(0x09, [] {
        gBytes.push_back(pcInp(0x64));
        gBytes.push_back(pcInp(0x60));
        gBytes.push_back(pcInp(0x64));
        pcOutp(0x20, 0x20);
    });
    Send({0x39});
    // Bit 0 of port 64h says that a byte waits: 15h before the read of port 60h, 14h after it.
    EXPECT_EQ(gBytes, (std::vector<uint8_t>{0x15, 0x39, 0x14}));
}

TEST_F(DeviceTest, DisabledKeyboardHoldsItsBytes) {
    // ADh switches the keyboard off and AEh on again; the waiting bytes then arrive before that
    // second write returns.
    pcOutp(0x64, 0xAD);
    Send({0x10, 0x11});
    EXPECT_TRUE(gBytes.empty());
    pcOutp(0x64, 0xAE);
    EXPECT_EQ(gBytes, (std::vector<uint8_t>{0x10, 0x11}));
}

TEST_F(DeviceTest, NoFurtherInterruptBeforeTheEndOfInterrupt) {
    gAcknowledge = false;
    Send({0x10, 0x11});
    EXPECT_EQ(gBytes, (std::vector<uint8_t>{0x10}));
    EXPECT_EQ(picInService(), 0x02);
    // Set before the write, since ending the interrupt runs the handler for 11h inside pcOutp, and
    // that call must acknowledge.
    gAcknowledge = true;
    pcOutp(0x20, 0x20);
    EXPECT_EQ(gBytes, (std::vector<uint8_t>{0x10, 0x11}));
    EXPECT_EQ(picInService(), 0);
}

TEST_F(DeviceTest, CliDefersInterruptsAndTimerComesFirst) {
    pcSetVect(0x08, RecordTimer);
    pcOutp(0x43, 0x36);
    pcOutp(0x40, 0);
    pcOutp(0x40, 0x10);  // 4096
    pcCli();
    pcCli();  // does not nest
    Send({0x1E});
    // The key asked first, but the timer has the higher priority on the controller, so it is
    // served first once interrupts are on.
    pitAdvance(4096);
    EXPECT_TRUE(gEvents.empty());
    pcSti();
    EXPECT_EQ(gEvents, (std::vector<std::string>{"timer", "key"}));
    pcSti();
    EXPECT_EQ(gEvents.size(), 2u);
}

TEST_F(DeviceTest, InterruptsLostDuringLongCliCollapse) {
    pcSetVect(0x08, RecordTimer);
    pcOutp(0x43, 0x36);
    pcOutp(0x40, 0);
    pcOutp(0x40, 0x10);
    pcCli();
    pitAdvance(3 * 4096);
    pcSti();
    EXPECT_EQ(gEvents, (std::vector<std::string>{"timer"})) << "one request waits, as on the chip";
}

struct Programming {
    const char* name;
    std::vector<uint8_t> port43, port40;
    uint32_t divisor;
};
void PrintTo(const Programming& c, std::ostream* os) {
    *os << c.name;
}

class TimerProgramming : public DeviceTest, public ::testing::WithParamInterface<Programming> {};

TEST_P(TimerProgramming, Divisor) {
    // Starts from the known divisor 1234h, so cases that must change nothing, a lone low byte or a
    // latch command, can be told from those that do.
    pcOutp(0x43, 0x36);
    pcOutp(0x40, 0x34);
    pcOutp(0x40, 0x12);  // 1234h
    for (uint8_t v : GetParam().port43) pcOutp(0x43, v);
    for (uint8_t v : GetParam().port40) pcOutp(0x40, v);
    EXPECT_EQ(pitDivisor(), GetParam().divisor);
}

// Control 16h sets the low byte and 26h the high byte, the other half becoming 0: 80h and 200h.
// B6h addresses channel 2, so port 40h still takes low then high for channel 0 and ends at 1.
INSTANTIATE_TEST_SUITE_P(
    Pit, TimerProgramming,
    ::testing::Values(Programming{"LowThenHigh", {0x36}, {0xD7, 0x26}, 9943},
                      Programming{"ZeroIs65536", {0x36}, {0, 0}, 0x10000},
                      Programming{"HalfWritten", {0x36}, {0x01}, 0x1234},
                      Programming{"LowOnly", {0x16}, {0x80}, 0x80},
                      Programming{"HighOnly", {0x26}, {0x02}, 0x200},
                      Programming{"OtherChannel", {0xB6}, {0x01, 0x00}, 0x0001},
                      Programming{"LatchChangesNothing", {0x06}, {}, 0x1234}),
    [](const ::testing::TestParamInfo<Programming>& info) { return std::string(info.param.name); });

TEST_F(DeviceTest, VirtualClockRaisesExactlyWhatIsDue) {
    pcSetVect(0x08, RecordTimer);
    pcOutp(0x43, 0x36);
    pcOutp(0x40, 0xD7);
    pcOutp(0x40, 0x26);  // 9943
    pitAdvance(9942);
    EXPECT_TRUE(gEvents.empty());
    pitAdvance(1);
    EXPECT_EQ(gEvents.size(), 1u);
    pitAdvance(uint64_t(kPitClock) * 10);
    // Ten seconds at 9943 clocks a tick, about 120 a second, give 1200 ticks more; the clocks left
    // over do not make up another.
    EXPECT_EQ(gEvents.size(), 1u + 1200u);
}

TEST_F(DeviceTest, BiosTimerHandlerCountsTicks) {
    pcSetVect(0x08, oldTimer_);
    // Divisor 0 counts as 65536, about 18.2 ticks a second, hence 182 in ten seconds.
    pcOutp(0x43, 0x36);
    pcOutp(0x40, 0);
    pcOutp(0x40, 0);
    const uint32_t ticks = pcPeek32(kBdaTickCount);
    pitAdvance(uint64_t(kPitClock) * 10);
    EXPECT_EQ(pcPeek32(kBdaTickCount) - ticks, 182u);
    EXPECT_EQ(picInService(), 0);
}

TEST_F(DeviceTest, BiosKeyboardHandlerTakesTheByte) {
    pcSetVect(0x09, oldKey_);
    Send({0x1E, 0x9E});
    EXPECT_EQ(pcInp(0x64) & 1, 0);
    EXPECT_EQ(picInService(), 0);
}

// Bit 7 of code marks an extended key: C8h goes out as E0h and 48h, with bit 7 of the last byte
// set on release. Pause (C5h) and Break (C6h) send press and release together on the way down and
// nothing on the way up.
struct KeyEvent {
    const char* name;
    uint8_t code;
    bool down;
    std::vector<uint8_t> bytes;
};
void PrintTo(const KeyEvent& c, std::ostream* os) {
    *os << c.name;
}

class KeyEvents : public DeviceTest, public ::testing::WithParamInterface<KeyEvent> {};

TEST_P(KeyEvents, ScanBytes) {
    kbcKeyEvent(GetParam().code, GetParam().down);
    EXPECT_EQ(gBytes, GetParam().bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Kbc, KeyEvents,
    ::testing::Values(KeyEvent{"PlainDown", 0x1E, true, {0x1E}},
                      KeyEvent{"PlainUp", 0x1E, false, {0x9E}},
                      KeyEvent{"ExtendedDown", 0xC8, true, {0xE0, 0x48}},
                      KeyEvent{"ExtendedUp", 0xC8, false, {0xE0, 0xC8}},
                      KeyEvent{"RightCtrlUp", 0x9D, false, {0xE0, 0x9D}},
                      KeyEvent{"PauseDown", 0xC5, true, {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5}},
                      KeyEvent{"PauseUp", 0xC5, false, {}},
                      KeyEvent{"BreakDown", 0xC6, true, {0xE0, 0x46, 0xE0, 0xC6}},
                      KeyEvent{"BreakUp", 0xC6, false, {}}),
    [](const ::testing::TestParamInfo<KeyEvent>& info) { return std::string(info.param.name); });

REGS Mouse33(uint16_t function) {
    REGS regs{};
    regs.w.ax = function;
    int386(0x33, &regs, &regs);
    return regs;
}

TEST(MouseDriver, ResetButtonsAndCounters) {
    mouseDriverMove(7, 7);
    REGS r = Mouse33(0x00);
    EXPECT_EQ(r.w.ax, 0xFFFF);
    EXPECT_EQ(r.w.bx, 3);
    r = Mouse33(0x0B);
    EXPECT_EQ(r.w.cx, 0) << "reset clears the counters";
    r = Mouse33(0x03);
    EXPECT_EQ(r.w.cx, 320);
    EXPECT_EQ(r.w.dx, 100);

    mouseDriverMove(10, -4);
    mouseDriverMove(5, -4);
    mouseDriverButtons(6);
    r = Mouse33(0x03);
    EXPECT_EQ(r.w.bx, 6);
    // Across, one mickey is one pixel, so 320 + 10 + 5 = 335; down, it takes two.
    EXPECT_EQ(r.w.cx, 335);
    EXPECT_EQ(r.w.dx, 96);  // 8 mickeys up are 4 pixels
    r = Mouse33(0x0B);
    EXPECT_EQ(int16_t(r.w.cx), 15);
    EXPECT_EQ(int16_t(r.w.dx), -8);
    r = Mouse33(0x0B);
    EXPECT_EQ(r.w.cx, 0);
    EXPECT_EQ(r.w.dx, 0);
    mouseDriverButtons(0);
}

TEST(MouseDriver, CountersSaturateAndPointerStaysOnScreen) {
    Mouse33(0x00);
    // Adds up to 50000 mickeys each way, more than a signed 16-bit counter holds, so the counters
    // must stop at their limits and not wrap.
    for (int i = 0; i < 5; i++) mouseDriverMove(10000, -10000);
    REGS r = Mouse33(0x0B);
    EXPECT_EQ(int16_t(r.w.cx), 32767);
    EXPECT_EQ(int16_t(r.w.dx), -32768);
    r = Mouse33(0x03);
    EXPECT_EQ(r.w.cx, 639);
    EXPECT_EQ(r.w.dx, 0);
}

TEST(MouseDriver, AbsentDriverAnswersNothing) {
    // This style starts the test program anew for the child, so TORVE_MOUSE is set before Mouse33
    // is called there, and the parent keeps its environment.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            setenv("TORVE_MOUSE", "none", 1);
            REGS r = Mouse33(0x00);
            std::exit(r.w.ax == 0 && r.w.bx == 0 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
