// Keyboard module driven through the keyboard controller.
#include "toolkit/key.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <vector>

#include "pc/dpmi.h"
#include "pc/irq.h"
#include "pc/kbc.h"
#include "pc/pic.h"
#include "pc/ports.h"
#include "porttrace.h"

namespace {

using ByteList = std::vector<uint8_t>;

// Hands a whole run of raw scan bytes to the controller in one call, so a prefix such as 0xE0 and
// the byte it belongs to stay together and in order.
void Send(const ByteList& bytes) {
    kbcSend(bytes.data(), bytes.size());
}

// Takes codes until keyGet() returns 0, its answer for an empty queue. The queue is therefore
// empty afterwards, and keyModifiers() describes the last code taken.
ByteList Queue() {
    ByteList codes;
    while (uint8_t code = keyGet()) codes.push_back(code);
    return codes;
}

class KeyTest : public ::testing::Test {
protected:
    // The order matters: the flush drops presses queued by an earlier test but leaves keystatus
    // alone, so the table has to be cleared separately.
    void SetUp() override {
        keyInstall();
        keyFlushStream();
        std::memset(keystatus, 0, sizeof keystatus);
    }
    // Puts the previous interrupt vector back and releases the locked memory, which the KeyInstall
    // tests count from their own starting point.
    void TearDown() override { keyRemove(); }
};

// One parameter of QueueAndStatus: `bytes` go in, `queued` must come out of the queue in full, and
// `status` names just the codes worth checking; other keystatus entries are not compared.
struct Sequence {
    const char* name;
    ByteList bytes;
    ByteList queued;
    std::map<uint8_t, uint8_t> status;  // keystatus entries after the bytes
};
// googletest finds this by argument-dependent lookup and prints the case's name in place of a dump
// of the struct's bytes.
void PrintTo(const Sequence& c, std::ostream* os) {
    *os << c.name;
}

// Inherits SetUp from KeyTest, so each sequence starts with an empty queue and no key down.
class KeySequenceTest : public KeyTest, public ::testing::WithParamInterface<Sequence> {};

// The queue is emptied before the status check, which also shows that keystatus does not depend on
// codes having been taken.
TEST_P(KeySequenceTest, QueueAndStatus) {
    const Sequence& s = GetParam();
    Send(s.bytes);
    EXPECT_EQ(Queue(), s.queued);
    for (auto [code, down] : s.status) EXPECT_EQ(keystatus[code], down) << "code " << int(code);
    EXPECT_EQ(picInService(), 0) << "every interrupt acknowledged";
}

// A release is the press code plus 0x80, and a key behind the prefix 0xE0 is filed under its code
// plus 0x80. So E0 1D queues 0x9D, and E0 9D then clears keystatus[0x9D] but leaves 0x1D alone.
// The shifts E0 2A and E0 AA count for nothing. Pause and Break queue one code and stay marked as
// down.
INSTANTIATE_TEST_SUITE_P(
    Keys, KeySequenceTest,
    ::testing::Values(
        Sequence{"PressReleaseA", {0x1E, 0x9E}, {0x1E}, {{0x1E, 0}}},
        Sequence{"HoldA", {0x1E}, {0x1E}, {{0x1E, 1}}},
        Sequence{"LeftCtrl", {0x1D}, {0x1D}, {{0x1D, 1}, {0x9D, 0}}},
        Sequence{"RightCtrlDown", {0xE0, 0x1D}, {0x9D}, {{0x9D, 1}, {0x1D, 0}}},
        Sequence{"RightCtrlUp", {0xE0, 0x1D, 0xE0, 0x9D}, {0x9D}, {{0x9D, 0}, {0x1D, 0}}},
        Sequence{"FakeShiftsAroundUp",
                 {0xE0, 0x2A, 0xE0, 0x48, 0xE0, 0xC8, 0xE0, 0xAA},
                 {0xC8},
                 {{0xAA, 0}, {0x2A, 0}, {0xC8, 0}}},
        Sequence{"FakeShiftWhileHeld", {0xE0, 0x2A, 0xE0, 0x48}, {0xC8}, {{0xAA, 0}, {0xC8, 1}}},
        Sequence{"FakeShiftReleaseKeepsRealShift",
                 {0x2A, 0xE0, 0xAA, 0xE0, 0x2A},
                 {0x2A},
                 {{0x2A, 1}, {0xAA, 0}}},
        Sequence{"Pause",
                 {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5},
                 {0xC5},
                 {{0xC5, 1}, {0x1D, 0}, {0x45, 0}, {0x9D, 0}}},
        Sequence{"Break", {0xE0, 0x46, 0xE0, 0xC6}, {0xC6}, {{0xC6, 1}, {0x46, 0}}},
        Sequence{"Typematic", {0x1E, 0x1E, 0x1E, 0x9E}, {0x1E, 0x1E, 0x1E}, {{0x1E, 0}}},
        Sequence{"KeypadEnter", {0xE0, 0x1C}, {0x9C}, {{0x9C, 1}, {0x1C, 0}}},
        Sequence{"RightAlt", {0xE0, 0x38, 0xE0, 0xB8}, {0xB8}, {{0xB8, 0}}},
        Sequence{"ReleaseOnly", {0x9E}, {}, {{0x1E, 0}}}),
    [](const ::testing::TestParamInfo<Sequence>& info) { return std::string(info.param.name); });

// Pause sends no separate release, so its entry stays 1 until the program resets it; keys pressed
// later must not set it again.
TEST_F(KeyTest, PauseStaysDownUntilCleared) {
    Send({0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5});
    keystatus[0xC5] = 0;  // the program clears it
    Send({0x1E, 0x9E});
    EXPECT_EQ(keystatus[0xC5], 0);
    EXPECT_EQ(Queue(), (ByteList{0xC5, 0x1E}));
}

TEST_F(KeyTest, EmptyQueueGivesZero) {
    EXPECT_EQ(keyGet(), 0);
    // The release 0x90 queues nothing, so the second keyGet() already finds the queue empty.
    Send({0x10, 0x90});
    EXPECT_EQ(keyGet(), 0x10);
    EXPECT_EQ(keyGet(), 0);
}

TEST_F(KeyTest, RingHolds255Codes) {
    // Presses only, cycling through the ten codes 0x02 to 0x0B, so that a lost or swapped code
    // would show up in the comparison below.
    for (int i = 0; i < 255; i++) Send({uint8_t(0x02 + i % 10)});
    const ByteList codes = Queue();
    ASSERT_EQ(codes.size(), 255u);
    for (int i = 0; i < 255; i++) EXPECT_EQ(codes[size_t(i)], 0x02 + i % 10);
}

// One press more than the ring can hold makes it read as empty: all 256 codes are gone, not just
// the oldest. keystatus is kept apart from the ring and still shows the key down.
TEST_F(KeyTest, The256thPressEmptiesTheRing) {
    for (int i = 0; i < 256; i++) Send({0x1E});
    EXPECT_EQ(keyGet(), 0);
    EXPECT_EQ(keystatus[0x1E], 1);
}

TEST_F(KeyTest, FlushDiscardsQueuedPresses) {
    // 0x30 goes down and is not released, so its entry must survive the flush while its queued
    // code does not.
    Send({0x1E, 0x9E, 0x30});
    keyFlushStream();
    EXPECT_EQ(keyGet(), 0);
    EXPECT_EQ(keystatus[0x30], 1) << "the key table is kept";
    Send({0x2E});
    EXPECT_EQ(Queue(), (ByteList{0x2E}));
}

TEST_F(KeyTest, HandlerTalksToTheControllers) {
    PortTraffic traffic;
    Send({0x1E});
    // Recording ends before the comparison, so the list holds just the accesses caused by this one
    // byte.
    traffic.Stop();
    // In each row the first field is true for a write, then come port and value. Bit 0 of the
    // status is set in 0x15 and clear in 0x14, because reading port 0x60 took the waiting byte.
    const std::vector<PortAccess> expected = {
        {false, 0x64, 0x15},                       // status: a byte waits, the controller is ready
        {true, 0x64, 0xAD},                        // keyboard off
        {false, 0x64, 0x15}, {false, 0x60, 0x1E},  // the byte
        {true, 0x20, 0x20},                        // end of interrupt
        {false, 0x64, 0x14}, {true, 0x64, 0xAE},   // keyboard on
    };
    EXPECT_EQ(traffic.Accesses(), expected);
}

// Each queued key keeps the modifiers held as it went down, whatever is held
// when it is taken; keystatus shows the keys as they are now.
TEST_F(KeyTest, QueuedKeysKeepTheModifiersOfTheirPress) {
    // The eleven presses in the order they are sent. A modifier's own press already counts itself,
    // as kScanLShift with KM_LSHIFT shows.
    const struct {
        uint8_t code;
        uint8_t mods;
    } expected[] = {
        {kScanLShift, KM_LSHIFT},
        {0x1E, KM_LSHIFT},  // Shift+A
        {0x30, 0},          // B
        {kScanRCtrl, KM_RCTRL},
        {kScanF2, KM_RCTRL},  // RCtrl+F2
        {kScanLAlt, KM_LALT},
        {kScanRShift, KM_LALT | KM_RSHIFT},
        {0x2E, KM_LALT | KM_RSHIFT},  // Alt+Shift+C
        {kScanLCtrl, KM_LCTRL},
        {kScanRAlt, KM_LCTRL | KM_RALT},
        {0x20, KM_LCTRL | KM_RALT},  // Ctrl+AltGr+D
    };
    // Every key goes down and up before any is taken.
    Send({0x2A, 0x1E, 0x9E, 0xAA, 0x30, 0xB0, 0xE0, 0x1D, 0x3C, 0xBC, 0xE0, 0x9D, 0x38,
          0x36, 0x2E, 0xAE, 0xB6, 0xB8, 0x1D, 0xE0, 0x38, 0x20, 0xA0, 0xE0, 0xB8, 0x9D});
    // These two look at the keys as they are now, unlike the keyWith functions below, which answer
    // for the last key taken.
    EXPECT_FALSE(keyShiftHeld() || keyCtrlHeld()) << "nothing is held any more";
    for (const auto& e : expected) {
        // keyGet() has to come first, since the modifier calls that follow describe the code it
        // has just returned.
        EXPECT_EQ(keyGet(), e.code);
        EXPECT_EQ(keyModifiers(), e.mods) << "key " << int(e.code);
        EXPECT_EQ(keyWithShift(), (e.mods & (KM_LSHIFT | KM_RSHIFT)) != 0);
        EXPECT_EQ(keyWithCtrl(), (e.mods & (KM_LCTRL | KM_RCTRL)) != 0);
        EXPECT_EQ(keyWithAlt(), (e.mods & (KM_LALT | KM_RALT)) != 0);
    }
    EXPECT_EQ(keyGet(), 0);
    EXPECT_EQ(keyModifiers(), KM_LCTRL | KM_RALT) << "an empty queue leaves the last key's";
}

// Counts are compared with those before the install, because other modules may hold locks of their
// own.
TEST(KeyInstall, VectorLocksAndRemoval) {
    const PcInterruptHandler bios = pcGetVect(0x09);
    const int locked = dpmiLockedCount();
    keyInstall();
    EXPECT_NE(pcGetVect(0x09), bios);
    EXPECT_EQ(dpmiLockedCount(), locked + 8);  // the queued keys' modifiers too
    EXPECT_TRUE(dpmiIsLocked(uintptr_t(keystatus), sizeof keystatus));
    EXPECT_TRUE(dpmiIsLocked(uintptr_t(pcGetVect(0x09)), 1)) << "the handler's code is locked";
    keyRemove();
    EXPECT_EQ(pcGetVect(0x09), bios);
    EXPECT_EQ(dpmiLockedCount(), locked);
    // A second removal must neither unlock anything twice nor replace the vector again.
    keyRemove();  // harmless when not installed
    EXPECT_EQ(pcGetVect(0x09), bios);
    EXPECT_EQ(dpmiLockedCount(), locked);
}

TEST(KeyInstall, NothingReachesTheModuleWhenRemoved) {
    keyInstall();
    keyFlushStream();
    keyRemove();
    // Cleared after the removal, so a 1 in the table below could only come from the new press.
    std::memset(keystatus, 0, sizeof keystatus);
    const uint8_t press = 0x1E;
    kbcSend(&press, 1);
    EXPECT_EQ(keystatus[0x1E], 0);
    EXPECT_EQ(keyGet(), 0);
    EXPECT_EQ(pcInp(0x64) & 1, 0) << "the BIOS handler took the byte";
}

TEST(KeyTables, CharactersAndNames) {
    EXPECT_EQ(ScanToAscii[0x1E], 'a');
    EXPECT_EQ(ScanToAsciiShifted[0x1E], 'A');
    EXPECT_EQ(ScanToAscii[0x03], '2');
    EXPECT_EQ(ScanToAsciiShifted[0x03], '@');
    EXPECT_EQ(ScanToAscii[0x28], '\'');
    EXPECT_EQ(ScanToAsciiShifted[0x28], '"');
    EXPECT_EQ(ScanToAscii[0x29], '`');
    EXPECT_EQ(ScanToAsciiShifted[0x29], '~');
    EXPECT_EQ(ScanToAsciiShifted[0x2B], '|');
    EXPECT_EQ(ScanToAsciiShifted[0x35], '?');
    EXPECT_EQ(ScanToAscii[0x1C], 13);
    EXPECT_EQ(ScanToAscii[0x39], ' ');
    // Thirteen codes are matched with thirteen characters: 0x4C, for instance, gives i = 5 and so
    // '5'. The shifted table must hold the same characters here.
    for (uint8_t code = 0x47, i = 0; code <= 0x53; code++, i++) {
        EXPECT_EQ(ScanToAscii[code], "789-456+1230."[i]);
        EXPECT_EQ(ScanToAsciiShifted[code], ScanToAscii[code]);
    }
    // OR-ing the two entries gives 0 only if both are 0, so one check covers both tables.
    for (int code = 0x80; code < 256; code++)
        EXPECT_EQ(ScanToAscii[code] | ScanToAsciiShifted[code], 0);
    EXPECT_EQ(ScanToAscii[0x1D] | ScanToAscii[0x3B] | ScanToAscii[0x2A], 0);

    EXPECT_STREQ(ScanToText[0].text, "Esc");
    EXPECT_STREQ(ScanToText[kScanTextCount - 1].text, "Del");
    // Codes used twice would fall together in the map and make it smaller than the table. The size
    // is checked before the lookups, since operator[] adds missing codes.
    std::map<uint8_t, std::string> names;
    for (const SCANTEXT& t : ScanToText) names[t.scan] = t.text;
    EXPECT_EQ(names.size(), size_t(kScanTextCount)) << "one name per code";
    EXPECT_EQ(names[0x44], "F10");
    EXPECT_EQ(names[0x57], "F11");
    EXPECT_EQ(names[0xC5], "Pause");
    EXPECT_EQ(names[0xB5], "Pad/");
    EXPECT_EQ(names[0x53], "Pad.");
    // The codes must rise strictly, which together with the checks on the first and last name
    // fixes the order of the table.
    for (size_t i = 1; i < std::size(ScanToText); i++)
        EXPECT_LT(ScanToText[i - 1].scan, ScanToText[i].scan);
}

}  // namespace
